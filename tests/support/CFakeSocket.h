#pragma once
// A client socket driven by a test: it records what is sent and delivers
// connects, data and closes when the test says so. Like the real socket, a
// Close or Abort by the program reports OnClosed later, through the event loop
// (RunPostedEvents), never from inside the call; a Connect before that drops
// the old connection and its pending close without a word. What is sent is
// reported gone (OnDataSent) through the event loop too.

#include "platform/CSocket.h"

#include <QList>
#include <QObject>
#include <QSet>

// Delivers what was posted to the event loop (a fake socket's close among it).
void RunPostedEvents();

class TFakeClientSocket : public TClientSocket {
public:
  void SetAddress(const QString &host) override { host_ = host; }
  void SetPort(const QString &port) override { port_ = port; }
  void Connect() override;
  void Send(QByteArrayView bytes) override;
  QByteArray Read() override;
  void Close() override { End(); }
  void Abort() override { End(); }
  bool IsConnected() const override { return state_ == TState::Connected; }
  QString PeerAddress() const override { return QStringLiteral("127.0.0.1"); }

  // Test side. Each of these stands for a notification the event loop delivers
  // now, so it reports at once.
  const QString &Host() const { return host_; }
  const QString &Port() const { return port_; }
  int ConnectCalls() const { return connectCalls_; }
  bool IsConnecting() const { return state_ == TState::Connecting; }
  // Closed by the program, its close notification not delivered yet.
  bool IsClosing() const { return state_ == TState::Closing; }
  // The pending attempt succeeds or fails.
  void AcceptConnection();
  void FailConnection(int error = 1);
  // Bytes arrive from the peer as one chunk.
  void Receive(QByteArrayView chunk);
  // The peer closes the connection.
  void PeerClose();
  // Every Send call while connected, in order; TakeSent empties the list.
  const QList<QByteArray> &Sent() const { return sent_; }
  QList<QByteArray> TakeSent();

private:
  enum class TState { Idle, Connecting, Connected, Closing };
  void End();
  void Ended();

  TState state_ = TState::Idle;
  QString host_;
  QString port_;
  int connectCalls_ = 0;
  int generation_ = 0; // a new connection drops the notifications of the old
  QByteArray pending_;
  QList<QByteArray> sent_;
  bool sentReportPending_ = false;
  QObject events_; // posted notifications die with the socket
};

// A listening socket driven by a test: ports in takenPorts cannot be taken,
// and Incoming stands for a peer connecting now.
class TFakeListenSocket : public TListenSocket {
public:
  bool Listen(std::uint16_t port, const QHostAddress &address = QHostAddress::Any) override;
  std::uint16_t Port() const override { return port_; }
  bool IsListening() const override { return listening_; }
  void Close() override { listening_ = false; }

  QSet<std::uint16_t> takenPorts;
  int ListenCalls() const { return listenCalls_; }
  // A peer connects: the accepted socket goes to OnAccept, already connected.
  // Nothing while not listening.
  TFakeClientSocket *Incoming();

private:
  std::uint16_t port_ = 0;
  bool listening_ = false;
  int listenCalls_ = 0;
};
