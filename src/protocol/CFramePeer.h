#pragma once
// The server end of a framed connection: answers the hello with a session key,
// reads the sign-in in text mode and everything after it in raw mode, and sends
// server messages with the same frame and cipher code as the clients. Used by
// the loopback network and by tests that play the server.

#include "platform/CSocket.h"
#include "protocol/UFrame.h"

#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TFramePeer {
public:
  // opcodes whose payloads always travel in text mode (the sign-ins).
  explicit TFramePeer(std::unique_ptr<TClientSocket> socket,
                      QSet<std::uint8_t> textModeOpcodes = {0xBF, 0xBA});
  ~TFramePeer();
  TFramePeer(const TFramePeer &) = delete;
  TFramePeer &operator=(const TFramePeer &) = delete;

  // Sends the session key with the default key string in text mode, then uses
  // the session key in raw mode for everything that follows.
  void SendKeyReply(const QByteArray &sessionKey);
  void SendFields(std::uint8_t opcode, const QStringList &fields);
  void Send(std::uint8_t opcode, QByteArrayView plainPayload);
  // Bytes as they are, unframed (the refusal "NO").
  void SendRaw(QByteArrayView bytes);
  void Close();
  bool IsConnected() const { return socket_->IsConnected(); }
  const QByteArray &SessionKey() const { return sessionKey_; }
  const TByteCounters &Counters() const { return receiver_.Counters(); }

  // A frame from the client, deciphered and cut into fields; the plain payload
  // comes with it for callers that read it whole.
  std::function<void(std::uint8_t opcode, const QStringList &fields, const QByteArray &plain)>
      OnFrame;
  std::function<void()> OnClosed;

private:
  void Received(std::uint8_t opcode, QByteArrayView payload);

  std::unique_ptr<TClientSocket> socket_;
  QSet<std::uint8_t> textModeOpcodes_;
  TFrameReceiver receiver_;
  QByteArray sessionKey_;
  TPayloadMode mode_ = TPayloadMode::Text;
};
