/*
 * Moves a test socket through Idle, Connecting and Connected at the test's command, and fires the
 * owner's callbacks from inside the test's own calls rather than from an event loop. Only
 * Connected lets sends be recorded and received bytes queue.
 */
#include "platform/CFakeSocket.h"

void TFakeClientSocket::Connect() {
  ++connectCalls_;
  // A new attempt starts with no unread bytes left from the previous connection.
  pending_.clear();
  state_ = TState::Connecting;
}

void TFakeClientSocket::Send(QByteArrayView bytes) {
  if (state_ == TState::Connected)
    sent_.append(bytes.toByteArray());
}

QByteArray TFakeClientSocket::Read() { return std::exchange(pending_, {}); }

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

void TFakeClientSocket::PeerClose() { End(); }

QList<QByteArray> TFakeClientSocket::TakeSent() { return std::exchange(sent_, {}); }

void TFakeClientSocket::End() {
  // An idle socket reports nothing, so OnClosed fires once per connection or attempt.
  if (state_ == TState::Idle)
    return;
  state_ = TState::Idle;
  pending_.clear();
  if (OnClosed)
    OnClosed();
}
