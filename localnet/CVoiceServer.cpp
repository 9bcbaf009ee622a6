/*
 * Runs the push-to-talk voice server on the shared side listener. Read pulls frames from a
 * connection, keeps a bounded copy for scripting and hands them to the sign-in, channel, floor and
 * audio handlers. Channels are keyed by lower-cased room and hold raw pointers to their members
 * and to the floor holder; LeaveChannel, which the listener's drop callback calls, removes those
 * pointers before a peer is freed. The holder's audio is rate-limited, and audio that arrives
 * during one read is gathered per channel and written when the read ends or before any other
 * message. A channel's echo member replays the recorded spurt once the holder releases the floor.
 */
#include "CVoiceServer.h"

#include "common/UText.h"
#include "protocol/UFrame.h"
#include "voice/UVoiceWire.h"

#include <algorithm>

namespace {
// Frames kept per connection for scripting.
constexpr int kMaxKeptFrames = 4096;

QString Key(const QString &name) {
  return name.toLower();
}
} // namespace

struct TLocalVoiceServer::TPeer : TSidePeer {
  explicit TPeer(std::uint8_t mask) : TSidePeer(kVoiceServerMarker, mask) {}
  QString roomKey; // the channel joined
  // Lower-cased accounts whose audio this member does not receive; they also do not count toward
  // that talker's listeners.
  QSet<QString> blocked;
  // Every frame this connection sent, newest last, capped at kMaxKeptFrames by dropping the
  // oldest.
  QList<TVoiceReceived> received;
};

// room keeps the spelling the channel was created with; holder is null while no connection holds
// the floor, including during an echo replay.
struct TLocalVoiceServer::TChannel {
  QString room;
  QList<TPeer *> members;
  QString echo; // the echo member's account, or empty
  TPeer *holder = nullptr;
  QString holderName; // also set while the echo holds the floor
  // rate times 2 serves as bytes per second of audio throughout: the allowance, the echo cap and
  // the replay pacing.
  int rate = 8000;
  QString letter = QStringLiteral("H");
  double allowance = 0;
  std::int64_t allowanceAt = 0;
  // The spurt the echo heard, and where its playback stands.
  QByteArray relayed; // audio from the holder waiting for the end of the read
  // Payloads the holder sent while an echo is set, up to kEchoMaxMs of audio.
  QList<QByteArray> recorded;
  qsizetype recordedBytes = 0;
  // Index of the next recorded packet to replay, or -1 when no replay runs.
  int playing = -1;
  std::unique_ptr<TTimer> echoTimer;
};

TLocalVoiceServer::TLocalVoiceServer(TClock &clock, TSideLimits limits, std::uint8_t mask)
    : clock_(clock), mask_(mask), listener_(QStringLiteral("voice"), clock, limits) {
  // Voice replaces the listener's write limit with its own kMaxPendingBytes.
  listener_.Limits().maxPendingWrite = kMaxPendingBytes;
  listener_.MakePeer = [this] { return std::make_unique<TPeer>(mask_); };
  listener_.OnReadable = [this](TSidePeer &peer) { Read(static_cast<TPeer &>(peer)); };
  // A dropped connection leaves its channel, which ends its floor and takes it out of members
  // before it is freed.
  listener_.OnDropped = [this](TSidePeer &peer) { LeaveChannel(static_cast<TPeer &>(peer)); };
  listener_.OnLog = [this](const QString &line) {
    if (OnLog)
      OnLog(line);
  };
}

TLocalVoiceServer::~TLocalVoiceServer() {
  Close();
}

bool TLocalVoiceServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  return listener_.Listen(address, port, error);
}

// Channels are cleared first, because they point at peers the listener then frees; their echo
// timers go with them.
void TLocalVoiceServer::Close() {
  channels_.clear();
  listener_.Close();
}

void TLocalVoiceServer::Log(const QString &line) const {
  if (OnLog)
    OnLog(QStringLiteral("voice: ") + line);
}

std::vector<TLocalVoiceServer::TPeer *> TLocalVoiceServer::SignedIn() const {
  std::vector<TPeer *> peers;
  for (const auto &peer : listener_.Peers())
    if (!peer->dropped && peer->signedIn)
      peers.push_back(static_cast<TPeer *>(peer.get()));
  return peers;
}

void TLocalVoiceServer::Write(TPeer &peer, QByteArrayView bytes) {
  listener_.Write(peer, bytes);
}

