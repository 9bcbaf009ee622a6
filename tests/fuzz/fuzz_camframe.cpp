// Fuzz target of the decoding of received cam frames: any bytes as a frame's
// JPEG. Besides crashes, hangs and huge allocations it checks that a picture
// comes only within the side bounds and only from bytes the video server's
// quick check passes, and that a bad frame costs only itself: a sound frame
// decodes again afterwards.

#include "cams/UCamFrames.h"

#include "fuzz_support.h"

namespace {

const QByteArray &SoundFrame() {
  static const QByteArray frame = [] {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xE0));
    TFrameCodec codec;
    return codec.Compress(image);
  }();
  return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static TFrameCodec codec;
  fuzz::TInput in(data, size);
  const QByteArrayView jpeg = in.Rest();
  const std::optional<QImage> picture = codec.Decode(jpeg);
  if (picture) {
    fuzz::Require(picture->width() >= 1 && picture->width() <= kMaxCamFrameSide);
    fuzz::Require(picture->height() >= 1 && picture->height() <= kMaxCamFrameSide);
    fuzz::Require(IsAcceptableFrame(jpeg));
  }
  const std::optional<QImage> again = codec.Decode(SoundFrame());
  fuzz::Require(again && again->size() == QSize(16, 12));
  return 0;
}
