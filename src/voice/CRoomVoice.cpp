/*
 * Drives the room's voice. It answers the room's calls and the user's talk-bar actions, builds one
 * TMarroVoiceClient on the first VoiceOn, and turns each client event into system lines,
 * member-list and level signals, and the changed() signal the talk bar redraws from. Shared
 * members carry the state: voiceOn_ and panelsVisible_ track the switch, and lockText_ holds what
 * the Lock button does next. The clock's timers delay key-off, limit how often F2 can act, count
 * talking seconds and restart voice after a server move. LoadSettings registers options_ with a
 * Chat.ini writer and loads the per-speaker volumes.
 */
#include "voice/CRoomVoice.h"

#include "common/CIniFile.h"
#include "common/UColour.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "settings/CSettings.h"
#include "settings/ULanguage.h"

#include <QDir>

namespace {

// An untranslated HTML link added only to the loud-mic line; OnVoiceActive builds its own
// translated link with the same target.
const QString kCalibrateLink =
    QStringLiteral("<a href=\"acalib:mic\" class=\"hlink\">Launch Audio Calibration Wizard</a>");

// Formats seconds as zero-padded hours:minutes:seconds, e.g. 3725 gives 01:02:05 (3725/3600=1,
// 3725/60%60=2, 3725%60=5); hours do not wrap, so 100 hours prints as 100.
QString TimeText(std::int64_t seconds) {
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Calls an optional room hook with the arguments when it is set, else returns def, so any hook may
// be left empty; both branches must share a type, e.g. Ask(UserName, QString()).
template <typename THook, typename... TArgs>
auto Ask(const THook &hook, auto def, TArgs &&...args) {
  return hook ? hook(std::forward<TArgs>(args)...) : def;
}

} // namespace

TRoomVoice::TRoomVoice(TClock &clock, TAudioDevices &devices,
                       TMarroVoiceClient::TSocketFactory createSocket, QObject *parent)
    : QObject(parent), clock_(clock), devices_(devices), createSocket_(std::move(createSocket)),
      speaker_(clock, [this] { emit changed(); }) {
  // Releasing Talk does not key off at once: this timer fires kKeyOffDelayMs (180 ms) later, and
  // while it runs KeyOffPending() blocks a new key-up.
  tiWBVoiceKeyoff = clock_.CreateOneShotTimer(kKeyOffDelayMs, [this] { KeyOffTimer(); });
  // The callback is empty because only the running state matters: HotKeyPressed ignores F2 presses
  // for kMicLockerMs (300 ms) after an accepted one.
  tiMicLocker = clock_.CreateOneShotTimer(kMicLockerMs, [] {});
  // A repeating 1 s tick for my talking time; TryKeyUp zeroes mySeconds_ and restarts it, and
  // StopMyTalk disables it.
  tiMyTalkTime = clock_.CreateTimer(1000, [this] {
    ++mySeconds_;
    emit changed();
  });
  // A borrowed pointer; the timer stays owned by speaker_.
  tiUserTalkTime = speaker_.tiTalkTime.get();
  // The loud-mic notice arrives 1000 ms after OnMicLevel lowers the mic slider.
  loudLine_ = clock_.CreateOneShotTimer(1000, [this] {
    emit systemLine(
        QStringLiteral("Voice: Your microphone seems to be very loud. Mic Boost has "
                       "been automatically adjusted, in an attempt to overcome this. ") +
        kCalibrateLink);
  });
  // VoiceServerChanged uses this to bring voice back 1000 ms after it went off; VoiceOff disables
  // it, so switching off cancels a pending restart.
  restart_ = clock_.CreateOneShotTimer(1000, [this] {
    voiceOn_ = true;
    VoiceOn();
  });
  // The member list asks the room's block list through this; with no IsVoiceBlocked hook nobody
  // counts as blocked.
  members_.IsBlocked = [this](const QString &name) {
    return IsVoiceBlocked && IsVoiceBlocked(name);
  };
  // members_ adds names only from the client's member events, so client_ exists by the time this
  // runs.
  members_.Block = [this](const QString &name) { client_->BlockUser(name); };
}

TRoomVoice::~TRoomVoice() {
  if (hotKeyRegistered_ && RegisterHotKey)
    RegisterHotKey(false);
  if (chatIni_)
    chatIni_->Remove(&options_);
}

// Looks the key up in the current language, with text as the fallback.
QString TRoomVoice::Text(const QString &key, const QString &text) const {
  return CurrentLanguage().Lookup(key, text);
}

// An empty key skips the lookup and uses the text as it is; either way the text is HTML-escaped
// because systemLine carries HTML.
void TRoomVoice::Line(const QString &key, const QString &text) {
  emit systemLine((key.isEmpty() ? text : Text(key, text)).toHtmlEscaped());
}

// The ban list is asked with the lower-cased user name; with no IsVoiceBanned hook nobody is
// banned.
bool TRoomVoice::Banned() const {
  return IsVoiceBanned && IsVoiceBanned(Ask(UserName, QString()).toLower());
}

void TRoomVoice::Refuse() {
  Line(QStringLiteral("txt_voice_cur_blocked"),
       QStringLiteral("Unable to key up. You are blocked from keying up in this room."));
}

// ---- settings

void TRoomVoice::LoadSettings(const QString &folder, TChatIniFile *chatIni) {
  // A given writer replaces any own one; otherwise a private writer is created and owned here over
  // the folder's Chat.ini, its name matched without regard to case.
  if (chatIni) {
    ownChatIni_.reset();
    chatIni_ = chatIni;
  } else {
    ownChatIni_ =
        std::make_unique<TChatIniFile>(FindFileNoCase(folder, QStringLiteral("Chat.ini")));
    chatIni_ = ownChatIni_.get();
  }
  chatIni_->Add(options_);
  volumes_.Load(FindFileNoCase(folder, QStringLiteral("VoiceVolumes.ini")));
  // The sliders follow the loaded options; a stored mic volume of 0 or less keeps the default of
  // 200.
  soundSlider_ = options_.soundVolume;
  if (options_.micVolume > 0)
    micSlider_ = options_.micVolume;
  // F2 is registered here without a system line, and never twice.
  if (options_.micLockToggle && RegisterHotKey && !hotKeyRegistered_)
    hotKeyRegistered_ = RegisterHotKey(true);
  emit ownBarChanged();
  emit changed();
}

bool TRoomVoice::SaveSettings(const QString &folder) const {
  bool ok = false;
  // With no writer loaded, a temporary one over the folder's Chat.ini adopts options_ for this
  // save only.
  if (chatIni_) {
    ok = chatIni_->Save();
  } else {
    TChatIniFile chatIni(FindFileNoCase(folder, QStringLiteral("Chat.ini")));
    chatIni.Adopt(options_);
    ok = chatIni.Save();
  }
  // The volumes file is saved even when Chat.ini failed; the result is true only when both saves
  // succeed.
  ok = volumes_.Save(FindFileNoCase(folder, QStringLiteral("VoiceVolumes.ini"))) && ok;
  return ok;
}

void TRoomVoice::SetVoiceBlocked(const QString &name, bool blocked) {
  // Without a client nothing is sent and no signal fires.
  if (!client_)
    return;
  if (blocked)
    client_->BlockUser(name);
  else
    client_->UnblockUser(name);
  emit memberListChanged();
}

// ---- on and off

void TRoomVoice::VoiceButton(bool down) {
  // voiceOn_ follows the button first; VoiceOn sets it back to false when there is no room or no
  // chat connection.
  voiceOn_ = down;
  if (down)
    VoiceOn();
  else
    VoiceOff();
}

void TRoomVoice::VoiceOn() {
  const QString room = Ask(RoomName, QString());
  // With no room, voice stays off without a system line.
  if (room.isEmpty()) {
    voiceOn_ = false;
    emit changed();
    return;
  }
  if (!Ask(IsChatConnected, false)) {
    voiceOn_ = false;
    Line({}, QStringLiteral("You are not logged into the room. Voice is currently unavailable to "
                            "you."));
    emit changed();
    return;
  }
  voiceOn_ = true;
  speaker_.Connecting();
  panelsVisible_ = true;
  // The client is made once and reused; its settings are pushed again on each VoiceOn, so a
  // SetThreshold value is replaced here by 2 chunks per packet (optimal latency) or 16.
  CreateClient();
  client_->SetEffect(options_.effect);
  client_->SetChunksPerPacket(options_.latencyOptimal ? 2 : 16);
  client_->SetQuality(options_.bandwidth);
  client_->SetMainRoomPort(Ask(MainRoomVoicePort, kDefaultMainRoomVoicePort));
  // Without the hook the client keeps its own devices.
  if (DevicePositions) {
    const auto [in, out] = DevicePositions();
    client_->SetDevices(in, out);
  }
  emit changed();
  // Connect comes last, after changed(), so the bar already shows the connecting state.
  client_->Connect(Ask(UserName, QString()), voiceHost_, voicePort_, room, 1);
}

void TRoomVoice::VoiceOff() {
  // inVoiceOff_ makes a nested call return at once, e.g. from a client event raised during
  // Disconnect; it is cleared only at the end.
  if (inVoiceOff_)
    return;
  inVoiceOff_ = true;
  voiceOn_ = false;
  panelsVisible_ = false;
  // Cancels a pending restart and a pending key-off, and the Lock button goes back to Lock.
  restart_->SetEnabled(false);
  tiWBVoiceKeyoff->SetEnabled(false);
  lockText_ = QStringLiteral("Lock");
  StopMyTalk();
  if (client_)
    client_->Disconnect();
  members_.Clear();
  // Nobody shows as talking any more: the member list loses the picture.
  speaker_.Silenced();
  emit memberListChanged();
  emit changed();
  inVoiceOff_ = false;
}

void TRoomVoice::SetVoiceServer(const QString &host, const QString &port) {
  // An empty host keeps the current one. An empty port is derived: in the room named Kivora (any
  // case) it is MainRoomVoicePort or kDefaultMainRoomVoicePort, elsewhere 6103.
  if (!host.isEmpty())
    voiceHost_ = host;
  voicePort_ = port;
  if (voicePort_.isEmpty())
    voicePort_ = Ask(RoomName, QString()).compare(QLatin1String("Kivora"), Qt::CaseInsensitive) == 0
                     ? QString::number(Ask(MainRoomVoicePort, kDefaultMainRoomVoicePort))
                     : QStringLiteral("6103");
  // Live voice goes off first; it comes back on only when AutoVoice is set and a host is known.
  if (voiceOn_)
    VoiceOff();
  if (Ask(AutoVoice, false) && !voiceHost_.isEmpty()) {
    voiceOn_ = true;
    VoiceOn();
  }
}

void TRoomVoice::Joined(const QString &host) {
  // Only the host is taken; the port is kept and voice is not restarted.
  voiceHost_ = host;
  if (voiceOn_ || panelsVisible_)
    VoiceOff();
}

void TRoomVoice::VoiceServerChanged(const QString &host) {
  // The same host gives no line and no restart.
  if (host == voiceHost_)
    return;
  voiceHost_ = host;
  emit systemLine(QStringLiteral("Voice: Server updated by administrator."));
  if (voiceOn_) {
    VoiceOff();
    // VoiceOff disabled restart_, so it is started after VoiceOff; 1000 ms later it sets voiceOn_
    // and calls VoiceOn.
    restart_->Restart();
  }
}

void TRoomVoice::UserVoiceBanned() {
  // Runs the key-off timer instead of keying off directly, so KeyOffTimer keys off and resets Lock
  // 180 ms later.
  tiWBVoiceKeyoff->Restart();
}

void TRoomVoice::SetThreshold(int chunks) {
  // Affects only a live client, and lasts until VoiceOn or SetLatencyOptimal sets the chunk count
  // again.
  if (client_)
    client_->SetChunksPerPacket(chunks);
}

void TRoomVoice::DevicesChanged() {
  if (client_ && DevicePositions) {
    const auto [in, out] = DevicePositions();
    client_->SetDevices(in, out);
  }
}

void TRoomVoice::LanguageChanged() {
  // Only the speaker label is relabelled here; the other captions are looked up each time they are
  // read.
  speaker_.Relabel(Text(QStringLiteral("txt_user"), QStringLiteral("User")));
  emit changed();
}

// ---- the client's events

void TRoomVoice::CreateClient() {
  // An existing client returns early, so the handlers are bound only once per TRoomVoice.
  if (client_)
    return;
  client_ = std::make_unique<TMarroVoiceClient>(createSocket_, clock_, devices_);
  TMarroVoiceClient &c = *client_;
  c.OnVoiceConnect = [this] {
    // Cleared on each connect, so loud-mic detection can lower the slider once per connection.
    loudMarked_ = false;
    Line(QStringLiteral("txt_voice_connected"), QStringLiteral("Voice: Connected. Please Wait."));
    speaker_.NotTalking();
    emit micLevel(0);
    emit speakerLevel(0);
    emit memberListChanged();
    emit changed();
  };
  c.OnVoiceActive = [this] {
    Line(QStringLiteral("txt_voice_active"), QStringLiteral("Voice: Active."));
    if (options_.micLockToggle) {
      Line(QStringLiteral("txt_voice_active_info1"),
           QStringLiteral("Voice: Use F2 To Mic Lock without clicking the Lock button. This can be "
                          "disabled by clicking the Voice icon on the bar."));
      Line(QStringLiteral("txt_voice_active_info2"),
           QStringLiteral("Voice: If you use F2 to toggle Mic Lock and this window is not in "
                          "focus, you may hear a beep."));
    }
    // The calibrate link is built from translated, escaped parts, unlike kCalibrateLink.
    emit systemLine(Text(QStringLiteral("txt_voice_active_calibrate"),
                         QStringLiteral("Voice: You may need to calibrate your audio settings to "
                                        "ensure microphone is not too quiet or too loud."))
                        .toHtmlEscaped() +
                    QStringLiteral(" <a href=\"acalib:mic\" class=\"hlink\">") +
                    Text(QStringLiteral("txt_voice_active_calibrate_launch"),
                         QStringLiteral("Launch Audio Calibration Wizard"))
                        .toHtmlEscaped() +
                    QStringLiteral("</a>"));
    speaker_.ShowUser(Text(QStringLiteral("txt_user"), QStringLiteral("User")));
    // A stored mic volume of 0 or less leaves the client's mic volume as it is; a muted mic is
    // sent as 0.
    if (options_.micVolume > 0)
      client_->SetMicVolume(micMuted_ ? 0 : options_.micVolume);
    ApplySoundSlider(options_.soundVolume);
    emit changed();
    // If the chat connection dropped while voice was connecting, voice goes off now.
    if (!Ask(IsChatConnected, false))
      VoiceOff();
  };
  c.OnVoiceDisconnect = [this] {
    tiMyTalkTime->SetEnabled(false);
    speaker_.Disconnected();
    myActive_ = false;
    Line(QStringLiteral("txt_voice_disconnected"), QStringLiteral("Voice: Disconnected."));
    members_.Clear();
    emit memberListChanged();
    // Runs only if voice is still meant to be on; a disconnect caused by VoiceOff finds voiceOn_
    // already false.
    if (voiceOn_)
      VoiceOff();
    emit changed();
  };
  c.OnVoiceReconnecting = [this] {
    Line(QStringLiteral("txt_voice_reconnect"),
         QStringLiteral("Voice: Disconnected. Automatically reconnecting, please wait."));
  };
  c.OnVoiceUserJoin = [this](const QString &name) {
    members_.Joined(name);
    emit memberListChanged();
    emit changed();
  };
  c.OnVoiceUserLeave = [this](const QString &name) {
    // memberListChanged fires only when the name was on the list.
    if (members_.Left(name))
      emit memberListChanged();
    emit changed();
  };
  c.OnVoiceUserList = [this](const QStringList &names) {
    members_.SetList(names);
    emit memberListChanged();
    emit changed();
  };
  c.OnTalkStart = [this](const QString &name) {
    // The bar uses the member's posted colour text when it parses and ShowUserColours (default
    // true) is on, else DefaultBarColours, else none.
    auto bar = MemberBarText ? ParseVoiceBarColours(MemberBarText(name)) : std::nullopt;
    if (!Ask(ShowUserColours, true) || !bar)
      bar = DefaultBarColours ? std::optional(DefaultBarColours()) : std::nullopt;
    speaker_.Started(name, bar, MemberColour ? MemberColour(name) : std::nullopt);
    // With per-user volumes, this speaker's remembered volume is applied, with the general sound
    // volume as its fallback; OnTalkStop goes back to the general volume.
    if (options_.userVolumes)
      ApplySoundSlider(volumes_.VolumeFor(name, options_.soundVolume));
    else
      ApplySoundSlider(options_.soundVolume);
    if (MemberTalked)
      MemberTalked(name);
    emit memberListChanged();
    emit changed();
  };
  c.OnTalkStop = [this](const QString &) {
    speaker_.Stopped();
    emit speakerLevel(0);
    emit memberListChanged();
    if (options_.userVolumes)
      ApplySoundSlider(options_.soundVolume);
    emit changed();
  };
  c.OnListeners = [this](const QString &text, int voiceUsers) {
    members_.SetListeners(text, voiceUsers, Ask(MemberNames, QStringList()));
    emit changed();
  };
  c.OnNoListeners = [this] {
    // The no-listeners line shows once per key-up; TryKeyUp clears noListenersShown_.
    if (noListenersShown_)
      return;
    noListenersShown_ = true;
    Line(QStringLiteral("txt_voice_no_listeners"), QStringLiteral("Voice: You have no listeners."));
    TalkReset();
  };
  c.OnKeyUpRefused = [this] {
    Line(QStringLiteral("txt_voice_cannot_keyup"),
         QStringLiteral("Voice: You cannot key up at this time."));
    TalkReset();
  };
  c.OnQualityChange = [this] { TalkReset(); };
  c.OnMicLevel = [this](int level, int raw) {
    // Non-zero levels are dropped while a key-off is pending or the client is not talking; zero
    // always passes, so the meter can drop back.
    if (level != 0 && (KeyOffPending() || !client_->Talking()))
      return;
    emit micLevel(level);
    // On the first raw reading above kLoudLevel (250) in a connection, with LoudMicDetect on, the
    // mic slider drops to kLoudMicVolume (180) and the notice follows 1 s later.
    if (level != 0 && raw > kLoudLevel && !loudMarked_ && Ask(LoudMicDetect, false)) {
      loudMarked_ = true;
      SetMicSlider(kLoudMicVolume);
      loudLine_->Restart();
    }
  };
  // The speaker level is clamped to 0..99, e.g. 150 shows as 99.
  c.OnSpeakerLevel = [this](int level, int) { emit speakerLevel(std::clamp(level, 0, 99)); };
  c.OnLagReply = [this] {
    if (lagSentAt_ < 0)
      return; // no test of ours is waiting
    // Milliseconds since LagTime's tick, shown in seconds with three decimals, e.g. 1234 gives
    // 1.234; lagSentAt_ goes back to -1, so a second reply is ignored.
    const double seconds = double(clock_.TickCount() - lagSentAt_) / 1000.0;
    lagSentAt_ = -1;
    emit postText(QStringLiteral("Voice Chat Lag Time: ") + QString::number(seconds, 'f', 3) +
                  QStringLiteral(" seconds"));
  };
  c.OnLagWarning = [this] {
    Line(QStringLiteral("txt_voice_lag_warn"),
         QStringLiteral("Voice: Warning, lag has been detected by the server."));
  };
  c.OnLagCutOff = [this] {
    // A cut-off ends transmission, so a locked mic goes back to Lock.
    if (lockText_ == QLatin1String("Unlock"))
      lockText_ = QStringLiteral("Lock");
    Line(QStringLiteral("txt_voice_lag_off"),
         QStringLiteral("Voice: The server has discontinued transmission due to high lag time. "
                        "Please check your Internet connectivity is not experiencing technical "
                        "difficulties at this time."));
    emit changed();
  };
  c.OnRelogin = [this] { emit reloginWanted(); };
  c.OnDeviceFailed = [this](bool capture) {
    Line({}, capture ? QStringLiteral("Voice: The microphone could not be opened. You can still "
                                      "listen.")
                     : QStringLiteral("Voice: The speakers could not be opened."));
    // Only a failed microphone resets talking; listening goes on.
    if (capture)
      TalkReset();
  };
}

// Ends my talk after the server refuses or drops it: stops the talk timer, unlocks, and unmutes
// speakers that auto-mute had muted.
void TRoomVoice::TalkReset() {
  StopMyTalk();
  if (lockText_ == QLatin1String("Unlock"))
    lockText_ = QStringLiteral("Lock");
  // Unmutes only with auto-mute on, so a mute the user set with auto-mute off stays.
  if (options_.autoMute && speakersMuted_)
    SetSpeakersMuted(false);
  emit micLevel(0);
  emit changed();
}

void TRoomVoice::StopMyTalk() {
  // myShown_ stays set, so the bar keeps showing the last talking time.
  tiMyTalkTime->SetEnabled(false);
  myActive_ = false;
}

// ---- talking

bool TRoomVoice::TryKeyUp() {
  if (Banned()) {
    Refuse();
    return false;
  }
  noListenersShown_ = false;
  // Auto-mute silences the speakers while keyed up; KeyOffTimer and TalkReset unmute them.
  if (options_.autoMute)
    SetSpeakersMuted(true);
  mySeconds_ = 0;
  tiMyTalkTime->Restart();
  myShown_ = myActive_ = true;
  // Without a client the talk state still starts locally.
  if (client_)
    client_->KeyUp();
  emit changed();
  return true;
}

void TRoomVoice::TalkPressed(bool rightButton) {
  // Order of choice: a right press while unlocked locks, any press while locked unlocks, otherwise
  // a left press keys up unless a key-off is pending.
  if (rightButton && lockText_ == QLatin1String("Lock")) {
    LockClicked();
    return;
  }
  if (lockText_ == QLatin1String("Unlock")) {
    LockClicked();
    return;
  }
  if (!KeyOffPending())
    TryKeyUp();
}

void TRoomVoice::TalkReleased(bool rightButton) {
  // A left release schedules key-off 180 ms later; a right release does nothing, because a right
  // press toggles the lock.
  if (!rightButton)
    tiWBVoiceKeyoff->Restart();
}

void TRoomVoice::LockClicked() {
  // Locking keys up at once unless a key-off is pending; unlocking starts the key-off delay
  // instead of keying off directly.
  if (lockText_ == QLatin1String("Lock")) {
    if (Banned()) {
      Refuse();
      return;
    }
    lockText_ = QStringLiteral("Unlock");
    if (!KeyOffPending())
      TryKeyUp();
  } else {
    lockText_ = QStringLiteral("Lock");
    tiWBVoiceKeyoff->Restart();
  }
  emit changed();
}

void TRoomVoice::KeyOffTimer() {
  // Runs when the key-off delay ends: keys off the client, resets Lock, stops the talk timer and
  // undoes auto-mute.
  lockText_ = QStringLiteral("Lock");
  if (client_)
    client_->KeyOff(false);
  StopMyTalk();
  if (options_.autoMute && speakersMuted_)
    SetSpeakersMuted(false);
  emit changed();
}

void TRoomVoice::HotKeyPressed() {
  // F2 does nothing while voice is off, is refused for a banned user, and is ignored within 300 ms
  // of the last accepted press.
  if (!voiceOn_)
    return;
  if (Banned()) {
    Refuse();
    return;
  }
  if (tiMicLocker->Enabled())
    return;
  tiMicLocker->Restart();
  // Read before LockClicked flips lockText_; in the background the alert comes before locking and
  // after unlocking.
  const bool locking = lockText_ == QLatin1String("Lock");
  const bool background = !Ask(IsForeground, true);
  if (locking && background)
    emit alertWanted(QStringLiteral("Mic Lock Shortcut"));
  LockClicked();
  if (!locking && background)
    emit alertWanted(QStringLiteral("Mic Unlock Shortcut"));
}

// ---- volumes

void TRoomVoice::SetSpeakersMuted(bool muted) {
  speakersMuted_ = muted;
  if (client_)
    client_->SetSpeakerMute(muted);
  emit changed();
}

void TRoomVoice::SoundMuteToggled(bool down) {
  SetSpeakersMuted(down);
}

void TRoomVoice::MicMuteToggled(bool down) {
  // micSlider_ is kept while muted, so unmuting restores it.
  micMuted_ = down;
  if (client_)
    client_->SetMicVolume(down ? 0 : micSlider_);
  emit changed();
}

void TRoomVoice::SetMicSlider(int value) {
  micSlider_ = value;
  // Stored in options_ so that it is saved; a muted mic keeps 0 on the client until unmuted.
  options_.micVolume = value;
  if (client_ && !micMuted_)
    client_->SetMicVolume(value);
  emit changed();
}

void TRoomVoice::MicVolumeMoved(int value) {
  SetMicSlider(value);
}

void TRoomVoice::ApplySoundSlider(int value) {
  soundSlider_ = value;
  // The client is set only when its volume differs.
  if (client_ && client_->SpeakerVolume() != value)
    client_->SetSpeakerVolume(value);
}

void TRoomVoice::SoundVolumeMoved(int value) {
  ApplySoundSlider(value);
  const QString speaker = client_ ? client_->Speaker() : QString();
  // While someone talks with per-user volumes on, the slider sets that speaker's remembered
  // volume, along with whether he is a contact; otherwise it sets the general sound volume.
  if (options_.userVolumes && !speaker.isEmpty())
    volumes_.SetVolume(speaker, value, Ask(IsContact, false, speaker));
  else
    options_.soundVolume = value;
  emit changed();
}

void TRoomVoice::Calibrated(int micBoost) {
  // Goes through the same path as the slider, so the boost is stored in options_.
  SetMicSlider(micBoost);
  emit systemLine(QStringLiteral("You have calibrated your audio settings. Loud Mic Detection has "
                                 "been disabled in favour of this."));
}

// ---- the voice menu

void TRoomVoice::SetEffect(int effect) {
  // Clamped to 0..4 before it is stored or sent, e.g. 7 becomes 4.
  options_.effect = std::clamp(effect, 0, 4);
  if (client_)
    client_->SetEffect(options_.effect);
  emit changed();
}

void TRoomVoice::SetLatencyOptimal(bool optimal) {
  options_.latencyOptimal = optimal;
  if (client_)
    client_->SetChunksPerPacket(optimal ? 2 : 16);
  Line({}, optimal ? QStringLiteral("Voice: Optimal latency selected.")
                   : QStringLiteral("Voice: High latency selected. You will play back a bit "
                                    "further in the past than the average chatter, on the "
                                    "receiving chatter's end."));
  emit changed();
}

void TRoomVoice::SetBandwidth(int bandwidth) {
  // Clamped to 0..2, so it also indexes the three lines below.
  options_.bandwidth = std::clamp(bandwidth, 0, 2);
  if (client_)
    client_->SetQuality(options_.bandwidth);
  static const char *const lines[] = {
      "Voice: Low bandwidth selected. Your outbound audio quality will be very low.",
      "Voice: Medium bandwidth selected. Your outbound audio quality will be quite low.",
      "Voice: Optimal bandwidth selected."};
  Line({}, QString::fromLatin1(lines[options_.bandwidth]));
  emit changed();
}

void TRoomVoice::SetAutoMute(bool on) {
  options_.autoMute = on;
  emit changed();
}

void TRoomVoice::SetUserVolumes(bool on) {
  options_.userVolumes = on;
  emit changed();
}

void TRoomVoice::SetMicLockToggle(bool on) {
  options_.micLockToggle = on;
  if (on) {
    // Enabling registers F2 and reports success or failure; disabling unregisters only a key that
    // was registered.
    hotKeyRegistered_ = RegisterHotKey && RegisterHotKey(true);
    Line({}, hotKeyRegistered_ ? QStringLiteral("Voice: F2 Lock Toggle Enabled.")
                               : QStringLiteral("Voice: F2 Lock Toggle Registration Failed."));
  } else {
    if (hotKeyRegistered_ && RegisterHotKey)
      RegisterHotKey(false);
    hotKeyRegistered_ = false;
    Line({}, QStringLiteral("Voice: F2 Lock Toggle Disabled."));
  }
  emit changed();
}

void TRoomVoice::SetOwnBar(const std::array<QColor, 3> &colours, bool use) {
  options_.ownBar = colours;
  options_.useOwnBar = use;
  emit ownBarChanged();
  emit changed();
}

std::array<QColor, 3> TRoomVoice::OwnBarColours() const {
  // Uses the own colours when they are enabled, else the default bar colours, else the stored own
  // colours.
  if (options_.useOwnBar)
    return options_.ownBar;
  return DefaultBarColours ? DefaultBarColours() : options_.ownBar;
}

QStringList TRoomVoice::BarColoursToSend() const {
  // Empty when own colours are off; otherwise one text for each of the three colours.
  if (!options_.useOwnBar)
    return {};
  QStringList texts;
  for (const QColor &colour : options_.ownBar)
    texts.append(ColourToText(colour));
  return texts;
}

// ---- room tools, panels, labels

void TRoomVoice::LagTime() {
  // A lag test is sent only on a connected client; its tick is kept for OnLagReply.
  if (!client_ || !client_->IsConnected())
    return;
  lagSentAt_ = clock_.TickCount();
  client_->LagTest();
}

void TRoomVoice::Statistics() {
  QString text = QStringLiteral("Voice Chat Statistics: Connection ");
  // Without a client only Inactive is posted; a disconnected client still reports its data counts.
  if (!client_) {
    emit postText(text + QStringLiteral("Inactive"));
    return;
  }
  text += client_->IsConnected() ? QStringLiteral("Active (MVP) ¦¦ Uptime: ") +
                                       DurationText(client_->ConnectedSeconds())
                                 : QStringLiteral("Inactive");
  text += QStringLiteral(" ¦¦ Data Rcvd: ") + client_->ReceivedText() +
          QStringLiteral(" ¦¦ Data Sent: ") + client_->SentText();
  emit postText(text);
}

QString TRoomVoice::LockCaption() const {
  return lockText_ == QLatin1String("Unlock")
             ? Text(QStringLiteral("txt_voice_unlock"), QStringLiteral("Unlock"))
             : Text(QStringLiteral("txt_voice_lock"), QStringLiteral("Lock"));
}

bool TRoomVoice::ShowsTalking(const QString &name) const {
  return speaker_.ShowsTalking(name);
}

QString TRoomVoice::VoiceCounterText() const {
  // Counts the names on the voice list, e.g. "Voice: 3".
  return Text(QStringLiteral("txt_bottom_stat_voice"), QStringLiteral("Voice")) +
         QStringLiteral(": ") + QString::number(members_.Names().size());
}

QString TRoomVoice::MyTalkTimeText() const {
  return Text(QStringLiteral("txt_chat_my_talking_time"), QStringLiteral("Talking Time")) +
         QStringLiteral(": ") + TimeText(mySeconds_);
}

QString TRoomVoice::UserTalkTimeText() const {
  return Text(QStringLiteral("txt_chat_user_talking_time"), QStringLiteral("User Talking Time")) +
         QStringLiteral(": ") + TimeText(speaker_.Seconds());
}

void TRoomVoice::MyTalkTimeDoubleClicked() {
  emit postText(QStringLiteral("My ") + MyTalkTimeText() + QStringLiteral(" ¦¦ Keyed: ") +
                (myActive_ ? QStringLiteral("Up.") : QStringLiteral("Off.")));
}

void TRoomVoice::UserTalkTimeDoubleClicked() {
  QString text = UserTalkTimeText();
  // Replaces each "User" in the text with the speaker's label.
  text.replace(QStringLiteral("User"), speaker_.Text());
  emit postText(text + QStringLiteral(" ¦¦ Keyed: ") +
                (speaker_.Active() ? QStringLiteral("Up.") : QStringLiteral("Off.")));
}

void TRoomVoice::SpeakerLabelClicked() {
  // Acts only when the speaker panel has a member name to open a menu for.
  if (const std::optional<QString> name = speaker_.MenuName())
    emit memberMenuWanted(*name);
}
