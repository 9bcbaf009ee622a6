#include "CVideoServer.h"

#include "cams/CMarroCamClient.h"
#include "cams/UCamFrames.h"
#include "common/UText.h"
#include "platform/CCamera.h"
#include "protocol/UFrame.h"

#include <algorithm>

namespace {
// Half a second between test-pattern frames: 1000 / 500 gives the two frames a second.
constexpr int kPatternIntervalMs = 500;

// Accounts and rooms are compared by their lower-cased form, so "Bob" and "bob" give the same key;
// the spelling shown to clients stays in account.
QString Key(const QString &name) {
  return name.toLower();
}
} // namespace

struct TLocalVideoServer::TPeer : TSidePeer {
  explicit TPeer(std::uint8_t mask) : TSidePeer(kVideoServerMarker, mask) {}
  // Lower-cased room key, empty while in no room; MayIdle lets only peers with a room key stay
  // silent.
  QString roomKey;
  bool broadcasting = false;
  std::int64_t startedAt = 0;  // order of starting the broadcast
  QSet<QString> blocked;       // viewer keys this broadcaster blocked
  QHash<QString, TView> views; // broadcaster key -> state of the view
};

TLocalVideoServer::TLocalVideoServer(TClock &clock, int maxViewing, TSideLimits limits,
                                     std::uint8_t mask)
    : clock_(clock), maxViewing_(std::max(0, maxViewing)), mask_(mask),
      listener_(QStringLiteral("video"), clock, limits), codec_(std::make_unique<TFrameCodec>()) {
  listener_.MakePeer = [this] { return std::make_unique<TPeer>(mask_); };
  listener_.OnReadable = [this](TSidePeer &peer) { Read(static_cast<TPeer &>(peer)); };
  // A dropped connection leaves its room while still whole, so its broadcast stops and its viewers
  // are told before the listener marks it dropped.
  listener_.OnDropped = [this](TSidePeer &peer) { Leave(static_cast<TPeer &>(peer)); };
  // A member of a room may watch for as long as he likes without a word.
  listener_.MayIdle = [](const TSidePeer &peer) {
    return !static_cast<const TPeer &>(peer).roomKey.isEmpty();
  };
  listener_.OnLog = [this](const QString &line) { Log(line); };
}

TLocalVideoServer::~TLocalVideoServer() {
  Close();
}

void TLocalVideoServer::Log(const QString &line) const {
  if (OnLog)
    OnLog(line);
}

bool TLocalVideoServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  return listener_.Listen(address, port, error);
}

void TLocalVideoServer::Close() {
  patternTimer_.reset();
  patternPeer_ = nullptr;
  listener_.Close();
}

void TLocalVideoServer::SendFrame(TPeer &peer, std::uint8_t type, QByteArrayView payload) {
  listener_.WriteFrame(peer, kVideoServerMarker, type, payload, mask_);
}

void TLocalVideoServer::SendLines(TPeer &peer, std::uint8_t type, const QStringList &lines) {
  SendFrame(peer, type, JoinFields(lines));
}

std::vector<TLocalVideoServer::TPeer *> TLocalVideoServer::InRoom(const QString &roomKey) const {
  std::vector<TPeer *> in;
  for (const auto &p : listener_.Peers()) {
    TPeer *peer = static_cast<TPeer *>(p.get());
    if (!peer->dropped && peer->signedIn && !roomKey.isEmpty() && peer->roomKey == roomKey)
      in.push_back(peer);
  }
  return in;
}

void TLocalVideoServer::ToRoom(const QString &roomKey, std::uint8_t type,
                               const QStringList &lines) {
  for (TPeer *peer : InRoom(roomKey))
    SendLines(*peer, type, lines);
}

// The broadcasting member of the room whose account matches name case-insensitively, or nullptr;
// an empty roomKey always gives nullptr.
TLocalVideoServer::TPeer *TLocalVideoServer::Broadcaster(const QString &roomKey,
                                                         const QString &name) const {
  for (TPeer *peer : InRoom(roomKey))
    if (peer->broadcasting && Key(peer->account) == Key(name))
      return peer;
  return nullptr;
}

