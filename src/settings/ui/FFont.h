#pragma once
// TfrmFont: the font dialog of the display styles ("Font"): a face from the
// installed faces, a size from 7 to 40, bold, italic and underline, and a
// colour. A stored face that is not installed is kept as it is.

#include "settings/CDisplayStyles.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class TFontFaceBox;
class QPushButton;
class QToolButton;

class TfrmFont : public QDialog {
public:
  explicit TfrmFont(QWidget *parent = nullptr);

  // Shows the style in the controls.
  void SetStyle(const TDisplayStyle &style);
  // The style the controls show; a size that is no number gives 10.
  TDisplayStyle ChosenStyle() const;
  // Runs the dialog on the style: the chosen style on "OK", nothing on "Cancel".
  std::optional<TDisplayStyle> Edit(const TDisplayStyle &style);

  // Asks for a colour starting from the one given; invalid when cancelled.
  std::function<QColor(const QColor &current)> ChooseColour;

  TFontFaceBox *cbFace = nullptr;
  QComboBox *cbSize = nullptr;
  QToolButton *btnBold = nullptr;
  QToolButton *btnItalic = nullptr;
  QToolButton *btnUnderline = nullptr;
  QPushButton *btnColour = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;

private:
  void ShowColour(const QColor &colour);

  QColor colour_;
};
