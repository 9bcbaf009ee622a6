#pragma once
// TIniFile: the reader and writer of every .ini file of the program.
//
// It behaves like the classic profile functions: sections and keys match without
// regard to letter case, the first of duplicate sections or keys wins, values are
// trimmed (and one pair of enclosing quotes removed), integers read with a
// default. Lines the program does not understand (comments, blank lines, text
// outside a section) are kept as they are when the file is written back.
//
// The file is read once on construction; changes stay in memory until
// UpdateFile(), which writes the whole file to a temporary file in the same
// folder and renames it over the old one, so a failed write never leaves a
// half-written file.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <vector>

class TIniFile {
public:
  explicit TIniFile(QString fileName);
  ~TIniFile();
  TIniFile(const TIniFile &) = delete;
  TIniFile &operator=(const TIniFile &) = delete;

  const QString &FileName() const { return fileName_; }

  QString ReadString(const QString &section, const QString &key, const QString &def) const;
  // A decimal integer, or hexadecimal written "$1F" or "0x1F"; anything else gives def.
  int ReadInteger(const QString &section, const QString &key, int def) const;
  // "1" is true, "0" false; anything else (and a missing key) gives def.
  bool ReadBool(const QString &section, const QString &key, bool def) const;

  void WriteString(const QString &section, const QString &key, const QString &value);
  void WriteInteger(const QString &section, const QString &key, int value);
  void WriteBool(const QString &section, const QString &key, bool value);

  bool SectionExists(const QString &section) const;
  bool ValueExists(const QString &section, const QString &key) const;
  QStringList ReadSections() const;
  // Keys of the section in file order (first of duplicates only).
  QStringList ReadSection(const QString &section) const;
  void DeleteKey(const QString &section, const QString &key);
  void EraseSection(const QString &section);
  // Forgets everything: the next UpdateFile() writes an empty file.
  void Clear();

  // Writes the file if anything changed. Returns false when it could not be
  // written; the old file is then left as it was.
  bool UpdateFile();
  // Permissions applied to the written file (for example owner-only).
  void SetPermissions(QFileDevice::Permissions permissions) { permissions_ = permissions; }

private:
  struct Line {
    QString text;  // the raw line as read or as written
    QString key;   // the key when the line is "key=value", else empty
    QString value; // trimmed value
    bool isPair = false;
  };
  struct Section {
    QString name;
    QString header; // the raw header line
    std::vector<Line> lines;
  };

  Section *FindSection(const QString &name);
  const Section *FindSection(const QString &name) const;
  static const Line *FindKey(const Section &section, const QString &key);
  void Load();

  QString fileName_;
  std::vector<Line> preamble_; // lines before the first section
  std::vector<Section> sections_;
  QFileDevice::Permissions permissions_;
  bool dirty_ = false;
};
