/*
 * A non-editable combo box that shows a stored font face at once and lists the installed
 * non-private families only the first time its popup opens. The shown face is kept through that
 * refill.
 */
#include "common/ui/CFontFaceBox.h"

#include <QFontDatabase>
#include <QSignalBlocker>

TFontFaceBox::TFontFaceBox(QWidget *parent) : QComboBox(parent) {
  setEditable(false);
  // The width does not jump when the list fills.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(14);
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString &face) {
    if (!signalsBlocked())
      emit faceChanged(face);
  });
}

void TFontFaceBox::SetFace(const QString &face) {
  const QSignalBlocker block(this);
  // MatchFixedString ignores case, so a stored "arial" selects an installed "Arial"; an empty face
  // keeps index -1, with nothing chosen.
  int index = findText(face, Qt::MatchFixedString);
  if (index < 0 && !face.isEmpty()) {
    // A face this machine lacks stays first in the list, as stored.
    insertItem(0, face);
    index = 0;
  }
  setCurrentIndex(index);
}

QString TFontFaceBox::Face() const {
  return currentText();
}

void TFontFaceBox::showPopup() {
  FillFaces();
  QComboBox::showPopup();
}

void TFontFaceBox::FillFaces() {
  if (filled_)
    return;
  filled_ = true;
  // The blocker keeps clear() and the refill from emitting faceChanged.
  const QSignalBlocker block(this);
  const QString current = currentText();
  QStringList faces;
  for (const QString &family : QFontDatabase::families())
    if (!QFontDatabase::isPrivateFamily(family))
      faces << family;
  clear();
  addItems(faces);
  SetFace(current);
}
