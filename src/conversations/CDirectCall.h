#pragma once
// TDirectCall: the direct voice call of one conversation, without its window.
//
// The chat server only brokers a call. The caller listens on the call port
// and asks the server to ring the partner; once the partner answers, the
// server tells the partner where to connect, and the two clients exchange
// side-channel frames ("MCP431") over that one connection: audio, ping, the
// speed test that picks the audio rate, and the partner's talk-off.
//
// The caller's end of the link is the listener's one accepted connection
// (TCallUser); the callee's end is a client socket. The listener takes the
// first connection after the server says the call was answered (one that
// comes just before waits unread for a few seconds), then stops listening;
// the callee connects only for a call it answered.
//
// Latency stays bounded on both ends: at most 2 packets wait to be sent
// (a third empties the queue) and at most 2 blocks wait to be played. A
// ping every 5.5 s adapts the capture rate, at most once per 4 s; an audio
// packet always carries the code of the rate the capture device runs at.

#include "conversations/CCallSpeedTest.h"
#include "conversations/UCallWire.h"
#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/USideFrame.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The audio devices of a call: 16-bit mono PCM. Capture delivers chunks with
// the device's level reading; playback takes blocks.
class TCallAudio {
public:
  virtual ~TCallAudio() = default;
  virtual void OpenPlayback(int rate) = 0;
  virtual void SetPlaybackRate(int rate) = 0;
  virtual void Play(const QByteArray &pcm) = 0;
  virtual void ClosePlayback() = 0;
  virtual void OpenCapture(int rate) = 0;
  virtual void SetCaptureRate(int rate) = 0;
  virtual void CloseCapture() = 0;
  virtual void SetPlaybackVolume(int volume) = 0;
  virtual void SetCaptureVolume(int volume) = 0;

  // A chunk passed the silence gate; rms is its level reading.
  std::function<void(const QByteArray &chunk, double rms)> OnChunk;
};

class TDirectCall;

// The caller's end of the link: the listener's accepted connection, which
// hands what arrives and the end of each send to its call.
class TCallUser {
public:
  TCallUser(TDirectCall &call, std::unique_ptr<TClientSocket> socket);
  ~TCallUser();
  TClientSocket &Socket() { return *socket_; }
  std::unique_ptr<TClientSocket> Release();

private:
  TDirectCall &call_;
  std::unique_ptr<TClientSocket> socket_;
};

class TDirectCall : public QObject {
  Q_OBJECT
public:
  enum class TState { Idle, Calling, Ringing, Answered, Connected };

  static constexpr int kCallButtonMs = 2000;  // tiCall
  static constexpr int kElapsedMs = 1000;     // tiElapsed
  static constexpr int kPingMs = 5500;        // tiVoicePing
  static constexpr int kChangeLimitMs = 4000; // tiVoiceChangeLimit
  static constexpr int kStopStreamMs = 500;   // tiStopStream
  static constexpr int kStartStreamMs = 2500; // tiStartStream
  static constexpr int kEarlyHoldMs = 5000;   // a connection before the answer waits this long
  // What an early connection may send before it is dropped: two largest frames.
  static constexpr qsizetype kMaxEarlyBytes = 2 * (kSideHeaderSize + kMaxSidePayload);
  static constexpr int kSpeedFillFrames = 3; // 150 KB in frames that fit the length field
  static constexpr int kSpeedFillBytes = 51200;
  static constexpr int kMaxWaitingPackets = 2;
  static constexpr int kMaxPlaybackBlocks = 2;
  static constexpr int kLevelEvery = 5; // the own level bar follows every fifth packet

  // Alert events (as the alert list numbers them).
  static constexpr int kAlertHangUp = 4;
  static constexpr int kAlertRingTone = 5;
  static constexpr int kAlertRinging = 8;

  TDirectCall(TClock &clock, QString partner, std::uint8_t mask = kDefaultSideMask);
  ~TDirectCall() override;

  // ---- what the registry provides
  std::function<void(const QString &partner, int port)> RequestCall;
  std::function<void(const QString &partner)> AnswerCall;
  std::function<void(const QString &partner)> DeclineCall;
  std::function<void(const QString &partner)> EndCall;
  // Whether the calls privacy rule lets this partner be called.
  std::function<bool()> CallsAllowed;
  // Another conversation has a call that is not idle.
  std::function<bool()> OtherCallActive;
  // The messenger's one in-call partner (empty: none).
  std::function<void(const QString &partner)> SetInCall;
  std::function<std::uint16_t()> ListenPort;
  std::function<std::unique_ptr<TListenSocket>()> CreateListener;
  std::function<std::unique_ptr<TClientSocket>()> CreateSocket;
  // Chunks per packet ("/th").
  std::function<int()> Threshold;
  // The devices; unset: the call carries no sound.
  void SetAudio(TCallAudio *audio);

  TState State() const { return state_; }
  bool Busy() const { return state_ != TState::Idle; }
  bool IsCaller() const { return caller_; }
  bool Streaming() const { return streaming_; }
  bool PushToTalk() const { return pushToTalk_; }
  const QString &OwnCode() const { return ownCode_; }
  std::int64_t Elapsed() const { return elapsed_; }
  qsizetype WaitingPackets() const { return sendQueue_.size(); }
  std::uint16_t ListeningPort() const;

