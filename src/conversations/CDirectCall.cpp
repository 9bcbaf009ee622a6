/*
 * Runs one side of a direct voice call. A state machine moves from Idle through Calling (this side
 * listens and the partner connects in), or through Ringing and Answered (this side connects out to
 * the address the chat server passes on), to Connected, and Reset always brings it back to Idle.
 * Bytes from the link are split into frames by buffer_ and dispatched by type. Outgoing frames
 * wait in a queue that keeps one send in flight. Captured audio is grouped into packets tagged
 * with a quality code and a level, and pings measure the round trip that picks that code. Sockets
 * are never freed in place: Retire aborts them and frees them later from the event loop.
 */
#include "conversations/CDirectCall.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

// ---- TCallUser

TCallUser::TCallUser(TDirectCall &call, std::unique_ptr<TClientSocket> socket)
    : call_(call), socket_(std::move(socket)) {
  // The handlers capture both this wrapper and the call, so the destructor and Release unhook them
  // before the socket can outlive either.
  socket_->OnDataAvailable = [this] { call_.Received(socket_->Read()); };
  socket_->OnDataSent = [this] { call_.DataSent(); };
  socket_->OnClosed = [this] { call_.LinkClosed(); };
  socket_->OnError = nullptr;
}

TCallUser::~TCallUser() {
  // socket_ is null here after Release has moved it out.
  if (socket_)
    socket_->Unhook();
}

std::unique_ptr<TClientSocket> TCallUser::Release() {
  // Unhooking before handing the socket out stops it from forwarding into a call that no longer
  // holds it.
  socket_->Unhook();
  return std::move(socket_);
}

// ---- TDirectCall

TDirectCall::TDirectCall(TClock &clock, QString partner, std::uint8_t mask)
    : clock_(clock), partner_(std::move(partner)), mask_(mask), buffer_(kCallMarker, mask),
      speed_(std::make_unique<TCallSpeedTest>(*this)) {
  // The Call button rests after every press and after streaming stops; it
  // comes back when neither rest runs.
  const auto rested = [this] {
    if (!tiCall->Enabled() && !tiStopStream->Enabled())
      emit buttonEnabled(true);
  };
  tiCall = clock_.CreateOneShotTimer(kCallButtonMs, rested);
  tiElapsed = clock_.CreateTimer(kElapsedMs, [this] {
    // elapsed_ counts ticks of kElapsedMs, and CallElapsedText turns the count into the shown
    // duration.
    ++elapsed_;
    emit elapsedText(CallElapsedText(elapsed_));
  });
  // A silent periodic ping, started only by the first pong after connecting.
  tiVoicePing = clock_.CreateTimer(kPingMs, [this] { Ping(false); });
  // Firing does nothing; only whether this timer is running matters, because Pong allows one
  // quality change per kChangeLimitMs.
  tiVoiceChangeLimit = clock_.CreateOneShotTimer(kChangeLimitMs, [] {});
  tiStopStream = clock_.CreateOneShotTimer(kStopStreamMs, rested);
  // Under push-to-talk this timer does not start streaming; the Talk button does that instead.
  tiStartStream = clock_.CreateOneShotTimer(kStartStreamMs, [this] {
    Line(QStringLiteral("start stream timer fire"));
    if (!pushToTalk_)
      StartStreaming();
  });
  tiEarlyHold = clock_.CreateOneShotTimer(kEarlyHoldMs, [this] {
    // Nobody answered in time: the early connection goes.
    if (early_)
      Retire(std::move(early_));
  });
}

TDirectCall::~TDirectCall() {
  // The capture callback goes first so the device cannot call CaptureChunk on an object being
  // destroyed.
  if (audio_)
    audio_->OnChunk = nullptr;
  user_.reset();
  for (auto *s : {&socket_, &early_})
    if (*s)
      (*s)->Unhook();
  if (listener_)
    listener_->OnAccept = nullptr;
}

