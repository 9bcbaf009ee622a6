/*
 * Relays a file between a sending client and a receiving client, each signed in on its own
 * connection to the side-frame listener. A hello frame checks the password and the accepted offer,
 * then seats the peer in the shared TPair keyed by sender and receiver. Once the pair has started,
 * the sender gets go plus window_ - 1 next frames, and after that its raw bytes are relayed,
 * capped at the offered size. Each receiver ack becomes another next frame. A receiver with over
 * kMaxQueuedBytes unwritten pauses the reading of the sender until Written resumes it. A pair may
 * instead be served from SourceBytes, or swallowed by a sink receiver.
 */
#include "CFileServer.h"

#include <QMetaObject>

#include <algorithm>

namespace {
constexpr QByteArrayView kMarker = "MVV3P2";
// Client to server.
constexpr std::uint8_t kHello = 0x10, kStart = 0x11, kAbort = 0x12, kAck = 0x18, kDone = 0x19;
// Server to client.
constexpr std::uint8_t kLoggedIn = 0x10, kGo = 0x11, kEnded = 0x12, kError = 0x14,
                       kWrongPassword = 0x15, kLoggedInElsewhere = 0x16, kNext = 0x18;
// Relayed bytes a slow receiver may leave unread before the sender waits.
// While the sender waits, its bytes stay with the system, whose full buffers
// slow the sender down to the receiver's pace.
constexpr qint64 kMaxQueuedBytes = 512 * 1024;

QString Key(const QString &sender, const QString &receiver) {
  // Lower-cased, so both peers of one transfer find the same pair whatever the case of their
  // names; the sender comes first, so the two directions are different pairs.
  return sender.toLower() + u'\n' + receiver.toLower();
}
} // namespace

struct TLocalFileServer::TPeer : TSidePeer {
  explicit TPeer(std::uint8_t mask) : TSidePeer(kMarker, mask) {}
  QString partner;
  bool sending = false;
  bool streaming = false; // sender after FileGo: its bytes are file data
  QString pairKey;
};

struct TLocalFileServer::TPair {
  QString sender, receiver;
  // size is the offered byte count and relayed the count passed on so far; a transfer is complete
  // only when the two are equal.
  std::int64_t size = 0;
  std::int64_t relayed = 0;
  TPeer *senderPeer = nullptr;
  TPeer *receiverPeer = nullptr;
  bool started = false;
  bool ended = false;
  bool sink = false; // the receiver is the server itself, which discards
};

TLocalFileServer::TLocalFileServer(TClock &clock, int window, TSideLimits limits, std::uint8_t mask)
    : window_(std::max(1, window)), mask_(mask), listener_(QStringLiteral("file"), clock, limits) {
  // Every peer is made as a TPeer, which is what lets the handlers below cast the TSidePeer they
  // get back.
  listener_.MakePeer = [this] { return std::make_unique<TPeer>(mask_); };
  listener_.OnReadable = [this](TSidePeer &peer) { Read(static_cast<TPeer &>(peer)); };
  listener_.OnWritten = [this](TSidePeer &peer) { Written(static_cast<TPeer &>(peer)); };
  listener_.OnDropped = [this](TSidePeer &peer) { Dropped(static_cast<TPeer &>(peer)); };
  listener_.OnLog = [this](const QString &line) {
    if (OnLog)
      OnLog(line);
  };
}

TLocalFileServer::~TLocalFileServer() {
  Close();
}

bool TLocalFileServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  return listener_.Listen(address, port, error);
}

void TLocalFileServer::Close() {
  pairs_.clear();
  listener_.Close();
}

void TLocalFileServer::Written(TPeer &peer) {
  TPair *pair = PairOf(peer);
  // Only the receiver's drained writes matter here: they can end the pause Read took on the
  // sender, so the sender's waiting bytes are read on.
  if (pair && pair->receiverPeer == &peer && pair->senderPeer &&
      pair->senderPeer->socket->bytesAvailable() > 0)
    Read(*pair->senderPeer);
}

TLocalFileServer::TPair *TLocalFileServer::PairOf(const TPeer &peer) {
  const auto it = pairs_.find(peer.pairKey);
  return it == pairs_.end() ? nullptr : it->get();
}

void TLocalFileServer::SendFrame(TPeer &peer, std::uint8_t type, QByteArrayView payload) {
  listener_.WriteFrame(peer, kMarker, type, payload, mask_);
}

