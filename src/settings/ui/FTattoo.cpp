/*
 * Builds the tattoo window over a TTattooSettings held by reference. A grid cell click or a font
 * change writes straight into those settings, and ShowTattoo repaints the grid font and the
 * preview from them. "Use" and "Cancel" both go through Switch, which sets the enabled flag, tells
 * OnSwitched and closes; closing the window any other way leaves the flag as it was. Open
 * refreshes the display before each showing.
 */
#include "settings/ui/FTattoo.h"

#include "common/UColour.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/CDisplayStyles.h"
#include "settings/UDisplayEffects.h"
#include "settings/ui/FFont.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds a font from the tattoo's face and style flags at the given size; the grid uses a fixed 12
// points so characters fit the 26-pixel cells, the preview uses the chosen size.
QFont TattooFont(const TTattooSettings &t, int pointSize) {
  QFont font(t.fontName, pointSize);
  font.setBold(t.bold);
  font.setItalic(t.italic);
  font.setUnderline(t.underline);
  return font;
}

} // namespace

TfrmTattoo::TfrmTattoo(TTattooSettings &tattoo, QWidget *parent)
    : QWidget(parent, Qt::Window), tattoo_(tattoo) {
  setObjectName(QStringLiteral("frmTattoo"));
  setWindowTitle(QStringLiteral("Tattoo Selector"));
  CloseWithEscape(this);
  // The default editor runs the font dialog on the stack and returns its result, which is empty
  // when cancelled.
  EditFont = [this](const TDisplayStyle &current) {
    TfrmFont dialog(this);
    return dialog.Edit(current);
  };
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel(QStringLiteral("Pick your tattoo and font here! Just press cancel or "
                                          "click the same tattoo icon to disable this!"),
                           this);
  title->setObjectName(QStringLiteral("lblTitle"));
  title->setWordWrap(true);
  layout->addWidget(title);
  auto *previewRow = new QHBoxLayout;
  auto *yours = new QLabel(QStringLiteral("Your tattoo:"), this);
  yours->setObjectName(QStringLiteral("lblYourTattoo"));
  lblPreview = new QLabel(this);
  lblPreview->setObjectName(QStringLiteral("lblPreview"));
  lblPreview->setAccessibleName(QStringLiteral("Your tattoo"));
  lblPreview->setTextFormat(Qt::PlainText);
  previewRow->addWidget(yours);
  previewRow->addWidget(lblPreview, 1);
  layout->addLayout(previewRow);
  grdTattoo = new QTableWidget(kTattooRows, kTattooColumns, this);
  grdTattoo->setObjectName(QStringLiteral("grdTattoo"));
  grdTattoo->setAccessibleName(QStringLiteral("Tattoos"));
  grdTattoo->horizontalHeader()->hide();
  grdTattoo->verticalHeader()->hide();
  grdTattoo->horizontalHeader()->setDefaultSectionSize(26);
  grdTattoo->verticalHeader()->setDefaultSectionSize(26);
  grdTattoo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdTattoo->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid list is read column by column: the entry for a cell is at column * kTattooRows + row,
  // so column 1, row 0 takes entry kTattooRows. The list must hold at least kTattooRows *
  // kTattooColumns entries.
  const QStringList grid = TattooGrid();
  for (int column = 0; column < kTattooColumns; ++column)
    for (int row = 0; row < kTattooRows; ++row) {
      auto *item = new QTableWidgetItem(grid[column * kTattooRows + row]);
      item->setTextAlignment(Qt::AlignCenter);
      grdTattoo->setItem(row, column, item);
    }
  layout->addWidget(grdTattoo, 1);
  auto *buttons = new QHBoxLayout;
  btnChangeFont = MakeButton(this, "btnChangeFont", QStringLiteral("Change Font"));
  btnUse = MakeButton(this, "btnUse", QStringLiteral("Use"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  buttons->addWidget(btnChangeFont);
  buttons->addStretch(1);
  buttons->addWidget(btnUse);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // Width is 26 pixels per column plus 40 for margins; height is 26 per row plus 150 for the
  // title, the preview and the buttons.
  resize(26 * kTattooColumns + 40, 26 * kTattooRows + 150);

  connect(grdTattoo, &QTableWidget::cellClicked, this, &TfrmTattoo::CellClicked);
  connect(btnChangeFont, &QPushButton::clicked, this, &TfrmTattoo::btnChangeFontClick);
  connect(btnUse, &QPushButton::clicked, this, &TfrmTattoo::btnUseClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmTattoo::btnCancelClick);
  ShowTattoo();
}

void TfrmTattoo::ShowTattoo() {
  grdTattoo->setFont(TattooFont(tattoo_, 12));
  lblPreview->setFont(TattooFont(tattoo_, tattoo_.fontSize));
  lblPreview->setStyleSheet(QStringLiteral("color: %1;").arg(ColourToText(tattoo_.fontColour)));
  lblPreview->setText(tattoo_.str);
}

void TfrmTattoo::Open() {
  // The settings may have changed between openings, so the display is rebuilt first.
  ShowTattoo();
  ShowWindow(this);
}

void TfrmTattoo::CellClicked(int row, int column) {
  // Cells outside the grid are ignored, since the method is public and can be called with any
  // numbers.
  if (row < 0 || row >= kTattooRows || column < 0 || column >= kTattooColumns)
    return;
  // Only the character changes here; the enabled flag waits for "Use" or "Cancel".
  tattoo_.str = grdTattoo->item(row, column)->text();
  ShowTattoo();
}

void TfrmTattoo::btnChangeFontClick() {
  // The fields follow TDisplayStyle's order: face, size, colour, bold, italic, underline, the same
  // ones read back below.
  const TDisplayStyle current{tattoo_.fontName, tattoo_.fontSize, tattoo_.fontColour,
                              tattoo_.bold,     tattoo_.italic,   tattoo_.underline};
  const std::optional<TDisplayStyle> chosen = EditFont ? EditFont(current) : std::nullopt;
  // A cancelled font dialog leaves every font value untouched.
  if (!chosen)
    return;
  tattoo_.fontName = chosen->face;
  tattoo_.fontSize = chosen->size;
  tattoo_.fontColour = chosen->colour;
  tattoo_.bold = chosen->bold;
  tattoo_.italic = chosen->italic;
  tattoo_.underline = chosen->underline;
  ShowTattoo();
}

void TfrmTattoo::Switch(bool on) {
  // The flag is set before OnSwitched runs, so the callback reads the new state.
  tattoo_.enabled = on;
  if (OnSwitched)
    OnSwitched(on);
  close();
}

void TfrmTattoo::btnUseClick() {
  Switch(true);
}

void TfrmTattoo::btnCancelClick() {
  Switch(false);
}
