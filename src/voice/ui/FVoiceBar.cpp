/*
 * Draws the voice bar of a room window and passes the user's input to TRoomVoice. TVoiceLevelBar
 * paints a level of 0..99 as a three-colour gradient fill. TVoiceBar lays out the talk panel
 * (level bars, speaker, Tools menu, Lock and Talk buttons, listener count) and the volume panel,
 * and builds the Tools menu. Refresh rebuilds every shown value from TRoomVoice each time it emits
 * changed. Widgets report back through direct calls on TRoomVoice, and refreshing_ keeps Refresh's
 * own setChecked and setValue calls from being reported as user changes. Optional callbacks set by
 * the owner reach settings and devices the bar does not hold.
 */
#include "voice/ui/FVoiceBar.h"

#include "common/ui/UMessageBoxes.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/FAudioCalibration.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The speaker icon: a loudspeaker, with sound waves while someone talks.
QPixmap SpeakerIcon(bool talking) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(talking ? QColor(0xFF, 0x80, 0x00) : QColor(0x80, 0x80, 0x80));
  painter.drawPolygon(QPolygon({{2, 6}, {5, 6}, {9, 2}, {9, 14}, {5, 10}, {2, 10}}));
  if (talking) {
    painter.setPen(QPen(QColor(0xFF, 0x80, 0x00), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree. Both arcs span -60 to 60 degrees, opening right
    // of the cone, and the second, larger one is the outer wave.
    painter.drawArc(8, 4, 5, 8, -60 * 16, 120 * 16);
    painter.drawArc(8, 1, 8, 14, -60 * 16, 120 * 16);
  }
  return pixmap;
}

// The talking-time images: a filled dot while keyed up, a hollow one after.
QString TimeText(const QString &text, bool active) {
  return (active ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ")) + text;
}

QToolButton *ToggleButton(const QString &text, const QString &hint, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setCheckable(true);
  return button;
}

QSlider *VolumeSlider(const QString &name, const QString &accessible, QWidget *parent) {
  auto *slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setAccessibleName(accessible);
  // The range 1..1000 matches the wizard's Mic Boost slider, which starts from the mic slider's
  // value and hands its value back through Calibrated.
  slider->setRange(1, 1000);
  slider->setFixedWidth(90);
  return slider;
}

} // namespace

TVoiceLevelBar::TVoiceLevelBar(QWidget *parent) : QWidget(parent) {
  // The same blend as the defaults of TVoiceSpeaker and TVoiceOptions, kept until SetColours is
  // called.
  colours_ = {QColor(0xF4, 0xF4, 0xF4), QColor(0x00, 0x80, 0x00), QColor(0xFF, 0x00, 0x00)};
  setMinimumSize(60, 10);
}

void TVoiceLevelBar::SetLevel(int level) {
  // Levels outside 0..99 are clamped. An unchanged level returns before update, so a steady level
  // costs no repaint.
  level = std::clamp(level, 0, 99);
  if (level == level_)
    return;
  level_ = level;
  update(); // repaints coalesce: many levels between two paints cost one
}

void TVoiceLevelBar::SetColours(const std::array<QColor, 3> &colours) {
  colours_ = colours;
  update();
}

void TVoiceLevelBar::SetBorder(const QColor &colour) {
  if (colour == border_)
    return;
  border_ = colour;
  update();
}

void TVoiceLevelBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Shrunk by one pixel on the right and bottom so that drawRect's outline stays inside the
  // widget.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(frame, palette().base());
  // The gradient spans the whole frame, not only the filled part. A low level therefore shows only
  // the first colour, and the third appears only near 99.
  QLinearGradient blend(frame.topLeft(), frame.topRight());
  blend.setColorAt(0, colours_[0]);
  blend.setColorAt(0.5, colours_[1]);
  blend.setColorAt(1, colours_[2]);
  // Integer division in proportion to 99. A 61-pixel-wide widget gives a frame width of 60, so
  // level 33 fills 60*33/99 = 20 pixels and level 99 fills it all.
  const int width = frame.width() * level_ / 99;
  painter.fillRect(QRect(frame.left(), frame.top(), width, frame.height()), blend);
  // An invalid border_ falls back to the palette's mid colour.
  painter.setPen(border_.isValid() ? border_ : palette().mid().color());
  painter.drawRect(frame);
}

