/*
 * Builds the shadow window once: a colour swatch button, three radio buttons for the shadow kind,
 * and a close button. Open hides any current showing, which hands the previous target its choice
 * through hideEvent, then loads the new target's kind and colour and shows the window. colour_ is
 * set only through ShowColour, so the swatch and the stored colour always agree. Any hide that the
 * program causes, rather than one from the system such as minimising, reports the target, kind and
 * colour to OnClosed.
 */
#include "settings/ui/FShadowEditor.h"

#include "common/UColour.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/UDisplayEffects.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmShadowEditor::TfrmShadowEditor(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmShadowEditor"));
  setWindowTitle(QStringLiteral("Shadow"));
  CloseWithEscape(this);
  // The default chooser runs the Qt colour dialog, which returns an invalid colour when cancelled.
  ChooseColour = [this](const QColor &current) {
    return QColorDialog::getColor(current, this, QStringLiteral("Set color"));
  };
  auto *layout = new QVBoxLayout(this);
  auto *colourRow = new QHBoxLayout;
  auto *colourLabel = new QLabel(QStringLiteral("Shadow Colour:"), this);
  colourLabel->setObjectName(QStringLiteral("lblShadowColour"));
  shpColour = new QPushButton(this);
  shpColour->setObjectName(QStringLiteral("shpColour"));
  shpColour->setAccessibleName(QStringLiteral("Shadow Colour"));
  shpColour->setFixedSize(48, 24);
  colourLabel->setBuddy(shpColour);
  colourRow->addWidget(colourLabel);
  colourRow->addWidget(shpColour);
  colourRow->addStretch(1);
  layout->addLayout(colourRow);
  auto *kinds = new QGroupBox(QStringLiteral("Shadow Style:"), this);
  kinds->setObjectName(QStringLiteral("gbShadowStyle"));
  auto *kindLayout = new QVBoxLayout(kinds);
  auto *group = new QButtonGroup(kinds);
  // Each pair holds the address of a member pointer, so the loop fills rbStandard, rbLetterpress
  // and rbHeavy; the captions are in the same order and are taken by i.
  const std::pair<QRadioButton **, const char *> radios[] = {
      {&rbStandard, "rbStandard"}, {&rbLetterpress, "rbLetterpress"}, {&rbHeavy, "rbHeavy"}};
  const QString captions[] = {QStringLiteral("Standard Shadow"), QStringLiteral("Letterpress"),
                              QStringLiteral("Heavy")};
  int i = 0;
  for (const auto &[radio, name] : radios) {
    *radio = new QRadioButton(captions[i++], kinds);
    (*radio)->setObjectName(QString::fromLatin1(name));
    group->addButton(*radio);
    kindLayout->addWidget(*radio);
  }
  // In the exclusive button group, checking one radio unchecks the others; Standard is the
  // starting kind.
  rbStandard->setChecked(true);
  layout->addWidget(kinds);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  layout->addWidget(btnClose, 0, Qt::AlignRight);

  connect(shpColour, &QPushButton::clicked, this, [this] {
    // With no chooser or a cancelled dialog the colour is invalid and the swatch keeps its colour.
    const QColor chosen = ChooseColour ? ChooseColour(colour_) : QColor();
    if (chosen.isValid())
      ShowColour(chosen);
  });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  ShowColour(colour_);
}

void TfrmShadowEditor::Open(const QString &target, const QString &kind, const QColor &colour,
                            bool modal) {
  // Open for another target: that one is closed first and keeps its choice.
  if (isVisible())
    hide();
  // The modality is set while the window is hidden, since a change made on a visible window takes
  // effect only at the next showing.
  setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  target_ = target;
  const QString known = ShadowKind(kind);
  rbLetterpress->setChecked(known == QLatin1String("Letterpress"));
  rbHeavy->setChecked(known == QLatin1String("Heavy"));
  rbStandard->setChecked(known == QLatin1String("Standard"));
  ShowColour(colour);
  ShowWindow(this);
}

QString TfrmShadowEditor::ChosenKind() const {
  // Any state other than Letterpress or Heavy reads as "Standard".
  return rbLetterpress->isChecked() ? QStringLiteral("Letterpress")
         : rbHeavy->isChecked()     ? QStringLiteral("Heavy")
                                    : QStringLiteral("Standard");
}

void TfrmShadowEditor::ShowColour(const QColor &colour) {
  // An invalid colour is shown and stored as black.
  colour_ = colour.isValid() ? colour : QColor(0, 0, 0);
  shpColour->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColourToText(colour_)));
  shpColour->setToolTip(ColourToText(colour_));
}

void TfrmShadowEditor::hideEvent(QHideEvent *event) {
  // Minimising is not closing.
  if (OnClosed && !target_.isEmpty() && !event->spontaneous())
    OnClosed(target_, ChosenKind(), colour_);
  QWidget::hideEvent(event);
}
