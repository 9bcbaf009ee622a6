/*
 * Performs plain http GET and POST itself over QTcpSocket, and passes other addresses and file
 * downloads to the general client. A shared pool caps running requests per server at
 * kConnectionsPerServer and queues the rest in arrival order. It also keeps connections that the
 * server leaves open for the next request to that server. Each TDirectRequest writes an HTTP/1.1
 * request and parses the status and headers. It follows up to kMaxRedirections http redirections
 * and reads a body sized by Content-Length, chunked, or ended by the close. Every outcome ends in
 * a single OnFinished, and the request's place returns to the pool before that handler runs.
 */
#include "platform/CDirectHttpClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>

namespace {

class TDirectRequest;

// Anything that is not http with a host, https included, goes to the general client.
bool IsPlainHttp(const QUrl &url) {
  return url.isValid() && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

QString ServerKey(const QUrl &url) {
  return url.host().toLower() + u':' + QString::number(url.port(80));
}

} // namespace

// The running requests per server and those waiting for a place, shared with
// the requests so either side may go first.
struct TDirectHttpClient::TPool {
  ~TPool();
  // Requests holding a place, per server; a key is removed at zero, so value() reads 0 for a free
  // server.
  QHash<QString, int> running;
  std::deque<TDirectRequest *> waiting;
  // Connections whose server keeps them for another request, by server.
  QHash<QString, QList<QTcpSocket *>> idle;
  QObject context; // receiver of the idle connections' notifications
  void Release(const QString &server);
  void Park(const QString &server, QTcpSocket *socket);
  QTcpSocket *TakeIdle(const QString &server);
  void Forget(const QString &server, QTcpSocket *socket);
};

namespace {

class TDirectRequest : public THttpRequest {
public:
  TDirectRequest(std::shared_ptr<TDirectHttpClient::TPool> pool, const QUrl &url,
                 QByteArray contentType, QByteArray body)
      : pool_(std::move(pool)), url_(url), server_(ServerKey(url)), post_(!contentType.isEmpty()),
        contentType_(std::move(contentType)), postBody_(std::move(body)) {
    // Starts at once when fewer than kConnectionsPerServer requests run for this server, otherwise
    // waits in order. post_ follows a non-empty content type: Get passes an empty one, and Post
    // never does.
    if (pool_->running.value(server_) < TDirectHttpClient::kConnectionsPerServer)
      Start();
    else
      pool_->waiting.push_back(this);
  }

  // Giving the place back here may start the next waiting request for the same server.
  ~TDirectRequest() override {
    std::erase(pool_->waiting, this);
    DropSocket();
    ReleaseSlot();
  }

  void Abort() override {
    if (finished_ || aborting_)
      return;
    // aborting_ turns further Abort calls into no-ops until the queued End runs. If the request is
    // deleted first, the queued call goes with context_.
    aborting_ = true;
    DropSocket();
    ReleaseSlot();
    std::erase(pool_->waiting, this);
    // The failure is told from the event loop, like an answer, so the caller
    // is never re-entered from its own call.
    QMetaObject::invokeMethod(
        &context_, [this] { End(false); }, Qt::QueuedConnection);
  }
  bool IsFinished() const override { return finished_; }
  int StatusCode() const override { return status_; }
  QByteArray Body() const override { return body_; }

  const QString &Server() const { return server_; }
  // A place came free for a request that waited.
  void Start() {
    // Takes the place before anything else so ReleaseSlot balances it. A kept connection is
    // already connected and will not raise connected, so the request is written at once.
    holdsSlot_ = true;
    ++pool_->running[server_];
    if (QTcpSocket *socket = pool_->TakeIdle(server_)) {
      reused_ = true;
      Adopt(socket);
      SendRequest();
      return;
    }
    Connect();
  }

private:
  enum class TPart { Headers, Sized, Chunked, ToClose, Done };

  void Connect() {
    // The socket has no parent: it is owned through socket_ until DropSocket deletes it or
    // Complete parks it.
    Adopt(new QTcpSocket());
    socket_->connectToHost(url_.host(), quint16(url_.port(80)));
  }

  void Adopt(QTcpSocket *socket) {
    socket_ = socket;
    // Every connection has context_ as receiver, so one disconnect against context_ removes them
    // all.
    QObject::connect(socket_, &QTcpSocket::connected, &context_, [this] { SendRequest(); });
    QObject::connect(socket_, &QTcpSocket::readyRead, &context_, [this] { Read(); });
    QObject::connect(socket_, &QTcpSocket::disconnected, &context_, [this] { Closed(); });
    QObject::connect(socket_, &QTcpSocket::errorOccurred, &context_,
                     [this](QAbstractSocket::SocketError error) {
                       // A remote close goes the same way as a disconnect, so bytes that arrived
                       // are still read. Other errors fail unless a single retry applies.
                       if (error == QAbstractSocket::RemoteHostClosedError)
                         Closed();
                       else if (!Retried())
                         End(false);
                     });
  }

