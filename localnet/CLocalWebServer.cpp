#include "CLocalWebServer.h"

#include <QTcpSocket>
#include <algorithm>

namespace {

QByteArray ReasonPhrase(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 303:
    return "See Other";
  case 400:
    return "Bad Request";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  default:
    return "Error";
  }
}

QByteArray ReplyBytes(const THttpReply &reply, bool keepAlive) {
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + ReasonPhrase(reply.status) + "\r\n";
  out += "Content-Type: " + reply.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  if (!reply.location.isEmpty())
    out += "Location: " + reply.location + "\r\n";
  if (reply.maxAgeSeconds > 0)
    out += "Cache-Control: max-age=" + QByteArray::number(reply.maxAgeSeconds) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  out += reply.body;
  return out;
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

// One accepted connection: a child of its socket, so it lives exactly as long
// as the socket does, and its timer is never freed from inside its own tick.
struct TLocalWebServer::TWebConnection : QObject {
  explicit TWebConnection(QTcpSocket *s) : QObject(s), socket(s) {}
  QTcpSocket *socket;
  QHostAddress address;
  QByteArray request;
  // The most request bytes taken: the request limit, raised for a body a
  // POST target may carry.
  qint64 limit = kMaxRequestBytes;
  std::unique_ptr<TTimer> timeout;
  std::unique_ptr<TTimer> delay; // a reply written later
  bool answered = false;
  bool keepAlive = false; // the client asked to send more requests after this one
};

TLocalWebServer::TLocalWebServer(TClock &clock) : clock_(clock) {
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
}

TLocalWebServer::~TLocalWebServer() {
  server_.close();
  // Open sockets are the listener's children and go with it; they must not
  // call back into this object on their way out.
  for (TWebConnection *c : open_)
    QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
  open_.clear();
}

bool TLocalWebServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  // Connections wait in the system's queue until accepted; a burst of them
  // must not be refused there before this server can choose whom to keep.
  server_.setMaxPendingConnections(1024);
  server_.setListenBacklogSize(1024);
  if (!server_.listen(address, port)) {
    if (error)
      *error = server_.errorString();
    return false;
  }
  return true;
}

bool TLocalWebServer::MakeRoom(const QHostAddress &address) {
  int fromAddress = 0;
  for (const TWebConnection *c : open_)
    fromAddress += c->address == address ? 1 : 0;
  const auto oldestIdle = [this](bool sameAddressOnly, const QHostAddress &a) -> TWebConnection * {
    for (TWebConnection *c : open_)
      if (!c->answered && (!sameAddressOnly || c->address == a))
        return c;
    return nullptr;
  };
  if (fromAddress >= kMaxConnectionsPerAddress) {
    TWebConnection *idle = oldestIdle(true, address);
    if (!idle)
      return false;
    Drop(*idle);
  }
  if (OpenConnections() >= kMaxConnections) {
    TWebConnection *idle = oldestIdle(false, address);
    if (!idle)
      return false;
    Drop(*idle);
  }
  return true;
}

