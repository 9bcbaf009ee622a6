/*
 * Shrinks camera frames to the cam frame size and converts between images and JPEG through
 * libjpeg-turbo. TFrameCodec owns one compressor and one decompressor handle for its whole life.
 * Decode and HeaderPasses check each JPEG's header against byte, side and colour-space limits
 * before any pixel work, and any failure swaps in a fresh decompressor. IsAcceptableFrame checks
 * headers with a codec of its own for each thread.
 */
#include "cams/UCamFrames.h"

#include <turbojpeg.h>

#include <algorithm>

QSize ShrunkFrameSize(QSize source) {
  // A zero or negative side gives an empty size, which ShrinkFrame turns into a null image.
  if (source.width() <= 0 || source.height() <= 0)
    return {};
  const qint64 w = source.width();
  const qint64 h = source.height();
  // The longer side takes the frame's full side and the other is scaled in proportion, truncated
  // and at least 1; a square source goes to the height branch. qint64 keeps the product from
  // overflowing.
  if (w > h)
    return {kCamFrameWidth, int(std::max<qint64>(1, h * kCamFrameWidth / w))};
  return {int(std::max<qint64>(1, w * kCamFrameHeight / h)), kCamFrameHeight};
}

QImage ShrinkFrame(const QImage &frame) {
  const QSize size = ShrunkFrameSize(frame.size());
  if (size.isEmpty())
    return {};
  // The size already keeps the aspect ratio, so none is imposed here; the scaling is fast
  // nearest-pixel.
  return frame.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Either init may fail and return null; every method checks the handle before using it.
TFrameCodec::TFrameCodec() : compressor_(tjInitCompress()), decompressor_(tjInitDecompress()) {}

TFrameCodec::~TFrameCodec() {
  if (compressor_)
    tjDestroy(compressor_);
  if (decompressor_)
    tjDestroy(decompressor_);
}

QByteArray TFrameCodec::Compress(const QImage &image, int quality) {
  // Returns empty with no compressor, a null image or a failed compression; the quality is passed
  // through unchanged.
  if (!compressor_ || image.isNull())
    return {};
  // 32-bit pixels 0xffRRGGBB lie in memory as B, G, R, X on this little-endian
  // machine.
  const QImage pixels =
      image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
          ? image
          : image.convertToFormat(QImage::Format_RGB32);
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  const int failed =
      tjCompress2(compressor_, pixels.constBits(), pixels.width(), int(pixels.bytesPerLine()),
                  pixels.height(), TJPF_BGRX, &jpeg, &size, TJSAMP_420, quality, 0);
  QByteArray out;
  if (!failed && jpeg)
    out = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size));
  // The buffer tjCompress2 allocated is freed after the copy, and also when compression failed.
  tjFree(jpeg);
  return out;
}

namespace {

// The sides of a frame whose header passes the checks; nothing otherwise.
std::optional<QSize> CheckedHeader(void *decompressor, QByteArrayView jpeg) {
  // Empty or oversized input is rejected without calling into libjpeg.
  if (!decompressor || jpeg.isEmpty() || jpeg.size() > kMaxCamFrameBytes)
    return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(decompressor, reinterpret_cast<const unsigned char *>(jpeg.data()),
                          static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                          &colourspace) != 0)
    return std::nullopt;
  if (width <= 0 || height <= 0 || width > kMaxCamFrameSide || height > kMaxCamFrameSide)
    return std::nullopt;
  // Four-channel colour spaces are rejected.
  if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
    return std::nullopt;
  return QSize(width, height);
}

} // namespace

bool IsAcceptableFrame(QByteArrayView jpeg) {
  // Created on first use in each thread and kept for that thread's life.
  thread_local TFrameCodec codec;
  return codec.HeaderPasses(jpeg);
}

bool TFrameCodec::HeaderPasses(QByteArrayView jpeg) {
  if (CheckedHeader(decompressor_, jpeg))
    return true;
  ResetDecompressor();
  return false;
}

// A decompressor that met an error may be left in the middle of a stream and
// refuse every later one; a fresh one keeps a bad frame from costing more
// than itself.
void TFrameCodec::ResetDecompressor() {
  if (decompressor_)
    tjDestroy(decompressor_);
  decompressor_ = tjInitDecompress();
}

std::optional<QImage> TFrameCodec::Decode(QByteArrayView jpeg) {
  const std::optional<QSize> size = CheckedHeader(decompressor_, jpeg);
  if (!size) {
    ResetDecompressor();
    return std::nullopt;
  }
  auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.data());
  const int width = size->width(), height = size->height();
  // The buffer is sized from the checked header, so tjDecompress2 writes exactly width by height
  // pixels; a failed allocation returns nothing without a reset.
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull())
    return std::nullopt;
  // A warning fails the frame as an error would, and the number of progressive scans is limited.
  if (tjDecompress2(decompressor_, bytes, static_cast<unsigned long>(jpeg.size()), image.bits(),
                    width, int(image.bytesPerLine()), height, TJPF_BGRX,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    ResetDecompressor();
    return std::nullopt;
  }
  return image;
}