  // A kept connection the server closed before this request's answer began:
  // once, the request goes again over a new one.
  bool Retried() {
    // Only a reused connection retries, and only before any byte of the answer came. A fresh
    // connection's failure, or a partly read answer, is a real failure.
    if (!reused_ || part_ != TPart::Headers || !buffer_.isEmpty())
      return false;
    reused_ = false;
    DropSocket();
    Connect();
    return true;
  }

  void SendRequest() {
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
      target = "/";
    if (url_.hasQuery())
      target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
      host = '[' + host + ']'; // an IPv6 address
    if (url_.port() > 0)
      host += ':' + QByteArray::number(url_.port());
    QByteArray request = (post_ ? "POST " : "GET ") + target + " HTTP/1.1\r\nHost: " + host +
                         "\r\nConnection: keep-alive\r\n";
    if (post_)
      request += "Content-Type: " + contentType_ +
                 "\r\nContent-Length: " + QByteArray::number(postBody_.size()) + "\r\n";
    request += "\r\n";
    if (post_)
      request += postBody_;
    socket_->write(request);
  }

  void Read() {
    if (!socket_ || finished_)
      return;
    // One read may hold the end of the headers and the start of the body; both are handled in this
    // same call.
    buffer_ += socket_->readAll();
    if (part_ == TPart::Headers && !ReadHeaders())
      return;
    switch (part_) {
    case TPart::Sized:
      TakeBody(buffer_.size());
      if (!finished_ && received_ >= length_)
        Complete();
      break;
    case TPart::Chunked:
      ReadChunks();
      break;
    case TPart::ToClose:
      TakeBody(buffer_.size());
      break;
    default:
      break;
    }
  }

