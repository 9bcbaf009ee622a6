#pragma once
// The room window's record in "Chat.ini": window placement, time stamps, the
// member list's width, the custom button bar, the outgoing translation
// switch and the avatars. It is one typed section of the file's one writer
// (TChatIniFile): read when the window is made, written with the other
// records. The voice menu's options (TVoiceOptions) and the display look
// (TRoomLook: text shadow, zoom) keep their own keys.

#include <QRect>
#include <QString>
#include <QStringList>

class TIniFile;

struct TChatIni {
  // [Chat]
  bool timeStamps = false;
  int userListWidth = -1; // -1: the current width
  int monitor = -1;
  bool maximized = false; // "WndState": "wdsMaximized" or "wdsNormal"
  QRect window;           // null: the current rectangle
  // [Voice], read only: the voice's options own and write these keys.
  QString vcBarColour1 = QStringLiteral("#F4F4F4");
  QString vcBarColour2 = QStringLiteral("#008000");
  QString vcBarColour3 = QStringLiteral("#FF0000");
  bool vcBarSend = false;
  // [Buttons]
  bool buttonBar = false;
  bool buttonsTop = true;
  // [General]
  bool showAutoTranslate = true;
  // [Display]
  bool avatars = true;
  QString useAvatar;

  // The three voice-bar colours sent with every post, or none (" V:K").
  QStringList SentVoiceBarColours() const;

  // Keys the file lacks keep their values.
  void Load(const TIniFile &ini);
  void Save(TIniFile &ini) const;
  bool operator==(const TChatIni &) const = default;
};
