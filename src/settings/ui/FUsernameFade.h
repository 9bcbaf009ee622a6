#pragma once
// TfrmUsernameFade: "Username Effects", how the user's name looks to others:
// a blend from one colour to another, or a background picture behind the
// name (the two exclude each other), and a shadow behind it. The window is
// filled from the messenger's values and hands every value back when it
// closes, whatever closed it; a new window is made for each opening.

#include "settings/CSettings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmUsernameFade : public QDialog {
public:
  // The pictures are looked for in "IDBackgrounds" of the program folder.
  TfrmUsernameFade(TFormattingSettings &values, QString programFolder, QWidget *parent = nullptr);

  // Asks for a colour starting from the one given; invalid when cancelled.
  std::function<QColor(const QColor &current)> ChooseColour;
  // The shadow editor for the name shadow.
  std::function<void()> OpenShadowEditor;
  // The values went back to the messenger: time to write "Settings.ini".
  std::function<void()> OnClosed;

  // The sample's picture and text colour for the chosen picture item.
  void ShowPicture();
  QColor SampleTextColour() const;
  // The picture behind the sample; empty for none.
  QString SamplePicture() const { return samplePicture_; }

  QPushButton *shpFrom = nullptr;
  QPushButton *shpTo = nullptr;
  QCheckBox *cbUseFade = nullptr;
  QComboBox *cbPicture = nullptr;
  QCheckBox *cbUsePicture = nullptr;
  QCheckBox *cbShadow = nullptr;
  QLabel *lblSample = nullptr;
  QPushButton *btnDone = nullptr;

protected:
  void done(int result) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ShowColour(QPushButton *swatch, const QColor &colour);

  TFormattingSettings &values_;
  QString programFolder_;
  QColor from_, to_;
  QString samplePicture_;
};