  // The status line and headers; false while they are not all there (or the
  // answer ended).
  bool ReadHeaders() {
    // The header block is limited to kMaxHeaderBytes, checked both while it is incomplete and once
    // its end is found.
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffer_.size() > TDirectHttpClient::kMaxHeaderBytes)
        End(false);
      return false;
    }
    if (end > TDirectHttpClient::kMaxHeaderBytes) {
      End(false);
      return false;
    }
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    // Removes the headers and the blank line after them, leaving only body bytes in the buffer.
    buffer_.remove(0, end + 4);
    const QByteArray statusLine = lines.first().trimmed();
    const QList<QByteArray> words = statusLine.split(' ');
    bool ok = false;
    // The code is the second word of an HTTP/1.x status line: HTTP/1.1 204 No Content gives 204.
    const int status =
        words.size() >= 2 && statusLine.startsWith("HTTP/1.") ? words[1].toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999) {
      End(false);
      return false;
    }
    if (status < 200) // an interim answer: the real one follows
      return ReadHeaders();
    QStringList headerLines{QString::fromLatin1(statusLine)};
    length_ = -1;
    bool chunked = false;
    QByteArray location;
    // HTTP/1.0 answers close by default. A Connection header overrides this either way, since
    // closes then depends on whether it contains close.
    bool closes = !statusLine.startsWith("HTTP/1.1");
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0)
        continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      headerLines << QString::fromLatin1(line.left(colon).trimmed()) + QStringLiteral(": ") +
                         QString::fromLatin1(value);
      if (name == "content-length") {
        length_ = value.toLongLong(&ok);
        if (!ok || length_ < 0) {
          End(false);
          return false;
        }
      } else if (name == "transfer-encoding") {
        chunked = value.toLower().contains("chunked");
      } else if (name == "location") {
        location = value;
      } else if (name == "connection") {
        closes = value.toLower().contains("close");
      }
    }
    // A 3xx without a Location header, or one Redirect turns down, is the final answer with its
    // own body.
    if (status >= 300 && status < 400 && !location.isEmpty() && Redirect(status, location))
      return false;
    status_ = status;
    if (OnHeaders)
      OnHeaders(headerLines);
    if (finished_)
      return false;
    // Chunked wins over any Content-Length. Content-Length: 10 gives Sized, and neither gives
    // ToClose, which can never leave the connection for reuse.
    part_ = chunked ? TPart::Chunked : length_ >= 0 ? TPart::Sized : TPart::ToClose;
    keptByServer_ = !closes && part_ != TPart::ToClose;
    // A zero length completes here, as no more bytes will come to call Read again.
    if (part_ == TPart::Sized && length_ == 0) {
      Complete();
      return false;
    }
    return true;
  }

  // Follows a redirection to another http address; false: this answer is the
  // final one.
  bool Redirect(int status, const QByteArray &location) {
    // A relative Location is resolved against the current address. 303 always, and 301 or 302
    // after a POST, continue as a GET without a body, while 307 and 308 keep the method and body.
    // The old connection is dropped, not parked, and the place is kept.
    const QUrl next = url_.resolved(QUrl::fromEncoded(location));
    if (redirections_ >= TDirectHttpClient::kMaxRedirections || !IsPlainHttp(next))
      return false;
    ++redirections_;
    if (status == 303 || ((status == 301 || status == 302) && post_)) {
      post_ = false;
      postBody_.clear();
    }
    url_ = next;
    DropSocket();
    buffer_.clear();
    part_ = TPart::Headers;
    Connect();
    return true;
  }

  // Reads in turn the data of a chunk, the empty line after it, and the next hex size with any
  // ;extension. After size 0 it reads trailers up to an empty line. Example: 5, hello, an empty
  // line, 0 and an empty line give body hello and complete.
  void ReadChunks() {
    while (!finished_) {
      if (chunkLeft_ > 0) {
        const qint64 take = std::min<qint64>(chunkLeft_, buffer_.size());
        if (take == 0)
          return;
        chunkLeft_ -= take;
        TakeBody(take);
        if (chunkLeft_ > 0 || finished_)
          return;
        afterChunk_ = true;
      }
      const qsizetype eol = buffer_.indexOf("\r\n");
      if (eol < 0) {
        if (buffer_.size() > 1024)
          End(false); // no size line is that long
        return;
      }
      const QByteArray line = buffer_.left(eol).trimmed();
      buffer_.remove(0, eol + 2);
      if (afterChunk_) { // the line break that ends a chunk's data
        afterChunk_ = false;
        if (!line.isEmpty()) {
          End(false);
          return;
        }
        continue;
      }
      if (lastChunkSeen_) { // trailers, up to an empty line
        if (line.isEmpty())
          Complete();
        continue;
      }
      const qsizetype semicolon = line.indexOf(';');
      bool ok = false;
      const qint64 size =
          (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        End(false);
        return;
      }
      if (size == 0)
        lastChunkSeen_ = true;
      else
        chunkLeft_ = size;
    }
  }

  // Moves count bytes of the buffer into the body, within the size limit.
  void TakeBody(qint64 count) {
    if (part_ == TPart::Sized)
      count = std::min(count, length_ - received_);
    if (count <= 0)
      return;
    received_ += count;
    if (SizeLimit() >= 0 && received_ > SizeLimit()) {
      End(false);
      return;
    }
    body_.append(buffer_.constData(), count);
    buffer_.remove(0, count);
    if (OnProgress)
      OnProgress(received_);
  }

  // Reads what is left first. A socket_ that changed means a redirection replaced the connection.
  // Headers cut short, a short sized body or an unfinished chunked body fail.
  void Closed() {
    if (finished_ || !socket_)
      return;
    const QTcpSocket *closing = socket_;
    buffer_ += socket_->readAll();
    if (part_ == TPart::Headers || buffer_.size() > 0)
      Read();
    // Done, or what came last was a redirection now followed elsewhere.
    if (finished_ || socket_ != closing || Retried())
      return;
    // Only an answer whose end is the connection's end is complete here.
    if (part_ == TPart::ToClose)
      Complete();
    else
      End(false);
  }

  void Complete() {
    part_ = TPart::Done;
    // The whole answer and nothing more came: the connection serves the
    // next request to this server.
    if (keptByServer_ && buffer_.isEmpty() && socket_ &&
        socket_->state() == QAbstractSocket::ConnectedState) {
      QObject::disconnect(socket_, nullptr, &context_, nullptr);
      pool_->Park(Server(), std::exchange(socket_, nullptr));
    }
    // A 3xx that was not followed, or any non-2xx, finishes as failure, but its status and body
    // stay readable.
    End(status_ >= 200 && status_ < 300);
  }

  // Completes the request; the handler comes last, as it may delete this.
  void End(bool success) {
    if (finished_)
      return;
    // Set before anything else, so calls made from the socket's teardown or the handler return at
    // once.
    finished_ = true;
    DropSocket();
    ReleaseSlot();
    if (auto handler = OnFinished)
      handler(success);
  }

  void DropSocket() {
    if (!socket_)
      return;
    QObject::disconnect(socket_, nullptr, &context_, nullptr);
    // abort closes without waiting. The socket is deleted later because this may be running inside
    // one of its own notifications.
    socket_->abort();
    socket_->deleteLater(); // never deleted from inside its own notification
    socket_ = nullptr;
  }

  void ReleaseSlot() {
    if (!holdsSlot_)
      return;
    // holdsSlot_ keeps Abort, End and the destructor from giving the same place back twice.
    holdsSlot_ = false;
    pool_->Release(server_);
  }

  // Shared, so the pool lives as long as any request, even past the client.
  std::shared_ptr<TDirectHttpClient::TPool> pool_;
  QObject context_; // receiver of the socket's notifications
  QUrl url_;
  QString server_;
  bool post_;
  QByteArray contentType_;
  QByteArray postBody_;
  QTcpSocket *socket_ = nullptr;
  QByteArray buffer_;
  QByteArray body_;
  TPart part_ = TPart::Headers;
  qint64 length_ = -1;
  qint64 received_ = 0;
  qint64 chunkLeft_ = 0;
  bool afterChunk_ = false;
  bool lastChunkSeen_ = false;
  int status_ = 0;
  int redirections_ = 0;
  bool holdsSlot_ = false;
  bool reused_ = false;       // over a connection kept from an earlier request
  bool keptByServer_ = false; // the server keeps the connection after this answer
  bool finished_ = false;
  bool aborting_ = false;
};

} // namespace