void TDirectCall::SetAudio(TCallAudio *audio) {
  // The old device loses its callback before the new one gets it, so only one device ever feeds
  // CaptureChunk.
  if (audio_)
    audio_->OnChunk = nullptr;
  audio_ = audio;
  if (audio_)
    audio_->OnChunk = [this](const QByteArray &chunk, double rms) { CaptureChunk(chunk, rms); };
}

std::uint16_t TDirectCall::ListeningPort() const {
  // Returns 0 when there is no listener or it is not listening.
  return listener_ && listener_->IsListening() ? listener_->Port() : 0;
}

QString TDirectCall::PartnerHtml() const {
  return partner_.toHtmlEscaped();
}

// On the caller's side the link is the accepted socket inside user_; on the callee's side it is
// the outgoing socket_. The result is null unless Connected, so frames sent before connecting or
// after closing are dropped.
TClientSocket *TDirectCall::Link() const {
  if (state_ != TState::Connected)
    return nullptr;
  if (user_)
    return &user_->Socket();
  return socket_.get();
}

// ---- placing and ending

void TDirectCall::CallButton(bool down) {
  // An unset CallsAllowed means calls are allowed. Only a press is checked; a release always goes
  // on to hang up.
  if (down && CallsAllowed && !CallsAllowed()) {
    emit buttonChanged(false, QStringLiteral("Call"));
    emit messageBox(QStringLiteral(
        "Your privacy preferences prevent you from calling this person. Add them to your contact "
        "list and/or modify your privacy preferences to allow calls from anyone."));
    return;
  }
  // The button rests for kCallButtonMs and comes back through the rested check in the constructor.
  emit buttonEnabled(false);
  tiCall->Restart();
  if (down)
    PlaceCall();
  else
    HangUp();
}

void TDirectCall::PlaceCall() {
  // A window that already has a call under way ignores the press.
  if (state_ != TState::Idle)
    return;
  if (OtherCallActive && OtherCallActive()) {
    Line(QStringLiteral("Error: You are already in another call."), QStringLiteral("Mic.png"));
    emit buttonChanged(false, QStringLiteral("Call"));
    return;
  }
  emit panelShown(true);
  caller_ = true;
  answered_ = false;
  endReported_ = false;
  // Leftover sockets and buffered bytes from an earlier call are cleared before a new listener is
  // made.
  CloseLinks();
  listener_ = CreateListener ? CreateListener() : CreateTcpListener();
  listener_->OnAccept = [this](std::unique_ptr<TClientSocket> s) { Accepted(std::move(s)); };
  // With ListenPort unset the requested port is 0; the port actually bound is read back from the
  // listener after Listen.
  const std::uint16_t port = ListenPort ? ListenPort() : 0;
  if (!listener_->Listen(port)) {
    listener_.reset();
    emit panelShown(false);
    emit buttonChanged(false, QStringLiteral("Call"));
    emit messageBox(
        QStringLiteral("Error binding call server. Please ensure you have UPnP enabled on your "
                       "network setup (router equipment), Kivora Messenger is allowed via your "
                       "firewall(s), and/or port %1 is open.")
            .arg(port));
    return;
  }
  // This bound port is the one RequestCall sends to the partner, who connects to it.
  listeningPort_ = listener_->Port();
  state_ = TState::Calling;
  elapsed_ = 0;
  emit elapsedText(QStringLiteral("00:00"));
  tiElapsed->Restart();
  Line(QStringLiteral("Calling.."), QStringLiteral("Call.png"));
  ringing_ = true;
  emit ringStarted(kAlertRinging);
  emit buttonChanged(true, QStringLiteral("Calling.."));
  if (RequestCall)
    RequestCall(partner_, listeningPort_);
}

void TDirectCall::HangUp() {
  // With no call there is nothing to hang up or report.
  if (state_ == TState::Idle)
    return;
  emit buttonChanged(false, QStringLiteral("Call"));
  if (EndCall)
    EndCall(partner_);
  tiElapsed->SetEnabled(false);
  Line(QStringLiteral("Call Ended. Total Duration: ") + CallElapsedText(elapsed_));
  // LinkClosed checks this flag, so the end is reported by only one of the two paths.
  endReported_ = true;
  elapsed_ = 0;
  StopRing();
  emit alert(kAlertHangUp);
  Reset();
}