// Gathered audio is flushed before any other message, so a client never gets, say, TalkStopped
// ahead of audio that was read before it.
void TLocalVoiceServer::Send(TPeer &peer, std::uint8_t type, QByteArrayView payload) {
  FlushRelays(); // what was relayed before goes first
  // The flush happens regardless; only the message to this peer is skipped when it is dropped.
  if (peer.dropped)
    return;
  if (const auto frame = BuildSideFrame(kVoiceServerMarker, type, payload, mask_))
    Write(peer, *frame);
}

// Writes to every live member except except. When blockedBy is given, members who blocked that
// account are skipped; an empty blockedBy reaches all.
void TLocalVoiceServer::WriteToChannel(TChannel &channel, const QByteArray &bytes,
                                       const TPeer *except, const QString &blockedBy) {
  const QString blockedKey = Key(blockedBy);
  for (TPeer *member : std::as_const(channel.members))
    if (member != except && !member->dropped &&
        (blockedKey.isEmpty() || !member->blocked.contains(blockedKey)))
      Write(*member, bytes);
}

// Flushes gathered audio first, like Send, then builds the frame once for all the members it
// reaches.
void TLocalVoiceServer::SendToChannel(TChannel &channel, std::uint8_t type, QByteArrayView payload,
                                      const TPeer *except, const QString &blockedBy) {
  FlushRelays();
  if (const auto frame = BuildSideFrame(kVoiceServerMarker, type, payload, mask_))
    WriteToChannel(channel, *frame, except, blockedBy);
}

// relaying_ names each channel that gathered audio, once, in the order it first did, and is taken
// out whole so it starts empty. The gathered bytes go to everyone but the holder and those who
// block the holder; a channel whose holder is gone by then discards them.
void TLocalVoiceServer::FlushRelays() {
  for (const QString &roomKey : std::exchange(relaying_, {})) {
    const auto it = channels_.find(roomKey);
    if (it == channels_.end())
      continue;
    TChannel &channel = **it;
    const QByteArray bytes = std::exchange(channel.relayed, QByteArray());
    if (channel.holder && !bytes.isEmpty())
      WriteToChannel(channel, bytes, channel.holder, channel.holderName);
  }
}

// holding_ marks one read, during which Audio gathers frames instead of writing them; the flush
// afterwards sends each channel's gathered audio in one write per listener.
void TLocalVoiceServer::Read(TPeer &peer) {
  if (!listener_.Receive(peer))
    return;
  holding_ = true;
  while (!peer.dropped) {
    const auto frame = peer.buffer.ExtractFrame();
    if (!frame)
      break;
    // Once 4096 frames are kept, the oldest goes, so the scripting record stays bounded.
    if (peer.received.size() >= kMaxKeptFrames)
      peer.received.removeFirst();
    peer.received.append({frame->type, frame->payload});
    Frame(peer, *frame);
  }
  holding_ = false;
  FlushRelays();
}

// Before sign-in only Hello is acted on; other frames are kept in received but otherwise ignored.
void TLocalVoiceServer::Frame(TPeer &peer, const TSideFrame &frame) {
  if (!peer.signedIn) {
    if (frame.type == VoiceMsg::Hello)
      SignIn(peer, SideFrameLines(frame.payload));
    return;
  }
  switch (frame.type) {
  case VoiceMsg::JoinRoom:
    JoinChannel(peer, FromWire(frame.payload));
    break;
  case VoiceMsg::TalkRequest:
    RequestFloor(peer, FromWire(frame.payload));
    break;
  // Only the holder can release the floor. The echo may then replay what it recorded of the spurt.
  case VoiceMsg::TalkRelease:
    if (const auto it = channels_.find(peer.roomKey); it != channels_.end()) {
      TChannel &channel = **it;
      if (channel.holder == &peer) {
        EndFloor(channel, false);
        StartEcho(channel);
      }
    }
    break;
  case VoiceMsg::Audio:
    Audio(peer, frame.payload);
    break;
  // Blocking changes only what audio this peer gets and its weight in listener counts; nothing is
  // announced.
  case VoiceMsg::BlockUser:
    peer.blocked.insert(Key(FromWire(frame.payload)));
    break;
  case VoiceMsg::UnblockUser:
    peer.blocked.remove(Key(FromWire(frame.payload)));
    break;
  case VoiceMsg::LagTest:
    Send(peer, VoiceMsg::LagReply);
    break;
  default: // the keep-alive and anything else: nothing to answer
    break;
  }
}

