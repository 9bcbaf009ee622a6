#pragma once
// A client socket driven by a test: it records what is sent and delivers
// connects, data and closes when the test says so. Close and Abort report
// OnClosed at once.

#include "platform/CSocket.h"

#include <QList>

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

  // Test side.
  const QString &Host() const { return host_; }
  const QString &Port() const { return port_; }
  int ConnectCalls() const { return connectCalls_; }
  bool IsConnecting() const { return state_ == TState::Connecting; }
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
  enum class TState { Idle, Connecting, Connected };
  void End();

  TState state_ = TState::Idle;
  QString host_;
  QString port_;
  int connectCalls_ = 0;
  QByteArray pending_;
  QList<QByteArray> sent_;
};
