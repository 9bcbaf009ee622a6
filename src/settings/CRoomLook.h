#pragma once
// What the room window keeps of the user's display effects in "Chat.ini": the
// text shadow of the user's posts (section "Shadow": "Enabled", "Type",
// "Colour"; the conversation windows share it) and the zoom factor of the
// room display ("Display", "ZoomFactor", -1.0 to 2.0). Only these keys are
// read and written: it is one typed section of the file's one writer
// (TChatIniFile).

#include <QColor>
#include <QString>

class TIniFile;

struct TRoomLook {
  bool shadow = false;
  QString shadowType = QStringLiteral("Standard");
  QColor shadowColour = QColor(0, 0, 0);
  double zoomFactor = 0;

  void Load(const TIniFile &ini);
  void Save(TIniFile &ini) const;
  bool operator==(const TRoomLook &) const = default;
};