// Takes a room name, not a key, and lowers it itself. StartBroadcast takes startedAt from a rising
// counter, so peers that started as 3 and 1 are listed 1, then 3.
QStringList TLocalVideoServer::Broadcasters(const QString &room) const {
  std::vector<TPeer *> casting;
  for (TPeer *peer : InRoom(Key(room)))
    if (peer->broadcasting)
      casting.push_back(peer);
  std::sort(casting.begin(), casting.end(),
            [](const TPeer *a, const TPeer *b) { return a->startedAt < b->startedAt; });
  QStringList names;
  for (const TPeer *peer : casting)
    names.append(peer->account);
  return names;
}

// Receive fails when the peer is gone or sent too much before signing in; the listener has then
// dropped it.
void TLocalVideoServer::Read(TPeer &peer) {
  if (!listener_.Receive(peer))
    return;
  // Frames are handled one at a time until no whole frame is left or a handler dropped the peer.
  while (!peer.dropped) {
    const auto frame = peer.buffer.ExtractFrame();
    if (!frame)
      break;
    Frame(peer, *frame);
    // A handler may have begun closing the socket (a refused sign-in does); later frames of that
    // connection are then left unhandled.
    if (peer.socket->state() != QAbstractSocket::ConnectedState)
      return;
  }
}

// Before sign-in only a Hello is acted on; anything else is ignored without dropping the
// connection.
void TLocalVideoServer::Frame(TPeer &peer, const TSideFrame &frame) {
  if (!peer.signedIn) {
    if (frame.type == CamMsg::Hello)
      SignIn(peer, SideFrameLines(frame.payload));
    return;
  }
  if (frame.type == CamMsg::FrameAck) {
    // The most frequent message by far: one per frame a viewer gets.
    if (auto it = peer.views.find(Key(FromWire(frame.payload))); it != peer.views.end())
      it->waiting = false;
    return;
  }
  // The remaining messages carry lines. first is the argument most of them take, empty when the
  // payload has no lines.
  const QStringList lines = SideFrameLines(frame.payload);
  const QString first = lines.isEmpty() ? QString() : lines.first();
  switch (frame.type) {
  case CamMsg::JoinRoom:
    Join(peer, first);
    break;
  case CamMsg::BroadcastStart:
    StartBroadcast(peer);
    break;
  case CamMsg::BroadcastStop:
    StopBroadcast(peer);
    break;
  case CamMsg::View:
    View(peer, first);
    break;
  case CamMsg::StopView:
    // The viewer is told ViewStopped with the name as it spelled it, and only when that view
    // existed.
    EndView(peer, Key(first), CamMsg::ViewStopped, first);
    break;
  case CamMsg::FrameOut:
    // Frames from a peer that is not broadcasting are ignored.
    if (peer.broadcasting)
      Relay(peer, frame.payload);
    break;
  case CamMsg::BlockViewer:
    // The block is recorded even if that viewer is not here now. Any view the viewer holds of this
    // broadcaster ends, and the viewer is told Blocked.
    if (!first.isEmpty()) {
      peer.blocked.insert(Key(first));
      for (TPeer *viewer : InRoom(peer.roomKey))
        if (Key(viewer->account) == Key(first) && viewer->views.remove(Key(peer.account)))
          SendLines(*viewer, CamMsg::Blocked, {peer.account});
    }
    break;
  case CamMsg::UnblockViewer:
    // Only a block that actually existed is announced; unblocking gives back no view.
    if (peer.blocked.remove(Key(first)))
      for (TPeer *viewer : InRoom(peer.roomKey))
        if (Key(viewer->account) == Key(first))
          SendLines(*viewer, CamMsg::Unblocked, {peer.account});
    break;
  case CamMsg::Leave:
    Leave(peer);
    break;
  case CamMsg::LagTest:
    SendFrame(peer, CamMsg::LagReply);
    break;
  default:
    break;
  }
}

