/*
 * Provides a modal font dialog with a face box, an editable size list from 7 to 40, bold, italic
 * and underline toggles and a colour button. Edit loads a TDisplayStyle into the controls, runs
 * exec and, on OK, reads them back through ChosenStyle; Cancel gives nullopt. The colour is kept
 * in colour_ rather than read from the button, and ShowColour keeps the button's background and
 * tool tip in step with it. The constructor fills in a default style before translating the
 * window.
 */
#include "settings/ui/FFont.h"

#include "common/UColour.h"
#include "common/ui/CFontFaceBox.h"
#include "common/ui/UWidgets.h"
#include "settings/ui/UTranslateWindow.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// Makes a checkable tool button that shows one letter and uses the full word as its accessible
// name and tool tip.
QToolButton *MakeToggle(QWidget *parent, const char *name, const QString &letter,
                        const QString &what) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(letter);
  button->setAccessibleName(what);
  button->setToolTip(what);
  button->setCheckable(true);
  return button;
}

} // namespace

TfrmFont::TfrmFont(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmFont"));
  setWindowTitle(QStringLiteral("Font"));
  ChooseColour = [this](const QColor &current) {
    // QColorDialog returns an invalid colour on cancel, which the click handler ignores.
    return QColorDialog::getColor(current, this, QStringLiteral("Colour"));
  };
  auto *grid = new QGridLayout(this);
  auto *faceLabel = new QLabel(QStringLiteral("Face/Size:"), this);
  faceLabel->setObjectName(QStringLiteral("lblFace"));
  cbFace = new TFontFaceBox(this);
  cbFace->setObjectName(QStringLiteral("cbFace"));
  cbFace->setAccessibleName(QStringLiteral("Font face"));
  faceLabel->setBuddy(cbFace);
  cbSize = new QComboBox(this);
  cbSize->setObjectName(QStringLiteral("cbSize"));
  cbSize->setAccessibleName(QStringLiteral("Font size"));
  // Editable, so any typed text is accepted here; ChosenStyle parses it.
  cbSize->setEditable(true);
  for (int size = 7; size <= 40; ++size)
    cbSize->addItem(QString::number(size));
  grid->addWidget(faceLabel, 0, 0);
  grid->addWidget(cbFace, 0, 1);
  grid->addWidget(cbSize, 0, 2);

  auto *styleLabel = new QLabel(QStringLiteral("Style:"), this);
  styleLabel->setObjectName(QStringLiteral("lblStyle"));
  btnBold = MakeToggle(this, "btnBold", QStringLiteral("B"), QStringLiteral("Bold"));
  btnItalic = MakeToggle(this, "btnItalic", QStringLiteral("I"), QStringLiteral("Italic"));
  btnUnderline = MakeToggle(this, "btnUnderline", QStringLiteral("U"), QStringLiteral("Underline"));
  auto *styles = new QHBoxLayout;
  styles->addWidget(btnBold);
  styles->addWidget(btnItalic);
  styles->addWidget(btnUnderline);
  styles->addStretch(1);
  grid->addWidget(styleLabel, 1, 0);
  grid->addLayout(styles, 1, 1, 1, 2);

  auto *colourLabel = new QLabel(QStringLiteral("Colour:"), this);
  colourLabel->setObjectName(QStringLiteral("lblColour"));
  btnColour = new QPushButton(this);
  btnColour->setObjectName(QStringLiteral("btnColour"));
  btnColour->setAccessibleName(QStringLiteral("Choose the colour"));
  btnColour->setFixedWidth(48);
  colourLabel->setBuddy(btnColour);
  grid->addWidget(colourLabel, 2, 0);
  grid->addWidget(btnColour, 2, 1, Qt::AlignLeft);

  btnOK = MakeButton(this, "btnOK", QStringLiteral("OK"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  btnOK->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 3, 0, 1, 3);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnColour, &QPushButton::clicked, this, [this] {
    // Does nothing while the ChooseColour hook is unset.
    if (!ChooseColour)
      return;
    const QColor chosen = ChooseColour(colour_);
    if (chosen.isValid())
      ShowColour(chosen);
  });
  SetStyle({QStringLiteral("Comic Sans MS"), 10, QColor(0, 0, 0), false, false, false});
  // Made for each edit, the dialog takes the current language itself.
  TranslateWindow(this);
}

void TfrmFont::SetStyle(const TDisplayStyle &style) {
  cbFace->SetFace(style.face);
  cbSize->setCurrentText(QString::number(style.size));
  btnBold->setChecked(style.bold);
  btnItalic->setChecked(style.italic);
  btnUnderline->setChecked(style.underline);
  ShowColour(style.colour);
}

TDisplayStyle TfrmFont::ChosenStyle() const {
  bool ok = false;
  // Trimming lets " 12 " parse as 12; text that is not a whole number, such as "12pt", sets ok to
  // false and the size falls back to 10.
  const int size = cbSize->currentText().trimmed().toInt(&ok);
  return {cbFace->Face(),       ok ? size : 10,         colour_,
          btnBold->isChecked(), btnItalic->isChecked(), btnUnderline->isChecked()};
}

std::optional<TDisplayStyle> TfrmFont::Edit(const TDisplayStyle &style) {
  // Each call first resets every control from the given style, so nothing left from an earlier
  // edit carries over.
  SetStyle(style);
  if (exec() != QDialog::Accepted)
    return std::nullopt;
  return ChosenStyle();
}

void TfrmFont::ShowColour(const QColor &colour) {
  colour_ = colour;
  // QColor::name gives the "#rrggbb" form, so the button shows the colour without alpha.
  btnColour->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
  btnColour->setToolTip(ColourToText(colour));
}
