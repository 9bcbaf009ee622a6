// Fuzz target of the frame cutter and the field lists: any bytes, delivered in
// chunks of any size. Besides crashes and hangs it checks that the frames cut
// from the chunks are the frames cut from the same bytes delivered at once,
// that each one is a marker, a length and exactly that many payload bytes, and
// that the receive buffer stays within one largest frame plus one chunk.

#include "common/UText.h"
#include "protocol/UFrame.h"

#include "fuzz_support.h"

#include <QList>

namespace {

QList<QByteArray> CutFrames(QByteArrayView bytes, qsizetype chunk, qsizetype *largestBuffer) {
  TFrameReceiver receiver;
  QList<QByteArray> frames;
  for (int op = 0; op < 256; ++op)
    receiver.Dispatcher().SetHandler(
        static_cast<std::uint8_t>(op), [&, op](QByteArrayView payload) {
          frames.append(QByteArray(1, char(op)) + payload.toByteArray());
        });
  fuzz::InChunks(bytes, chunk, [&](QByteArrayView piece) {
    receiver.ReceiveChunk(piece);
    if (largestBuffer)
      *largestBuffer = std::max(*largestBuffer, receiver.Buffer().Size());
  });
  return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::TInput in(data, size);
  const qsizetype chunk = 1 + in.Byte() % 64;
  const QByteArrayView stream = in.Rest();

  // Frames straight from the buffer: marker (any letter case), length, opcode
  // and exactly the payload the length announces.
  TFrameBuffer buffer;
  fuzz::InChunks(stream, chunk, [&](QByteArrayView piece) {
    buffer.AppendReceived(piece);
    while (const auto frame = buffer.ExtractFrame()) {
      fuzz::Require(frame->size() >= kFrameHeaderSize);
      fuzz::Require(frame->first(kFrameMarker.size()).compare(kFrameMarker, Qt::CaseInsensitive) ==
                    0);
      const qsizetype n = (std::uint8_t(frame->at(6)) << 8) | std::uint8_t(frame->at(7));
      fuzz::Require(frame->size() == kFrameHeaderSize + n);
      // Every payload yields a field list, whatever it deciphers to.
      SplitFields(frame->mid(kFrameHeaderSize), {}, TPayloadMode::Raw);
      SplitFields(frame->mid(kFrameHeaderSize), {}, TPayloadMode::Text);
    }
    fuzz::Require(buffer.Size() <= kFrameHeaderSize + kMaxFramePayload + piece.size());
  });

  // Chunked delivery changes nothing, unless the whole is the plain refusal or
  // a chunk is (a refusal chunk is never buffered).
  bool refusalChunk = false;
  fuzz::InChunks(stream, chunk,
                 [&](QByteArrayView piece) { refusalChunk |= IsRefusalChunk(piece); });
  if (!refusalChunk && !IsRefusalChunk(stream)) {
    qsizetype largest = 0;
    fuzz::Require(CutFrames(stream, chunk, &largest) == CutFrames(stream, stream.size(), nullptr));
    fuzz::Require(largest <= kFrameHeaderSize + kMaxFramePayload + chunk);
  }

  // The plain field list and the sub-lists of its fields.
  const QStringList fields = SplitPlainFields(stream);
  for (const QString &field : fields) {
    fuzz::Require(!field.contains(u'\r') && !field.contains(u'\n') && !field.contains(QChar(0)));
    SplitSubList(field, kSubList01);
    SplitSubList(field, kSubList1B);
  }
  for (const QByteArrayView line : CutLines(stream, true))
    fuzz::Require(!line.contains('\r') && !line.contains('\n'));
  return 0;
}
