#include "CServerConnection.h"

#include "ULocalNetOpcodes.h"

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

// Chunks are read in pieces of this size, so one read never holds more.
constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

TServerConnection::TServerConnection(QTcpSocket *socket, TServerRole role, TClock &clock,
                                     const TConnectionLimits &limits)
    : socket_(socket), role_(role), clock_(clock), limits_(limits) {
  id_ = nextId++;
  connectedAt_ = lastActivity_ = lastRefill_ = clock_.TickCount();
  frameTokens_ = limits_.frameBurst;
  byteTokens_ = static_cast<double>(limits_.byteBurst);
  // Qt must not buffer more than one read chunk for us on its own.
  socket_->setReadBufferSize(kReadChunk);
  QObject::connect(socket_, &QTcpSocket::readyRead, [this] { ReadAvailable(); });
  QObject::connect(socket_, &QTcpSocket::disconnected, [this] { Ended(); });
  QObject::connect(socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
    if (socket_ && socket_->state() != QAbstractSocket::ConnectedState)
      Ended();
  });
}

TServerConnection::~TServerConnection() {
  if (socket_) {
    socket_->disconnect();
    socket_->abort();
    delete socket_.data();
  }
}

void TServerConnection::Send(std::uint8_t opcode, const QStringList &fields) {
  if (closed_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState)
    return;
  const auto frame = BuildFrame(opcode, JoinFields(fields), sessionKey_,
                                keySent_ ? TPayloadMode::Raw : TPayloadMode::Text);
  if (!frame)
    return; // longer than a frame can carry; no message of ours comes near it
  if (socket_->bytesToWrite() + frame->size() > limits_.maxPendingWrite) {
    Drop(QStringLiteral("does not read what it is sent"));
    return;
  }
  socket_->write(*frame);
}

void TServerConnection::Refuse() {
  if (closed_ || !socket_)
    return;
  socket_->write(QByteArray(kRefusalChunk.data(), kRefusalChunk.size()));
  Close();
}

void TServerConnection::Close() {
  if (closed_ || !socket_)
    return;
  socket_->disconnectFromHost(); // writes what is pending, then ends; Ended follows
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
  buffer_.Clear();
  if (OnClosed)
    OnClosed(*this);
}

void TServerConnection::ReadAvailable() {
  if (inRead_ || closed_)
    return;
  inRead_ = true;
  const std::int64_t now = clock_.TickCount();
  const double seconds = static_cast<double>(now - lastRefill_) / 1000.0;
  lastRefill_ = now;
  frameTokens_ = std::min<double>(limits_.frameBurst,
                                  frameTokens_ + seconds * limits_.framesPerSecond);
  byteTokens_ = std::min<double>(static_cast<double>(limits_.byteBurst),
                                 byteTokens_ + seconds * static_cast<double>(limits_.bytesPerSecond));
  while (!closed_ && socket_ && socket_->bytesAvailable() > 0) {
    const QByteArray chunk = socket_->read(kReadChunk);
    if (chunk.isEmpty())
      break;
    byteTokens_ -= static_cast<double>(chunk.size());
    if (byteTokens_ < 0) {
      Drop(QStringLiteral("sends too many bytes"));
      break;
    }
    buffer_.AppendReceived(chunk);
    while (!closed_) {
      const auto frame = buffer_.ExtractFrame();
      if (!frame)
        break;
      FrameReceived(*frame);
    }
  }
  inRead_ = false;
}

void TServerConnection::FrameReceived(QByteArrayView frame) {
  if (frame.size() - kFrameHeaderSize > limits_.maxFramePayload) {
    Drop(QStringLiteral("frame above the payload limit"));
    return;
  }
  frameTokens_ -= 1;
  if (frameTokens_ < 0) {
    Drop(QStringLiteral("sends too many frames"));
    return;
  }
  lastActivity_ = clock_.TickCount();
  const auto opcode = static_cast<std::uint8_t>(frame[8]);
  const QByteArrayView payload = frame.sliced(kFrameHeaderSize);

  if (!keySent_) {
    // Before the key reply only the hello (and the keep-alive) mean anything.
    if (opcode == Opcode::Hello) {
      sessionKey_ = FreshSessionKey();
      const auto reply = BuildFrame(Opcode::KeyReply, sessionKey_, {}, TPayloadMode::Text);
      socket_->write(*reply);
      keySent_ = true;
    }
    return;
  }

  const std::uint8_t signInOpcode =
      role_ == TServerRole::Chat ? ChatCmd::SignIn : ContactCmd::SignIn;
  if (!SignedIn() && opcode == signInOpcode) {
    // The sign-in travels in text mode with the new session key.
    const QStringList fields = SplitFields(payload, sessionKey_, TPayloadMode::Text);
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

  TReceivedCommand command{opcode, SplitFields(payload, sessionKey_, TPayloadMode::Raw)};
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
