/*
 * Builds the call controls of a conversation window and ties them to the conversation's
 * TDirectCall in both directions. Signals from the call decide which panels show and set the call
 * button's state, captions, elapsed time and both level bars. Clicks, presses, menu choices and
 * volume changes go back to the call as method calls. The constructor builds every widget before
 * Bind connects them, and the volumes are also stored in the manager, so the next window starts
 * from the last ones.
 */
#include "conversations/ui/FPMCall.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "conversations/CConversationManager.h"
#include "conversations/CDirectCall.h"
#include "conversations/ui/FPM.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace {

// A level gauge for 0 to 100 that starts empty and shows no percentage text, kept at most 10
// pixels high so the two bars stack in one row.
QProgressBar *LevelBar(QWidget *parent, const char *name, const QString &accessible) {
  auto *bar = new QProgressBar(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setAccessibleName(accessible);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setMaximumHeight(10);
  return bar;
}

// A horizontal volume slider over 0 to 1000; QSlider clamps the starting value into that range, so
// a stored volume of 1200 would show as 1000.
QSlider *VolumeSlider(QWidget *parent, const char *name, const QString &accessible, int value) {
  auto *slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(QLatin1String(name));
  slider->setAccessibleName(accessible);
  slider->setRange(0, 1000);
  slider->setValue(value);
  return slider;
}

} // namespace

// The window is the QObject parent, so this part is destroyed with the window. call_ is bound once
// to the conversation's call, while conversation_ is a QPointer that becomes null if the
// conversation goes first.
TPMCall::TPMCall(TfrmPM &window, TConversationManager &manager, TConversation &conversation)
    : QObject(&window), window_(window), manager_(manager), conversation_(&conversation),
      call_(conversation.Call()) {
  BuildControls();
  Bind();
}

TPMCall::~TPMCall() = default;

// All panels are children of paCall, so hiding paCall hides them too; each panel starts hidden
// until the call's matching signal shows it.
void TPMCall::BuildControls() {
  paCall = new QWidget(&window_);
  paCall->setObjectName(QStringLiteral("paCall"));
  paCall->setAccessibleName(QStringLiteral("Call"));
  auto *row = new QHBoxLayout(paCall);
  row->setContentsMargins(0, 0, 0, 0);
  lblElapsed = new QLabel(QStringLiteral("00:00"), paCall);
  lblElapsed->setObjectName(QStringLiteral("lblElapsed"));
  lblElapsed->setAccessibleName(QStringLiteral("Call duration"));
  row->addWidget(lblElapsed);
  auto *bars = new QVBoxLayout;
  bMe = LevelBar(paCall, "bMe", QStringLiteral("Your level"));
  bOther = LevelBar(paCall, "bOther", QStringLiteral("Partner's level"));
  bars->addWidget(bMe);
  bars->addWidget(bOther);
  row->addLayout(bars, 1);

  paAnswer = new QWidget(paCall);
  paAnswer->setObjectName(QStringLiteral("paAnswer"));
  auto *answerRow = new QHBoxLayout(paAnswer);
  answerRow->setContentsMargins(0, 0, 0, 0);
  btnAnswer = MakeButton(paAnswer, "btnAnswer", QStringLiteral("Answer"));
  btnDecline = MakeButton(paAnswer, "btnDecline", QStringLiteral("Decline"));
  btnAnswer->setAccessibleName(QStringLiteral("Answer call"));
  btnDecline->setAccessibleName(QStringLiteral("Decline call"));
  answerRow->addWidget(btnAnswer);
  answerRow->addWidget(btnDecline);
  paAnswer->setVisible(false);
  row->addWidget(paAnswer);

  paVols = new QWidget(paCall);
  paVols->setObjectName(QStringLiteral("paVols"));
  auto *vols = new QHBoxLayout(paVols);
  vols->setContentsMargins(0, 0, 0, 0);
  soundMute = MakeBarButton(paVols, "soundMute", QStringLiteral("Spk"),
                            QStringLiteral("Mute speaker"), true);
  soundVolume =
      VolumeSlider(paVols, "soundVolume", QStringLiteral("Speaker volume"), manager_.speakerVolume);
  micMute = MakeBarButton(paVols, "micMute", QStringLiteral("Mic"),
                          QStringLiteral("Mute microphone"), true);
  micVolume =
      VolumeSlider(paVols, "micVolume", QStringLiteral("Microphone volume"), manager_.micVolume);
  vols->addWidget(soundMute);
  vols->addWidget(soundVolume);
  vols->addWidget(micMute);
  vols->addWidget(micVolume);
  paVols->setVisible(false);
  row->addWidget(paVols);

  paTalk = new QWidget(paCall);
  paTalk->setObjectName(QStringLiteral("paTalk"));
  auto *talkRow = new QHBoxLayout(paTalk);
  talkRow->setContentsMargins(0, 0, 0, 0);
  btnTalk = MakeButton(paTalk, "btnTalk", QStringLiteral("Talk"));
  btnTalk->setAccessibleName(QStringLiteral("Talk (right click locks)"));
  // A custom context menu policy makes a right click emit customContextMenuRequested, which Bind
  // turns into the talk lock instead of a menu.
  btnTalk->setContextMenuPolicy(Qt::CustomContextMenu);
  talkRow->addWidget(btnTalk);
  paTalk->setVisible(false);
  row->addWidget(paTalk);

  btnVox = new QToolButton(paCall);
  btnVox->setObjectName(QStringLiteral("btnVox"));
  btnVox->setText(QStringLiteral("..."));
  btnVox->setAccessibleName(QStringLiteral("Call options"));
  btnVox->setToolTip(QStringLiteral("Call options"));
  // InstantPopup opens pmVox on the first click rather than needing a held press or an arrow.
  btnVox->setPopupMode(QToolButton::InstantPopup);
  pmVox = new QMenu(btnVox);
  pmVox->setObjectName(QStringLiteral("pmVox"));
  miPushToTalk = pmVox->addAction(QStringLiteral("Push To Talk Mode"));
  miPushToTalk->setCheckable(true);
  miPingTest = pmVox->addAction(QStringLiteral("Ping Test"));
  miCalibrate = pmVox->addAction(QStringLiteral("Optimal Quality Calibration"));
  btnVox->setMenu(pmVox);
  row->addWidget(btnVox);
  paCall->setVisible(false);

  // btnCall has to be checkable so that buttonChanged can show it as held down.
  window_.btnCall->setCheckable(true);
}

