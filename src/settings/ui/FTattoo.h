#pragma once
// TfrmTattoo: "Tattoo Selector", the one character in a chosen font that the
// user puts in front of every post. The grid shows every tattoo character in
// the tattoo font; clicking one makes it the tattoo. "Use" switches the
// tattoo on, "Cancel" switches it off; either closes the window.

#include "settings/CSettings.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;
struct TDisplayStyle;

class TfrmTattoo : public QWidget {
public:
  explicit TfrmTattoo(TTattooSettings &tattoo, QWidget *parent = nullptr);

  // Shows the current tattoo and opens the window.
  void Open();
  // The tattoo was switched on ("Use") or off ("Cancel").
  std::function<void(bool on)> OnSwitched;
  // Edits the tattoo font; nothing when cancelled. The default runs the font
  // dialog.
  std::function<std::optional<TDisplayStyle>(const TDisplayStyle &current)> EditFont;

  void CellClicked(int row, int column);
  void btnChangeFontClick();
  void btnUseClick();
  void btnCancelClick();
  // Shows the tattoo font and character in the grid and the preview.
  void ShowTattoo();

  QLabel *lblPreview = nullptr;
  QTableWidget *grdTattoo = nullptr;
  QPushButton *btnChangeFont = nullptr;
  QPushButton *btnUse = nullptr;
  QPushButton *btnCancel = nullptr;

private:
  void Switch(bool on);

  TTattooSettings &tattoo_;
};
