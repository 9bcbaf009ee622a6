#pragma once
// TfrmDisplayBackground: "Display Backgrounds", the picture behind the lines
// of the room and conversation displays and its place. Every change applies
// at once; closing the window writes "Backgrounds.ini" and applies again.

#include "settings/CBackgrounds.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmDisplayBackground : public QWidget {
public:
  // fileName: where the settings are written when the window closes.
  TfrmDisplayBackground(TBackgroundSettings &settings, QString fileName, QWidget *parent = nullptr);

  // Applies the backgrounds to every display (set by the program).
  std::function<void()> ApplyBackgrounds;
  // Asks for a picture file; empty when cancelled. The default is a file
  // dialog for PNG, JPEG, GIF and bitmap pictures.
  std::function<QString()> ChoosePicture;
  // The file was written (false: it could not be).
  std::function<void(bool saved)> OnSaved;

  void btnSelectImageClick();
  void btnClearClick();
  // Shows the settings in the controls.
  void ShowSettings();

  QLabel *lblImage = nullptr;
  QPushButton *btnSelectImage = nullptr;
  QPushButton *btnClear = nullptr;
  QRadioButton *rbHLeft = nullptr;
  QRadioButton *rbHRight = nullptr;
  QRadioButton *rbHCenter = nullptr;
  QRadioButton *rbVTop = nullptr;
  QRadioButton *rbVCenter = nullptr;
  QRadioButton *rbVBottom = nullptr;
  QCheckBox *cbPM = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void hideEvent(QHideEvent *event) override;

private:
  void Apply();
  void TakeControls();

  TBackgroundSettings &settings_;
  QString fileName_;
};
