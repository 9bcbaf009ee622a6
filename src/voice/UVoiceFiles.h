#pragma once
// The talk bar's own data: voice-bar colour texts, the remembered speaker
// volumes ("VoiceVolumes.ini") and the options of the voice menu, kept in
// the "Voice" section of "Chat.ini".

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class TIniFile;

// "#RRGGBB#RRGGBB#RRGGBB" (21 characters) as three colours; any other length
// or number of parts gives none. Each part reads as a colour text (anything
// but six hexadecimal digits is black).
std::optional<std::array<QColor, 3>> ParseVoiceBarColours(QStringView text);

struct TUserVolume {
  QString user;
  int volume = 0;
  bool persist = false; // written to the file (the speaker is a contact)
};

// Volumes by speaker, names matched without regard to case.
class TUserVolumeCollection {
public:
  int VolumeFor(const QString &user, int def) const;
  void SetVolume(const QString &user, int volume, bool persist);
  const QList<TUserVolume> &Items() const { return items_; }

  // Every entry read is persistent; sections without a user are skipped and
  // a missing volume reads as 0. A missing file gives an empty list.
  void Load(const QString &fileName);
  // Writes the persistent entries only, numbered without gaps, replacing the
  // whole file. False when it could not be written.
  [[nodiscard]] bool Save(const QString &fileName) const;

private:
  QList<TUserVolume> items_;
};

// The options of the voice menu.
struct TVoiceOptions {
  bool autoMute = false;     // "Auto Mute On Talk"
  bool userVolumes = true;   // "Remember Chatter Volumes"
  bool micLockToggle = true; // "Enable F2 Mic Lock Toggle"
  int effect = 0;            // 0 "None", 1 to 4 "Effect #1" to "Effect #4"
  bool latencyOptimal = true;
  int bandwidth = 2; // 2 "Optimal", 1 "Medium", 0 "Low"
  int soundVolume = 250;
  int micVolume = 0; // applied only when above 0
  // The user's own bar blend, sent with posts when useOwnBar is on.
  std::array<QColor, 3> ownBar{QColor(0xF4, 0xF4, 0xF4), QColor(0x00, 0x80, 0x00),
                               QColor(0xFF, 0x00, 0x00)};
  bool useOwnBar = false;

  void Load(const TIniFile &chatIni);
  void Save(TIniFile &chatIni) const;
  bool operator==(const TVoiceOptions &) const = default;
};