TVoiceBar::TVoiceBar(TRoomVoice &voice, TClock &clock, TAudioDevices &devices, QWidget *parent)
    : QWidget(parent), voice_(voice), clock_(clock), devices_(devices) {
  setObjectName(QStringLiteral("voiceBar"));
  Build();
  BuildMenu();
  // Every change in TRoomVoice triggers a full Refresh. The two level signals go straight to the
  // bars and skip Refresh, as they come far more often.
  connect(&voice_, &TRoomVoice::changed, this, &TVoiceBar::Refresh);
  connect(&voice_, &TRoomVoice::micLevel, wbMe, &TVoiceLevelBar::SetLevel);
  connect(&voice_, &TRoomVoice::speakerLevel, wbOther, &TVoiceLevelBar::SetLevel);
  // Refreshed once so the bar starts in TRoomVoice's current state, including hidden when the
  // panels are off.
  Refresh();
}

TVoiceBar::~TVoiceBar() = default;

void TVoiceBar::Build() {
  btnVoice = new QToolButton(this);
  btnVoice->setObjectName(QStringLiteral("btnVoice"));
  btnVoice->setText(QStringLiteral("Voice"));
  btnVoice->setAccessibleName(QStringLiteral("Voice"));
  btnVoice->setCheckable(true);
  // clicked, not toggled, so only user clicks reach VoiceButton; Refresh's setChecked emits no
  // clicked.
  connect(btnVoice, &QToolButton::clicked, this, [this](bool down) { voice_.VoiceButton(down); });

  staVoice = new QLabel(this);
  staVoice->setObjectName(QStringLiteral("staVoice"));
  staVoice->setAccessibleName(QStringLiteral("Voice users"));
  staMyTalkTime = new QLabel(this);
  staMyTalkTime->setObjectName(QStringLiteral("staMyTalkTime"));
  staMyTalkTime->setAccessibleName(QStringLiteral("Talking Time"));
  staUserTalkTime = new QLabel(this);
  staUserTalkTime->setObjectName(QStringLiteral("staUserTalkTime"));
  staUserTalkTime->setAccessibleName(QStringLiteral("User Talking Time"));
  for (QLabel *label : {staVoice, staMyTalkTime, staUserTalkTime}) {
    label->setTextFormat(Qt::PlainText);
    // The filter lets eventFilter see double clicks on the two talk-time labels.
    label->installEventFilter(this);
  }

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  paVox = new QFrame(this);
  paVox->setObjectName(QStringLiteral("paVox"));
  paVox->setAccessibleName(QStringLiteral("Talk bar"));
  paVox->setFrameShape(QFrame::StyledPanel);
  auto *vox = new QHBoxLayout(paVox);
  vox->setContentsMargins(4, 2, 4, 2);
  auto *bars = new QVBoxLayout;
  wbMe = new TVoiceLevelBar(paVox);
  wbMe->setObjectName(QStringLiteral("wbMe"));
  wbMe->setAccessibleName(QStringLiteral("My level"));
  wbOther = new TVoiceLevelBar(paVox);
  wbOther->setObjectName(QStringLiteral("wbOther"));
  wbOther->setAccessibleName(QStringLiteral("Speaker level"));
  bars->addWidget(wbMe);
  bars->addWidget(wbOther);
  vox->addLayout(bars, 1);
  wbTalkingIcon = new QLabel(paVox);
  wbTalkingIcon->setObjectName(QStringLiteral("wbTalkingIcon"));
  wbTalkingIcon->setAccessibleName(QStringLiteral("Speaker"));
  wbTalking = new QLabel(QStringLiteral("User"), paVox);
  wbTalking->setObjectName(QStringLiteral("wbTalking"));
  // Read by its text (the talking member); the description says what it is.
  wbTalking->setAccessibleDescription(QStringLiteral("Speaker name"));
  wbTalking->setTextFormat(Qt::PlainText);
  wbTalking->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so clicks on the speaker name reach SpeakerLabelClicked
  // through eventFilter.
  wbTalking->installEventFilter(this);
  btnTools = new QToolButton(paVox);
  btnTools->setObjectName(QStringLiteral("btnVoiceTools"));
  btnTools->setText(QStringLiteral("Tools"));
  btnTools->setToolTip(QStringLiteral("Tools"));
  btnTools->setAccessibleName(QStringLiteral("Voice tools"));
  // InstantPopup opens pmVoice on any press of the button.
  btnTools->setPopupMode(QToolButton::InstantPopup);
  wbLock = new QPushButton(QStringLiteral("Lock"), paVox);
  wbLock->setObjectName(QStringLiteral("wbLock"));
  wbLock->setToolTip(QStringLiteral("Lock Mic"));
  wbLock->setAccessibleName(QStringLiteral("Lock Mic"));
  connect(wbLock, &QPushButton::clicked, this, [this] { voice_.LockClicked(); });
  wbTalk = new QPushButton(QStringLiteral("Talk"), paVox);
  wbTalk->setObjectName(QStringLiteral("wbTalk"));
  wbTalk->setAccessibleName(QStringLiteral("Talk"));
  // Talk is driven by its press and release events rather than clicked, so holding it down can
  // talk and letting go can stop.
  wbTalk->installEventFilter(this);
  wbListeners = new QLabel(QStringLiteral("0"), paVox);
  wbListeners->setObjectName(QStringLiteral("wbListeners"));
  wbListeners->setAccessibleName(QStringLiteral("Listeners"));
  wbListeners->setTextFormat(Qt::PlainText);
  for (QWidget *w : std::initializer_list<QWidget *>{wbTalkingIcon, wbTalking, btnTools, wbLock,
                                                     wbTalk, wbListeners})
    vox->addWidget(w);
  row->addWidget(paVox, 1);

  paVols = new QFrame(this);
  paVols->setObjectName(QStringLiteral("paVols"));
  paVols->setAccessibleName(QStringLiteral("Volumes"));
  paVols->setFrameShape(QFrame::StyledPanel);
  auto *vols = new QHBoxLayout(paVols);
  vols->setContentsMargins(4, 2, 4, 2);
  soundMute = ToggleButton(QStringLiteral("S"), QStringLiteral("Mute Speakers"), paVols);
  soundMute->setObjectName(QStringLiteral("soundMute"));
  micMute = ToggleButton(QStringLiteral("M"), QStringLiteral("Mute Mic"), paVols);
  micMute->setObjectName(QStringLiteral("micMute"));
  soundVolume =
      VolumeSlider(QStringLiteral("soundVolume"), QStringLiteral("Speaker volume"), paVols);
  micVolume =
      VolumeSlider(QStringLiteral("micVolume"), QStringLiteral("Microphone volume"), paVols);
  vols->addWidget(soundMute);
  vols->addWidget(soundVolume);
  vols->addWidget(micMute);
  vols->addWidget(micVolume);
  row->addWidget(paVols);
  // Each volume control forwards only user changes. While Refresh has refreshing_ set, the signals
  // from its setChecked and setValue are ignored, so TRoomVoice is not told its own state back.
  connect(soundMute, &QToolButton::toggled, this, [this](bool down) {
    if (!refreshing_)
      voice_.SoundMuteToggled(down);
  });
  connect(micMute, &QToolButton::toggled, this, [this](bool down) {
    if (!refreshing_)
      voice_.MicMuteToggled(down);
  });
  connect(soundVolume, &QSlider::valueChanged, this, [this](int value) {
    if (!refreshing_)
      voice_.SoundVolumeMoved(value);
  });
  connect(micVolume, &QSlider::valueChanged, this, [this](int value) {
    if (!refreshing_)
      voice_.MicVolumeMoved(value);
  });
}

