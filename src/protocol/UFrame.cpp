/*
 * Builds outgoing frames and takes incoming byte streams apart into frames and fields. On receipt,
 * TFrameReceiver appends each chunk to a TFrameBuffer, pulls every complete frame out with
 * ExtractFrame and hands it to TFrameDispatcher. The dispatcher passes the still enciphered
 * payload to the handler of its opcode, which then deciphers it with SplitFields. Line cutting and
 * trimming return views into their input and copy nothing.
 */
#include "protocol/UFrame.h"

#include "common/UText.h"

namespace {

constexpr qsizetype kMarkerSize = 6;

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

} // namespace

std::optional<QByteArray> BuildFrame(std::uint8_t opcode, QByteArrayView plainPayload,
                                     QByteArrayView keyString, TPayloadMode mode) {
  // Text mode grows the payload by 16/9 (two Base64 passes): refuse early what
  // cannot fit before spending the cipher on it.
  const qsizetype n = plainPayload.size();
  // For example, 9 plain bytes grow to 12 characters after one pass and to 16 after the second.
  const qsizetype grown = mode == TPayloadMode::Text ? ((n + 2) / 3 * 4 + 2) / 3 * 4 : n;
  if (grown > kMaxFramePayload)
    return std::nullopt;
  const QByteArray payload = EncipherPayload(plainPayload, keyString, mode);
  QByteArray frame;
  frame.reserve(kFrameHeaderSize + payload.size());
  frame.append(kFrameMarker);
  // Header layout: six marker bytes, the length high byte, the length low byte, then the opcode;
  // an empty payload gives a 9-byte frame with length 0.
  frame.append(static_cast<char>(payload.size() >> 8));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  frame.append(static_cast<char>(opcode));
  frame.append(payload);
  return frame;
}

QByteArray JoinFields(const QStringList &fields) {
  QByteArray out;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    // No trailing separator is added; an empty list and a list of one empty field both give an
    // empty result.
    if (i > 0)
      out.append(kFieldSeparator);
    out.append(ToWire(fields[i]));
  }
  return out;
}

