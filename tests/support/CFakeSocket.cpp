#include "support/CFakeSocket.h"

#include <QCoreApplication>

void RunPostedEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void TFakeClientSocket::Connect() {
  ++connectCalls_;
  ++generation_;
  pending_.clear();
  state_ = TState::Connecting;
}

void TFakeClientSocket::Send(QByteArrayView bytes) {
  if (state_ == TState::Connected)
    sent_.append(bytes.toByteArray());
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
  pending_.append(chunk);
  if (OnDataAvailable)
    OnDataAvailable();
}

void TFakeClientSocket::PeerClose() {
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