void TVoiceBar::BuildMenu() {
  pmVoice = new QMenu(this);
  pmVoice->setObjectName(QStringLiteral("pmVoice"));
  pmVoice->setAccessibleName(QStringLiteral("Voice"));
  btnTools->setMenu(pmVoice);
  // Every item and sub-menu is named, so the language file reaches it
  // ("menu_item_" + name) when the room window is translated.
  const auto check = [this](const char *name, const QString &text, auto handler) {
    QAction *action = pmVoice->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    // triggered carries the new checked state to the handler. Refresh's setChecked emits no
    // triggered, so it is not reported back.
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  miAutoMute = check("miAutoMute", QStringLiteral("Auto Mute On Talk"),
                     [this](bool on) { voice_.SetAutoMute(on); });
  miUserVolumes = check("miUserVolumes", QStringLiteral("Remember Chatter Volumes"),
                        [this](bool on) { voice_.SetUserVolumes(on); });
  miMicLockToggle = check("miMicLockToggle", QStringLiteral("Enable F2 Mic Lock Toggle"),
                          [this](bool on) { voice_.SetMicLockToggle(on); });
  pmVoice->addSeparator();

  QMenu *effects = pmVoice->addMenu(QStringLiteral("Voice Meter Effects"));
  effects->setObjectName(QStringLiteral("miVoiceMeterEffects"));
  // The action group makes the five effects exclusive.
  auto *effectGroup = new QActionGroup(effects);
  // Effects are added 1..4 and then None, so the menu order differs from the index. miEffects[i]
  // still holds the action for effect i, which Refresh relies on.
  for (int i = 1; i <= 4; ++i) {
    miEffects[i] = effects->addAction(QStringLiteral("Effect #%1").arg(i));
    miEffects[i]->setObjectName(QStringLiteral("miEffect%1").arg(i));
  }
  miEffects[0] = effects->addAction(QStringLiteral("None"));
  miEffects[0]->setObjectName(QStringLiteral("miEffectNone"));
  for (int i = 0; i <= 4; ++i) {
    miEffects[i]->setCheckable(true);
    effectGroup->addAction(miEffects[i]);
    connect(miEffects[i], &QAction::triggered, this, [this, i] { voice_.SetEffect(i); });
  }

  QMenu *latency = pmVoice->addMenu(QStringLiteral("Latency Threshold"));
  latency->setObjectName(QStringLiteral("miLatencyThreshold"));
  auto *latencyGroup = new QActionGroup(latency);
  miLatencyOptimal = latency->addAction(QStringLiteral("Optimal"));
  miLatencyOptimal->setObjectName(QStringLiteral("miLatencyOptimal"));
  miLatencyHigh = latency->addAction(QStringLiteral("High Latency"));
  miLatencyHigh->setObjectName(QStringLiteral("miLatencyHigh"));
  for (QAction *action : {miLatencyOptimal, miLatencyHigh}) {
    action->setCheckable(true);
    latencyGroup->addAction(action);
  }
  connect(miLatencyOptimal, &QAction::triggered, this, [this] { voice_.SetLatencyOptimal(true); });
  connect(miLatencyHigh, &QAction::triggered, this, [this] { voice_.SetLatencyOptimal(false); });
  QAction *help = latency->addAction(QStringLiteral("Help"), this, [this] {
    ShowInformationBox(
        this, QStringLiteral("Kivora Messenger"),
        QStringLiteral("The Voice Latency Threshold controls the approximate distance between your "
                       "real time audio input and the play back on the other end.\n\nOptimal will "
                       "work for the majority of people, however High Latency should be used if "
                       "you are on a fairly fast mobile broadband setup, but have a higher \"lag\" "
                       "time even though you have enough technical speed to not lag while "
                       "streaming."));
  });
  help->setObjectName(QStringLiteral("miLatencyHelp"));

  QMenu *bandwidth = pmVoice->addMenu(QStringLiteral("Bandwidth Usage"));
  bandwidth->setObjectName(QStringLiteral("miBandwidthUsage"));
  auto *bandwidthGroup = new QActionGroup(bandwidth);
  // The menu order Optimal, Medium, Low maps to bandwidth 2, 1, 0, the same numbers TVoiceOptions
  // uses.
  miBandwidth[2] = bandwidth->addAction(QStringLiteral("Optimal"));
  miBandwidth[2]->setObjectName(QStringLiteral("miBandwidthHigh"));
  miBandwidth[1] = bandwidth->addAction(QStringLiteral("Medium"));
  miBandwidth[1]->setObjectName(QStringLiteral("miBandwidthMedium"));
  miBandwidth[0] = bandwidth->addAction(QStringLiteral("Low"));
  miBandwidth[0]->setObjectName(QStringLiteral("miBandwidthLow"));
  for (int i = 0; i <= 2; ++i) {
    miBandwidth[i]->setCheckable(true);
    bandwidthGroup->addAction(miBandwidth[i]);
    connect(miBandwidth[i], &QAction::triggered, this, [this, i] { voice_.SetBandwidth(i); });
  }
  pmVoice->addSeparator();
  pmVoice->addAction(QStringLiteral("Voice Bar Colours"), this, &TVoiceBar::ShowBarColours)
      ->setObjectName(QStringLiteral("miVoiceBarColours"));
  pmVoice->addAction(QStringLiteral("Audio Calibration Wizard"), this, &TVoiceBar::OpenWizard)
      ->setObjectName(QStringLiteral("miAudioCalibrationWizard"));
}

void TVoiceBar::Refresh() {
  // Stays set through the whole rebuild so the mute and volume signals fired below are not sent
  // back. The menu actions and the Voice button need no guard, as setChecked emits neither
  // triggered nor clicked.
  refreshing_ = true;
  btnVoice->setChecked(voice_.VoiceIsOn());
  paVox->setVisible(voice_.PanelsVisible());
  paVols->setVisible(voice_.PanelsVisible());
  // The bar hides with its panels, so it takes no room while they are off.
  setVisible(voice_.PanelsVisible());
  staVoice->setText(voice_.VoiceCounterText());
  staMyTalkTime->setText(TimeText(voice_.MyTalkTimeText(), voice_.MyTalkActive()));
  staMyTalkTime->setVisible(voice_.MyTalkShown());
  staUserTalkTime->setText(TimeText(voice_.UserTalkTimeText(), voice_.UserTalkActive()));
  staUserTalkTime->setVisible(voice_.UserTalkShown());
  wbTalking->setText(voice_.SpeakerText());
  QFont font = wbTalking->font();
  font.setBold(voice_.SpeakerBold());
  wbTalking->setFont(font);
  QPalette palette = wbTalking->palette();
  // The talker's colour is used only while SpeakerBold holds and a colour is present; otherwise
  // the button text colour of the bar's palette is used.
  palette.setColor(QPalette::WindowText, voice_.SpeakerBold() && voice_.SpeakerColour()
                                             ? *voice_.SpeakerColour()
                                             : this->palette().color(QPalette::ButtonText));
  wbTalking->setPalette(palette);
  wbTalkingIcon->setPixmap(SpeakerIcon(voice_.SpeakerTalking()));
  wbListeners->setText(voice_.ListenersText());
  QFont listenersFont = wbListeners->font();
  listenersFont.setUnderline(voice_.ListenersUnderlined());
  wbListeners->setFont(listenersFont);
  wbLock->setText(voice_.LockCaption());
  soundMute->setChecked(voice_.SpeakersMuted());
  micMute->setChecked(voice_.MicMuted());
  soundVolume->setValue(voice_.SoundSlider());
  micVolume->setValue(voice_.MicSlider());
  wbMe->SetColours(voice_.OwnBarColours());
  wbOther->SetColours(voice_.SpeakerBarColours());
  // Without BorderColour the bars keep their current border.
  if (BorderColour)
    for (TVoiceLevelBar *levelBar : {wbMe, wbOther})
      levelBar->SetBorder(BorderColour());
  const TVoiceOptions &options = voice_.Options();
  miAutoMute->setChecked(options.autoMute);
  miUserVolumes->setChecked(options.userVolumes);
  miMicLockToggle->setChecked(options.micLockToggle);
  // The clamps guard the array indices. An effect of 7 checks index 4, and a bandwidth of -1
  // checks index 0.
  miEffects[std::clamp(options.effect, 0, 4)]->setChecked(true);
  (options.latencyOptimal ? miLatencyOptimal : miLatencyHigh)->setChecked(true);
  miBandwidth[std::clamp(options.bandwidth, 0, 2)]->setChecked(true);
  refreshing_ = false;
}

bool TVoiceBar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == wbTalk &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
    // Either mouse button works; right tells TRoomVoice which one was used.
    const bool right = static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    if (event->type() == QEvent::MouseButtonPress)
      voice_.TalkPressed(right);
    else
      voice_.TalkReleased(right);
    return false; // the button still shows itself pressed
  }
  // Space on the focused Talk button acts like a left press and release. Auto-repeats are dropped,
  // so holding Space sends one press and one release.
  if (watched == wbTalk && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space &&
      !static_cast<QKeyEvent *>(event)->isAutoRepeat())
    voice_.TalkPressed(false);
  if (watched == wbTalk && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space &&
      !static_cast<QKeyEvent *>(event)->isAutoRepeat())
    voice_.TalkReleased(false);
  // The speaker label reacts to the release only.
  if (watched == wbTalking && event->type() == QEvent::MouseButtonRelease)
    voice_.SpeakerLabelClicked();
  // Double clicks on either talk-time label go to their own handler; the event still passes on
  // below.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == staMyTalkTime)
      voice_.MyTalkTimeDoubleClicked();
    else if (watched == staUserTalkTime)
      voice_.UserTalkTimeDoubleClicked();
  }
  return QWidget::eventFilter(watched, event);
}