void TPMCall::Bind() {
  QToolButton *btnCall = window_.btnCall;
  // clicked carries the button's new checked state, which becomes the down argument of CallButton.
  connect(btnCall, &QToolButton::clicked, this, [this](bool down) { call_.CallButton(down); });
  // The lambda keeps the window's button pointer by value and uses this as its context, so the
  // connection ends when this part is destroyed.
  connect(&call_, &TDirectCall::buttonChanged, this, [btnCall](bool down, const QString &text) {
    btnCall->setChecked(down);
    btnCall->setText(text);
  });
  // These connections name the widget as receiver, so Qt drops each one when its widget is
  // destroyed.
  connect(&call_, &TDirectCall::buttonEnabled, btnCall, &QToolButton::setEnabled);
  connect(&call_, &TDirectCall::panelShown, paCall, &QWidget::setVisible);
  connect(&call_, &TDirectCall::answerPanelShown, paAnswer, &QWidget::setVisible);
  connect(&call_, &TDirectCall::volumePanelShown, paVols, &QWidget::setVisible);
  connect(&call_, &TDirectCall::talkPanelShown, paTalk, &QWidget::setVisible);
  connect(&call_, &TDirectCall::talkCaption, btnTalk, &QPushButton::setText);
  connect(&call_, &TDirectCall::elapsedText, lblElapsed, &QLabel::setText);
  connect(&call_, &TDirectCall::ownLevel, bMe, &QProgressBar::setValue);
  connect(&call_, &TDirectCall::partnerLevel, bOther, &QProgressBar::setValue);
  // The window's Flash hook is optional; without it the request to flash is ignored.
  connect(&call_, &TDirectCall::flashWanted, this, [this] {
    if (window_.Flash)
      window_.Flash(&window_);
  });
  // Uses the window's message hook when set, so tests do not block, else a modal information box.
  connect(&call_, &TDirectCall::messageBox, this, [this](const QString &text) {
    if (window_.ShowMessage)
      window_.ShowMessage(text);
    else
      ShowInformationBox(&window_, QStringLiteral("Kivora Messenger"), text);
  });
  connect(btnAnswer, &QPushButton::clicked, this, [this] { call_.Answer(); });
  connect(btnDecline, &QPushButton::clicked, this, [this] { call_.Decline(); });
  connect(miPushToTalk, &QAction::toggled, this, [this](bool on) { call_.SetPushToTalk(on); });
  connect(miPingTest, &QAction::triggered, this, [this] { call_.VisiblePing(); });
  connect(miCalibrate, &QAction::triggered, this, [this] { call_.SpeedTest(); });
  // Holding the button talks and letting go stops, so TalkDown and TalkUp always come in pairs for
  // a left click.
  connect(btnTalk, &QPushButton::pressed, this, [this] { call_.TalkDown(); });
  connect(btnTalk, &QPushButton::released, this, [this] { call_.TalkUp(); });
  connect(btnTalk, &QPushButton::customContextMenuRequested, this,
          [this] { call_.TalkLockClick(); });
  // Both sliders and both mute buttons share one handler, which always sends all four values
  // together rather than just the one that changed.
  for (QSlider *slider : {soundVolume, micVolume})
    connect(slider, &QSlider::valueChanged, this, [this] { VolumesChanged(); });
  for (QToolButton *mute : {soundMute, micMute})
    connect(mute, &QToolButton::toggled, this, [this] { VolumesChanged(); });
}

// Runs on every step of a slider drag, so moving from 500 to 510 may call SetVolumes several times
// with values in between.
void TPMCall::VolumesChanged() {
  // The volumes are the messenger's: new windows start from the last ones.
  manager_.speakerVolume = soundVolume->value();
  manager_.micVolume = micVolume->value();
  call_.SetVolumes(soundVolume->value(), soundMute->isChecked(), micVolume->value(),
                   micMute->isChecked());
}
