#pragma once
// Small web servers on loopback for tests of the HTTP paths.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTcpServer>

// A whole response of status 200 carrying a square PNG picture of the given side.
QByteArray PictureResponse(int side);

// Answers each request with the response given for its path, or with the one
// response given for every path, then closes the connection.
class TinyWebServer {
public:
  explicit TinyWebServer(QByteArray response);
  explicit TinyWebServer(QMap<QByteArray, QByteArray> responses);
  QString Url(const char *path) const;
  // Every request received, in order.
  const QByteArray &Request() const { return request_; }

private:
  QTcpServer server_;
  QMap<QByteArray, QByteArray> responses_;
  QByteArray request_;
};

// Answers with status 200 and a chunked body with no end announced, in 64 KB
// pieces, each written once the last one went out, up to 50 MB.
class EndlessWebServer {
public:
  EndlessWebServer();
  QString Url() const;
  qint64 BodyBytesWritten() const { return written_; }
  // The client closed the connection.
  bool PeerGone() const { return peerGone_; }

private:
  void More(class QTcpSocket *socket);

  QTcpServer server_;
  bool started_ = false;
  bool peerGone_ = false;
  qint64 written_ = 0;
};