void TDirectCall::WindowClosing() {
  if (state_ != TState::Idle)
    HangUp();
}

void TDirectCall::StopRing() {
  // ringStopped is emitted once per ring, however many paths stop it.
  if (ringing_) {
    ringing_ = false;
    emit ringStopped();
  }
}

// Returns to Idle from any state by stopping timers, streaming, panels, links and queues.
void TDirectCall::Reset() {
  tiVoicePing->SetEnabled(false);
  tiStartStream->SetEnabled(false);
  tiEarlyHold->SetEnabled(false);
  StopStreaming();
  tiElapsed->SetEnabled(false);
  StopRing();
  emit buttonChanged(false, QStringLiteral("Call"));
  emit answerPanelShown(false);
  emit volumePanelShown(false);
  emit talkPanelShown(false);
  emit panelShown(false);
  // Playback is opened only in LinkConnected, so it is closed only from Connected; this is why
  // state_ may change to Idle only after this check.
  if (audio_ && state_ == TState::Connected)
    audio_->ClosePlayback();
  CloseLinks();
  state_ = TState::Idle;
  caller_ = answered_ = false;
  pingWaiting_ = false;
  speed_->Reset();
  sendQueue_.clear();
  sending_ = false;
  // The shared in-call partner is cleared only by the call that set it, so a call that never
  // connected cannot clear another window's partner.
  if (inCallSet_) {
    inCallSet_ = false;
    if (SetInCall)
      SetInCall(QString());
  }
}

// Every socket, the held early one included, goes through Retire instead of being destroyed
// directly.
void TDirectCall::CloseLinks() {
  if (listener_) {
    listener_->OnAccept = nullptr;
    listener_->Close();
    listener_.reset();
  }
  if (user_) {
    // Release hands the socket out so it is retired like the others, and the now empty wrapper is
    // freed.
    Retire(user_->Release());
    user_.reset();
  }
  if (socket_)
    Retire(std::move(socket_));
  if (early_)
    Retire(std::move(early_));
  earlyBytes_.clear();
  tiEarlyHold->SetEnabled(false);
  // Clearing the buffer keeps a partial frame from an old link from being prepended to the next
  // one.
  buffer_.Clear();
}

