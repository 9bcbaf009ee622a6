/*
 * Accepts side connections on one or more ports into peers built by MakePeer, caps connections per
 * address, and drops peers that do not sign in in time or fall silent, checked by a sweep each
 * second. Writes go straight to the socket while its queue is empty and through Qt's buffer
 * otherwise; a peer whose queue grows past the limit is dropped. Drop marks a peer at once but
 * frees it only when the event loop returns, so handlers still holding it stay valid.
 */
#include "CSideListener.h"

#include <QMetaObject>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {
// How often silent and unsigned connections are looked for.
constexpr int kSweepMs = 1000;
} // namespace

TSideListener::TSideListener(QString name, TClock &clock, TSideLimits limits)
    : name_(std::move(name)), clock_(clock), limits_(limits) {
  sweep_ = clock_.CreateTimer(kSweepMs, [this] { Sweep(); });
}

TSideListener::~TSideListener() {
  Close();
}

void TSideListener::Log(const QString &line) const {
  if (OnLog)
    OnLog(name_ + QStringLiteral(": ") + line);
}

bool TSideListener::Listen(const QHostAddress &address, quint16 port, QString *error) {
  auto server = std::make_unique<QTcpServer>();
  server->setListenBacklogSize(1024); // a room's viewers may all come at once
  if (!server->listen(address, port)) {
    if (error)
      *error =
          QStringLiteral("%1 server port %2: %3").arg(name_).arg(port).arg(server->errorString());
    return false;
  }
  QTcpServer *s = server.get();
  QObject::connect(s, &QTcpServer::newConnection, [this, s] { Accept(*s); });
  servers_.push_back(std::move(server));
  sweep_->SetEnabled(true);
  return true;
}

// The first listening server's port, or 0 before any Listen succeeds.
quint16 TSideListener::Port() const {
  return servers_.empty() ? 0 : servers_.front()->serverPort();
}

QList<quint16> TSideListener::Ports() const {
  QList<quint16> ports;
  for (const auto &server : servers_)
    ports.append(server->serverPort());
  return ports;
}

// Each socket's signals are cut before the peers are destroyed, so a disconnected signal from a
// dying socket cannot reach Drop with a freed peer; OnDropped is not called here.
void TSideListener::Close() {
  sweep_->SetEnabled(false);
  for (auto &server : servers_)
    server->close();
  servers_.clear();
  for (auto &peer : peers_)
    if (peer->socket)
      peer->socket->disconnect();
  peers_.clear();
}