TDirectHttpClient::TPool::~TPool() {
  for (const QList<QTcpSocket *> &sockets : std::as_const(idle))
    for (QTcpSocket *socket : sockets) {
      QObject::disconnect(socket, nullptr, &context, nullptr);
      socket->abort();
      socket->deleteLater();
    }
}

void TDirectHttpClient::TPool::Park(const QString &server, QTcpSocket *socket) {
  QList<QTcpSocket *> &kept = idle[server];
  // At most kConnectionsPerServer idle connections are kept per server; any more are closed.
  if (kept.size() >= kConnectionsPerServer) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  kept.append(socket);
  // Anything from the server while no request waits ends the connection.
  const auto gone = [this, server, socket] { Forget(server, socket); };
  QObject::connect(socket, &QTcpSocket::disconnected, &context, gone);
  QObject::connect(socket, &QTcpSocket::readyRead, &context, gone);
  QObject::connect(socket, &QTcpSocket::errorOccurred, &context, gone);
}

QTcpSocket *TDirectHttpClient::TPool::TakeIdle(const QString &server) {
  const auto it = idle.find(server);
  if (it == idle.end() || it->isEmpty())
    return nullptr;
  // Detaching the pool's handlers here lets the adopting request's own handlers take over.
  QTcpSocket *socket = it->takeLast(); // the most recently used
  if (it->isEmpty())
    idle.erase(it);
  QObject::disconnect(socket, nullptr, &context, nullptr);
  return socket;
}

void TDirectHttpClient::TPool::Forget(const QString &server, QTcpSocket *socket) {
  const auto it = idle.find(server);
  // A connection already taken by a request is no longer in the list, so its late notification
  // does nothing.
  if (it == idle.end() || !it->removeOne(socket))
    return;
  if (it->isEmpty())
    idle.erase(it);
  QObject::disconnect(socket, nullptr, &context, nullptr);
  socket->abort();
  socket->deleteLater();
}

void TDirectHttpClient::TPool::Release(const QString &server) {
  // Starts the oldest waiting request for this server; requests for other servers keep their
  // places in the queue.
  if (--running[server] <= 0)
    running.remove(server);
  // The first waiting request for this server takes the place.
  for (auto it = waiting.begin(); it != waiting.end(); ++it) {
    if ((*it)->Server() != server)
      continue;
    TDirectRequest *next = *it;
    waiting.erase(it);
    next->Start();
    return;
  }
}

// general_ is held by reference and must outlive this client.
TDirectHttpClient::TDirectHttpClient(THttpClient &general)
    : general_(general), pool_(std::make_shared<TPool>()) {}

TDirectHttpClient::~TDirectHttpClient() = default;

std::unique_ptr<THttpRequest> TDirectHttpClient::Get(const QString &url, const QString &filePath) {
  const QUrl parsed(url);
  // File downloads and any address that is not plain http go to the general client.
  if (!filePath.isEmpty() || !IsPlainHttp(parsed))
    return general_.Get(url, filePath);
  return std::make_unique<TDirectRequest>(pool_, parsed, QByteArray(), QByteArray());
}

std::unique_ptr<THttpRequest>
TDirectHttpClient::Post(const QString &url, const QByteArray &contentType, const QByteArray &body) {
  const QUrl parsed(url);
  if (!IsPlainHttp(parsed))
    return general_.Post(url, contentType, body);
  return std::make_unique<TDirectRequest>(
      pool_, parsed, contentType.isEmpty() ? "application/octet-stream" : contentType, body);
}
