#pragma once
// Asynchronous TCP sockets. Notifications come on the user-interface thread, one
// at a time, from the event loop; closing a socket never calls back into the
// caller from inside Close or Abort.

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTcpSocket;

class TClientSocket {
public:
  virtual ~TClientSocket() = default;

  // Host name or dotted IPv4 address, and the port as decimal text.
  virtual void SetAddress(const QString &host) = 0;
  virtual void SetPort(const QString &port) = 0;
  // Returns at once; resolves and connects in the background. A socket that is
  // still open or connecting is dropped first, without notifications.
  virtual void Connect() = 0;
  // Queues the bytes; they go out whole and in order. Dropped while not connected.
  virtual void Send(QByteArrayView bytes) = 0;
  // Everything received so far, as one chunk (possibly a partial frame).
  virtual QByteArray Read() = 0;
  // Orderly close (pending bytes go out first) and immediate abort. Either ends
  // with OnClosed when a connection was open or being opened.
  virtual void Close() = 0;
  virtual void Abort() = 0;
  virtual bool IsConnected() const = 0;
  // The address of the other end once connected (for listeners' clients).
  virtual QString PeerAddress() const = 0;

  // Connect attempt finished: 0 is success; non-zero means it failed and
  // OnClosed follows.
  std::function<void(int error)> OnConnected;
  std::function<void()> OnDataAvailable;
  // Everything queued by Send so far has been handed to the network.
  std::function<void()> OnDataSent;
  // Ended by either side or after a failure.
  std::function<void()> OnClosed;
  // An error on an open connection; OnClosed follows when it ended it.
  std::function<void(int error)> OnError;

  // Stops every notification: for an owner that is going away (the socket may
  // still report its end while it is freed).
  void Unhook() {
    OnConnected = nullptr;
    OnDataAvailable = nullptr;
    OnDataSent = nullptr;
    OnClosed = nullptr;
    OnError = nullptr;
  }
};

// Listens on a port on all local addresses (or the one given); each accepted
// connection becomes a client socket object of its own, already connected.
class TListenSocket {
public:
  virtual ~TListenSocket() = default;
  // Port 0 picks a free port; false when the port cannot be taken.
  virtual bool Listen(std::uint16_t port, const QHostAddress &address = QHostAddress::Any) = 0;
  virtual std::uint16_t Port() const = 0;
  virtual bool IsListening() const = 0;
  virtual void Close() = 0;

  std::function<void(std::unique_ptr<TClientSocket> accepted)> OnAccept;
};

// The Qt implementations (QTcpSocket, QTcpServer).
std::unique_ptr<TClientSocket> CreateTcpSocket();
// Wraps a socket that is already connected (taken over, deleted with the object).
std::unique_ptr<TClientSocket> AdoptTcpSocket(QTcpSocket *socket);
std::unique_ptr<TListenSocket> CreateTcpListener();
