#pragma once
// TFontFaceBox: the choice of a font face. It shows the face as stored, even
// one that is not installed here (a peer may have it, so it is kept and sent
// as it is), and lists the installed faces only when the user opens it:
// listing and measuring every installed face costs more than the rest of a
// conversation window's controls together.

#include <QComboBox>

class TFontFaceBox : public QComboBox {
  Q_OBJECT
public:
  explicit TFontFaceBox(QWidget *parent = nullptr);

  // Shows the face without announcing it; an empty face shows nothing chosen.
  void SetFace(const QString &face);
  // The face shown, as stored or as chosen.
  QString Face() const;

  void showPopup() override;

signals:
  // The user chose another face.
  void faceChanged(const QString &face);

private:
  void FillFaces();

  bool filled_ = false;
};
