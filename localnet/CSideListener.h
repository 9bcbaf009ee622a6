#pragma once
// The listener the voice, video and file servers share: it accepts their
// connections and holds every one to the same limits. A connection must sign
// in within the sign-in limit and, signed in, send something within the idle
// limit unless its server says it may stay silent (a viewer in a room, say);
// one address may hold only so many connections; Qt reads ahead only a
// little of each, so a connection the server does not read waits in the
// system's small buffers; and a connection that leaves more than the write
// limit unread is dropped, without touching the others.
//
// Each server keeps its own peers (derived from TSidePeer) here, reads them
// when told and says what ends them; the peers are freed once the event loop
// is back, never from inside their own handlers.

#include "platform/CClock.h"
#include "protocol/USideFrame.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TSideLimits {
  // As the chat server: sign in within 15 s, then never silent for 3 minutes.
  int signInLimitMs = 15000;
  int idleLimitMs = 180000;
  // Live connections one address may hold (every local client shares one).
  int maxPerAddress = 128;
  // Bytes a connection may send before it signs in.
  qsizetype maxUnsignedBytes = 4096;
  // What Qt reads ahead of the server from one connection.
  qint64 readBuffer = 64 * 1024;
  // The system's send buffer of each connection (left alone, it grows to
  // megabytes for a peer that does not read). The receive buffer is left to
  // the system: made smaller once a connection is open, it stalls the sender.
  int sendBuffer = 256 * 1024;
  // Bytes a peer may leave unsent before it is dropped.
  qint64 maxPendingWrite = 1024 * 1024;
};

// One connection of a side server (or a stand-in without one, such as the
// demo account's cam).
struct TSidePeer {
  TSidePeer(QByteArrayView marker, std::uint8_t mask) : buffer(marker, mask) {}
  virtual ~TSidePeer() = default;
  TSidePeer(const TSidePeer &) = delete;
  TSidePeer &operator=(const TSidePeer &) = delete;

  std::unique_ptr<QTcpSocket> socket; // none for a stand-in
  TSideFrameBuffer buffer;
  QString account; // as the store spells it, once signed in
  bool signedIn = false;
  bool dropped = false;     // ended; freed once the event loop is back
  bool overflowing = false; // left too much unread: being closed
  QHostAddress address;
  std::int64_t connectedAt = 0;
  std::int64_t lastActivity = 0;
};

class TSideListener {
public:
  // name: how the log names the server ("voice", "video", "file").
  TSideListener(QString name, TClock &clock, TSideLimits limits = {});
  ~TSideListener();
  TSideListener(const TSideListener &) = delete;
  TSideListener &operator=(const TSideListener &) = delete;

  // May be called for several ports; all serve the same peers. Port 0 takes
  // a free port.
  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  // The first port listened on; all of them, in the order they were taken.
  quint16 Port() const;
  QList<quint16> Ports() const;
  // Stops listening and forgets every peer without a word to the server.
  void Close();

  TSideLimits &Limits() { return limits_; }

  // Makes the peer of a new connection (the server's own kind).
  std::function<std::unique_ptr<TSidePeer>()> MakePeer;
  // Bytes wait on the peer's socket.
  std::function<void(TSidePeer &)> OnReadable;
  // The peer's socket handed bytes to the system.
  std::function<void(TSidePeer &)> OnWritten;
  // The peer's connection ends: the server lets go of it (the peer is still
  // whole; it is marked dropped right after).
  std::function<void(TSidePeer &)> OnDropped;
  // A signed-in peer that may stay silent for as long as it likes.
  std::function<bool(const TSidePeer &)> MayIdle;
  std::function<void(const QString &)> OnLog;

  // Reads what waits on the peer's socket into its frame buffer; false when
  // the peer is gone or sent too much before signing in (it is dropped).
  bool Receive(TSidePeer &peer);
  // Writes to the peer, straight to the system while nothing waits before
  // it; a peer that lets more than the write limit wait is dropped from the
  // event loop (the caller may be going through a room's peers).
  void Write(TSidePeer &peer, QByteArrayView bytes);
  void WriteFrame(TSidePeer &peer, QByteArrayView marker, std::uint8_t type, QByteArrayView payload,
                  std::uint8_t mask);
  // Ends the peer's connection at once; gently: after what was written to it.
  void Drop(TSidePeer &peer, const QString &reason = {}, bool gently = false);
  // The peer did something: its idle time starts again.
  void Touch(TSidePeer &peer);
  // A stand-in peer, without a connection.
  TSidePeer &AddStandIn(std::unique_ptr<TSidePeer> peer);

  // Every peer not yet freed (dropped ones included).
  const std::vector<std::unique_ptr<TSidePeer>> &Peers() const { return peers_; }

private:
  void Accept(QTcpServer &server);
  void Sweep();
  void Free(TSidePeer *peer);
  void Log(const QString &line) const;

  QString name_;
  TClock &clock_;
  TSideLimits limits_;
  std::vector<std::unique_ptr<QTcpServer>> servers_;
  std::vector<std::unique_ptr<TSidePeer>> peers_;
  std::unique_ptr<TTimer> sweep_;
};
