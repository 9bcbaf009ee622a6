#pragma once
// "Chat.ini": the room window's own settings (window placement, time stamps,
// the member list's width, the voice bar and talk options, the custom button
// bar, the outgoing translation choice, zoom, avatars and the text shadow).
// Read at window creation only when the file exists; written when the window
// is destroyed. Keys this program does not know are kept as they are.

#include <QRect>
#include <QString>
#include <QStringList>

struct TChatIni {
  // [Chat]
  bool timeStamps = false;
  int userListWidth = -1; // -1: the current width
  int monitor = -1;
  bool maximized = false; // "WndState": "wdsMaximized" or "wdsNormal"
  QRect window;           // null: the current rectangle
  // [Voice]
  QString vcBarColour1 = QStringLiteral("#F4F4F4");
  QString vcBarColour2 = QStringLiteral("#008000");
  QString vcBarColour3 = QStringLiteral("#FF0000");
  bool vcBarSend = false;
  int micVolume = 0; // applied only above 0
  int soundVolume = 250;
  bool autoMute = false;
  bool userVolumes = true;
  bool micLockToggle = true;
  bool eff1 = false, eff2 = false, eff3 = false, eff4 = false, effNone = false;
  bool latencyOptimal = true, latencyHigh = false;
  bool bandwidthLow = false, bandwidthMedium = false, bandwidthHigh = true;
  // [Buttons]
  bool buttonBar = false;
  bool buttonsTop = true;
  // [General]
  bool showAutoTranslate = true;
  // [Display]
  double zoomFactor = 0;
  bool avatars = true;
  QString useAvatar;
  // [Shadow]
  QString shadowColour = QStringLiteral("#000000");
  QString shadowType = QStringLiteral("Standard");
  bool shadowEnabled = false;

  // The three voice-bar colours sent with every post, or none (" V:K").
  QStringList SentVoiceBarColours() const;

  // Returns false (and changes nothing) when the file does not exist.
  bool Load(const QString &fileName);
  [[nodiscard]] bool Save(const QString &fileName) const;
  bool operator==(const TChatIni &) const = default;
};
