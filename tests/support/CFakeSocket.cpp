/*
 * Implements the fake sockets. A client socket moves from Idle to Connecting, Connected, Closing
 * and back to Idle. Test calls (AcceptConnection, Receive, PeerClose) report at once, while
 * program calls (Send, Close, Abort) report through lambdas queued on events_. Each queued lambda
 * carries the generation it was posted in and does nothing once Connect has started a new one. The
 * listen socket hands out client sockets that are already connected.
 */
#include "support/CFakeSocket.h"

#include <QCoreApplication>

void RunPostedEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void TFakeClientSocket::Connect() {
  ++connectCalls_;
  // Bumping the generation makes a close or sent report still queued from the old connection do
  // nothing.
  ++generation_;
  pending_.clear();
  state_ = TState::Connecting;
}

void TFakeClientSocket::Send(QByteArrayView bytes) {
  if (state_ != TState::Connected)
    return;
  sent_.append(bytes.toByteArray());
  // Like the real socket, the bytes are reported gone later, from the event
  // loop, once for everything sent before the report.
  if (sentReportPending_)
    return;
  // Later Sends before the report only append, so three Sends in one turn of the loop give one
  // OnDataSent.
  sentReportPending_ = true;
  QMetaObject::invokeMethod(
      &events_,
      [this, generation = generation_] {
        sentReportPending_ = false;
        if (generation == generation_ && state_ == TState::Connected && OnDataSent)
          OnDataSent();
      },
      Qt::QueuedConnection);
}

QByteArray TFakeClientSocket::Read() {
  return std::exchange(pending_, {});
}

void TFakeClientSocket::AcceptConnection() {
  if (state_ != TState::Connecting)
    return;
  state_ = TState::Connected;
  if (OnConnected)
    OnConnected(0);
}

void TFakeClientSocket::FailConnection(int error) {
  if (state_ != TState::Connecting)
    return;
  state_ = TState::Idle;
  if (OnConnected)
    OnConnected(error);
  if (OnClosed)
    OnClosed();
}

void TFakeClientSocket::Receive(QByteArrayView chunk) {
  if (state_ != TState::Connected)
    return;
  // Chunks pile up until Read, so Receive("ab") followed by Receive("c") reads as "abc".
  pending_.append(chunk);
  if (OnDataAvailable)
    OnDataAvailable();
}

void TFakeClientSocket::PeerClose() {
  // Unlike End, a peer close reports OnClosed at once.
  if (state_ == TState::Connected || state_ == TState::Connecting)
    Ended();
}

QList<QByteArray> TFakeClientSocket::TakeSent() {
  return std::exchange(sent_, {});
}

void TFakeClientSocket::End() {
  if (state_ == TState::Idle || state_ == TState::Closing)
    return;
  state_ = TState::Closing;
  pending_.clear();
  QMetaObject::invokeMethod(
      &events_,
      [this, generation = generation_] {
        if (generation == generation_ && state_ == TState::Closing)
          Ended();
      },
      Qt::QueuedConnection);
}

void TFakeClientSocket::Ended() {
  state_ = TState::Idle;
  pending_.clear();
  if (OnClosed)
    OnClosed();
}

bool TFakeListenSocket::Listen(std::uint16_t port, const QHostAddress &) {
  listening_ = false;
  if (takenPorts.contains(port))
    return false;
  // Port 0 asks for any port, and the fake then always reports 40000.
  port_ = port == 0 ? 40000 : port;
  listening_ = true;
  ++listenCalls_;
  return true;
}

TFakeClientSocket *TFakeListenSocket::Incoming() {
  if (!listening_)
    return nullptr;
  auto socket = std::make_unique<TFakeClientSocket>();
  TFakeClientSocket *raw = socket.get();
  socket->Connect();
  socket->AcceptConnection();
  if (OnAccept)
    OnAccept(std::move(socket));
  return raw; // valid while the program keeps it
}
