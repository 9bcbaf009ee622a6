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
// A connection that sends this much before it signs in is dropped.
constexpr qsizetype kMaxUnsignedBytes = 4096;
// Relayed bytes a slow receiver may leave unread before the sender waits.
constexpr qint64 kMaxQueuedBytes = 4 * 1024 * 1024;

QString Key(const QString &sender, const QString &receiver) {
  return sender.toLower() + u'\n' + receiver.toLower();
}
} // namespace

struct TLocalFileServer::TPeer {
  explicit TPeer(std::uint8_t mask) : buffer(kMarker, mask) {}
  std::unique_ptr<QTcpSocket> socket;
  TSideFrameBuffer buffer;
  QString account;
  QString partner;
  bool sending = false;
  bool signedIn = false;
  bool streaming = false; // sender after FileGo: its bytes are file data
  bool dropped = false;
  QString pairKey;
};

struct TLocalFileServer::TPair {
  QString sender, receiver;
  std::int64_t size = 0;
  std::int64_t relayed = 0;
  TPeer *senderPeer = nullptr;
  TPeer *receiverPeer = nullptr;
  bool started = false;
  bool ended = false;
  bool sink = false; // the receiver is the server itself, which discards
};

TLocalFileServer::TLocalFileServer(int window, std::uint8_t mask)
    : window_(std::max(1, window)), mask_(mask) {
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

TLocalFileServer::~TLocalFileServer() {
  Close();
}

bool TLocalFileServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  if (server_.listen(address, port))
    return true;
  if (error)
    *error = QStringLiteral("file server port %1: %2").arg(port).arg(server_.errorString());
  return false;
}

quint16 TLocalFileServer::Port() const {
  return server_.serverPort();
}

void TLocalFileServer::Close() {
  server_.close();
  for (auto &peer : peers_)
    peer->socket->disconnect();
  pairs_.clear();
  peers_.clear();
}

void TLocalFileServer::Accept() {
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    auto peer = std::make_unique<TPeer>(mask_);
    peer->socket.reset(socket);
    TPeer *p = peer.get();
    QObject::connect(socket, &QTcpSocket::readyRead, [this, p] { Read(*p); });
    QObject::connect(socket, &QTcpSocket::disconnected, [this, p] { Drop(*p); });
    // A sender held back by a slow receiver reads on as the receiver drains.
    QObject::connect(socket, &QTcpSocket::bytesWritten, [this, p] {
      TPair *pair = PairOf(*p);
      if (pair && pair->receiverPeer == p && pair->senderPeer &&
          pair->senderPeer->socket->bytesAvailable() > 0)
        Read(*pair->senderPeer);
    });
    peers_.push_back(std::move(peer));
  }
}

TLocalFileServer::TPair *TLocalFileServer::PairOf(const TPeer &peer) {
  const auto it = pairs_.find(peer.pairKey);
  return it == pairs_.end() ? nullptr : it->get();
}

void TLocalFileServer::SendFrame(TPeer &peer, std::uint8_t type, QByteArrayView payload) {
  if (const auto frame = BuildSideFrame(kMarker, type, payload, mask_))
    peer.socket->write(*frame);
}

void TLocalFileServer::Read(TPeer &peer) {
  if (peer.dropped)
    return;
  if (peer.streaming) {
    if (TPair *pair = PairOf(peer))
      if (pair->receiverPeer && pair->receiverPeer->socket->bytesToWrite() > kMaxQueuedBytes)
        return; // read on once the receiver caught up
    Relay(peer, peer.socket->readAll());
    return;
  }
  peer.buffer.AppendReceived(peer.socket->readAll());
  if (!peer.signedIn && peer.buffer.Size() > kMaxUnsignedBytes) {
    peer.socket->abort();
    return;
  }
  while (!peer.streaming) {
    const auto frame = peer.buffer.ExtractFrame();
    if (!frame)
      break;
    Frame(peer, *frame);
    if (peer.dropped || peer.socket->state() != QAbstractSocket::ConnectedState)
      return;
  }
  if (peer.streaming)
    Relay(peer, peer.buffer.TakeAll());
}