// Fields are name, then password. Without CheckPassword every sign-in is refused. A refused peer
// gets AuthFailed and its socket starts closing, which stops Read at its state check.
void TLocalVideoServer::SignIn(TPeer &peer, const QStringList &fields) {
  if (fields.size() < 2 || !CheckPassword || !CheckPassword(fields[0], fields[1])) {
    Log(QStringLiteral("video: refused a sign-in"));
    SendFrame(peer, CamMsg::AuthFailed);
    peer.socket->disconnectFromHost();
    return;
  }
  // From here on the account is spelled as AccountName returns it.
  const QString account = AccountName ? AccountName(fields[0]) : fields[0];
  for (const auto &other : listener_.Peers())
    if (other.get() != &peer && other->socket && other->signedIn && !other->dropped &&
        Key(other->account) == Key(account)) {
      SendFrame(static_cast<TPeer &>(*other), CamMsg::LoggedInElsewhere);
      listener_.Drop(*other, {}, true);
    }
  peer.account = account;
  peer.signedIn = true;
  Log(QStringLiteral("video: %1 signed in").arg(account));
  SendLines(peer, CamMsg::Welcome, {QStringLiteral("Welcome to the Kivora video server")});
}

// The room must match the chat room RoomOf reports for the account, case-insensitively. Without
// RoomOf, current is empty and every join is ignored.
void TLocalVideoServer::Join(TPeer &peer, const QString &room) {
  const QString current = RoomOf ? RoomOf(peer.account) : QString();
  if (room.isEmpty() || Key(room) != Key(current))
    return; // only the room the account sits in
  // Leaving first stops any broadcast and clears the views of the previous room, even when the
  // same room is joined again.
  Leave(peer);
  peer.roomKey = Key(room);
  QStringList members;
  // The list includes the joining peer itself, because its roomKey is already set.
  for (const TPeer *p : InRoom(peer.roomKey))
    members.append(p->account);
  SendLines(peer, CamMsg::StatusList, members);
  // A room without broadcasters is told so with one empty line: a list
  // without any line would be ignored.
  const QStringList casting = Broadcasters(room);
  SendLines(peer, CamMsg::BroadcasterList, casting.isEmpty() ? QStringList{QString()} : casting);
}

// Ignored while already broadcasting or outside a room. The counter only rises, so a broadcaster
// that stops and starts again moves to the end of the list.
void TLocalVideoServer::StartBroadcast(TPeer &peer) {
  if (peer.broadcasting || peer.roomKey.isEmpty())
    return;
  peer.broadcasting = true;
  peer.startedAt = ++order_;
  // The room includes the broadcaster, so it hears its own start too.
  ToRoom(peer.roomKey, CamMsg::BroadcastStarted, {peer.account});
}

// Each viewer of this broadcaster loses the view and gets ViewEnded before the whole room hears
// BroadcastStopped.
void TLocalVideoServer::StopBroadcast(TPeer &peer) {
  if (!peer.broadcasting)
    return;
  peer.broadcasting = false;
  const QString key = Key(peer.account);
  for (TPeer *viewer : InRoom(peer.roomKey))
    if (viewer->views.remove(key))
      SendLines(*viewer, CamMsg::ViewEnded, {peer.account});
  ToRoom(peer.roomKey, CamMsg::BroadcastStopped, {peer.account});
}

// name resolves only to a broadcaster in the viewer's own room, and repeating a view does nothing.
// A broadcaster may view itself even if it blocked its own key. With maxViewing_ 2 and two views
// held, a third request gets MaxViewing.
void TLocalVideoServer::View(TPeer &viewer, const QString &name) {
  TPeer *broadcaster = Broadcaster(viewer.roomKey, name);
  if (!broadcaster)
    return;
  const QString key = Key(broadcaster->account);
  if (viewer.views.contains(key))
    return;
  if (broadcaster != &viewer && broadcaster->blocked.contains(Key(viewer.account))) {
    SendLines(viewer, CamMsg::Blocked, {broadcaster->account});
    return;
  }
  if (maxViewing_ > 0 && viewer.views.size() >= maxViewing_) {
    SendFrame(viewer, CamMsg::MaxViewing);
    return;
  }
  // A fresh view is not waiting, so its first frame goes out without an acknowledgement.
  viewer.views.insert(key, TView{});
}

