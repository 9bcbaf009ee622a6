/*
 * Push-to-talk voice client for one room over a framed socket. Connect stores the sign-in details
 * and OpenConnection makes the audio devices and a new socket, whose callbacks drive the rest:
 * HandleConnected sends the hello, HandleData feeds buffer_, which calls Dispatch per frame, and
 * HandleClosed tears down and maybe schedules a retry. Captured chunks go from HandleChunk through
 * NextLevel into Audio packets while talking_ and capturing_ are both set; received audio is
 * queued in playQueue_ and written out in batches by PlayQueued. Four clock timers share the
 * state: the keep-alive, the seconds counter, the retry and the one-shot delayed release. Events
 * go through the On* members, and unset ones are skipped.
 */
#include "voice/CMarroVoiceClient.h"

#include "common/UText.h"
#include "protocol/UFrame.h"
#include "settings/CSettings.h"
#include "voice/UVoiceWire.h"

#include <utility>

namespace {

constexpr int kKeepAliveMs = 60000;
constexpr int kReconnectMs = 4000;
constexpr int kReleaseDelayMs = 1800;
// Effects 1 and 4 change their value only on every ninth effect step.
constexpr int kEffectPeriod = 9;

// Calls the event only when a handler is set, so the client works with any event left empty.
template <typename TEvent, typename... TArgs> void Raise(const TEvent &event, TArgs &&...args) {
  if (event)
    event(std::forward<TArgs>(args)...);
}

// Up to 1048576 bytes inclusive the text is in KB with two decimals, e.g. 1536 gives "1.50 KB" and
// 1048576 gives "1024.00 KB"; one byte more gives "1.00 MB".
QString ByteCountText(std::int64_t bytes) {
  if (bytes <= 1048576)
    return QString::number(bytes / 1024.0, 'f', 2) + QStringLiteral(" KB");
  return QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace

// buffer_ takes the same mask that Send passes to SendSideFrame, so both directions use one mask;
// the timers are later started with Restart and stopped with SetEnabled(false).
TMarroVoiceClient::TMarroVoiceClient(TSocketFactory createSocket, TClock &clock,
                                     TAudioDevices &devices, std::uint8_t mask)
    : createSocket_(std::move(createSocket)), clock_(clock), devices_(devices), mask_(mask),
      buffer_(kVoiceServerMarker, mask) {
  mainRoomPort_ = kDefaultMainRoomVoicePort;
  keepAlive_ = clock_.CreateTimer(kKeepAliveMs, [this] { Send(VoiceMsg::KeepAlive); });
  secondsTimer_ = clock_.CreateTimer(1000, [this] { ++seconds_; });
  reconnect_ = clock_.CreateTimer(kReconnectMs, [this] { ReconnectTimer(); });
  delayedRelease_ = clock_.CreateOneShotTimer(kReleaseDelayMs, [this] { ReleaseNow(); });
}

// The capture's callback captures this, so it is cleared before the object goes away.
TMarroVoiceClient::~TMarroVoiceClient() {
  if (socket_) {
    socket_->Unhook();
    socket_->Abort();
  }
  if (capture_)
    capture_->OnChunk = nullptr;
}

// The per-connection flags are reset so a server's earlier no-retry or re-login request does not
// carry over to a new Connect.
void TMarroVoiceClient::Connect(const QString &userName, const QString &host,
                                const QString &portText, const QString &roomName, int portMode) {
  noReconnect_ = false;
  reloginOnClose_ = false;
  playbackFailReported_ = false;
  userName_ = userName;
  host_ = host;
  portText_ = portText;
  roomName_ = roomName;
  portMode_ = portMode;
  // The room name is compared without case; port mode 0 still wins in OpenConnection, so this port
  // is used only in mode 1.
  if (roomName.compare(QLatin1String("Kivora"), Qt::CaseInsensitive) == 0)
    portText_ = QString::number(mainRoomPort_);
  OpenConnection();
}

// Called by Connect and by each retry; every call makes the devices again, so a retry also gets
// fresh capture and playback.
void TMarroVoiceClient::OpenConnection() {
  MakeDevices();
  if (socket_) {
    // The old connection goes without a word; this one takes its place.
    socket_->Unhook();
    socket_->Abort();
  }
  userClosed_ = false;
  socket_ = createSocket_();
  socket_->OnConnected = [this](int error) { HandleConnected(error); };
  socket_->OnDataAvailable = [this] { HandleData(); };
  socket_->OnClosed = [this] { HandleClosed(); };
  socket_->SetAddress(host_);
  // A port text that is not a number gives port 0.
  socket_->SetPort(portMode_ == 0 ? QString::number(kDefaultVoicePort)
                                  : QString::number(portText_.trimmed().toInt()));
  socket_->Connect();
}

void TMarroVoiceClient::MakeDevices() {
  MakeCapture();
  // The rate is reset from the quality because a TalkStarted frame may have changed playbackRate_
  // on the old connection.
  playbackRate_ = QualityRate(quality_);
  MakePlayback();
}

// The old capture loses its callback before it closes, so a late chunk cannot reach HandleChunk;
// the new one is not opened here, StartCapture opens it.
void TMarroVoiceClient::MakeCapture() {
  if (capture_) {
    capture_->OnChunk = nullptr;
    capture_->Close();
  }
  capturing_ = false;
  capture_ = devices_.CreateCapture(capturePosition_);
  capture_->SetSampleRate(QualityRate(quality_));
  capture_->SetGain(micVolume_ / double(kMicUnityVolume));
  capture_->OnChunk = [this](const QByteArray &chunk, int rms) { HandleChunk(chunk, rms); };
}

// The new playback device is not opened here; StartPlayback opens it on Welcome or a user list.
void TMarroVoiceClient::MakePlayback() {
  playbackFailReported_ = false;
  playback_ = devices_.CreatePlayback(playbackPosition_);
  playback_->SetSampleRate(playbackRate_);
  ApplySpeakerGain();
}

void TMarroVoiceClient::Disconnect() {
  // With userClosed_ set, HandleClosed ends voice without a retry and raises OnVoiceDisconnect.
  userClosed_ = true;
  // A retry that waits is called off too: the user wants voice off.
  reconnect_->SetEnabled(false);
  attempts_ = 0;
  if (socket_)
    socket_->Close();
}

bool TMarroVoiceClient::IsConnected() const {
  return socket_ && socket_->IsConnected();
}

void TMarroVoiceClient::HandleConnected(int error) {
  if (error != 0)
    return; // the close follows
  reconnect_->SetEnabled(false);
  noReconnect_ = false;
  seconds_ = 0;
  bytesSent_ = 0;
  bytesReceived_ = 0;
  secondsTimer_->Restart();
  buffer_.Clear();
  keepAlive_->Restart();
  Raise(OnVoiceConnect);
  // The hello carries the user's name and "1" as its two fields.
  Send(VoiceMsg::Hello, JoinFields({userName_, QStringLiteral("1")}));
}

// Everything of the session is dropped: talk state, queued audio, the user list and the speaker;
// the keep-alive stops so nothing is sent on a closed socket.
void TMarroVoiceClient::HandleClosed() {
  if (capturing_)
    StopCapture();
  talking_ = false;
  releasePending_ = false;
  delayedRelease_->SetEnabled(false);
  secondsTimer_->SetEnabled(false);
  if (playback_)
    playback_->Close();
  playQueue_.clear();
  users_.clear();
  speaker_.clear();
  keepAlive_->SetEnabled(false);
  if (userClosed_ || attempts_ > 2 || noReconnect_) {
    attempts_ = 0;
    userClosed_ = false;
    Raise(OnVoiceDisconnect);
    if (reloginOnClose_) {
      reloginOnClose_ = false;
      const std::int64_t now = clock_.TickCount();
      // lastRelogin_ of -1 means never; otherwise a second request within 600000 ms of the last
      // only ends voice.
      if (lastRelogin_ < 0 || now - lastRelogin_ >= kReloginSpacingMs) {
        lastRelogin_ = now;
        Raise(OnRelogin);
      }
    }
    return;
  }
  // Any other close waits 4000 ms for ReconnectTimer.
  reconnect_->Restart();
}

// A trace: the first close arms the timer, attempts_ becomes 1 and a retry opens; a second failure
// makes it 2 and retries again; a third makes it 3, so the count is reset and OnVoiceDisconnect is
// raised; a Welcome resets it to 0.
void TMarroVoiceClient::ReconnectTimer() {
  reconnect_->SetEnabled(false);
  ++attempts_;
  if (attempts_ < 3) {
    Raise(OnVoiceReconnecting);
    OpenConnection();
    return;
  }
  attempts_ = 0;
  Raise(OnVoiceDisconnect);
}

// Sends nothing while there is no connected socket; bytesSent_ adds what SendSideFrame returns.
void TMarroVoiceClient::Send(std::uint8_t type, QByteArrayView payload) {
  if (!socket_ || !socket_->IsConnected())
    return;
  bytesSent_ += SendSideFrame(*socket_, kVoiceServerMarker, type, payload, mask_);
}

void TMarroVoiceClient::HandleData() {
  if (!socket_)
    return;
  const QByteArray chunk = socket_->Read();
  bytesReceived_ += chunk.size();
  // A handler may end the connection; frames of the old one are not read on.
  const TClientSocket *reading = socket_.get();
  // reading is only compared, never dereferenced, since the socket it points to may already be
  // freed when the check runs.
  buffer_.Receive(
      chunk, [this, reading] { return socket_.get() == reading; },
      [this](const TSideFrame &frame) { Dispatch(frame.type, frame.payload); });
}

void TMarroVoiceClient::Dispatch(std::uint8_t type, const QByteArray &payload) {
  // Frame types not listed are ignored.
  switch (type) {
  case VoiceMsg::Welcome:
    StartPlayback();
    Raise(OnVoiceActive);
    reconnect_->SetEnabled(false);
    attempts_ = 0;
    if (!roomName_.isEmpty())
      Send(VoiceMsg::JoinRoom, ToWire(roomName_));
    break;
  case VoiceMsg::TalkStarted: {
    const QStringList lines = SideFrameLines(payload);
    if (lines.size() < 2)
      break;
    if (const auto rate = LetterRate(lines[1])) {
      playbackRate_ = *rate;
      if (playback_)
        playback_->SetSampleRate(*rate);
    }
    // Audio queued from the previous speaker is dropped rather than played before the new one.
    playQueue_.clear();
    speaker_ = lines[0];
    Raise(OnTalkStart, lines[0]);
    break;
  }
  case VoiceMsg::TalkStopped: {
    const QStringList lines = SideFrameLines(payload);
    if (lines.isEmpty()) {
      // The server ended the user's own floor.
      talking_ = false;
      releasePending_ = false;
      delayedRelease_->SetEnabled(false);
      if (capturing_)
        StopCapture();
      break;
    }
    // Another user's floor ended: audio still queued for that user is dropped and the speaker bar
    // goes to 0.
    playQueue_.clear();
    speaker_.clear();
    Raise(OnTalkStop, lines[0]);
    Raise(OnSpeakerLevel, 0, 0);
    break;
  }
  case VoiceMsg::Audio:
    if (const auto packet = ParseVoiceAudioPacket(payload)) {
      // Packets that do not parse are dropped; the speaker level is raised with a raw value of 0.
      Raise(OnSpeakerLevel, packet->level, 0);
      playQueue_.append(packet->audio);
      PlayQueued(false);
    }
    break;
  case VoiceMsg::UserJoined: {
    const QStringList lines = SideFrameLines(payload);
    if (lines.isEmpty())
      break;
    // A name already present in any letter case is not added twice, but the event is raised
    // anyway.
    if (!users_.contains(lines[0], Qt::CaseInsensitive))
      users_.append(lines[0]);
    Raise(OnVoiceUserJoin, lines[0]);
    break;
  }
  case VoiceMsg::UserLeft: {
    const QStringList lines = SideFrameLines(payload);
    if (lines.isEmpty())
      break;
    // Removes every entry equal to the name in any letter case.
    users_.removeIf(
        [&](const QString &u) { return u.compare(lines[0], Qt::CaseInsensitive) == 0; });
    Raise(OnVoiceUserLeave, lines[0]);
    break;
  }
  case VoiceMsg::KeyUpRefused:
    // The capture stays open, but HandleChunk sends nothing while talking_ is false.
    talking_ = false;
    Raise(OnKeyUpRefused);
    break;
  case VoiceMsg::ListenerCount: {
    bool ok = false;
    // A count that is not a number is ignored.
    const int listeners = FromWire(payload).trimmed().toInt(&ok);
    if (!ok)
      break;
    if (listeners < 1) {
      // With no listeners the floor is let go, through the delay that KeyOff may add.
      KeyOff(false);
      Raise(OnNoListeners);
      Raise(OnListeners, QStringLiteral("0"), int(users_.size()));
    } else {
      // E.g. 3 listeners with 5 voice users give the text "3 / 4".
      Raise(OnListeners,
            QString::number(listeners) + QStringLiteral(" / ") + QString::number(users_.size() - 1),
            int(users_.size()));
    }
    break;
  }
  case VoiceMsg::NoReconnect:
    // Only marks the next close as final; the connection stays up.
    noReconnect_ = true;
    break;
  case VoiceMsg::UserList: {
    const QStringList lines = SideFrameLines(payload);
    // The user list is raised before users_ is replaced, so a handler still sees the old list in
    // VoiceUsers.
    StartPlayback();
    Raise(OnVoiceUserList, lines);
    users_ = lines;
    break;
  }
  case VoiceMsg::LagReply:
    Raise(OnLagReply);
    break;
  case VoiceMsg::ReloginOnClose:
    reloginOnClose_ = true;
    break;
  case VoiceMsg::LagWarning:
    // Reported once per key-up; KeyUp clears lagWarned_.
    if (!lagWarned_) {
      lagWarned_ = true;
      Raise(OnLagWarning);
    }
    break;
  case VoiceMsg::LagCutOff:
    Raise(OnLagCutOff);
    break;
  default:
    break;
  }
}

void TMarroVoiceClient::StartPlayback() {
  if (!playback_ || playback_->IsOpen())
    return;
  // Every user list tries the speakers again, but a device that will not
  // open is reported once per connection (and per device chosen), not with
  // each list.
  if (playback_->Open(playbackRate_))
    playbackFailReported_ = false;
  else if (!std::exchange(playbackFailReported_, true))
    Raise(OnDeviceFailed, false);
}

// inPlay_ keeps a nested call from writing in the middle of a batch. A trace: with 7 blocks queued
// and all false, two writes of 3 blocks are made and 1 block waits; with all true, the whole queue
// goes out in one write.
void TMarroVoiceClient::PlayQueued(bool all) {
  if (inPlay_ || !playback_)
    return;
  inPlay_ = true;
  // The fourth block starts the first three; the rest waits for more.
  while (!playQueue_.isEmpty() && (all || playQueue_.size() > 3)) {
    QByteArray joined;
    const int take = all ? int(playQueue_.size()) : 3;
    for (int i = 0; i < take; ++i)
      joined.append(playQueue_.takeFirst());
    playback_->Write(joined);
  }
  inPlay_ = false;
}

void TMarroVoiceClient::KeyUp() {
  // The level cycle restarts, so the first mic level report comes on the fourth chunk.
  chunkCycle_ = 0;
  levelNumber_ = 0;
  levelText_ = QStringLiteral("0");
  releasePending_ = false;
  delayedRelease_->SetEnabled(false);
  // The gain is set again only for a volume above 0.
  if (micVolume_ > 0 && capture_)
    capture_->SetGain(micVolume_ / double(kMicUnityVolume));
  lagWarned_ = false;
  // talking_ is set before the server answers; a KeyUpRefused frame clears it again.
  Send(VoiceMsg::TalkRequest, ToWire(QualityLetter(quality_)));
  talking_ = true;
  StartCapture();
}

void TMarroVoiceClient::StartCapture() {
  // lastChunk_ is cleared so the first chunk of this key-up is not dropped as a repeat of one from
  // an earlier key-up.
  lastChunk_.clear();
  captureQueue_.clear();
  if (!capture_)
    return;
  capture_->OnChunk = [this](const QByteArray &chunk, int rms) { HandleChunk(chunk, rms); };
  capturing_ = true;
  // An open capture is reused as it is, and only a closed one is opened at the current quality's
  // rate.
  if (!capture_->IsOpen() && !capture_->Open(QualityRate(quality_))) {
    // Without a microphone the user keeps listening; the floor goes back.
    Raise(OnDeviceFailed, true);
    ReleaseNow();
  }
}

// Clears the listener and mic displays, then plays all queued audio, since fewer than four blocks
// would otherwise wait.
void TMarroVoiceClient::StopCapture() {
  capturing_ = false;
  if (capture_)
    capture_->Close();
  Raise(OnListeners, QStringLiteral("0"), 0);
  Raise(OnMicLevel, 0, 0);
  if (!playQueue_.isEmpty())
    PlayQueued(true);
}

void TMarroVoiceClient::KeyOff(bool immediate) {
  // Only exactly 2 chunks per packet lets go at once without immediate; 1 chunk per packet also
  // waits the 1800 ms.
  if (chunksPerPacket_ == 2 || immediate) {
    ReleaseNow();
    return;
  }
  releasePending_ = true;
  delayedRelease_->Restart();
}

// Sends the release even when the floor was never granted, as after a microphone that would not
// open.
void TMarroVoiceClient::ReleaseNow() {
  delayedRelease_->SetEnabled(false);
  releasePending_ = false;
  talking_ = false;
  Send(VoiceMsg::TalkRelease);
  StopCapture();
}

void TMarroVoiceClient::HandleChunk(const QByteArray &chunk, int rms) {
  // The repeat check runs before the talk check, so lastChunk_ follows the device even while the
  // user is not talking.
  if (chunk == lastChunk_)
    return; // the device gave the same chunk again
  lastChunk_ = chunk;
  if (!talking_ || !capturing_ || inChunk_)
    return;
  inChunk_ = true;
  captureQueue_.append(chunk);
  levelText_ = QString::number(NextLevel(rms));
  // A trace with 3 chunks per packet: chunks 1 and 2 wait, and chunk 3 sends all three joined,
  // with the level text of chunk 3; the queue never grows past the packet size.
  if (captureQueue_.size() >= chunksPerPacket_) {
    QByteArray audio;
    for (int i = 0; i < chunksPerPacket_; ++i)
      audio.append(captureQueue_.takeFirst());
    Send(VoiceMsg::Audio, BuildVoiceAudioPacket(audio, levelText_));
  }
  inChunk_ = false;
}

int TMarroVoiceClient::NextLevel(int rms) {
  ++chunkCycle_;
  // The mic level is raised only on every fourth chunk, but the returned level goes into every
  // packet.
  const bool report = chunkCycle_ % 4 == 0;
  // Effects outside 1 to 4 report the measured level.
  if (effect_ < 1 || effect_ > 4) {
    const int logLevel = VoiceLogLevel(rms);
    levelNumber_ = VoiceLevelNumber(logLevel);
    if (report)
      Raise(OnMicLevel, levelNumber_, logLevel);
    return levelNumber_;
  }
  // The effects make a new value on every second chunk.
  if (chunkCycle_ % 2 == 0) {
    // The value turns at the ends of 0 to 100, e.g. effect 3 goes 0, 10, ..., 100, then 90 on the
    // next even chunk; on odd chunks the last value is kept.
    if (effectValue_ >= 100)
      effectFalling_ = true;
    else if (effectValue_ <= 0)
      effectFalling_ = false;
    const int sign = effectFalling_ ? -1 : 1;
    switch (effect_) {
    case 1:
      if (++effectSteps_ % kEffectPeriod == 0)
        effectValue_ += sign * 25;
      break;
    case 2:
      effectValue_ += sign * 2;
      break;
    case 3:
      effectValue_ += sign * 10;
      break;
    case 4:
      // Effect 4 rises by 2 on each step but falls by 10 only on every ninth falling step.
      if (!effectFalling_)
        effectValue_ += 2;
      else if (++effectSteps_ % kEffectPeriod == 0)
        effectValue_ -= 10;
      break;
    }
    levelNumber_ = effectValue_;
  }
  if (report)
    Raise(OnMicLevel, levelNumber_, levelNumber_);
  return levelNumber_;
}

// While talking the floor is let go first, maybe after the delay; the new quality sets the capture
// rate but leaves playback as it is.
void TMarroVoiceClient::SetQuality(int quality) {
  if (talking_) {
    KeyOff(false);
    Raise(OnQualityChange);
  }
  // Values outside 0 to 2 are clamped, e.g. 5 becomes 2.
  quality_ = std::clamp(quality, 0, 2);
  if (capture_)
    capture_->SetSampleRate(QualityRate(quality_));
}

void TMarroVoiceClient::SetSpeakerVolume(int volume) {
  speakerVolume_ = volume;
  ApplySpeakerGain();
}

void TMarroVoiceClient::SetSpeakerMute(bool muted) {
  speakerMuted_ = muted;
  ApplySpeakerGain();
}

// The gain is volume / 250, e.g. 125 gives 0.5; muting gives 0 and keeps the volume for later.
void TMarroVoiceClient::ApplySpeakerGain() {
  if (playback_)
    playback_->SetGain(speakerMuted_ ? 0.0 : speakerVolume_ / double(kSpeakerUnityVolume));
}

// Unlike KeyUp, a volume of 0 is applied here, making the gain 0.
void TMarroVoiceClient::SetMicVolume(int volume) {
  micVolume_ = volume;
  if (capture_)
    capture_->SetGain(volume / double(kMicUnityVolume));
}

void TMarroVoiceClient::SetDevices(int capturePosition, int playbackPosition) {
  const bool newCapture = capturePosition != capturePosition_;
  const bool newPlayback = playbackPosition != playbackPosition_;
  capturePosition_ = capturePosition;
  playbackPosition_ = playbackPosition;
  // Devices already made are made again on the new choice, and opened again
  // when they were open: the user keeps talking and listening.
  if (newCapture && capture_) {
    // MakeCapture clears capturing_, so the old state is saved first; capture restarts only when
    // the user still holds the floor.
    const bool wasCapturing = capturing_;
    MakeCapture();
    if (wasCapturing && talking_)
      StartCapture();
  }
  if (newPlayback && playback_) {
    const bool wasOpen = playback_->IsOpen();
    MakePlayback();
    if (wasOpen)
      StartPlayback();
  }
}

// Names are sent in lower case, so blocking does not depend on letter case.
void TMarroVoiceClient::BlockUser(const QString &user) {
  Send(VoiceMsg::BlockUser, ToWire(user.toLower()));
}

void TMarroVoiceClient::UnblockUser(const QString &user) {
  Send(VoiceMsg::UnblockUser, ToWire(user.toLower()));
}

void TMarroVoiceClient::LagTest() {
  Send(VoiceMsg::LagTest);
}

// Counts are turned into text by ByteCountText.
QString TMarroVoiceClient::SentText() const {
  return ByteCountText(bytesSent_);
}

QString TMarroVoiceClient::ReceivedText() const {
  return ByteCountText(bytesReceived_);
}