// SignedInFrom maps the name and the connection's address to an account, or to nothing to refuse.
// With no such callback, or no fields, every sign-in gets NoReconnect and the socket starts
// closing.
void TLocalVoiceServer::SignIn(TPeer &peer, const QStringList &fields) {
  const std::optional<QString> account = fields.isEmpty() || !SignedInFrom
                                             ? std::nullopt
                                             : SignedInFrom(fields[0], peer.socket->peerAddress());
  if (!account) {
    Log(QStringLiteral("sign-in refused for %1").arg(fields.value(0)));
    Send(peer, VoiceMsg::NoReconnect);
    peer.socket->disconnectFromHost();
    return;
  }
  // One voice connection per account: an older one ends without a retry.
  for (TPeer *other : SignedIn())
    if (other != &peer && Key(other->account) == Key(*account)) {
      Send(*other, VoiceMsg::NoReconnect);
      // The older connection leaves its channel right away, before its socket closes.
      LeaveChannel(*other);
      other->socket->disconnectFromHost();
    }
  peer.account = *account;
  peer.signedIn = true;
  Send(peer, VoiceMsg::Welcome, "Welcome");
}

// Joining needs RoomOf to seat the account in the same chat room, compared case-insensitively;
// otherwise the attempt is only logged.
void TLocalVoiceServer::JoinChannel(TPeer &peer, const QString &room) {
  const QString seat = RoomOf ? RoomOf(peer.account) : QString();
  if (seat.isEmpty() || Key(seat) != Key(room)) {
    Log(QStringLiteral("%1 may not join the voice of %2").arg(peer.account, room));
    return;
  }
  // Leaving any earlier channel first keeps a peer in at most one members list.
  LeaveChannel(peer);
  // A channel is created on the first join and keeps the room spelled as RoomOf returns it.
  std::shared_ptr<TChannel> &slot = channels_[Key(room)];
  if (!slot) {
    slot = std::make_shared<TChannel>();
    slot->room = seat;
  }
  TChannel &channel = *slot;
  peer.roomKey = Key(room);
  // The joiner's list puts the echo first, then the members in joining order, then the joiner
  // itself.
  QStringList names;
  if (!channel.echo.isEmpty())
    names.append(channel.echo);
  for (const TPeer *member : std::as_const(channel.members))
    names.append(member->account);
  names.append(peer.account);
  // UserJoined goes out before the joiner is appended, so the joiner does not receive its own.
  SendToChannel(channel, VoiceMsg::UserJoined, ToWire(peer.account));
  channel.members.append(&peer);
  Send(peer, VoiceMsg::UserList, JoinFields(names));
  // A joiner arriving mid-spurt learns who holds the floor and at which letter; this includes an
  // echo that is replaying.
  if (!channel.holderName.isEmpty())
    Send(peer, VoiceMsg::TalkStarted, JoinFields({channel.holderName, channel.letter}));
  // The holder's count now includes the newcomer, unless the newcomer blocks the holder.
  SendListenerCount(channel);
}

// roomKey is cleared first, so a second call finds no channel. keep holds the channel alive for
// the rest of this call even if it leaves channels_ meanwhile.
void TLocalVoiceServer::LeaveChannel(TPeer &peer) {
  const QString roomKey = std::exchange(peer.roomKey, QString());
  const auto it = channels_.find(roomKey);
  if (it == channels_.end())
    return;
  const std::shared_ptr<TChannel> keep = *it;
  TChannel &channel = *keep;
  channel.members.removeAll(&peer);
  if (channel.holder == &peer)
    EndFloor(channel, false);
  SendToChannel(channel, VoiceMsg::UserLeft, ToWire(peer.account));
  SendListenerCount(channel);
  // A channel with neither members nor an echo is removed; one with an echo stays, so the echo
  // keeps its place.
  if (channel.members.isEmpty() && channel.echo.isEmpty())
    channels_.remove(roomKey);
}

