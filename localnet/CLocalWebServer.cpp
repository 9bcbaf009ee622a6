#include "CLocalWebServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

QByteArray ReasonPhrase(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  default:
    return "Error";
  }
}

// The bytes of one request read so far; lives and dies with its socket.
struct TRequestBuffer : QObject {
  using QObject::QObject;
  QByteArray data;
};

void WriteReply(QTcpSocket *socket, const THttpReply &reply) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                   ReasonPhrase(reply.status) + "\r\n";
  out += "Content-Type: " + reply.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += reply.body;
  socket->write(out);
  socket->disconnectFromHost();
}

} // namespace

QByteArray TargetPath(const QByteArray &target) {
  const qsizetype q = target.indexOf('?');
  return q < 0 ? target : target.left(q);
}

QByteArray QueryValue(const QByteArray &target, const QByteArray &key) {
  const qsizetype q = target.indexOf('?');
  if (q < 0)
    return {};
  for (const QByteArray &pair : target.mid(q + 1).split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0 || pair.left(eq) != key)
      continue;
    QByteArray value = pair.mid(eq + 1);
    value.replace('+', ' ');
    return QByteArray::fromPercentEncoding(value);
  }
  return {};
}

TLocalWebServer::TLocalWebServer() {
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

TLocalWebServer::~TLocalWebServer() {
  server_.close();
  // Open sockets are the listener's children and go with it; they must not
  // call back into this object on their way out.
  for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>())
    socket->disconnect();
}

bool TLocalWebServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  if (!server_.listen(address, port)) {
    if (error)
      *error = server_.errorString();
    return false;
  }
  return true;
}

void TLocalWebServer::Accept() {
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    if (open_ >= kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++open_;
    socket->setReadBufferSize(kMaxRequestBytes + 1);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(kRequestTimeoutMs);
    auto *buffer = new TRequestBuffer(socket);
    QByteArray *request = &buffer->data;
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      --open_;
      socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      request->append(socket->read(kMaxRequestBytes + 1 - request->size()));
      if (request->contains("\r\n\r\n") || request->contains("\n\n")) {
        const QByteArray line = request->left(request->indexOf('\n')).trimmed();
        const QList<QByteArray> parts = line.split(' ');
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (parts.size() < 2 || !parts[1].startsWith('/')) {
          WriteReply(socket, {400, "text/plain", "bad request"});
          return;
        }
        if (parts[0] != "GET") {
          WriteReply(socket, {405, "text/plain", "only GET"});
          return;
        }
        THttpReply reply{404, "text/plain", "not found"};
        if (OnRequest)
          reply = OnRequest(parts[1]);
        WriteReply(socket, reply);
      } else if (request->size() > kMaxRequestBytes) {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        WriteReply(socket, {400, "text/plain", "request too large"});
      }
    });
  }
}
