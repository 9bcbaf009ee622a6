#include "CServerConnection.h"

#include "platform/CSocket.h"
#include "protocol/CFrameSession.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/UChatOpcodes.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace {

// Each connection gets its own session key: 16 random bytes written in hex.
QByteArray FreshSessionKey() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

std::atomic<quint64> nextId{1};

// Qt buffers at most this much of a client's bytes for us; one read is never more.
constexpr qint64 kReadBuffer = 64 * 1024;
// A queue this long is handed to the system at once.
constexpr qint64 kHandOver = 64 * 1024;

} // namespace

TServerConnection::TServerConnection(QTcpSocket *socket, TServerRole role, TClock &clock,
                                     const TConnectionLimits &limits)
    : socket_(socket), role_(role), clock_(clock), limits_(limits) {
  id_ = nextId++;
  connectedAt_ = lastActivity_ = lastRefill_ = clock_.TickCount();
  frameTokens_ = limits_.frameBurst;
  byteTokens_ = static_cast<double>(limits_.byteBurst);
  socket->setReadBufferSize(kReadBuffer);
  if (limits_.sendBuffer > 0)
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, limits_.sendBuffer);
  // The socket adapter reads from a queued notification; counting from one
  // queued behind it sees the bytes it has just read, garbage included.
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
    QMetaObject::invokeMethod(
        socket_, [this] { CountBytes(); }, Qt::QueuedConnection);
  });
  const std::uint8_t signIn = role == TServerRole::Chat ? ChatCmd::SignIn : CmOpcode::SignIn;
  peer_ = std::make_unique<TFramePeer>(AdoptTcpSocket(socket), QSet<std::uint8_t>{signIn});
  peer_->OnFrame = [this](std::uint8_t opcode, const QStringList &fields, const QByteArray &plain) {
    FrameReceived(opcode, fields, plain);
  };
  peer_->OnClosed = [this] { Ended(); };
}

TServerConnection::~TServerConnection() {
  peer_->OnFrame = nullptr;
  peer_->OnClosed = nullptr;
}

void TServerConnection::Send(std::uint8_t opcode, const QStringList &fields) {
  if (closed_ || !socket_)
    return;
  peer_->SendFields(opcode, fields);
  // Hands the queue to the system before it grows large (the event loop would
  // only do so once the server is done with its current work), so that what
  // stays queued is what the client did not read.
  if (socket_->bytesToWrite() >= std::min(kHandOver, limits_.maxPendingWrite))
    socket_->flush();
  if (socket_->bytesToWrite() > limits_.maxPendingWrite)
    Drop(QStringLiteral("does not read what it is sent"));
}

void TServerConnection::Refuse() {
  if (closed_)
    return;
  peer_->SendRaw(kRefusalChunk);
  Close();
}

void TServerConnection::Close() {
  if (!closed_)
    peer_->Close(); // pending bytes go out first; OnClosed follows
}

void TServerConnection::Drop(const QString &reason) {
  if (closed_)
    return;
  if (OnLog)
    OnLog(QStringLiteral("dropped connection %1 (%2): %3")
              .arg(id_)
              .arg(account_.isEmpty() ? QStringLiteral("not signed in") : account_, reason));
  if (socket_)
    socket_->abort();
  Ended();
}

void TServerConnection::Ended() {
  if (closed_)
    return;
  closed_ = true;
  if (OnClosed)
    OnClosed(*this);
}

void TServerConnection::Refill() {
  const std::int64_t now = clock_.TickCount();
  const double seconds = static_cast<double>(now - lastRefill_) / 1000.0;
  lastRefill_ = now;
  frameTokens_ =
      std::min<double>(limits_.frameBurst, frameTokens_ + seconds * limits_.framesPerSecond);
  byteTokens_ =
      std::min<double>(static_cast<double>(limits_.byteBurst),
                       byteTokens_ + seconds * static_cast<double>(limits_.bytesPerSecond));
}

void TServerConnection::CountBytes() {
  if (closed_)
    return;
  Refill();
  const std::uint64_t received = peer_->Counters().received;
  byteTokens_ -= static_cast<double>(received - bytesCounted_);
  bytesCounted_ = received;
  if (byteTokens_ < 0)
    Drop(QStringLiteral("sends too many bytes"));
}

void TServerConnection::FrameReceived(std::uint8_t opcode, const QStringList &fields,
                                      const QByteArray &plain) {
  if (closed_)
    return; // the rest of a chunk after the connection was dropped
  // A deciphered payload is never longer than the enciphered one.
  if (plain.size() > limits_.maxFramePayload) {
    Drop(QStringLiteral("frame above the payload limit"));
    return;
  }
  Refill();
  frameTokens_ -= 1;
  if (frameTokens_ < 0) {
    Drop(QStringLiteral("sends too many frames"));
    return;
  }
  lastActivity_ = clock_.TickCount();

  if (!keySent_) {
    // Before the key reply only the hello means anything.
    if (opcode == Opcode::Hello) {
      peer_->SendKeyReply(FreshSessionKey());
      keySent_ = true;
    }
    return;
  }
  const std::uint8_t signIn = role_ == TServerRole::Chat ? ChatCmd::SignIn : CmOpcode::SignIn;
  if (!SignedIn() && opcode == signIn) {
    TReceivedCommand kept{opcode, fields};
    if (kept.fields.size() > 1)
      kept.fields[1].clear(); // the password is never kept
    Keep(kept);
    if (OnSignIn)
      OnSignIn(*this, fields);
    return;
  }
  if (opcode == Opcode::Hello)
    return; // a second hello changes nothing
  const TReceivedCommand command{opcode, fields};
  Keep(command);
  if (SignedIn() && OnCommand)
    OnCommand(*this, command);
}

void TServerConnection::Keep(const TReceivedCommand &command) {
  if (limits_.keptCommands <= 0)
    return;
  if (commands_.size() >= limits_.keptCommands)
    commands_.removeFirst();
  commands_.append(command);
}

QString TServerConnection::PeerAddress() const {
  if (!socket_)
    return {};
  const QHostAddress address = socket_->peerAddress();
  bool ipv4 = false;
  const quint32 v4 = address.toIPv4Address(&ipv4);
  return ipv4 ? QHostAddress(v4).toString() : address.toString();
}