// Drains every pending connection; only live, undropped peers count toward an address's limit,
// with IPv4-mapped IPv6 matched as IPv4, so with a limit of 32 and 32 open the 33rd is refused.
void TSideListener::Accept(QTcpServer &server) {
  while (QTcpSocket *socket = server.nextPendingConnection()) {
    socket->setParent(nullptr); // the peer owns it, not the listener
    const QHostAddress address = socket->peerAddress();
    const auto fromThere = std::count_if(peers_.begin(), peers_.end(), [&](const auto &p) {
      return p->socket && !p->dropped &&
             p->address.isEqual(address, QHostAddress::TolerantConversion);
    });
    if (fromThere >= limits_.maxPerAddress) {
      Log(QStringLiteral("refused a connection from %1: %2 already open")
              .arg(address.toString())
              .arg(fromThere));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    std::unique_ptr<TSidePeer> peer = MakePeer();
    peer->socket.reset(socket);
    peer->address = address;
    peer->connectedAt = peer->lastActivity = clock_.TickCount();
    socket->setReadBufferSize(limits_.readBuffer);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (limits_.sendBuffer > 0)
      socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, limits_.sendBuffer);
    TSidePeer *p = peer.get();
    QObject::connect(socket, &QTcpSocket::readyRead, [this, p] {
      if (p->dropped)
        return;
      Touch(*p);
      if (OnReadable)
        OnReadable(*p);
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, [this, p] {
      if (!p->dropped && OnWritten)
        OnWritten(*p);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [this, p] { Drop(*p); });
    peers_.push_back(std::move(peer));
  }
}

// Returns false when the peer is gone, so the caller must stop using its buffer; the byte cap
// applies only before sign-in.
bool TSideListener::Receive(TSidePeer &peer) {
  if (peer.dropped || !peer.socket)
    return false;
  peer.buffer.AppendReceived(peer.socket->readAll());
  if (!peer.signedIn && peer.buffer.Size() > limits_.maxUnsignedBytes) {
    Drop(peer, QStringLiteral("sent too much before signing in"));
    return false;
  }
  return true;
}

void TSideListener::Write(TSidePeer &peer, QByteArrayView bytes) {
  if (!peer.socket || peer.dropped || peer.overflowing)
    return;
  // Straight to the connection while nothing waits in the socket's buffer:
  // a buffered write would copy the bytes for each listener of a room and
  // cost another turn of the event loop to flush them. What the connection
  // cannot take now, and everything while something waits, goes through the
  // buffer, in order; a failed send leaves the socket's own write to report
  // the error.
  QTcpSocket &socket = *peer.socket;
  // Example: of 10000 bytes the system takes 6000 before it would block; the other 4000 go to the
  // buffer, and later writes follow them through the buffer because bytesToWrite is no longer 0,
  // keeping the order.
  qsizetype sent = 0;
  if (socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState) {
    const auto fd = int(socket.socketDescriptor());
    while (sent < bytes.size()) {
      const ssize_t n =
          ::send(fd, bytes.data() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0)
        sent += n;
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;
    }
  }
  if (sent < bytes.size())
    socket.write(bytes.data() + sent, bytes.size() - sent);
  // Once overflowing is set, further writes to the peer are ignored; the drop is queued because
  // callers may be looping over a room's peers.
  if (socket.bytesToWrite() <= limits_.maxPendingWrite)
    return;
  // Keeping all that for a peer who does not read would grow without end.
  peer.overflowing = true;
  Log(QStringLiteral("%1 does not read what he is sent; closing")
          .arg(peer.account.isEmpty() ? QStringLiteral("a connection") : peer.account));
  TSidePeer *p = &peer;
  QMetaObject::invokeMethod(
      &socket, [this, p] { Drop(*p); }, Qt::QueuedConnection);
}

void TSideListener::WriteFrame(TSidePeer &peer, QByteArrayView marker, std::uint8_t type,
                               QByteArrayView payload, std::uint8_t mask) {
  if (const auto frame = BuildSideFrame(marker, type, payload, mask))
    Write(peer, *frame);
}

void TSideListener::Touch(TSidePeer &peer) {
  peer.lastActivity = clock_.TickCount();
}

// A peer without a socket is skipped by Accept's count, Write and Sweep.
TSidePeer &TSideListener::AddStandIn(std::unique_ptr<TSidePeer> peer) {
  peer->connectedAt = peer->lastActivity = clock_.TickCount();
  peers_.push_back(std::move(peer));
  return *peers_.back();
}

// OnDropped runs before the peer is marked dropped; a gentle drop flushes and lets queued bytes
// finish, otherwise the socket is aborted at once. A peer with no socket is only marked and stays
// in the list.
void TSideListener::Drop(TSidePeer &peer, const QString &reason, bool gently) {
  if (peer.dropped)
    return;
  if (!reason.isEmpty())
    Log(QStringLiteral("dropped %1: %2")
            .arg(peer.account.isEmpty() ? QStringLiteral("a connection not signed in")
                                        : peer.account,
                 reason));
  if (OnDropped)
    OnDropped(peer);
  peer.dropped = true;
  if (!peer.socket)
    return;
  if (gently) {
    peer.socket->flush();
    peer.socket->disconnectFromHost();
  } else {
    peer.socket->abort();
  }
  // Handlers up the stack may still hold the peer: it goes once the event
  // loop is back.
  TSidePeer *p = &peer;
  // A second Drop, such as from the disconnected signal the abort raises, returns early on the
  // dropped flag.
  QMetaObject::invokeMethod(
      peer.socket.get(), [this, p] { Free(p); }, Qt::QueuedConnection);
}

// A peer no longer in the list is ignored; signals are cut before the socket is deleted later, as
// it may be inside its own signal handler.
void TSideListener::Free(TSidePeer *peer) {
  const auto it =
      std::find_if(peers_.begin(), peers_.end(), [&](const auto &q) { return q.get() == peer; });
  if (it == peers_.end())
    return;
  std::unique_ptr<TSidePeer> owned = std::move(*it);
  peers_.erase(it);
  owned->socket->disconnect();
  owned->socket.release()->deleteLater();
}

// Candidates are gathered first and dropped after the scan, so nothing an OnDropped handler does
// to the list can disturb the loop. Example: with a 15000 ms limit, a peer connected at tick 1000
// and not signed in is dropped at tick 16001; MayIdle can spare a signed-in peer.
void TSideListener::Sweep() {
  const std::int64_t now = clock_.TickCount();
  std::vector<TSidePeer *> late, silent;
  for (const auto &peer : peers_) {
    if (!peer->socket || peer->dropped)
      continue;
    if (!peer->signedIn && now - peer->connectedAt > limits_.signInLimitMs)
      late.push_back(peer.get());
    else if (peer->signedIn && now - peer->lastActivity > limits_.idleLimitMs &&
             !(MayIdle && MayIdle(*peer)))
      silent.push_back(peer.get());
  }
  for (TSidePeer *peer : late)
    Drop(*peer, QStringLiteral("did not sign in in time"));
  for (TSidePeer *peer : silent)
    Drop(*peer, QStringLiteral("fell silent"));
}
