/*
 * Wires a server-side framed peer to its socket. Every opcode goes to Received, which deciphers
 * the payload in text mode for the opcodes given at construction and in the peer's current mode
 * otherwise, then hands the fields and plain bytes to OnFrame. SendKeyReply switches key and mode,
 * so frames meant for raw mode must follow it. Outgoing bytes go through SendRaw, which drops them
 * while disconnected and counts the sent bytes.
 */
#include "protocol/CFramePeer.h"

TFramePeer::TFramePeer(std::unique_ptr<TClientSocket> socket, QSet<std::uint8_t> textModeOpcodes)
    : socket_(std::move(socket)), textModeOpcodes_(std::move(textModeOpcodes)) {
  // A handler is set for all 256 opcodes, so no client frame goes unanswered; each lambda captures
  // its own opcode for Received.
  for (int opcode = 0; opcode < 256; ++opcode)
    receiver_.Dispatcher().SetHandler(static_cast<std::uint8_t>(opcode),
                                      [this, opcode](QByteArrayView payload) {
                                        Received(static_cast<std::uint8_t>(opcode), payload);
                                      });
  socket_->OnDataAvailable = [this] { receiver_.ReceiveChunk(socket_->Read()); };
  socket_->OnClosed = [this] {
    // A partial frame left in the receive buffer is dropped before OnClosed runs.
    receiver_.Buffer().Clear();
    if (OnClosed)
      OnClosed();
  };
}

TFramePeer::~TFramePeer() {
  socket_->Unhook();
}

void TFramePeer::SendKeyReply(const QByteArray &sessionKey) {
  // The reply itself is framed with no session key and in text mode, so a client that lacks the
  // key can read it; the key and raw mode apply only to the frames after it.
  sessionKey_.clear();
  mode_ = TPayloadMode::Text;
  Send(0x80, sessionKey);
  sessionKey_ = sessionKey;
  mode_ = TPayloadMode::Raw;
}

void TFramePeer::SendFields(std::uint8_t opcode, const QStringList &fields) {
  Send(opcode, JoinFields(fields));
}

void TFramePeer::Send(std::uint8_t opcode, QByteArrayView plainPayload) {
  if (const auto frame = BuildFrame(opcode, plainPayload, sessionKey_, mode_))
    SendRaw(*frame);
}

void TFramePeer::SendRaw(QByteArrayView bytes) {
  if (!socket_->IsConnected())
    return;
  socket_->Send(bytes);
  receiver_.Counters().sent += static_cast<std::uint64_t>(bytes.size());
}

void TFramePeer::Close() {
  socket_->Close();
}

void TFramePeer::Received(std::uint8_t opcode, QByteArrayView payload) {
  // With the default set, the sign-ins 0xBF and 0xBA are read in text mode even after SendKeyReply
  // has switched the peer to raw mode.
  const TPayloadMode mode = textModeOpcodes_.contains(opcode) ? TPayloadMode::Text : mode_;
  const QByteArray plain = DecipherPayload(payload, sessionKey_, mode);
  if (OnFrame)
    OnFrame(opcode, SplitPlainFields(plain), plain);
}
