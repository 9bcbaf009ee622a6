#pragma once
// A small HTTP/1.1 server: reads one GET request per connection (request line
// and headers, bounded), hands its target to the owner and writes the reply
// with its length, then closes, as the client's web calls read until the
// server closes.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <functional>

struct THttpReply {
  int status = 200;
  QByteArray contentType = "text/plain; charset=windows-1252";
  QByteArray body;
};

class TLocalWebServer {
public:
  static constexpr int kMaxRequestBytes = 8192;
  static constexpr int kRequestTimeoutMs = 10000;
  static constexpr int kMaxConnections = 256;

  TLocalWebServer();
  ~TLocalWebServer();
  TLocalWebServer(const TLocalWebServer &) = delete;
  TLocalWebServer &operator=(const TLocalWebServer &) = delete;

  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 Port() const { return server_.serverPort(); }
  void Close() { server_.close(); }

  // The request target (path and query, still percent-encoded) -> the reply.
  std::function<THttpReply(const QByteArray &target)> OnRequest;

private:
  void Accept();
  QTcpServer server_;
  int open_ = 0;
};

// Splits "/path?query" and returns the value of one query parameter, decoded
// as a form value ("+" is a blank, "%XX" a byte), as 8-bit text.
QByteArray QueryValue(const QByteArray &target, const QByteArray &key);
QByteArray TargetPath(const QByteArray &target);
