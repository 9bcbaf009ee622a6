/*
 * Builds the calibration dialog around a TMicCalibration. It holds two device lists, a Play Back
 * box that starts and stops the loop-back, a Mic Boost slider fed live to the calibration, and a
 * level bar driven by the calibration's OnLevel. Every way out (Cancel, Save, the window's close)
 * runs through Finish. Finish first stops a running play-back with the window disabled and the
 * wait text shown, and only then closes; closing_ lets that final close() pass closeEvent. Device
 * choices and saving are reported through callbacks set by the owner.
 */
#include "voice/ui/FAudioCalibration.h"

#include "settings/ui/UTranslateWindow.h"
#include "voice/ui/FVoiceBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TfrmAudioCalibration::TfrmAudioCalibration(TClock &clock, TAudioDevices &devices,
                                           int capturePosition, int playbackPosition, int micBoost,
                                           QWidget *parent)
    : QDialog(parent), calibration_(clock, devices, capturePosition, playbackPosition) {
  setObjectName(QStringLiteral("frmAudioCalibration"));
  setWindowTitle(QStringLiteral("Audio Calibration Wizard"));
  setAccessibleName(QStringLiteral("Audio Calibration Wizard"));
  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel(
      QStringLiteral("Tick Play Back and speak: you hear yourself as others will. Move Mic Boost "
                     "until the bar stays in its middle when you talk normally."),
      this);
  intro->setObjectName(QStringLiteral("lblIntro"));
  intro->setWordWrap(true);
  layout->addWidget(intro);
  // The devices: "Default" (position -1) first, then the system's list in its
  // order; a position the list no longer has shows as the default.
  auto *deviceRows = new QFormLayout;
  const auto deviceList = [this, deviceRows](const char *name, const QString &caption,
                                             const QStringList &names, int position) {
    auto *box = new QComboBox(this);
    box->setObjectName(QStringLiteral("cb") + QLatin1String(name));
    box->setAccessibleName(caption);
    box->addItem(QStringLiteral("Default"));
    box->addItems(names);
    // Index 0 is "Default", so list position p sits at index p+1. With three names, position 2
    // selects index 3, while -1 or 5 selects "Default".
    box->setCurrentIndex(position >= 0 && position < names.size() ? position + 1 : 0);
    auto *label = new QLabel(caption + u':', this);
    label->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
    label->setBuddy(box);
    deviceRows->addRow(label, box);
    return box;
  };
  cbInputDevice = deviceList("InputDevice", QStringLiteral("Microphone"), devices.InputNames(),
                             capturePosition);
  cbOutputDevice = deviceList("OutputDevice", QStringLiteral("Speakers"), devices.OutputNames(),
                              playbackPosition);
  layout->addLayout(deviceRows);
  for (QComboBox *box : {cbInputDevice, cbOutputDevice})
    connect(box, &QComboBox::activated, this, [this] { DeviceChosen(); });
  cbPlayBack = new QCheckBox(QStringLiteral("Play Back"), this);
  cbPlayBack->setObjectName(QStringLiteral("cbPlayBack"));
  layout->addWidget(cbPlayBack);
  auto *boostRow = new QHBoxLayout;
  auto *boostLabel = new QLabel(QStringLiteral("Mic Boost"), this);
  boostLabel->setObjectName(QStringLiteral("lblMicBoost"));
  tbMicBoost = new QSlider(Qt::Horizontal, this);
  tbMicBoost->setObjectName(QStringLiteral("tbMicBoost"));
  tbMicBoost->setAccessibleName(QStringLiteral("Mic Boost"));
  tbMicBoost->setRange(1, 1000);
  // A boost of 0 or below starts the slider at 200.
  tbMicBoost->setValue(micBoost > 0 ? micBoost : 200);
  boostLabel->setBuddy(tbMicBoost);
  boostRow->addWidget(boostLabel);
  boostRow->addWidget(tbMicBoost, 1);
  layout->addLayout(boostRow);
  pbLevel = new TVoiceLevelBar(this);
  pbLevel->setObjectName(QStringLiteral("pbLevel"));
  pbLevel->setAccessibleName(QStringLiteral("Microphone level"));
  layout->addWidget(pbLevel);
  lblWait = new QLabel(QStringLiteral("Please Wait"), this);
  lblWait->setObjectName(QStringLiteral("lblWait"));
  lblWait->hide();
  layout->addWidget(lblWait);
  auto *buttons = new QHBoxLayout;
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnSave = new QPushButton(QStringLiteral("Save Settings and Close"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnSave);
  layout->addLayout(buttons);

  // Set before any Start so that the first level already reaches the bar.
  calibration_.OnLevel = [this](int level) { pbLevel->SetLevel(level); };
  connect(cbPlayBack, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      // When Start fails the box is unticked again. That re-enters this handler with off, which
      // stops only when Playing() is true.
      if (!calibration_.Start(tbMicBoost->value())) {
        cbPlayBack->setChecked(false);
        lblWait->setText(QStringLiteral("The microphone could not be opened."));
        lblWait->show();
      }
    } else if (calibration_.Playing()) {
      // Unticked while playing: stop, with nothing to run afterwards.
      StopThen([] {});
    }
  });
  connect(tbMicBoost, &QSlider::valueChanged, this,
          [this](int value) { calibration_.SetMicBoost(value); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Finish(false); });
  connect(btnSave, &QPushButton::clicked, this, [this] {
    // An unset CanSave counts as yes. When it returns false the dialog stays open and nothing is
    // saved.
    if (!CanSave || CanSave())
      Finish(true);
  });
  // The window speaks the chosen language from the start.
  TranslateWindow(this);
  // Read after translation so that StopThen restores the translated wait text after an error
  // message has replaced it.
  waitText_ = lblWait->text();
}