void TLocalFileServer::Read(TPeer &peer) {
  if (peer.dropped)
    return;
  if (peer.streaming) {
    // With over 512 KiB queued to the receiver, the sender's bytes stay unread in its socket.
    if (TPair *pair = PairOf(peer))
      if (pair->receiverPeer && pair->receiverPeer->socket->bytesToWrite() > kMaxQueuedBytes)
        return; // read on once the receiver caught up
    Relay(peer, peer.socket->readAll());
    return;
  }
  // Until streaming starts, the incoming bytes are parsed as frames.
  if (!listener_.Receive(peer))
    return;
  // Parsing stops the moment the peer starts streaming, because everything after go is file data.
  while (!peer.streaming) {
    const auto frame = peer.buffer.ExtractFrame();
    if (!frame)
      break;
    Frame(peer, *frame);
    // A frame may have dropped or disconnected the peer, as a wrong password does; no more of its
    // frames are handled then.
    if (peer.dropped || peer.socket->state() != QAbstractSocket::ConnectedState)
      return;
  }
  // Bytes that arrived with the frames but after the switch are already file data, so they are
  // relayed from the buffer.
  if (peer.streaming)
    Relay(peer, peer.buffer.TakeAll());
}

void TLocalFileServer::Frame(TPeer &peer, const TSideFrame &frame) {
  if (!peer.signedIn) {
    const QStringList f = SideFrameLines(frame.payload);
    // A hello needs account, password, sending flag and partner; any other frame before sign-in is
    // ignored.
    if (frame.type != kHello || f.size() < 4)
      return;
    if (!CheckPassword || !CheckPassword(f[0], f[1])) {
      SendFrame(peer, kWrongPassword);
      peer.socket->disconnectFromHost();
      return;
    }
    peer.account = f[0];
    // A flag of "1" marks the sender, and the sender and receiver names follow from that flag and
    // the partner.
    peer.sending = f[2] == u"1";
    peer.partner = f[3];
    const QString sender = peer.sending ? peer.account : peer.partner;
    const QString receiver = peer.sending ? peer.partner : peer.account;
    // With no AcceptedOffer callback, or no size from it, the hello fails with error "0" and the
    // connection closes.
    const auto size = AcceptedOffer ? AcceptedOffer(sender, receiver) : std::nullopt;
    if (!size) {
      SendFrame(peer, kError, "0");
      peer.socket->disconnectFromHost();
      return;
    }
    peer.pairKey = Key(sender, receiver);
    auto &pair = pairs_[peer.pairKey];
    // A fresh pair when none exists or the last transfer between these two has ended, so a new
    // offer starts from zero relayed bytes.
    if (!pair || pair->ended) {
      pair = std::make_shared<TPair>();
      pair->sender = sender;
      pair->receiver = receiver;
      pair->size = *size;
      // A sink pair counts as started at once, so its sender is told go as soon as it signs in.
      pair->sink = IsSink && IsSink(receiver);
      pair->started = pair->sink;
    }
    TPeer *&slot = peer.sending ? pair->senderPeer : pair->receiverPeer;
    // A second sign-in on the same side replaces the first; the older peer is detached from the
    // pair before it is disconnected, so its drop finds no pair and does not end the transfer.
    if (slot) {
      TPeer *older = slot;
      slot = nullptr;
      older->pairKey.clear();
      SendFrame(*older, kLoggedInElsewhere);
      older->socket->disconnectFromHost();
    }
    slot = &peer;
    peer.signedIn = true;
    SendFrame(peer, kLoggedIn, "1");
    // A sender that signs in after the receiver's start, or one sending to a sink, begins
    // streaming at once.
    if (peer.sending && pair->started) {
      peer.streaming = true;
      SendFrame(peer, kGo, "go");
      for (int i = 1; i < window_; ++i)
        SendFrame(peer, kNext);
      // An empty file sent to a sink has no bytes to relay, so it ends here rather than waiting.
      if (pair->sink && pair->size == 0)
        End(*pair);
    }
    return;
  }
  TPair *pair = PairOf(peer);
  if (!pair)
    return;
  switch (frame.type) {
  case kStart:
    // Only the receiver's first start counts.
    if (!peer.sending && !pair->started) {
      pair->started = true;
      if (const auto bytes =
              SourceBytes ? SourceBytes(pair->sender, pair->receiver) : std::nullopt) {
        // The served bytes are cut to the offered size; if fewer exist than were offered, the
        // transfer can never finish and ends at once, without the sender.
        const QByteArray data = bytes->left(pair->size);
        pair->relayed = data.size();
        peer.socket->write(data);
        if (pair->relayed < pair->size)
          End(*pair); // it cannot be finished
        break;
      }
      // With no sender yet, go is held until the sender signs in and sees that the pair has
      // started.
      if (pair->senderPeer) {
        pair->senderPeer->streaming = true;
        SendFrame(*pair->senderPeer, kGo, "go");
        for (int i = 1; i < window_; ++i)
          SendFrame(*pair->senderPeer, kNext);
      }
    }
    break;
  case kAck:
    if (!peer.sending && pair->senderPeer) {
      // Each receiver ack releases one more block, keeping window_ blocks in flight.
      SendFrame(*pair->senderPeer, kNext);
      listener_.Touch(*pair->senderPeer); // waiting for this, not idle
    }
    break;
  case kDone:
  // A done or an abort from either side ends the pair.
  case kAbort:
    End(*pair);
    break;
  default:
    break;
  }
}