// With the separator on, "a\r\nb\xC0\x80c\n" gives "a", "b" and "c", and "a\n\nb" keeps the empty
// middle line. A C0 not followed by 80 stays in its line. The views are valid only while the bytes
// of text live.
QList<QByteArrayView> CutLines(QByteArrayView text, bool separatorEndsLine) {
  QList<QByteArrayView> lines;
  const qsizetype n = text.size();
  qsizetype lineStart = 0;
  qsizetype i = 0;
  while (i < n && text[i] != '\0') {
    const char c = text[i];
    qsizetype endLength = 0;
    if (c == '\r')
      endLength = (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    else if (c == '\n')
      endLength = 1;
    else if (separatorEndsLine && c == '\xC0' && i + 1 < n && text[i + 1] == '\x80')
      endLength = 2; // the separator counts as a CR LF pair
    if (endLength == 0) {
      ++i;
      continue;
    }
    lines.append(text.sliced(lineStart, i - lineStart));
    i += endLength;
    lineStart = i;
  }
  if (i > lineStart)
    lines.append(text.sliced(lineStart, i - lineStart));
  return lines;
}

QStringList SplitPlainFields(QByteArrayView plain) {
  QStringList fields;
  // Separator mode is on, so a CR or LF inside a field also starts a new field.
  for (const QByteArrayView line : CutLines(plain, true))
    fields.append(FromWire(line));
  return fields;
}

QStringList SplitFields(QByteArrayView encipheredPayload, QByteArrayView keyString,
                        TPayloadMode mode) {
  return SplitPlainFields(DecipherPayload(encipheredPayload, keyString, mode));
}

QStringList SplitSubList(const QString &field, QChar separator) {
  // split keeps empty parts: "a\x01\x01b" gives three items.
  return field.isEmpty() ? QStringList() : field.split(separator);
}

bool IsRefusalChunk(QByteArrayView chunk) {
  // Only an exact match counts: a "NO" that arrives in pieces, or together with frame bytes, goes
  // to the buffer as data.
  return chunk == kRefusalChunk;
}

void TFrameBuffer::AppendReceived(QByteArrayView chunk) {
  // Compact before growing so consumed bytes never pile up.
  if (start_ > 0 && start_ >= data_.size() / 2) {
    data_.remove(0, start_);
    start_ = 0;
  }
  data_.append(chunk);
}

qsizetype TFrameBuffer::FindMarker() const {
  const char *p = data_.constData();
  const qsizetype end = data_.size() - kMarkerSize;
  for (qsizetype i = start_; i <= end; ++i) {
    // Matches the upper-case marker while ignoring ASCII letter case. The scan stops at size - 6,
    // so a whole marker must be present, and the index returned counts from the start of data_,
    // not from start_.
    if (Upper(p[i]) != 'K')
      continue;
    qsizetype k = 1;
    while (k < kMarkerSize && Upper(p[i + k]) == kFrameMarker[k])
      ++k;
    if (k == kMarkerSize)
      return i;
  }
  return -1;
}

void TFrameBuffer::Consume(qsizetype count) {
  start_ += count;
  if (start_ >= data_.size()) {
    data_.clear();
    start_ = 0;
  }
}

std::optional<QByteArray> TFrameBuffer::ExtractFrame() {
  const qsizetype marker = FindMarker();
  if (marker < 0) {
    // Keep only the tail in which a marker could still begin.
    const qsizetype keep = kMarkerSize - 1;
    // Keeps the last five bytes: 100 buffered bytes with no marker shrink to 5.
    if (Size() > keep)
      Consume(Size() - keep);
    return std::nullopt;
  }
  Consume(marker - start_);
  // Marker plus the two length bytes. Length bytes 0x01 0x02 mean 258 payload bytes and a 267-byte
  // frame, opcode included.
  if (Size() < 8)
    return std::nullopt;
  const auto *p = reinterpret_cast<const unsigned char *>(data_.constData() + start_);
  const qsizetype length = (p[6] << 8) | p[7];
  if (Size() < kFrameHeaderSize + length)
    return std::nullopt;
  QByteArray frame = data_.sliced(start_, kFrameHeaderSize + length);
  Consume(kFrameHeaderSize + length);
  return frame;
}

void TFrameBuffer::Clear() {
  data_.clear();
  start_ = 0;
}

void TFrameDispatcher::SetHandler(std::uint8_t opcode, THandler handler) {
  if (handler)
    handlers_[opcode] = std::move(handler);
  else
    handlers_.erase(opcode);
}

void TFrameDispatcher::DispatchFrame(QByteArrayView frame) const {
  if (frame.size() < kFrameHeaderSize)
    return;
  // The opcode is byte 8; the payload view is whatever follows it and may be empty.
  const auto it = handlers_.find(static_cast<std::uint8_t>(frame[8]));
  if (it != handlers_.end())
    it->second(frame.sliced(kFrameHeaderSize));
}

bool TFrameReceiver::ReceiveChunk(QByteArrayView chunk) {
  counters_.received += static_cast<std::uint64_t>(chunk.size());
  if (IsRefusalChunk(chunk))
    return true;
  buffer_.AppendReceived(chunk);
  // Handlers run inside this loop in frame order; a handler that clears the buffer ends the loop
  // at the next extraction.
  while (const auto frame = buffer_.ExtractFrame())
    dispatcher_.DispatchFrame(*frame);
  return false;
}

namespace {
bool UpToSpace(char c) {
  // The cast to unsigned keeps bytes from 80 hex upward, which a signed char would make negative,
  // from counting as controls.
  return static_cast<unsigned char>(c) <= 0x20;
}
bool UpToSpace(QChar c) {
  return c.unicode() <= 0x20;
}

// Shrinks the view from both ends without copying; text made only of such codes becomes empty.
template <typename View> View TrimCodesUpToSpace(View text) {
  const auto trimmed = [](auto c) { return UpToSpace(c); };
  while (!text.isEmpty() && trimmed(text.front()))
    text = text.sliced(1);
  while (!text.isEmpty() && trimmed(text.back()))
    text.chop(1);
  return text;
}
} // namespace

QStringView TrimControls(QStringView text) {
  return TrimCodesUpToSpace(text);
}

QByteArrayView TrimControls(QByteArrayView text) {
  return TrimCodesUpToSpace(text);
}
