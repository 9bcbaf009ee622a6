/*
 * Builds the "Display Backgrounds" window: a picture label with choose and clear buttons, two
 * radio groups for the horizontal and vertical place, and a check box for private message windows.
 * The window edits a TBackgroundSettings held by reference. Each user change writes into it and
 * calls ApplyBackgrounds at once, while ShowSettings copies it back into the controls. A hide that
 * is not spontaneous gathers the controls, saves to the file named at construction, reports the
 * result through OnSaved and applies once more.
 */
#include "settings/ui/FDisplayBackground.h"

#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

TfrmDisplayBackground::TfrmDisplayBackground(TBackgroundSettings &settings, QString fileName,
                                             QWidget *parent)
    : QWidget(parent, Qt::Window), settings_(settings), fileName_(std::move(fileName)) {
  setObjectName(QStringLiteral("frmDisplayBackground"));
  setWindowTitle(QStringLiteral("Display Backgrounds"));
  CloseWithEscape(this);
  // The default picture chooser is set first, so a caller can replace it any time after
  // construction.
  ChoosePicture = [this] {
    // Filters match either letter case of the extensions.
    return QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Image"), QString(),
        QStringLiteral("Pictures (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.gif *.GIF *.bmp *.BMP)"));
  };

  auto *layout = new QVBoxLayout(this);
  lblImage = new QLabel(this);
  lblImage->setObjectName(QStringLiteral("lblImageFile"));
  lblImage->setTextFormat(Qt::PlainText);
  lblImage->setAccessibleName(QStringLiteral("Background picture"));
  layout->addWidget(lblImage);
  auto *pictureRow = new QHBoxLayout;
  btnSelectImage = MakeButton(this, "btnSelectImage", QStringLiteral("Select Image.."));
  btnClear = MakeButton(this, "btnClearBackground", QStringLiteral("Clear Background"));
  pictureRow->addWidget(btnSelectImage);
  pictureRow->addWidget(btnClear);
  layout->addLayout(pictureRow);

  // Captions are matched to radios by index, so the caption list needs at least as many entries as
  // there are radios; every radio of a box joins one button group owned by that box.
  auto makeGroup = [this](const char *name, const QString &caption,
                          std::initializer_list<std::pair<QRadioButton **, const char *>> radios,
                          const QStringList &captions) {
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(QString::fromLatin1(name));
    auto *boxLayout = new QHBoxLayout(box);
    auto *group = new QButtonGroup(box);
    int i = 0;
    for (const auto &[radio, radioName] : radios) {
      *radio = new QRadioButton(captions[i++], box);
      (*radio)->setObjectName(QString::fromLatin1(radioName));
      group->addButton(*radio);
      boxLayout->addWidget(*radio);
      // A position the user clicks applies at once (showing the settings
      // sets the buttons without a click).
      connect(*radio, &QRadioButton::clicked, this, [this] {
        // The controls are taken before Apply so that ApplyBackgrounds already sees the newly
        // clicked place.
        TakeControls();
        Apply();
      });
    }
    return box;
  };
  layout->addWidget(
      makeGroup("gbHorizontal", QStringLiteral("Horizontal Position"),
                {{&rbHLeft, "rbHLeft"}, {&rbHRight, "rbHRight"}, {&rbHCenter, "rbHCenter"}},
                {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")}));
  layout->addWidget(
      makeGroup("gbVertical", QStringLiteral("Vertical Position"),
                {{&rbVTop, "rbVTop"}, {&rbVCenter, "rbVCenter"}, {&rbVBottom, "rbVBottom"}},
                {QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")}));
  cbPM = new QCheckBox(QStringLiteral("Also apply to private message windows"), this);
  cbPM->setObjectName(QStringLiteral("cbPM"));
  layout->addWidget(cbPM);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  auto *closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(btnClose);
  layout->addLayout(closeRow);

  connect(btnSelectImage, &QPushButton::clicked, this, &TfrmDisplayBackground::btnSelectImageClick);
  connect(btnClear, &QPushButton::clicked, this, &TfrmDisplayBackground::btnClearClick);
  // Ticking the box stores the flag without applying; ShowSettings blocks this signal while it
  // sets the box.
  connect(cbPM, &QCheckBox::toggled, this, [this](bool on) { settings_.pm = on; });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // Runs last because it touches every radio and the check box, which must all exist by now.
  ShowSettings();
}

void TfrmDisplayBackground::ShowSettings() {
  lblImage->setText(settings_.image.isEmpty() ? QStringLiteral("(none)") : settings_.image);
  const std::pair<QRadioButton *, bool> radios[] = {
      {rbHLeft, settings_.hLeft}, {rbHRight, settings_.hRight},   {rbHCenter, settings_.hCenter},
      {rbVTop, settings_.vTop},   {rbVCenter, settings_.vCenter}, {rbVBottom, settings_.vBottom}};
  // A group with none ticked shows none ticked.
  for (QRadioButton *radio : {rbHLeft, rbVTop}) {
    // An exclusive group will not let setChecked(false) untick its checked button, so exclusivity
    // is lifted on each group (reached through one of its radios) while the flags are copied in,
    // then restored.
    radio->group()->setExclusive(false);
  }
  for (const auto &[radio, on] : radios)
    radio->setChecked(on);
  for (QRadioButton *radio : {rbHLeft, rbVTop})
    radio->group()->setExclusive(true);
  // Without the blocker, showing the settings would fire toggled and write pm back into the
  // settings.
  const QSignalBlocker block(cbPM);
  cbPM->setChecked(settings_.pm);
}

// A group with no radio ticked leaves all three of its flags false.
void TfrmDisplayBackground::TakeControls() {
  settings_.hLeft = rbHLeft->isChecked();
  settings_.hRight = rbHRight->isChecked();
  settings_.hCenter = rbHCenter->isChecked();
  settings_.vTop = rbVTop->isChecked();
  settings_.vCenter = rbVCenter->isChecked();
  settings_.vBottom = rbVBottom->isChecked();
  settings_.pm = cbPM->isChecked();
}

// Does nothing while ApplyBackgrounds is unset.
void TfrmDisplayBackground::Apply() {
  if (ApplyBackgrounds)
    ApplyBackgrounds();
}

void TfrmDisplayBackground::btnSelectImageClick() {
  const QString chosen = ChoosePicture ? ChoosePicture() : QString();
  // A cancelled dialog or a missing chooser changes nothing.
  if (chosen.isEmpty())
    return;
  // A file that does not exist leaves no picture.
  settings_.image = QFileInfo(chosen).isFile() ? chosen : QString();
  // Shows "(none)" when the chosen path was not an existing file.
  ShowSettings();
  Apply();
}

void TfrmDisplayBackground::btnClearClick() {
  // Only the picture is cleared; the place flags and pm stay as they are.
  settings_.image.clear();
  ShowSettings();
  Apply();
}

void TfrmDisplayBackground::hideEvent(QHideEvent *event) {
  if (event->spontaneous()) { // minimised, not closed
    QWidget::hideEvent(event);
    return;
  }
  // Save, report and apply run in this order, so a failed save still applies the settings.
  TakeControls();
  const bool saved = settings_.Save(fileName_);
  if (OnSaved)
    OnSaved(saved);
  Apply();
  QWidget::hideEvent(event);
}