  // ---- the user
  // btnCall pressed down (true) or released (false).
  void CallButton(bool down);
  void Answer();
  void Decline();
  // "Ping Test", "/ping", "/lag".
  void VisiblePing();
  // "Optimal Quality Calibration", "/speed", "/speedtest", "/calibrate".
  void SpeedTest();
  // "Push To Talk Mode".
  void SetPushToTalk(bool on);
  // btnTalk: left button down and up; a right click locks and unlocks.
  void TalkDown();
  void TalkUp();
  void TalkLockClick();
  void SetVolumes(int speaker, bool speakerMuted, int mic, bool micMuted);
  // The window closes: a call in progress is hung up.
  void WindowClosing();

  // ---- the chat server's events for this partner
  void Requested();
  void Answered();
  void Declined();
  void Ended();
  void Failed(bool offline);
  void ConnectInfo(const QString &address, const QString &port);

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiCall;
  std::unique_ptr<TTimer> tiElapsed;
  std::unique_ptr<TTimer> tiVoicePing;
  std::unique_ptr<TTimer> tiVoiceChangeLimit;
  std::unique_ptr<TTimer> tiStopStream;
  std::unique_ptr<TTimer> tiStartStream;
  std::unique_ptr<TTimer> tiEarlyHold;

signals:
  // A system line in the program's own markup, led by the picture `icon`.
  void line(const QString &html, const QString &icon);
  void messageBox(const QString &text);
  void flashWanted();
  void alert(int event);
  void ringStarted(int event);
  void ringStopped();
  void buttonChanged(bool down, const QString &caption);
  void buttonEnabled(bool enabled);
  void panelShown(bool shown);
  void answerPanelShown(bool shown);
  void volumePanelShown(bool shown);
  void talkPanelShown(bool shown);
  void talkCaption(const QString &caption);
  void elapsedText(const QString &text);
  void ownLevel(int level);
  void partnerLevel(int level);

private:
  friend class TCallUser;
  friend class TCallSpeedTest;
  void PlaceCall();
  void HangUp();
  void Accepted(std::unique_ptr<TClientSocket> socket);
  void TakeLink(std::unique_ptr<TClientSocket> socket);
  void BindCalleeSocket();
  void LinkConnected();
  void LinkClosed();
  void Received(const QByteArray &bytes);
  void Dispatch(const TSideFrame &frame);
  void DataSent();
  void SendFrame(std::uint8_t type, QByteArrayView payload = {});
  void SendPacket(const QByteArray &frame);
  TClientSocket *Link() const;
  void CaptureChunk(const QByteArray &chunk, double rms);
  void PlayAudio(const QByteArray &payload);
  void Ping(bool visible);
  void Pong();
  void SetCaptureCode(const QString &code);
  void RateReceived(const QString &code);
  void StartStreaming();
  void StopStreaming();
  void PlayOut();
  // Ends the call: timers, streaming, panels, button, link and in-call flag.
  void Reset();
  void CloseLinks();
  void Retire(std::unique_ptr<TClientSocket> socket);
  void StopRing();
  void Line(const QString &html, const QString &icon = {}) { emit line(html, icon); }
  QString PartnerHtml() const;

  TClock &clock_;
  QString partner_;
  std::uint8_t mask_;
  TCallAudio *audio_ = nullptr;
  TState state_ = TState::Idle;
  bool caller_ = false;
  bool answered_ = false; // the caller heard the partner answer
  bool endReported_ = false;
  bool ringing_ = false;
  bool inCallSet_ = false;
  std::int64_t elapsed_ = 0;
  std::uint16_t listeningPort_ = 0;
  std::unique_ptr<TListenSocket> listener_;
  std::unique_ptr<TCallUser> user_;       // caller
  std::unique_ptr<TClientSocket> socket_; // callee
  std::unique_ptr<TClientSocket> early_;  // came before the answer
  bool earlyClosed_ = false;
  QByteArray earlyBytes_; // what the early connection sent, bounded
  std::vector<std::unique_ptr<TClientSocket>> retired_;
  TSideFrameBuffer buffer_;
  bool streaming_ = false;
  bool streamingStarted_ = false;
  bool pushToTalk_ = false;
  bool talkLocked_ = false;
  QByteArray lastChunk_;
  QList<QByteArray> captureQueue_;
  QList<QByteArray> sendQueue_;
  bool sending_ = false;
  QList<QByteArray> playbackQueue_;
  QString ownCode_ = QStringLiteral("2");
  QString lastReceivedCode_;
  int playbackRate_ = 8000;
  bool pingWaiting_ = false;
  bool pingSilent_ = false;
  std::int64_t pingStart_ = 0;
  std::int64_t lastRoundTrip_ = 0;
  std::unique_ptr<TCallSpeedTest> speed_;
  int packets_ = 0;
  int speakerVolume_ = 250, micVolume_ = 500;
  bool speakerMuted_ = false, micMuted_ = false;
};