TfrmAudioCalibration::~TfrmAudioCalibration() = default;

void TfrmAudioCalibration::DeviceChosen() {
  // Subtracting 1 turns the "Default" row back into position -1.
  const int in = cbInputDevice->currentIndex() - 1;
  const int out = cbOutputDevice->currentIndex() - 1;
  // A failed device change unticks Play Back and shows the error; the owner is still told of the
  // choice.
  if (!calibration_.SetDevices(in, out)) {
    cbPlayBack->setChecked(false);
    lblWait->setText(QStringLiteral("The microphone could not be opened."));
    lblWait->show();
  }
  if (OnDevicesChosen)
    OnDevicesChosen(in, out);
}

void TfrmAudioCalibration::StopThen(std::function<void()> next) {
  lblWait->setText(waitText_);
  lblWait->show();
  // The whole window is disabled so that no toggle, device change or button can act until Stop
  // calls back.
  setEnabled(false);
  calibration_.Stop([this, next = std::move(next)] {
    lblWait->hide();
    setEnabled(true);
    next();
  });
}

void TfrmAudioCalibration::Finish(bool save) {
  // Repeated Cancel, Save or close while waiting run only once. finishing_ is never reset, so the
  // dialog finishes at most once.
  if (finishing_)
    return;
  finishing_ = true;
  const auto done = [this, save] {
    // The slider is read when done runs, which is after any wait.
    if (save && OnSaved)
      OnSaved(tbMicBoost->value());
    // Set before close() so that closeEvent lets this close through instead of routing it to
    // Finish again.
    closing_ = true;
    close();
  };
  if (calibration_.Playing())
    StopThen(done);
  else
    done();
}

void TfrmAudioCalibration::closeEvent(QCloseEvent *event) {
  if (closing_) {
    QDialog::closeEvent(event);
    return;
  }
  // A close from outside is refused and turned into a cancel, so play-back is stopped before the
  // window goes.
  event->ignore();
  Finish(false);
}
