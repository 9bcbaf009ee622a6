/*
 * Edits the outgoing message format shared through the conversation manager: bold, italic,
 * underline, font face, size and colour. Controls write straight into the manager's format and
 * emit its formatEdited, which every bar listens to and reloads from, so all windows' bars show
 * the same format. The loading_ flag keeps that reload from feeding back into ControlsChanged.
 */
#include "conversations/ui/FFormatBar.h"

#include "common/UColour.h"
#include "common/ui/CFontFaceBox.h"
#include "common/ui/UWidgets.h"
#include "conversations/CConversationManager.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolButton>

namespace {

// The colour presets of pmColour, in menu order.
constexpr QRgb kPresets[10] = {0x000000, 0xFF0000, 0x008000, 0x808000, 0x0000FF,
                               0x800080, 0x008080, 0xFF8000, 0xFF0080, 0x808080};

} // namespace

TFormatBar::TFormatBar(TConversationManager &manager, QWidget *parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("paFormat"));
  setAccessibleName(QStringLiteral("Formatting"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  tbBold = MakeBarButton(this, "tbBold", QStringLiteral("B"), QStringLiteral("Bold"), true);
  tbItalic = MakeBarButton(this, "tbItalic", QStringLiteral("I"), QStringLiteral("Italic"), true);
  tbUnderline =
      MakeBarButton(this, "tbUnderline", QStringLiteral("U"), QStringLiteral("Underline"), true);
  fcbFontFace = new TFontFaceBox(this);
  fcbFontFace->setObjectName(QStringLiteral("fcbFontFace"));
  fcbFontFace->setAccessibleName(QStringLiteral("Font face"));
  // The face box keeps to a width a narrow window can hold.
  fcbFontFace->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  fcbFontFace->setMinimumContentsLength(12);
  cbFontSize = new QComboBox(this);
  cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
  cbFontSize->setAccessibleName(QStringLiteral("Font size"));
  // Sizes 7 to 20 only; a saved size outside that range matches no item, so LoadFormat leaves the
  // box on its previous entry.
  for (int size = 7; size <= 20; ++size)
    cbFontSize->addItem(QString::number(size));
  // Wide enough for two digits whatever the style draws around them.
  cbFontSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbFontSize->setMinimumContentsLength(3);
  btnColour =
      MakeBarButton(this, "btnColour", QStringLiteral("Colour"), QStringLiteral("Colour"), false);
  pmColour = new QMenu(btnColour);
  pmColour->setObjectName(QStringLiteral("pmColour"));
  pmColour->setAccessibleName(QStringLiteral("Colour"));
  // These ten actions come first in the menu; ChooseColour relies on indexes 0..9 being the
  // presets, so nothing may be added before them.
  for (int tag = 0; tag < 10; ++tag) {
    const QColor colour = QColor::fromRgb(kPresets[tag]);
    QAction *preset = pmColour->addAction(ColourToText(colour));
    preset->setObjectName(QStringLiteral("N%1").arg(tag + 1));
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    preset->setIcon(QIcon(swatch));
    connect(preset, &QAction::triggered, this, [this, colour, tag] { ChooseColour(colour, tag); });
  }
  QAction *other = pmColour->addAction(QStringLiteral("Other Colour"));
  other->setObjectName(QStringLiteral("miOtherColour"));
  connect(other, &QAction::triggered, this, [this] {
    const QColor current = manager_.Format().colour;
    // PickColour, when set, replaces the colour dialog; an invalid colour, as from a cancelled
    // dialog, changes nothing.
    const QColor chosen = PickColour
                              ? PickColour(current)
                              : QColorDialog::getColor(current, this, QStringLiteral("Set color"));
    if (chosen.isValid())
      ChooseColour(chosen, -1);
  });
  btnColour->setMenu(pmColour);
  btnColour->setPopupMode(QToolButton::InstantPopup);
  for (QWidget *w : std::initializer_list<QWidget *>{tbBold, tbItalic, tbUnderline, fcbFontFace,
                                                     cbFontSize, btnColour})
    row->addWidget(w);
  // Room to spare stays after the controls: the boxes keep their own widths.
  row->addStretch(1);

  // Loaded before the control signals are connected, so the first fill neither writes back nor
  // emits.
  LoadFormat();
  for (QToolButton *b : {tbBold, tbItalic, tbUnderline})
    connect(b, &QToolButton::toggled, this, &TFormatBar::ControlsChanged);
  connect(fcbFontFace, &TFontFaceBox::faceChanged, this, &TFormatBar::ControlsChanged);
  connect(cbFontSize, &QComboBox::currentTextChanged, this, &TFormatBar::ControlsChanged);
  // A change made in another window's bar shows here too.
  connect(&manager_, &TConversationManager::formatEdited, this, &TFormatBar::LoadFormat);
}

void TFormatBar::LoadFormat() {
  // Restored on return, so control signals raised by the setters below reach ControlsChanged while
  // loading_ is true and are ignored.
  const QScopedValueRollback<bool> loading(loading_, true);
  const TOutgoingFormat &format = manager_.Format();
  tbBold->setChecked(format.bold);
  tbItalic->setChecked(format.italic);
  tbUnderline->setChecked(format.underline);
  fcbFontFace->SetFace(format.face);
  cbFontSize->setCurrentText(QString::number(format.size));
}

void TFormatBar::AddEffectItems(std::function<void()> colourEffects,
                                std::function<void()> nameEffects) {
  pmColour->addSeparator();
  QAction *effects = pmColour->addAction(QStringLiteral("Colour Effects"));
  effects->setObjectName(QStringLiteral("miColourEffects"));
  // After the colour effects editor returns the bar reloads, as the editor may have changed the
  // shared format.
  connect(effects, &QAction::triggered, this, [this, edit = std::move(colourEffects)] {
    if (edit)
      edit();
    LoadFormat();
  });
  QAction *names = pmColour->addAction(QStringLiteral("Username Effects"));
  names->setObjectName(QStringLiteral("miUsernameEffects"));
  connect(names, &QAction::triggered, this, [edit = std::move(nameEffects)] {
    if (edit)
      edit();
  });
}

void TFormatBar::ControlsChanged() {
  if (loading_)
    return;
  TOutgoingFormat &format = manager_.Format();
  format.bold = tbBold->isChecked();
  format.italic = tbItalic->isChecked();
  format.underline = tbUnderline->isChecked();
  format.face = fcbFontFace->Face();
  const int size = cbFontSize->currentText().toInt();
  // A size text that is not a positive number becomes 10.
  format.size = size > 0 ? size : 10;
  // The manager's signal goes first, so the other bars and the settings save are told before this
  // bar's own formatChanged.
  emit manager_.formatEdited();
  emit formatChanged();
}

void TFormatBar::ChooseColour(const QColor &colour, int preset) {
  // The chosen preset is marked in the menu.
  for (int i = 0; i < 10; ++i)
    pmColour->actions()[i]->setText(i == preset ? QStringLiteral("     *")
                                                : ColourToText(QColor::fromRgb(kPresets[i])));
  // A plain colour ends the colour effect.
  TOutgoingFormat &format = manager_.Format();
  format.colour = colour;
  // Choosing any colour, preset or other, turns the colour effect off; StoreOutgoingFormat then
  // clears the saved effect switch.
  format.effect = TColourEffect::None;
  emit manager_.formatEdited();
  emit formatChanged();
}
