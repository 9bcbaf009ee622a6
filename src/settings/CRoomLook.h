#pragma once
// What the room window keeps of the user's display effects in "Chat.ini": the
// text shadow of the user's posts (section "Shadow": "Enabled", "Type",
// "Colour"; the conversation windows share it) and the zoom factor of the
// room display ("Display", "ZoomFactor", -1.0 to 2.0). Only these keys are
// read and written; the rest of the file stays as it is.

#include <QColor>
#include <QString>

struct TRoomLook {
  bool shadow = false;
  QString shadowType = QStringLiteral("Standard");
  QColor shadowColour = QColor(0, 0, 0);
  double zoomFactor = 0;

  void Load(const QString &fileName);
  [[nodiscard]] bool Save(const QString &fileName) const;
  bool operator==(const TRoomLook &) const = default;
};
