#pragma once
// TfrmAdvDisp: "Advanced Display Customisation", the editor of the display
// styles (TDisplayStyles) and the enter and leave templates. Each style shows
// as a sample in its own font and colour; clicking it opens the font dialog.
// Changes go to the store at once, so rooms and conversations draw the next
// line with them; "AdvDisplay.ini" is written when the window closes.

#include "settings/CDisplayStyles.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

class TfrmAdvDisp : public QWidget {
public:
  // fileName: where the styles are written when the window closes.
  TfrmAdvDisp(TDisplayStyles &styles, QString fileName, QWidget *parent = nullptr);

  // Edits a style: the chosen style, or nothing when cancelled. The default
  // runs the font dialog.
  std::function<std::optional<TDisplayStyle>(const TDisplayStyle &current)> EditStyle;
  // Asks a yes/no question.
  std::function<bool(const QString &question)> Confirm;
  // A style changed or the window closed: the room's member list repaints.
  std::function<void()> OnStylesChanged;
  // The file was written (false: it could not be).
  std::function<void(bool saved)> OnSaved;

  // Opens the font dialog on a style and takes its answer.
  void EditStyleOf(TDisplayStyleId id);
  void btnDefaultsClick();
  // Shows the store's values in every control.
  void ShowStyles();

  // One sample per style, in the order of the store.
  std::array<QPushButton *, kDisplayStyleCount> samples{};
  QLineEdit *edEnters = nullptr;
  QLineEdit *edLeaves = nullptr;
  QPushButton *btnDefaults = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void hideEvent(QHideEvent *event) override;

private:
  void StylesChanged();

  TDisplayStyles &styles_;
  QString fileName_;
};
