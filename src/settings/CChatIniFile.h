#pragma once
// TChatIniFile: the one writer of "Chat.ini". Several parts keep settings in
// the file, each in its own typed section: the room window's record (its
// placement, time stamps, button bar, translation switch and avatars), the
// display look (text shadow and zoom) and the voice menu's options. Each part
// registers its record here; the file is read once for it and written whole,
// with every record's current keys, only by Save. So no part overwrites what
// another changed, whatever the order in which they are done with it. Keys
// that no record knows stay as they are.
//
// A record is any type with `void Load(const TIniFile &)` and
// `void Save(TIniFile &) const` that reads and writes only its own keys.

#include <QString>

#include <functional>
#include <vector>

class TIniFile;

class TChatIniFile {
public:
  explicit TChatIniFile(QString fileName = {}) : fileName_(std::move(fileName)) {}
  const QString &FileName() const { return fileName_; }
  bool Exists() const;

  // Registers a record and reads it from the file; a missing file leaves the
  // record as it is.
  template <typename Section> void Add(Section &section) {
    Adopt(section);
    if (Exists())
      ReadInto([&section](const TIniFile &ini) { section.Load(ini); });
  }
  // Registers a record that already holds its values (read through another
  // owner of the same file), without reading it again.
  template <typename Section> void Adopt(Section &section) {
    AddPart(&section, [&section](TIniFile &ini) { section.Save(ini); });
  }
  // Forgets a record that is going away.
  void Remove(const void *section);

  // Writes the file once: read afresh, every record's keys put in, then
  // written whole. False when it could not be written.
  [[nodiscard]] bool Save() const;

private:
  void AddPart(const void *section, std::function<void(TIniFile &)> write);
  void ReadInto(const std::function<void(const TIniFile &)> &read) const;

  struct TPart {
    const void *section;
    std::function<void(TIniFile &)> write;
  };
  QString fileName_;
  std::vector<TPart> parts_;
};