void TLocalFileServer::Frame(TPeer &peer, const TSideFrame &frame) {
  if (!peer.signedIn) {
    const QStringList f = SideFrameLines(frame.payload);
    if (frame.type != kHello || f.size() < 4)
      return;
    if (!CheckPassword || !CheckPassword(f[0], f[1])) {
      SendFrame(peer, kWrongPassword);
      peer.socket->disconnectFromHost();
      return;
    }
    peer.account = f[0];
    peer.sending = f[2] == u"1";
    peer.partner = f[3];
    const QString sender = peer.sending ? peer.account : peer.partner;
    const QString receiver = peer.sending ? peer.partner : peer.account;
    const auto size = AcceptedOffer ? AcceptedOffer(sender, receiver) : std::nullopt;
    if (!size) {
      SendFrame(peer, kError, "0");
      peer.socket->disconnectFromHost();
      return;
    }
    peer.pairKey = Key(sender, receiver);
    auto &pair = pairs_[peer.pairKey];
    if (!pair || pair->ended) {
      pair = std::make_shared<TPair>();
      pair->sender = sender;
      pair->receiver = receiver;
      pair->size = *size;
      pair->sink = IsSink && IsSink(receiver);
      pair->started = pair->sink;
    }
    TPeer *&slot = peer.sending ? pair->senderPeer : pair->receiverPeer;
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
    if (peer.sending && pair->started) {
      peer.streaming = true;
      SendFrame(peer, kGo, "go");
      for (int i = 1; i < window_; ++i)
        SendFrame(peer, kNext);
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
    if (!peer.sending && !pair->started) {
      pair->started = true;
      if (const auto bytes =
              SourceBytes ? SourceBytes(pair->sender, pair->receiver) : std::nullopt) {
        const QByteArray data = bytes->left(pair->size);
        pair->relayed = data.size();
        peer.socket->write(data);
        if (pair->relayed < pair->size)
          End(*pair); // it cannot be finished
        break;
      }
      if (pair->senderPeer) {
        pair->senderPeer->streaming = true;
        SendFrame(*pair->senderPeer, kGo, "go");
        for (int i = 1; i < window_; ++i)
          SendFrame(*pair->senderPeer, kNext);
      }
    }
    break;
  case kAck:
    if (!peer.sending && pair->senderPeer)
      SendFrame(*pair->senderPeer, kNext);
    break;
  case kDone:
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
  if (pair->sink) {
    // Acknowledged as a receiver would: each 102400 bytes, then the end.
    for (std::int64_t b = before / 102400; b < pair->relayed / 102400; ++b)
      SendFrame(sender, kNext);
    if (pair->relayed == pair->size)
      End(*pair);
    return;
  }
  if (!bytes.isEmpty())
    pair->receiverPeer->socket->write(bytes);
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
      if (peer == pair.senderPeer || !pair.started || complete)
        SendFrame(*peer, kEnded, "1");
      peer->socket->disconnectFromHost();
    }
  if (OnTransferEnded)
    OnTransferEnded(pair.sender, pair.receiver);
}

void TLocalFileServer::Drop(TPeer &peer) {
  if (peer.dropped)
    return;
  peer.dropped = true;
  if (TPair *pair = PairOf(peer)) {
    if (pair->senderPeer == &peer)
      pair->senderPeer = nullptr;
    if (pair->receiverPeer == &peer)
      pair->receiverPeer = nullptr;
    End(*pair);
  }
  // Handlers up the stack may still hold the peer and its pair: both go once
  // the event loop is back.
  TPeer *p = &peer;
  QMetaObject::invokeMethod(
      &server_,
      [this, p] {
        const auto it =
            std::find_if(peers_.begin(), peers_.end(), [&](const auto &q) { return q.get() == p; });
        if (it == peers_.end())
          return;
        const std::unique_ptr<TPeer> owned = std::move(*it);
        peers_.erase(it);
        if (TPair *pair = PairOf(*owned); pair && !pair->senderPeer && !pair->receiverPeer)
          pairs_.remove(owned->pairKey);
        owned->socket->disconnect();
        owned->socket.release()->deleteLater();
      },
      Qt::QueuedConnection);
}

bool TLocalFileServer::SendTo(const QString &account, std::uint8_t type, QByteArrayView payload) {
  bool sent = false;
  for (auto &peer : peers_)
    if (peer->signedIn && peer->account.compare(account, Qt::CaseInsensitive) == 0) {
      SendFrame(*peer, type, payload);
      sent = true;
    }
  return sent;
}