void TVoiceBar::ShowBarColours() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("frmVoiceBarColours"));
  dialog.setWindowTitle(QStringLiteral("Voice Bar Colours"));
  dialog.setAccessibleName(QStringLiteral("Voice Bar Colours"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *swatches = new QHBoxLayout;
  // A copy: edits go into colours and reach TRoomVoice only after the dialog closes.
  std::array<QColor, 3> colours = voice_.Options().ownBar;
  for (int i = 0; i < 3; ++i) {
    auto *swatch = new QPushButton(&dialog);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i + 1));
    swatch->setAccessibleName(QStringLiteral("Bar colour %1").arg(i + 1));
    swatch->setFixedSize(40, 24);
    // paint and the click handler hold colours by reference. This holds because both run only
    // while exec keeps this function's frame alive.
    const auto paint = [swatch, &colours, i] {
      swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(colours[i].name()));
    };
    paint();
    connect(swatch, &QPushButton::clicked, &dialog, [&dialog, &colours, i, paint] {
      // A cancelled colour dialog gives an invalid colour, which leaves the entry and the swatch
      // unchanged.
      const QColor picked = QColorDialog::getColor(colours[i], &dialog);
      if (picked.isValid()) {
        colours[i] = picked;
        paint();
      }
    });
    swatches->addWidget(swatch);
  }
  layout->addLayout(swatches);
  auto *use = new QCheckBox(QStringLiteral("Use this voice bar blend"), &dialog);
  use->setObjectName(QStringLiteral("cbUseBlend"));
  use->setChecked(voice_.Options().useOwnBar);
  layout->addWidget(use);
  // There is only a Close button, so any close applies the colours and the check box below.
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.exec();
  // Closing the dialog keeps what it shows.
  voice_.SetOwnBar(colours, use->isChecked());
  if (SaveSettings)
    SaveSettings();
}

