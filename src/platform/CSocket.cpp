#include "platform/CSocket.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The socket's own signals may be emitted from inside close(), abort() or
// write(); every notification is therefore posted to the event loop, stamped
// with the connection it belongs to, and dropped when it arrives after that
// connection was replaced, so callers never see re-entry or stale events.
class TQtClientSocket : public TClientSocket {
public:
  explicit TQtClientSocket(QTcpSocket *adopted = nullptr)
      : socket_(adopted ? adopted : new QTcpSocket) {
    socket_->setParent(nullptr);
    open_ = socket_->state() == QAbstractSocket::ConnectedState;
    QObject::connect(socket_, &QTcpSocket::connected, socket_,
                     [this] { Defer([this] { Connected(); }); });
    QObject::connect(socket_, &QTcpSocket::readyRead, socket_,
                     [this] { Defer([this] { DataAvailable(); }); });
    QObject::connect(socket_, &QTcpSocket::bytesWritten, socket_,
                     [this] { Defer([this] { DataSent(); }); });
    QObject::connect(socket_, &QTcpSocket::disconnected, socket_,
                     [this] { Defer([this] { Ended(); }); });
    QObject::connect(
        socket_, &QTcpSocket::errorOccurred, socket_,
        [this](QAbstractSocket::SocketError error) { Defer([this, error] { Failed(error); }); });
    if (open_) // bytes may have arrived before the socket was taken over
      Defer([this] { DataAvailable(); });
  }

  ~TQtClientSocket() override {
    Unhook();
    QObject::disconnect(socket_, nullptr, nullptr, nullptr);
    socket_->abort();
    delete socket_; // pending posted notifications die with it
  }

  void SetAddress(const QString &host) override { host_ = host; }
  void SetPort(const QString &port) override { port_ = port; }

  void Connect() override {
    // Drop any old connection quietly: its pending notifications must not
    // reach the new attempt.
    socket_->abort();
    ++generation_;
    open_ = false;
    attempting_ = true;
    bool ok = false;
    const uint port = port_.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || host_.trimmed().isEmpty()) {
      Defer([this] { Failed(QAbstractSocket::HostNotFoundError); });
      return;
    }
    socket_->connectToHost(host_.trimmed(), static_cast<quint16>(port));
  }

  void Send(QByteArrayView bytes) override {
    if (socket_->state() == QAbstractSocket::ConnectedState)
      socket_->write(bytes.data(), bytes.size());
  }

  QByteArray Read() override { return socket_->readAll(); }

  void Close() override { End(false); }
  void Abort() override { End(true); }

  bool IsConnected() const override {
    return open_ && socket_->state() == QAbstractSocket::ConnectedState;
  }

  QString PeerAddress() const override { return socket_->peerAddress().toString(); }

private:
  // Runs f from the event loop, unless the connection changed in between.
  template <typename F> void Defer(F f) {
    QMetaObject::invokeMethod(
        socket_,
        [this, generation = generation_, f = std::move(f)] {
          if (generation == generation_)
            f();
        },
        Qt::QueuedConnection);
  }

  void End(bool immediately) {
    if (!open_ && !attempting_)
      return;
    if (open_ && !immediately && socket_->state() == QAbstractSocket::ConnectedState) {
      socket_->disconnectFromHost(); // "disconnected" follows once written out
      return;
    }
    socket_->abort();
    ++generation_; // what abort() emitted is dropped: one close is reported
    Defer([this] { Ended(); });
  }

  void Connected() {
    if (!attempting_ || socket_->state() != QAbstractSocket::ConnectedState)
      return;
    attempting_ = false;
    open_ = true;
    if (OnConnected)
      OnConnected(0);
  }

  void DataAvailable() {
    if (open_ && socket_->bytesAvailable() > 0 && OnDataAvailable)
      OnDataAvailable();
  }

  void DataSent() {
    if (open_ && socket_->bytesToWrite() == 0 && OnDataSent)
      OnDataSent();
  }

  void Ended() {
    if (open_ && socket_->bytesAvailable() > 0 && OnDataAvailable)
      OnDataAvailable(); // the last bytes before the close
    if (!open_ && !attempting_)
      return;
    open_ = false;
    attempting_ = false;
    if (OnClosed)
      OnClosed();
  }

  void Failed(QAbstractSocket::SocketError error) {
    const int code = static_cast<int>(error) + 1; // never 0
    if (attempting_) {
      attempting_ = false;
      if (OnConnected)
        OnConnected(code);
      if (attempting_ || open_)
        return; // the handler started a new attempt
      if (OnClosed)
        OnClosed();
      return;
    }
    if (!open_)
      return;
    // The peer closing an open connection is its normal end, not an error.
    if (error != QAbstractSocket::RemoteHostClosedError && OnError)
      OnError(code);
    if (socket_->state() != QAbstractSocket::ConnectedState)
      Ended();
  }

  QTcpSocket *socket_;
  QString host_;
  QString port_;
  bool open_ = false;
  bool attempting_ = false;
  int generation_ = 0;
};

class TQtListenSocket : public TListenSocket {
public:
  TQtListenSocket() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket *socket = server_.nextPendingConnection()) {
        auto accepted = AdoptTcpSocket(socket);
        if (OnAccept)
          OnAccept(std::move(accepted));
      }
    });
  }
  bool Listen(std::uint16_t port, const QHostAddress &address) override {
    server_.close();
    return server_.listen(address, port);
  }
  std::uint16_t Port() const override { return server_.serverPort(); }
  bool IsListening() const override { return server_.isListening(); }
  void Close() override { server_.close(); }

private:
  QTcpServer server_;
};

} // namespace

std::unique_ptr<TClientSocket> CreateTcpSocket() {
  return std::make_unique<TQtClientSocket>();
}

std::unique_ptr<TClientSocket> AdoptTcpSocket(QTcpSocket *socket) {
  return std::make_unique<TQtClientSocket>(socket);
}

std::unique_ptr<TListenSocket> CreateTcpListener() {
  return std::make_unique<TQtListenSocket>();
}
