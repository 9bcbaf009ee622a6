#pragma once
// The server end of one chat or contact connection: answers the hello with a
// fresh session key, deciphers every command with the key and mode the client
// uses at that point, and writes server messages with the session key. It
// guards the server against the client: the receive buffer is bounded, frames
// above the payload limit, floods of frames or bytes and a client that stops
// reading end the connection, without touching any other connection. What is
// sent is handed to the system as it grows, so a connection's unsent queue
// only holds what its client failed to read.

#include "platform/CClock.h"
#include "protocol/CFramePeer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>

enum class TServerRole { Chat, Contact };

// One decoded command a client sent.
struct TReceivedCommand {
  std::uint8_t opcode = 0;
  QStringList fields;
};

struct TConnectionLimits {
  // Largest enciphered payload accepted; a client command is far smaller.
  qsizetype maxFramePayload = 16 * 1024;
  // Frames: a burst of this many, refilled at this rate per second.
  int frameBurst = 200;
  int framesPerSecond = 50;
  // Bytes (garbage included): a burst, refilled per second.
  qint64 byteBurst = 512 * 1024;
  qint64 bytesPerSecond = 128 * 1024;
  // Bytes a client failed to read before it is dropped: what is still queued
  // after everything the system would take was handed to it. The server's own
  // delay in writing never counts.
  qint64 maxPendingWrite = 2 * 1024 * 1024;
  // The system's send buffer of each connection (0: the system's choice, which
  // grows to megabytes for a client that does not read).
  int sendBuffer = 256 * 1024;
  // A connection must sign in within this time, and must send something (the
  // keep-alive comes every minute) within the idle limit.
  int signInLimitMs = 15000;
  int idleLimitMs = 180000;
  // Commands kept per connection for the scripting interface.
  int keptCommands = 1000;
};

class TServerConnection {
public:
  // Takes the accepted socket (deleted with the connection).
  TServerConnection(QTcpSocket *socket, TServerRole role, TClock &clock,
                    const TConnectionLimits &limits);
  ~TServerConnection();
  TServerConnection(const TServerConnection &) = delete;
  TServerConnection &operator=(const TServerConnection &) = delete;

  TServerRole Role() const { return role_; }
  // The account this connection signed in as; empty before sign-in.
  const QString &Account() const { return account_; }
  bool SignedIn() const { return !account_.isEmpty(); }
  // Marks the connection as acting for the account (empty: for none).
  void SetSignedIn(const QString &account) {
    const QString before = account_;
    account_ = account;
    if (OnAccountChanged)
      OnAccountChanged(*this, before);
  }
  bool Closed() const { return closed_; }
  std::int64_t ConnectedAt() const { return connectedAt_; }
  std::int64_t LastActivity() const { return lastActivity_; }
  const QList<TReceivedCommand> &Commands() const { return commands_; }
  quint64 Id() const { return id_; }
  // The client's address as dotted IPv4 where it is one (empty once closed).
  QString PeerAddress() const;

  // Sends a server message with the session key (raw mode once the key is out).
  void Send(std::uint8_t opcode, const QStringList &fields);
  // The plain refusal "NO", unframed; the connection is closed after it.
  void Refuse();
  // Ends the connection: pending bytes go out first.
  void Close();
  // Ends it at once (misbehaving client).
  void Drop(const QString &reason);

  // A command, decoded; the sign-in opcode of the role comes as OnSignIn.
  std::function<void(TServerConnection &, const TReceivedCommand &)> OnCommand;
  std::function<void(TServerConnection &, const QStringList &fields)> OnSignIn;
  // The account changed; the argument is the one before.
  std::function<void(TServerConnection &, const QString &before)> OnAccountChanged;
  // The connection ended (by either side); called once.
  std::function<void(TServerConnection &)> OnClosed;
  // A short line about a dropped connection (never a secret).
  std::function<void(const QString &)> OnLog;

private:
  void CountBytes();
  void FrameReceived(std::uint8_t opcode, const QStringList &fields, const QByteArray &plain);
  void Refill();
  void Ended();
  void Keep(const TReceivedCommand &command);

  QPointer<QTcpSocket> socket_; // owned by peer_, watched for its write queue
  std::unique_ptr<TFramePeer> peer_;
  TServerRole role_;
  TClock &clock_;
  TConnectionLimits limits_;
  QString account_;
  std::uint64_t bytesCounted_ = 0;
  QList<TReceivedCommand> commands_;
  std::int64_t connectedAt_ = 0;
  std::int64_t lastActivity_ = 0;
  std::int64_t lastRefill_ = 0;
  double frameTokens_ = 0;
  double byteTokens_ = 0;
  quint64 id_ = 0;
  bool keySent_ = false;
  bool closed_ = false;
};