void TDirectCall::Retire(std::unique_ptr<TClientSocket> socket) {
  // A socket may be the one whose notification is running: it is closed now
  // and freed from the event loop.
  socket->Unhook();
  socket->Abort();
  retired_.push_back(std::move(socket));
  // The queued lambda empties retired_ once control is back in the event loop; several retires
  // queue several clears, and the later ones find the list empty.
  QMetaObject::invokeMethod(
      this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

// ---- the callee's side

void TDirectCall::Requested() {
  if (state_ != TState::Idle)
    return; // this window's own call is under way
  emit flashWanted();
  caller_ = false;
  endReported_ = false;
  // From Ringing, only Answer, Decline, Ended or Failed move the call on.
  state_ = TState::Ringing;
  Line(QStringLiteral("Incoming Call.."), QStringLiteral("Call.png"));
  emit buttonChanged(true, QStringLiteral("Incoming"));
  emit panelShown(true);
  emit answerPanelShown(true);
  ringing_ = true;
  emit ringStarted(kAlertRingTone);
}

void TDirectCall::Decline() {
  if (state_ != TState::Ringing)
    return;
  CloseLinks();
  StopRing();
  emit alert(kAlertHangUp);
  Line(QStringLiteral("You have declined this call."));
  if (DeclineCall)
    DeclineCall(partner_);
  Reset();
}

void TDirectCall::Answer() {
  if (state_ != TState::Ringing)
    return;
  StopRing();
  Line(QStringLiteral("Establishing connection, please wait."));
  if (AnswerCall)
    AnswerCall(partner_);
  emit answerPanelShown(false);
  // Answering does not connect yet: Answered waits for ConnectInfo to bring the partner's address.
  state_ = TState::Answered;
}

void TDirectCall::ConnectInfo(const QString &address, const QString &port) {
  if (state_ != TState::Answered || caller_)
    return; // only a call this side answered connects
  CloseLinks();
  socket_ = CreateSocket ? CreateSocket() : CreateTcpSocket();
  TClientSocket &s = *socket_;
  // Only a connect that reports error 0 moves the call to Connected.
  s.OnConnected = [this](int error) {
    if (error == 0)
      LinkConnected();
  };
  // These handlers read socket_ directly, which Link returns once the call is Connected.
  s.OnDataAvailable = [this] { Received(socket_->Read()); };
  s.OnDataSent = [this] { DataSent(); };
  s.OnClosed = [this] { LinkClosed(); };
  s.SetAddress(address);
  s.SetPort(port);
  s.Connect();
}

// ---- the caller's side

void TDirectCall::Answered() {
  // answered_ turns a repeated answer event into a no-op.
  if (state_ != TState::Calling || !caller_ || answered_)
    return;
  answered_ = true;
  StopRing();
  Line(QStringLiteral("Call answered. Establishing connection.."));
  if (early_) {
    tiEarlyHold->SetEnabled(false);
    // A connection that arrived before the answer is used now, unless its peer closed it while it
    // was held.
    if (earlyClosed_)
      early_.reset(); // it went before it could be used
    else
      TakeLink(std::move(early_));
  }
}

void TDirectCall::Accepted(std::unique_ptr<TClientSocket> socket) {
  // After the answer, the first accepted socket becomes the link.
  if (state_ == TState::Calling && answered_ && !user_) {
    TakeLink(std::move(socket));
    return;
  }
  // Before the answer, at most one incoming socket is held; any further ones are retired below.
  if (state_ == TState::Calling && !answered_ && !early_) {
    // Held unread until the answer, briefly.
    early_ = std::move(socket);
    earlyClosed_ = false;
    earlyBytes_.clear();
    // What it sends waits here, read but not handled; too much and it goes.
    early_->OnDataAvailable = [this] {
      earlyBytes_ += early_->Read();
      // Once more than kMaxEarlyBytes have arrived, the buffered bytes are discarded and the
      // socket is retired.
      if (earlyBytes_.size() > kMaxEarlyBytes) {
        earlyBytes_.clear();
        Retire(std::move(early_));
      }
    };
    // A close is only noted here; Answered drops the socket when it sees the flag.
    early_->OnClosed = [this] { earlyClosed_ = true; };
    tiEarlyHold->Restart();
    return;
  }
  Retire(std::move(socket)); // nobody else joins this call
}

void TDirectCall::TakeLink(std::unique_ptr<TClientSocket> socket) {
  // The listener stops accepting and is closed, but it stays in listener_ until CloseLinks resets
  // it.
  if (listener_) {
    listener_->OnAccept = nullptr;
    listener_->Close(); // no second peer
  }
  socket->OnClosed = nullptr;
  user_ = std::make_unique<TCallUser>(*this, std::move(socket));
  LinkConnected();
  // Bytes that came while the connection waited are handled now.
  const QByteArray waiting = std::exchange(earlyBytes_, QByteArray()) + user_->Socket().Read();
  // The link and the state are checked again after LinkConnected before the waiting bytes are fed
  // in.
  if (user_ && state_ == TState::Connected && !waiting.isEmpty())
    Received(waiting);
}

void TDirectCall::Declined() {
  // Only a caller still waiting in Calling can hear a decline.
  if (state_ != TState::Calling)
    return;
  StopRing();
  Line(PartnerHtml() + QStringLiteral(" declined this call."));
  Reset();
}

void TDirectCall::Ended() {
  if (state_ == TState::Idle)
    return;
  StopRing();
  Line(PartnerHtml() + QStringLiteral(" ended this call. Duration: ") + CallElapsedText(elapsed_));
  endReported_ = true;
  Reset();
}

void TDirectCall::Failed(bool offline) {
  if (state_ == TState::Idle)
    return;
  StopRing();
  // Any reason other than offline leaves the reason text empty.
  Line(QStringLiteral("Call failed. Reason: ") +
       (offline ? QStringLiteral("User offline.") : QString()));
  endReported_ = true;
  Reset();
}

// ---- the link

void TDirectCall::LinkConnected() {
  // Resets all per-link state so nothing from an earlier link carries over, then marks this
  // partner as in call and opens playback.
  state_ = TState::Connected;
  sendQueue_.clear();
  sending_ = false;
  buffer_.Clear();
  captureQueue_.clear();
  playbackQueue_.clear();
  streaming_ = streamingStarted_ = false;
  lastChunk_.clear();
  lastReceivedCode_.clear();
  pingWaiting_ = false;
  speed_->Reset();
  emit ownLevel(0);
  emit partnerLevel(0);
  inCallSet_ = true;
  if (SetInCall)
    SetInCall(partner_);
  Line(QStringLiteral("Connection established."));
  elapsed_ = 0;
  emit elapsedText(CallElapsedText(0));
  tiElapsed->Restart();
  emit volumePanelShown(true);
  // Playback starts at the rate of this side's own code, until the first audio packet's code says
  // otherwise in PlayAudio.
  playbackRate_ = QualityRate(ownCode_);
  if (audio_) {
    audio_->SetPlaybackVolume(speakerMuted_ ? 0 : speakerVolume_);
    audio_->SetCaptureVolume(micMuted_ ? 0 : micVolume_);
    audio_->OpenPlayback(playbackRate_);
  }
  // A visible ping goes out; its pong starts streaming and the periodic ping.
  Ping(true);
}

void TDirectCall::LinkClosed() {
  // A close while Calling or Ringing is ignored; only a link that connected or was being connected
  // ends the call here.
  if (state_ != TState::Connected && state_ != TState::Answered)
    return;
  tiVoicePing->SetEnabled(false);
  StopStreaming();
  if (!endReported_) {
    Line(QStringLiteral("Call Ended. Duration: ") + CallElapsedText(elapsed_));
    endReported_ = true;
  }
  Reset();
}

void TDirectCall::Received(const QByteArray &bytes) {
  // The buffer receives a check of whether the call is still Connected, together with the handler
  // that dispatches each complete frame.
  buffer_.Receive(
      bytes, [this] { return state_ == TState::Connected; },
      [this](const TSideFrame &frame) { Dispatch(frame); });
}

void TDirectCall::Dispatch(const TSideFrame &frame) {
  switch (frame.type) {
  case CallMsg::Audio:
    PlayAudio(frame.payload);
    break;
  case CallMsg::SpeedTest:
    // true and false separate the forward and reverse speed tests, both handled by speed_.
    speed_->Respond(true);
    break;
  case CallMsg::SpeedReverse:
    speed_->Respond(false);
    break;
  case CallMsg::SpeedEnd:
    speed_->End();
    break;
  case CallMsg::SpeedGo:
    speed_->Fill();
    break;
  case CallMsg::Ping:
    // Pings are answered at once. A pong is counted only while this side waits for one.
    SendFrame(CallMsg::Pong);
    break;
  case CallMsg::Pong:
    Pong();
    break;
  case CallMsg::Rate:
    RateReceived(QString::fromLatin1(frame.payload));
    break;
  case CallMsg::TalkOff:
    emit partnerLevel(0);
    break;
  default:
    break; // the fill and unknown types
  }
}

void TDirectCall::SendFrame(std::uint8_t type, QByteArrayView payload) {
  TClientSocket *link = Link();
  // Without a link the frame is dropped, not queued.
  if (!link)
    return;
  SendSideFrame(*link, kCallMarker, type, payload, mask_);
}

void TDirectCall::SendPacket(const QByteArray &frame) {
  // When more than kMaxWaitingPackets are already waiting, all of them are discarded and only the
  // new frame remains.
  if (sendQueue_.size() > kMaxWaitingPackets)
    sendQueue_.clear(); // latency stays bounded: what waits is dropped
  sendQueue_.append(frame);
  // sending_ is true while one Send is in flight; the next frame goes only when OnDataSent reports
  // it done.
  if (!sending_)
    DataSent();
}

void TDirectCall::DataSent() {
  // DataSent serves both as the socket's sent notification and as the kick that starts an idle
  // queue.
  sending_ = false;
  TClientSocket *link = Link();
  if (!link || sendQueue_.isEmpty())
    return;
  sending_ = true;
  link->Send(sendQueue_.takeFirst());
}

// ---- audio

void TDirectCall::CaptureChunk(const QByteArray &chunk, double rms) {
  if (!streaming_ || !Link())
    return;
  // A chunk identical to the previous one is skipped.
  if (chunk == lastChunk_)
    return;
  lastChunk_ = chunk;
  captureQueue_.append(chunk);
  // Threshold gives the number of chunks per packet, at least 1. For example, with 3, chunks are
  // gathered until three wait, then joined into one packet. The level comes from the rms of the
  // last chunk only.
  const int threshold = std::max(1, Threshold ? Threshold() : 1);
  if (captureQueue_.size() < threshold)
    return;
  QByteArray audio;
  for (int i = 0; i < threshold; ++i)
    audio += captureQueue_.takeFirst();
  const int level = CallLevel(rms);
  // The own level meter is updated on every kLevelEvery-th packet.
  if (++packets_ % kLevelEvery == 0)
    emit ownLevel(level);
  const QByteArray packet = BuildAudioPacket(audio, ownCode_, level);
  // When BuildSideFrame yields nothing, the packet is not sent.
  if (const auto frame = BuildSideFrame(kCallMarker, CallMsg::Audio, packet, mask_))
    SendPacket(*frame);
}

void TDirectCall::PlayAudio(const QByteArray &payload) {
  const std::optional<TAudioPacket> packet = ParseAudioPacket(payload);
  if (!packet)
    return;
  // The playback rate changes only when a packet's code differs from the last code received.
  if (packet->code != lastReceivedCode_) {
    lastReceivedCode_ = packet->code;
    playbackRate_ = QualityRate(packet->code);
    if (audio_)
      audio_->SetPlaybackRate(playbackRate_);
  }
  emit partnerLevel(packet->level);
  playbackQueue_.append(packet->audio);
  // Blocks are played in pairs: the first packet waits, and when the second arrives both are
  // joined and played together.
  if (playbackQueue_.size() >= 2) {
    QByteArray block = playbackQueue_.takeFirst();
    block += playbackQueue_.takeFirst();
    if (audio_)
      audio_->Play(block);
  }
  while (playbackQueue_.size() > kMaxPlaybackBlocks)
    playbackQueue_.removeFirst();
}

void TDirectCall::PlayOut() {
  // Flushes whatever waits, even an odd block; it runs when streaming stops, so the tail is not
  // lost.
  if (playbackQueue_.isEmpty())
    return;
  QByteArray all;
  for (const QByteArray &block : std::as_const(playbackQueue_))
    all += block;
  playbackQueue_.clear();
  if (audio_)
    audio_->Play(all);
}

void TDirectCall::StartStreaming() {
  if (state_ != TState::Connected || streaming_)
    return;
  lastChunk_.clear();
  captureQueue_.clear();
  playbackQueue_.clear();
  streaming_ = true;
  if (audio_)
    audio_->OpenCapture(QualityRate(ownCode_));
}

void TDirectCall::StopStreaming() {
  if (!streaming_)
    return;
  streaming_ = false;
  if (audio_)
    audio_->CloseCapture();
  // Stopping rests the Call button for kStopStreamMs; the rested check brings it back.
  emit buttonEnabled(false);
  tiStopStream->Restart();
  PlayOut();
  emit ownLevel(0);
}

void TDirectCall::SetPushToTalk(bool on) {
  pushToTalk_ = on;
  // Switching modes always unlocks the button. Turning push-to-talk off resumes streaming only if
  // the first pong had already started it.
  talkLocked_ = false;
  emit talkCaption(QStringLiteral("Talk"));
  emit talkPanelShown(on && state_ == TState::Connected);
  if (on)
    StopStreaming();
  else if (streamingStarted_)
    StartStreaming();
}

void TDirectCall::TalkDown() {
  if (pushToTalk_)
    StartStreaming();
}

void TDirectCall::TalkUp() {
  if (!pushToTalk_ || talkLocked_)
    return;
  StopStreaming();
  // TalkOff makes the partner's Dispatch set its meter for this side to 0.
  SendFrame(CallMsg::TalkOff);
}

void TDirectCall::TalkLockClick() {
  if (!pushToTalk_)
    return;
  if (!talkLocked_) {
    StartStreaming();
    talkLocked_ = true;
    emit talkCaption(QStringLiteral("Unlock"));
  } else {
    StopStreaming();
    SendFrame(CallMsg::TalkOff);
    talkLocked_ = false;
    emit talkCaption(QStringLiteral("Talk"));
  }
}

void TDirectCall::SetVolumes(int speaker, bool speakerMuted, int mic, bool micMuted) {
  // The stored values survive muting, so unmuting restores them; LinkConnected applies them again
  // for each new link.
  speakerVolume_ = speaker;
  speakerMuted_ = speakerMuted;
  micVolume_ = mic;
  micMuted_ = micMuted;
  if (audio_) {
    audio_->SetPlaybackVolume(speakerMuted_ ? 0 : speakerVolume_);
    audio_->SetCaptureVolume(micMuted_ ? 0 : micVolume_);
  }
}

// ---- ping and rates

void TDirectCall::VisiblePing() {
  Ping(true);
}

void TDirectCall::Ping(bool visible) {
  if (!Link())
    return;
  pingWaiting_ = true;
  pingSilent_ = !visible;
  // Ticks are in milliseconds, as the display shows: a round trip of 250 prints "Ping Time: 0.250
  // seconds."
  pingStart_ = clock_.TickCount();
  SendFrame(CallMsg::Ping);
}

void TDirectCall::Pong() {
  if (!pingWaiting_)
    return;
  pingWaiting_ = false;
  lastRoundTrip_ = clock_.TickCount() - pingStart_;
  if (!pingSilent_)
    Line(QStringLiteral("Ping Time: ") + QString::number(double(lastRoundTrip_) / 1000, 'f', 3) +
             QStringLiteral(" seconds."),
         QStringLiteral("Call.png"));
  const QString code = QualityForPing(lastRoundTrip_);
  // A new quality code is taken at most once per kChangeLimitMs. Queued playback is dropped
  // because it was recorded at the old rate.
  if (code != ownCode_ && !tiVoiceChangeLimit->Enabled()) {
    tiVoiceChangeLimit->Restart();
    SetCaptureCode(code);
    playbackQueue_.clear();
  }
  // The first pong after connecting starts the periodic ping and streaming, or under push-to-talk
  // shows the Talk panel instead.
  if (!streamingStarted_) {
    streamingStarted_ = true;
    tiVoicePing->Restart();
    if (!pushToTalk_)
      StartStreaming();
    else
      emit talkPanelShown(true);
  }
}

void TDirectCall::SetCaptureCode(const QString &code) {
  // The code travels with every packet, so it changes only with the device.
  ownCode_ = NormalQualityCode(code);
  if (audio_)
    audio_->SetCaptureRate(QualityRate(ownCode_));
}

void TDirectCall::RateReceived(const QString &code) {
  // A rate frame from the partner is ignored when its rate equals this side's own rate; otherwise
  // both capture and playback switch to it.
  const QString normal = NormalQualityCode(code.trimmed());
  const int rate = QualityRate(normal);
  if (rate == QualityRate(ownCode_))
    return;
  SetCaptureCode(normal);
  playbackRate_ = rate;
  if (audio_)
    audio_->SetPlaybackRate(rate);
  Line(QStringLiteral("quality change = %1").arg(rate));
}

// ---- the speed test (TCallSpeedTest)

void TDirectCall::SpeedTest() {
  // The test is run by speed_, which also answers the partner's speed frames in Dispatch.
  speed_->Start();
}