void TLocalVideoServer::EndView(TPeer &viewer, const QString &broadcasterKey, std::uint8_t type,
                                const QString &shownName) {
  if (viewer.views.remove(broadcasterKey))
    SendLines(viewer, type, {shownName});
}

// The payload is the broadcaster's account, the field separator, then the JPEG bytes. The frame is
// built once, and the same bytes go to every viewer that qualifies.
void TLocalVideoServer::Relay(TPeer &broadcaster, QByteArrayView jpeg) {
  if (!IsAcceptableFrame(jpeg))
    return; // not a frame a viewer could show
  const QString key = Key(broadcaster.account);
  QByteArray payload = ToWire(broadcaster.account);
  payload.append(kFieldSeparator.data(), kFieldSeparator.size());
  payload.append(jpeg.data(), jpeg.size());
  const auto frame = BuildSideFrame(kVideoServerMarker, CamMsg::Frame, payload, mask_);
  if (!frame)
    return;
  for (TPeer *viewer : InRoom(broadcaster.roomKey)) {
    const auto it = viewer->views.find(key);
    if (it == viewer->views.end() || !viewer->socket)
      continue;
    TView &view = *it;
    // A viewer still owing an acknowledgement is skipped only for kAckWaitMs; after 5 s without
    // one it gets the next frame anyway.
    if (view.waiting && view.since.isValid() && view.since.elapsed() < kAckWaitMs)
      continue; // the last frame is not acknowledged yet
    // A viewer with more than kMaxQueuedBytes unsent misses this frame, so frames are skipped
    // rather than queued.
    if (viewer->socket->bytesToWrite() > kMaxQueuedBytes)
      continue;
    listener_.Write(*viewer, *frame);
    // After the first frame sent is 1 and waiting stays false. After the second sent is 2 and
    // waiting is true until a FrameAck clears it.
    ++view.sent;
    // The viewer acknowledges every frame of a sender but its first.
    view.waiting = view.sent > 1;
    view.since.start();
  }
}

// Outside a room nothing happens, so an explicit Leave followed by the drop callback is harmless.
void TLocalVideoServer::Leave(TPeer &peer) {
  if (peer.roomKey.isEmpty())
    return;
  // The broadcast is stopped while roomKey is still set, so StopBroadcast can still reach this
  // room's viewers.
  StopBroadcast(peer);
  peer.views.clear();
  peer.roomKey.clear();
}

void TLocalVideoServer::StartPatternBroadcast(const QString &account, const QString &room) {
  auto peer = std::make_unique<TPeer>(mask_);
  peer->account = account;
  peer->signedIn = true;
  peer->roomKey = Key(room);
  patternPeer_ = static_cast<TPeer *>(&listener_.AddStandIn(std::move(peer)));
  StartBroadcast(*patternPeer_);
  patternTimer_ = clock_.CreateTimer(kPatternIntervalMs, [this] {
    const QImage frame = ShrinkFrame(DrawTestPattern(clock_.TickCount(), clock_.Now().time()));
    Relay(*patternPeer_, codec_->Compress(frame));
  });
  patternTimer_->SetEnabled(true);
}

bool TLocalVideoServer::SendToAccount(const QString &account, std::uint8_t type,
                                      QByteArrayView payload) {
  bool sent = false;
  for (const auto &peer : listener_.Peers())
    if (peer->signedIn && peer->socket && !peer->dropped && Key(peer->account) == Key(account)) {
      SendFrame(static_cast<TPeer &>(*peer), type, payload);
      sent = true;
    }
  return sent;
}
