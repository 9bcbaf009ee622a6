#pragma once
// The voice server: push-to-talk channels, one per chat room. An account
// signs in only while it is signed in on the chat server from the same
// address, and joins only the channel of the room it sits in. One member of
// a channel holds the floor at a time; the voice-banned are refused it. Audio
// is relayed only from the holder, and only to members who have not blocked
// him, within a per-talker byte rate. The holder hears how many listen. An
// echo member (the demo account) plays back each spurt it heard.

#include "CSideListener.h"
#include "platform/CClock.h"
#include "protocol/USideFrame.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What one voice connection sent, for scripting.
struct TVoiceReceived {
  std::uint8_t type = 0;
  QByteArray payload; // unmasked
};

class TLocalVoiceServer {
public:
  // The account as spelled in the store, when it is signed in on the chat
  // server from this address.
  std::function<std::optional<QString>(const QString &name, const QHostAddress &from)> SignedInFrom;
  // The room the account sits in (empty: none).
  std::function<QString(const QString &account)> RoomOf;
  std::function<bool(const QString &account, const QString &room)> IsVoiceBanned;
  std::function<void(const QString &)> OnLog;

  // A talker may send audio at this many times the rate of his quality, with
  // a burst of two seconds of it; what goes beyond is dropped.
  static constexpr double kTalkerRateFactor = 1.5;
  // The echo keeps at most this much of a spurt.
  static constexpr int kEchoMaxMs = 20000;
  // Bytes a listener may leave unread (past what the system holds for his
  // connection) before he is dropped: some minutes of one talker's audio.
  static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;

  explicit TLocalVoiceServer(TClock &clock, TSideLimits limits = {},
                             std::uint8_t mask = kDefaultSideMask);
  ~TLocalVoiceServer();
  // May be called for several ports; all serve the same channels.
  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  // The first port listened on; all of them, in the order they were taken.
  quint16 Port() const { return listener_.Port(); }
  QList<quint16> Ports() const { return listener_.Ports(); }
  void Close();
  // The limits every connection is held to (tests lower them).
  TSideLimits &Limits() { return listener_.Limits(); }

  // The echo member of a room's channel (empty: none).
  void SetEcho(const QString &account, const QString &room);
  // Ends the account's floor, if it holds one (a voice ban, say): he gets an
  // empty TalkStopped, the others his name.
  void EndFloorOf(const QString &account);

  // Scripting: sends any voice message to the account's connections; what
  // the account's connections sent, oldest first.
  bool SendToAccount(const QString &account, std::uint8_t type, QByteArrayView payload);
  QList<TVoiceReceived> ReceivedOf(const QString &account) const;
  // The accounts in a room's channel (the echo too), in order of joining.
  QStringList ChannelOf(const QString &room) const;

private:
  struct TPeer;
  struct TChannel;
  void Read(TPeer &peer);
  void Frame(TPeer &peer, const TSideFrame &frame);
  void SignIn(TPeer &peer, const QStringList &fields);
  void JoinChannel(TPeer &peer, const QString &room);
  void LeaveChannel(TPeer &peer);
  void RequestFloor(TPeer &peer, const QString &letter);
  void Audio(TPeer &peer, const QByteArray &payload);
  // Ends the floor of the holder; told: the holder gets an empty TalkStopped.
  void EndFloor(TChannel &channel, bool tellHolder);
  void SendListenerCount(TChannel &channel);
  void StartEcho(TChannel &channel);
  void EchoNext(const QString &roomKey);
  void Write(TPeer &peer, QByteArrayView bytes);
  void Send(TPeer &peer, std::uint8_t type, QByteArrayView payload = {});
  void WriteToChannel(TChannel &channel, const QByteArray &bytes, const TPeer *except,
                      const QString &blockedBy);
  // Writes the audio held back during a read.
  void FlushRelays();
  void SendToChannel(TChannel &channel, std::uint8_t type, QByteArrayView payload,
                     const TPeer *except = nullptr, const QString &blockedBy = {});
  void Log(const QString &line) const;
  // Every live peer that signed in.
  std::vector<TPeer *> SignedIn() const;

  TClock &clock_;
  std::uint8_t mask_;
  TSideListener listener_;
  QHash<QString, std::shared_ptr<TChannel>> channels_; // by room key
  bool holding_ = false; // handling a read: relayed audio waits for its end
  QStringList relaying_; // room keys of channels with audio waiting
};
