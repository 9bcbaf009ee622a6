#pragma once
// The server messages of a framed connection, as the fuzz targets of the chat
// and contact connections feed them. The input is a chunk size and a list of
// messages, each an opcode, a two-byte length and that many plain payload
// bytes. The target opens the connection over a socket it drives, answers the
// hello with a key reply, then frames each message with the session key the
// client holds at that moment (a message with the key reply's opcode gives the
// client a new key, and the target follows it) and delivers the frames in
// chunks of the given size. Last, the server closes the connection.

#include "common/UText.h"
#include "protocol/UFrame.h"

#include "fuzz_connection.h"

namespace fuzz {

inline constexpr std::uint8_t kKeyReply = 0x80;

// Frames every message of the input; connect has made the socket's client
// send its hello.
inline void DeliverMessages(TInput &in, TSocket &socket) {
  const qsizetype chunk = 1 + in.Byte();
  QByteArray key = "fuzz-session-key";
  QByteArray stream = *BuildFrame(kKeyReply, key, {}, TPayloadMode::Text);
  while (!in.Empty()) {
    const std::uint8_t opcode = in.Byte();
    const QByteArrayView payload = in.Take(in.Word());
    if (const auto frame = BuildFrame(opcode, payload, key, TPayloadMode::Raw))
      stream += *frame;
    if (opcode == kKeyReply) {
      const QStringList fields = SplitPlainFields(payload);
      if (!fields.isEmpty())
        key = ToWire(fields[0]);
    }
  }
  InChunks(stream, chunk, [&](QByteArrayView piece) { socket.Deliver(piece); });
  socket.PeerClose();
}

} // namespace fuzz
