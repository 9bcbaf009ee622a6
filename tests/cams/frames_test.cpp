// Received cam frames are outside input: the decoder takes pictures up to 640
// pixels a side and refuses everything else without crashing. The JPEG bytes
// of the fixtures come from Qt's own writer (and libjpeg-turbo for CMYK), not
// from the code under test.
#include "cams/UCamFrames.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>

#include <turbojpeg.h>

#include <gtest/gtest.h>

namespace {

QImage Picture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return image;
}

QByteArray QtJpeg(const QImage &image, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(25);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

QByteArray CmykJpeg() {
  std::vector<unsigned char> pixels(32 * 32 * 4, 0x40);
  tjhandle handle = tjInitCompress();
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), 32, 0, 32, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 50, 0);
  QByteArray out(reinterpret_cast<const char *>(jpeg), qsizetype(size));
  tjFree(jpeg);
  tjDestroy(handle);
  return out;
}

// The frame with the sides of its first SOF header replaced.
QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height) {
  for (qsizetype i = 2; i + 9 < jpeg.size(); ++i)
    if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
      jpeg[i + 5] = char(height >> 8);
      jpeg[i + 6] = char(height & 0xFF);
      jpeg[i + 7] = char(width >> 8);
      jpeg[i + 8] = char(width & 0xFF);
      return jpeg;
    }
  return {};
}

// A progressive frame whose last scan is repeated until there are thousands.
QByteArray EndlessScans() {
  const QByteArray jpeg = QtJpeg(Picture(64, 64), true);
  const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
  const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
  if (lastScan < 0 || end < lastScan)
    return {};
  const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
  QByteArray out = jpeg.left(end);
  while (out.size() + scan.size() < kMaxCamFrameBytes - 2)
    out += scan;
  return out + "\xFF\xD9";
}

TEST(CamFrameDecodeTest, TakesPicturesUpTo640PixelsASide) {
  TFrameCodec codec;
  for (const QSize size : {QSize(640, 480), QSize(480, 640), QSize(1, 1), QSize(240, 180)}) {
    const auto picture = codec.Decode(QtJpeg(Picture(size.width(), size.height())));
    ASSERT_TRUE(picture.has_value()) << size.width() << "x" << size.height();
    EXPECT_EQ(picture->size(), size);
  }
  // Progressive frames within the bounds decode too.
  const auto progressive = codec.Decode(QtJpeg(Picture(64, 48), true));
  ASSERT_TRUE(progressive.has_value());
  EXPECT_EQ(progressive->size(), QSize(64, 48));
}

TEST(CamFrameDecodeTest, RefusesHostileFrames) {
  const QByteArray good = QtJpeg(Picture(320, 240));
  ASSERT_FALSE(good.isEmpty());
  QByteArray garbage(4000, '\0');
  QRandomGenerator random(7);
  for (char &c : garbage)
    c = char(random.bounded(256));
  QByteArray oversized = good;
  oversized.append(QByteArray(kMaxCamFrameBytes, '\0'));
  // headerPasses: the quick check of the video server lets it through (only
  // decoding finds the fault).
  struct TCase {
    const char *name;
    QByteArray bytes;
    bool headerPasses;
  };
  const TCase cases[] = {
      {"empty", {}, false},
      {"truncated", good.left(good.size() / 2), true},
      {"header only", good.left(700), true},
      {"garbage", garbage, false},
      {"garbage after a start marker", "\xFF\xD8" + garbage, false},
      {"641 wide", QtJpeg(Picture(641, 10)), false},
      {"641 high", QtJpeg(Picture(10, 641)), false},
      {"declares 65000 x 65000", WithDeclaredSize(good, 65000, 65000), false},
      {"declares 0 wide", WithDeclaredSize(good, 0, 240), false},
      {"more bytes than a frame holds", oversized, false},
      {"CMYK", CmykJpeg(), false},
      {"endless progressive scans", EndlessScans(), true},
  };
  TFrameCodec codec;
  for (const TCase &c : cases) {
    ASSERT_TRUE(c.bytes.size() > 100 || QByteArrayView(c.name) == "empty") << c.name;
    EXPECT_FALSE(codec.Decode(c.bytes).has_value()) << c.name;
    EXPECT_EQ(IsAcceptableFrame(c.bytes), c.headerPasses) << c.name;
  }
  // The codec is still good for the next frame.
  EXPECT_TRUE(codec.Decode(good).has_value());
}

TEST(CamFrameDecodeTest, TheServerCheckPassesOnlySoundHeaders) {
  EXPECT_TRUE(IsAcceptableFrame(QtJpeg(Picture(240, 180))));
  EXPECT_FALSE(IsAcceptableFrame("not a jpeg at all"));
  EXPECT_FALSE(IsAcceptableFrame(QtJpeg(Picture(700, 10))));
  EXPECT_FALSE(IsAcceptableFrame(CmykJpeg()));
}

TEST(CamFrameCompressTest, MakesAJpegOfTheSameSize) {
  TFrameCodec codec;
  const QByteArray jpeg = codec.Compress(Picture(240, 180));
  ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
  const QImage read = QImage::fromData(jpeg, "JPG");
  EXPECT_EQ(read.size(), QSize(240, 180));
  // Quality 25 keeps the picture recognisable: the corners keep their colours.
  EXPECT_NEAR(qRed(read.pixel(235, 5)), 250, 24);
  EXPECT_NEAR(qGreen(read.pixel(5, 175)), 250, 24);
  EXPECT_TRUE(codec.Compress(QImage()).isEmpty());
}

} // namespace