void TLocalWebServer::Accept() {
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    if (!MakeRoom(socket->peerAddress())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setReadBufferSize(kMaxRequestBytes + 1);
    auto *c = new TWebConnection(socket);
    c->address = socket->peerAddress();
    c->timeout = clock_.CreateTimer(kHeaderTimeoutMs, [this, c] { Drop(*c); });
    c->timeout->SetEnabled(true);
    open_.push_back(c);
    QObject::connect(socket, &QTcpSocket::disconnected, c, [this, c] {
      Forget(*c);
      c->socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, c, [this, c] { Received(*c); });
    if (socket->bytesAvailable() > 0)
      Received(*c);
  }
}

void TLocalWebServer::Received(TWebConnection &c) {
  if (c.answered)
    return;
  QByteArray &request = c.request;
  request.append(c.socket->read(c.limit + 1 - request.size()));
  qsizetype headerEnd = request.indexOf("\r\n\r\n");
  qsizetype bodyStart = headerEnd < 0 ? -1 : headerEnd + 4;
  if (headerEnd < 0) {
    headerEnd = request.indexOf("\n\n");
    bodyStart = headerEnd < 0 ? -1 : headerEnd + 2;
  }
  if (headerEnd >= 0) {
    const QByteArray line = request.left(request.indexOf('\n')).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    // Only a client that asks for it keeps the connection: the others read
    // their answer until the server closes.
    c.keepAlive = false;
    for (const QByteArray &header : request.left(headerEnd).split('\n')) {
      const qsizetype colon = header.indexOf(':');
      if (colon > 0 && header.left(colon).trimmed().toLower() == "connection")
        c.keepAlive = parts.value(2) == "HTTP/1.1" &&
                      header.mid(colon + 1).trimmed().toLower() == "keep-alive";
    }
    if (parts.size() < 2 || !parts[1].startsWith('/')) {
      Answer(c, {400, "text/plain", "bad request"});
      return;
    }
    THttpReply reply{404, "text/plain", "not found"};
    if (parts[0] == "POST" && OnPost) {
      // The body follows the headers with the length they announce.
      qint64 length = -1;
      for (const QByteArray &header : request.left(headerEnd).split('\n')) {
        const qsizetype colon = header.indexOf(':');
        if (colon > 0 && header.left(colon).trimmed().toLower() == "content-length") {
          bool ok = false;
          length = header.mid(colon + 1).trimmed().toLongLong(&ok);
          if (!ok)
            length = -1;
        }
      }
      const qint64 maxBody = MaxBodyBytes ? MaxBodyBytes(parts[1]) : 0;
      if (length < 0 || (bodyStart + length > kMaxRequestBytes && length > maxBody)) {
        Answer(c, {400, "text/plain", "bad or too large body"});
        return;
      }
      if (request.size() < bodyStart + length) {
        // More of the body to come: take up to its announced end.
        if (c.limit < bodyStart + length) {
          c.limit = bodyStart + length;
          request.append(c.socket->read(c.limit + 1 - request.size()));
        }
        if (request.size() < bodyStart + length)
          return;
      }
      QByteArray contentType;
      for (const QByteArray &header : request.left(headerEnd).split('\n')) {
        const qsizetype colon = header.indexOf(':');
        if (colon > 0 && header.left(colon).trimmed().toLower() == "content-type")
          contentType = header.mid(colon + 1).trimmed();
      }
      reply = OnPost(parts[1], contentType, request.mid(bodyStart, length));
    } else if (parts[0] == "GET") {
      if (OnRequest)
        reply = OnRequest(parts[1]);
    } else {
      Answer(c, {405, "text/plain", "only GET and POST"});
      return;
    }
    if (reply.delayMs > 0) {
      c.answered = true; // busy, not idle
      c.timeout->SetInterval(kReplyTimeoutMs + reply.delayMs);
      c.timeout->Restart();
      TWebConnection *connection = &c;
      c.delay = clock_.CreateTimer(reply.delayMs, [this, connection, reply] {
        connection->delay->SetEnabled(false);
        Answer(*connection, reply);
      });
      c.delay->SetEnabled(true);
      return;
    }
    Answer(c, reply);
  } else if (request.size() > kMaxRequestBytes) {
    Answer(c, {400, "text/plain", "request too large"});
  }
}

void TLocalWebServer::Answer(TWebConnection &c, const THttpReply &reply) {
  c.answered = true;
  c.request.clear();
  // A client that does not take its reply is not kept for ever either.
  if (!c.delay)
    c.timeout->SetInterval(kReplyTimeoutMs);
  c.timeout->Restart();
  c.keepAlive = c.keepAlive && reply.status < 400; // a refused request ends it
  c.socket->write(ReplyBytes(reply, c.keepAlive));
  if (!c.keepAlive) {
    c.socket->disconnectFromHost(); // "disconnected" follows once written out
    return;
  }
  // Ready for the next request, idle until it comes; one already sent is
  // read from the event loop (this may run in the delay timer's own tick).
  c.answered = false;
  c.keepAlive = false;
  c.limit = kMaxRequestBytes; // a body allowance was for that request only
  if (c.socket->bytesAvailable() > 0) {
    TWebConnection *connection = &c;
    QMetaObject::invokeMethod(
        connection, [this, connection] { Received(*connection); }, Qt::QueuedConnection);
  }
}

void TLocalWebServer::Drop(TWebConnection &c) {
  Forget(c);
  QObject::disconnect(c.socket, nullptr, &c, nullptr);
  c.socket->abort();
  c.socket->deleteLater();
}

void TLocalWebServer::Forget(TWebConnection &c) {
  c.timeout->SetEnabled(false);
  if (c.delay)
    c.delay->SetEnabled(false);
  std::erase(open_, &c);
}
