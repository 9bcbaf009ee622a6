/*
 * Implements two loopback test servers on QTcpServer, each listening on a free port and driven by
 * socket signals on the event loop. TinyWebServer collects a request until its headers end, picks
 * a response by path and closes. EndlessWebServer streams a chunked body whose next piece is
 * written only after the previous one has gone out.
 */
#include "support/CTestWebServers.h"

#include "support/TestPictures.h"

#include <QTcpSocket>

QByteArray PictureResponse(int side) {
  const QByteArray png = PngBytes(side, side);
  return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
         QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" + png;
}

TinyWebServer::TinyWebServer(QByteArray response)
    : TinyWebServer(QMap<QByteArray, QByteArray>{{"*", std::move(response)}}) {}

TinyWebServer::TinyWebServer(QMap<QByteArray, QByteArray> responses)
    : responses_(std::move(responses)) {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    QTcpSocket *socket = server_.nextPendingConnection();
    // Each connection gets its own buffer, freed with the socket, since a request may arrive over
    // several readyRead signals.
    auto *received = new QByteArray;
    QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
      *received += socket->readAll();
      if (!received->contains("\r\n\r\n"))
        return;
      request_ += *received;
      // The path is the second space-separated word: "GET /a.png HTTP/1.1" gives "/a.png". An
      // unknown path falls back to the "*" response.
      const QByteArray path = received->split(' ').value(1);
      socket->write(responses_.value(path, responses_.value("*")));
      socket->disconnectFromHost();
    });
  });
  server_.listen(QHostAddress::LocalHost);
}

QString TinyWebServer::Url(const char *path) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

EndlessWebServer::EndlessWebServer() {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    QTcpSocket *socket = server_.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { peerGone_ = true; });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { More(socket); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      socket->readAll();
      if (started_)
        return;
      started_ = true;
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
      More(socket);
    });
  });
  server_.listen(QHostAddress::LocalHost);
}

QString EndlessWebServer::Url() const {
  return QStringLiteral("http://127.0.0.1:%1/pic.png").arg(server_.serverPort());
}

void EndlessWebServer::More(QTcpSocket *socket) {
  constexpr qint64 kTotal = 50LL * 1024 * 1024;
  // Writing only when nothing is queued keeps one piece in flight, so bytesWritten paces the
  // stream to the client's reading.
  if (!started_ || socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
    return;
  if (written_ >= kTotal) {
    socket->write("0\r\n\r\n");
    return;
  }
  static const QByteArray piece(64 * 1024, 'x');
  // "10000" is the chunk size in hex, 65536 bytes; 800 such pieces reach kTotal.
  socket->write("10000\r\n" + piece + "\r\n");
  written_ += piece.size();
}