// A request from the current holder only resends its listener count. Otherwise the request is
// refused when the account is voice-banned in the room or anyone, the echo included, holds the
// floor.
void TLocalVoiceServer::RequestFloor(TPeer &peer, const QString &letter) {
  const auto it = channels_.find(peer.roomKey);
  if (it == channels_.end()) {
    Send(peer, VoiceMsg::KeyUpRefused);
    return;
  }
  TChannel &channel = **it;
  if (channel.holder == &peer) {
    SendListenerCount(channel);
    return;
  }
  const bool banned = IsVoiceBanned && IsVoiceBanned(peer.account, channel.room);
  if (banned || !channel.holderName.isEmpty()) {
    Send(peer, VoiceMsg::KeyUpRefused);
    return;
  }
  // When LetterRate gives no rate, the letter H and rate 8000 are used.
  const std::optional<int> rate = LetterRate(letter);
  channel.holder = &peer;
  channel.holderName = peer.account;
  channel.letter = rate ? letter : QStringLiteral("H");
  channel.rate = rate.value_or(8000);
  // The allowance starts full, at two seconds of audio: 2 * 8000 * 2 = 32000 bytes at rate 8000.
  channel.allowance = 2.0 * channel.rate * 2;
  channel.allowanceAt = clock_.TickCount();
  // A new spurt throws away what the echo recorded of the last one.
  channel.recorded.clear();
  channel.recordedBytes = 0;
  // TalkStarted goes to everyone but the requester, who then gets its listener count.
  SendToChannel(channel, VoiceMsg::TalkStarted, JoinFields({peer.account, channel.letter}), &peer);
  SendListenerCount(channel);
}

// Only well-formed packets from the holder pass.
void TLocalVoiceServer::Audio(TPeer &peer, const QByteArray &payload) {
  const auto it = channels_.find(peer.roomKey);
  if (it == channels_.end() || (*it)->holder != &peer)
    return; // only the holder is heard
  TChannel &channel = **it;
  const auto packet = ParseVoiceAudioPacket(payload);
  if (!packet)
    return;
  // The talker's allowance refills at his rate times the factor, up to a
  // burst of two seconds of audio.
  const double perMs = channel.rate * 2 * kTalkerRateFactor / 1000.0;
  // At rate 8000 the allowance refills by 16000 * kTalkerRateFactor bytes a second. A packet
  // bigger than what is left is dropped rather than queued, and costs nothing.
  const std::int64_t now = clock_.TickCount();
  channel.allowance = std::min(2.0 * channel.rate * 2,
                               channel.allowance + perMs * double(now - channel.allowanceAt));
  channel.allowanceAt = now;
  if (channel.allowance < packet->audio.size())
    return;
  channel.allowance -= packet->audio.size();
  if (const auto frame = BuildSideFrame(kVoiceServerMarker, VoiceMsg::Audio, payload, mask_)) {
    // holding_ is set only while Read handles frames. Only a channel's first gathered frame adds
    // its key, so each channel is flushed once.
    if (holding_) {
      // A burst of audio in one read goes to each listener in one write, as
      // plain fan-out would; anything else sent meanwhile flushes it first.
      if (channel.relayed.isEmpty())
        relaying_.append(peer.roomKey);
      channel.relayed += *frame;
    } else {
      // Outside a read, the frame goes out at once to everyone but the talker and those who block
      // him.
      WriteToChannel(channel, *frame, &peer, peer.account);
    }
  }
  // With an echo set, packets are recorded until kEchoMaxMs of audio at this rate is reached,
  // counted in audio bytes. Later packets of the spurt are not recorded.
  if (!channel.echo.isEmpty() && channel.recordedBytes + packet->audio.size() <=
                                     qsizetype(channel.rate) * 2 * kEchoMaxMs / 1000) {
    channel.recorded.append(payload);
    channel.recordedBytes += packet->audio.size();
  }
}

// Without a holder name this does nothing, so a second call is harmless. The holder is told only
// when asked to be; the rest hear TalkStopped by name. During a replay holder is null, so the
// whole channel hears it.
void TLocalVoiceServer::EndFloor(TChannel &channel, bool tellHolder) {
  if (channel.holderName.isEmpty())
    return;
  TPeer *holder = std::exchange(channel.holder, nullptr);
  const QString name = std::exchange(channel.holderName, QString());
  if (tellHolder && holder)
    Send(*holder, VoiceMsg::TalkStopped);
  SendToChannel(channel, VoiceMsg::TalkStopped, ToWire(name), holder);
}

// Counts the echo, if any, plus each member other than the holder who does not block the holder.
// It is sent only to a connected holder, so never during a replay.
void TLocalVoiceServer::SendListenerCount(TChannel &channel) {
  if (!channel.holder)
    return;
  const QString holderKey = Key(channel.holderName);
  int listeners = channel.echo.isEmpty() ? 0 : 1;
  for (const TPeer *member : std::as_const(channel.members))
    if (member != channel.holder && !member->blocked.contains(holderKey))
      ++listeners;
  Send(*channel.holder, VoiceMsg::ListenerCount, QByteArray::number(listeners));
}