void TVoiceBar::OpenWizard() {
  // Without DevicePositions the wizard starts on the default devices, (-1, -1).
  const auto [in, out] = DevicePositions ? DevicePositions() : std::pair<int, int>{-1, -1};
  // The wizard's Mic Boost starts from the current mic slider value.
  auto *wizard = new TfrmAudioCalibration(clock_, devices_, in, out, voice_.MicSlider(), this);
  // The wizard is modeless and is freed on close. As a child of the bar it also goes when the bar
  // does.
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  // Saving is allowed when RoomOpen is unset or reports an open room.
  wizard->CanSave = [this] { return !RoomOpen || RoomOpen(); };
  wizard->OnSaved = [this](int micBoost) {
    // Calibrated takes the saved boost first. Loud-mic detection is then switched off and the
    // settings saved, each only if its callback is set.
    voice_.Calibrated(micBoost);
    if (LoudMicDetectOff)
      LoudMicDetectOff();
    if (SaveSettings)
      SaveSettings();
  };
  wizard->OnDevicesChosen = [this](int in, int out) {
    if (StoreDevicePositions)
      StoreDevicePositions(in, out);
    // TRoomVoice is told after the new positions are stored.
    voice_.DevicesChanged();
  };
  wizard->show();
}

// Minimum widths keep the labels from resizing as the time text grows.
void TVoiceBar::SetTalkTimeWidths(int userTalkTime, int ownTalkTime) {
  staUserTalkTime->setMinimumWidth(userTalkTime);
  staMyTalkTime->setMinimumWidth(ownTalkTime);
}