void TLocalFileServer::Relay(TPeer &sender, QByteArray bytes) {
  TPair *pair = PairOf(sender);
  if (!pair || (!pair->receiverPeer && !pair->sink))
    return;
  // Never more than was offered.
  const qint64 room = pair->size - pair->relayed;
  if (bytes.size() > room)
    bytes.truncate(room);
  const std::int64_t before = pair->relayed;
  pair->relayed += bytes.size();
  // Relayed going from 100000 to 210000 crosses 102400 and 204800, so the sender gets two next
  // frames.
  if (pair->sink) {
    // Acknowledged as a receiver would: each 102400 bytes, then the end.
    for (std::int64_t b = before / 102400; b < pair->relayed / 102400; ++b)
      SendFrame(sender, kNext);
    if (pair->relayed == pair->size)
      End(*pair);
    return;
  }
  if (!bytes.isEmpty()) {
    listener_.Write(*pair->receiverPeer, bytes);
    // A receiver taking a block sends nothing meanwhile: he is not idle.
    listener_.Touch(*pair->receiverPeer);
  }
}

void TLocalFileServer::End(TPair &pair) {
  if (pair.ended)
    return;
  pair.ended = true;
  // A receiver that has started reads only file data: a frame sent to it
  // before every byte went would be taken for the file's last bytes, so an
  // unfinished transfer just closes its connection.
  const bool complete = pair.relayed == pair.size;
  for (TPeer *peer : {pair.senderPeer, pair.receiverPeer})
    if (peer) {
      // The sender always hears ended; a receiver cut off at 900 of 1000 bytes gets no frame, only
      // the disconnect.
      if (peer == pair.senderPeer || !pair.started || complete)
        SendFrame(*peer, kEnded, "1");
      peer->socket->disconnectFromHost();
    }
  // Called once per pair, because ended guards against a second End.
  if (OnTransferEnded)
    OnTransferEnded(pair.sender, pair.receiver);
}

void TLocalFileServer::Dropped(TPeer &peer) {
  TPair *pair = PairOf(peer);
  if (!pair)
    return;
  // Only the slot this peer holds is cleared, so End can still reach the other end.
  if (pair->senderPeer == &peer)
    pair->senderPeer = nullptr;
  if (pair->receiverPeer == &peer)
    pair->receiverPeer = nullptr;
  End(*pair);
  // The pair goes with its last peer, once the event loop is back: handlers
  // up the stack may still hold it.
  QMetaObject::invokeMethod(
      peer.socket.get(),
      [this, key = peer.pairKey] {
        // Both slots are checked again, so a pair that a new peer has joined in the meantime is
        // kept; the socket is the context, so the erase is skipped if the socket is already gone.
        const auto it = pairs_.find(key);
        if (it != pairs_.end() && !(*it)->senderPeer && !(*it)->receiverPeer)
          pairs_.erase(it);
      },
      Qt::QueuedConnection);
}

bool TLocalFileServer::SendToAccount(const QString &account, std::uint8_t type,
                                     QByteArrayView payload) {
  bool sent = false;
  // Every signed-in, live connection of the account gets the frame, with names compared
  // case-insensitively; true if at least one did.
  for (const auto &peer : listener_.Peers())
    if (peer->signedIn && !peer->dropped &&
        peer->account.compare(account, Qt::CaseInsensitive) == 0) {
      SendFrame(static_cast<TPeer &>(*peer), type, payload);
      sent = true;
    }
  return sent;
}
