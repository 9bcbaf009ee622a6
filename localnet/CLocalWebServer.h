#pragma once
// A small HTTP/1.1 server: reads one GET or POST request per connection
// (request line, headers and a body of the announced length, all bounded;
// a POST target may be let take a larger body),
// hands its target (and body) to the owner and writes the reply with its
// length, then closes, as the client's web calls read until the server
// closes; a client that sends "Connection: keep-alive" (HTTP/1.1) keeps the
// connection for its next request instead. A reply may ask to be written
// only after a delay.
//
// Idle connections (accepted, request not yet complete) cannot lock it out: the
// request must be complete within kHeaderTimeoutMs, and when an address has
// kMaxConnectionsPerAddress connections open, or the server kMaxConnections,
// a newcomer takes the place of the oldest idle one (of that address, or of
// all). Only when none is idle is the newcomer turned away.

#include "platform/CClock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <vector>

class QTcpSocket;

struct THttpReply {
  int status = 200;
  QByteArray contentType = "text/plain; charset=windows-1252";
  QByteArray body;
  // Held back this long before it is sent (a slow server, for tests).
  int delayMs = 0;
  // Set: sent as the Location header (with a 303, the page to show next).
  QByteArray location{};
  // Set: how long a client may keep the answer without asking again
  // (pictures that never change under their address).
  int maxAgeSeconds = 0;
};

class TLocalWebServer {
public:
  static constexpr int kMaxRequestBytes = 8192;
  // From acceptance to the end of the headers.
  static constexpr int kHeaderTimeoutMs = 3000;
  // From the request to the last byte of the reply handed to the system.
  static constexpr int kReplyTimeoutMs = 10000;
  static constexpr int kMaxConnections = 256;
  static constexpr int kMaxConnectionsPerAddress = 32;

  explicit TLocalWebServer(TClock &clock = SystemClock());
  ~TLocalWebServer();
  TLocalWebServer(const TLocalWebServer &) = delete;
  TLocalWebServer &operator=(const TLocalWebServer &) = delete;

  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 Port() const { return server_.serverPort(); }
  void Close() { server_.close(); }
  // Connections accepted and not yet ended.
  int OpenConnections() const { return static_cast<int>(open_.size()); }

  // The request target (path and query, still percent-encoded) -> the reply.
  std::function<THttpReply(const QByteArray &target)> OnRequest;
  // A POST: the target, its Content-Type and the body; unset, POST is refused.
  std::function<THttpReply(const QByteArray &target, const QByteArray &contentType,
                           const QByteArray &body)>
      OnPost;
  // Set: the largest body a POST to the target may carry when that is more
  // than the request limit (an upload page); the headers stay bounded by it.
  std::function<qint64(const QByteArray &target)> MaxBodyBytes;

private:
  struct TWebConnection;
  void Accept();
  // Makes room for one more connection from the address; false when every
  // connection in the way is busy with a reply.
  bool MakeRoom(const QHostAddress &address);
  void Received(TWebConnection &c);
  void Answer(TWebConnection &c, const THttpReply &reply);
  // Ends the connection at once and forgets it.
  void Drop(TWebConnection &c);
  void Forget(TWebConnection &c);

  TClock &clock_;
  QTcpServer server_;
  std::vector<TWebConnection *> open_; // oldest first; each owned by its socket
};

// Splits "/path?query" and returns the value of one query parameter, decoded
// as a form value ("+" is a blank, "%XX" a byte), as 8-bit text.
QByteArray QueryValue(const QByteArray &target, const QByteArray &key);
QByteArray TargetPath(const QByteArray &target);
