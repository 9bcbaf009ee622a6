#pragma once
// Frames of the chat and contact server connections: the marker "KIVORA", a
// two-byte big-endian payload length, an opcode byte and the enciphered payload.
// A plain payload is a list of 8-bit text fields joined by the bytes C0 80.

#include "protocol/UCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

inline constexpr QByteArrayView kFrameMarker = "KIVORA";
inline constexpr qsizetype kFrameHeaderSize = 9;
inline constexpr qsizetype kMaxFramePayload = 65535;
inline constexpr QByteArrayView kFieldSeparator = "\xC0\x80";
// The server's plain sign-in refusal, sent unframed.
inline constexpr QByteArrayView kRefusalChunk = "NO";

// Enciphers the payload and frames it. A payload whose enciphered form would not
// fit the two-byte length is refused: nothing is built.
std::optional<QByteArray> BuildFrame(std::uint8_t opcode, QByteArrayView plainPayload,
                                     QByteArrayView keyString, TPayloadMode mode);

// Joins texts (converted to 8-bit) with the field separator.
QByteArray JoinFields(const QStringList &fields);

// Deciphers a received payload and cuts it into its field list.
QStringList SplitFields(QByteArrayView encipheredPayload, QByteArrayView keyString,
                        TPayloadMode mode);
// Cuts an already deciphered payload into its field list: separators become line
// ends, lines end at CR, LF or CR LF, a zero byte ends the list, and a line end
// at the very end adds no empty last field.
QStringList SplitPlainFields(QByteArrayView plainPayload);

// Cuts text into lines: a line ends at CR, LF or CR LF (and, when
// separatorEndsLine, at C0 80), the scan stops at the first zero byte, and a
// line end at the very end adds no empty last line.
QList<QByteArrayView> CutLines(QByteArrayView text, bool separatorEndsLine);

// Trims spaces and control characters (every code up to 20 hex) at both ends,
// the way the network trims its texts; other white space, such as a no-break
// space, is kept.
QStringView TrimControls(QStringView text);
QByteArrayView TrimControls(QByteArrayView text);

// The separators of sub-lists inside a field.
inline constexpr QChar kSubList01(u'\x01');
inline constexpr QChar kSubList1B(u'\x1B');

// A sub-list inside a field, cut at a single separator (kSubList01 or
// kSubList1B); an empty field is an empty list.
QStringList SplitSubList(const QString &field, QChar separator);

// True when a received chunk is exactly the plain refusal "NO".
bool IsRefusalChunk(QByteArrayView chunk);

// The receive buffer of one connection. Bounded: bytes in which no marker can
// start are dropped except the last five (a marker may straddle two chunks), so
// it never holds more than one largest frame plus one chunk.
class TFrameBuffer {
public:
  void AppendReceived(QByteArrayView chunk);
  // The next complete frame (marker to end of payload), removing it and any
  // bytes before its marker; nothing when no complete frame is buffered.
  std::optional<QByteArray> ExtractFrame();
  void Clear();
  qsizetype Size() const { return data_.size() - start_; }

private:
  qsizetype FindMarker() const;
  void Consume(qsizetype count);

  QByteArray data_;
  qsizetype start_ = 0; // bytes before start_ are already consumed
};

// Raw bytes on the wire of one connection, both set to zero on connect.
struct TByteCounters {
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  void Reset() { received = sent = 0; }
};

// Hands each frame's still enciphered payload to the handler of its opcode.
class TFrameDispatcher {
public:
  using THandler = std::function<void(QByteArrayView encipheredPayload)>;
  void SetHandler(std::uint8_t opcode, THandler handler);
  // Drops marker and length, takes the opcode, calls its handler; a frame whose
  // opcode has no handler (or that is shorter than a header) has no effect.
  void DispatchFrame(QByteArrayView frame) const;

private:
  std::unordered_map<std::uint8_t, THandler> handlers_;
};

// The receiving half of a connection: counts bytes, recognises the plain
// refusal, buffers and dispatches complete frames one at a time in order.
class TFrameReceiver {
public:
  TFrameDispatcher &Dispatcher() { return dispatcher_; }
  TFrameBuffer &Buffer() { return buffer_; }
  TByteCounters &Counters() { return counters_; }
  const TByteCounters &Counters() const { return counters_; }

  // Returns true when the chunk was the refusal "NO" (the buffer is then left
  // untouched); otherwise dispatches every complete frame it completes.
  bool ReceiveChunk(QByteArrayView chunk);

private:
  TFrameBuffer buffer_;
  TFrameDispatcher dispatcher_;
  TByteCounters counters_;
};