// Creates the channel if needed, so the echo has a place before anyone joins; the echo is only a
// name, with no peer.
void TLocalVoiceServer::SetEcho(const QString &account, const QString &room) {
  std::shared_ptr<TChannel> &slot = channels_[Key(room)];
  if (!slot) {
    slot = std::make_shared<TChannel>();
    slot->room = room;
  }
  slot->echo = account;
}

// Ends the floor, telling the holder, in each channel this account holds; a replaying echo has no
// holder and is left alone.
void TLocalVoiceServer::EndFloorOf(const QString &account) {
  for (const auto &channel : std::as_const(channels_))
    if (channel->holder && Key(channel->holderName) == Key(account))
      EndFloor(*channel, true);
}

// Replays only when there is an echo, something was recorded and the floor is free; the echo then
// holds the floor by name. The timer is made once per channel and captures the room key, so after
// the channel is gone EchoNext finds nothing.
void TLocalVoiceServer::StartEcho(TChannel &channel) {
  if (channel.echo.isEmpty() || channel.recorded.isEmpty() || !channel.holderName.isEmpty())
    return;
  channel.holderName = channel.echo;
  channel.playing = 0;
  SendToChannel(channel, VoiceMsg::TalkStarted, JoinFields({channel.echo, channel.letter}));
  if (!channel.echoTimer) {
    const QString roomKey = Key(channel.room);
    channel.echoTimer = clock_.CreateTimer(40, [this, roomKey] { EchoNext(roomKey); });
  }
  // The first packet goes out at once; the timer paces the rest.
  EchoNext(Key(channel.room));
}

void TLocalVoiceServer::EchoNext(const QString &roomKey) {
  const auto it = channels_.find(roomKey);
  if (it == channels_.end())
    return;
  TChannel &channel = **it;
  // A replay that is no longer running, or no longer holding the floor, stops the timer.
  if (channel.playing < 0 || channel.holderName != channel.echo) {
    channel.echoTimer->SetEnabled(false);
    return;
  }
  // After the last packet the recording is discarded and the floor released.
  if (channel.playing >= channel.recorded.size()) {
    channel.echoTimer->SetEnabled(false);
    channel.playing = -1;
    channel.recorded.clear();
    channel.recordedBytes = 0;
    EndFloor(channel, false);
    return;
  }
  const QByteArray payload = channel.recorded[channel.playing++];
  // Replayed audio skips members who block the echo account.
  SendToChannel(channel, VoiceMsg::Audio, payload, nullptr, channel.echo);
  // The next packet when this one has played.
  const auto packet = ParseVoiceAudioPacket(payload);
  // The next interval is this packet's playing time: 320 audio bytes at rate 8000 give 320 * 1000
  // / 16000 = 20 ms. It is never below 10 ms, and it is 40 ms for a payload that does not parse.
  const int ms = packet ? int(packet->audio.size() * 1000 / (qsizetype(channel.rate) * 2)) : 40;
  channel.echoTimer->SetInterval(std::max(10, ms));
  channel.echoTimer->SetEnabled(true);
}

// Sends to every signed-in connection of the account through Send, which flushes gathered audio
// first; returns false when there is none.
bool TLocalVoiceServer::SendToAccount(const QString &account, std::uint8_t type,
                                      QByteArrayView payload) {
  bool sent = false;
  for (TPeer *peer : SignedIn())
    if (Key(peer->account) == Key(account)) {
      Send(*peer, type, payload);
      sent = true;
    }
  return sent;
}

// Joins the kept frames of every connection with this account, including dropped ones not yet
// freed, in the listener's peer order.
QList<TVoiceReceived> TLocalVoiceServer::ReceivedOf(const QString &account) const {
  QList<TVoiceReceived> all;
  for (const auto &peer : listener_.Peers())
    if (Key(peer->account) == Key(account))
      all += static_cast<const TPeer &>(*peer).received;
  return all;
}

// The echo first, then members in joining order; empty for a room without a channel.
QStringList TLocalVoiceServer::ChannelOf(const QString &room) const {
  QStringList names;
  const auto it = channels_.constFind(Key(room));
  if (it == channels_.constEnd())
    return names;
  if (!(*it)->echo.isEmpty())
    names.append((*it)->echo);
  for (const TPeer *member : std::as_const((*it)->members))
    names.append(member->account);
  return names;
}
