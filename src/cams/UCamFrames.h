#pragma once
// Cam frames: the shrink of a captured picture to the size that is sent, its
// JPEG compression, and the guarded decoding of frames from other people.
//
// A received frame is outside input. Before anything is allocated for it the
// JPEG header is read, and the frame is dropped when it is empty, larger than
// kMaxCamFrameBytes, declares a side above kMaxCamFrameSide pixels or is not
// a colour or grey picture; decoding stops at the first warning (a truncated
// or damaged stream) and after a bounded number of progressive scans. A
// failure is reported as no picture; nothing ends the program.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <optional>

inline constexpr int kCamFrameQuality = 25;
inline constexpr int kMaxCamFrameSide = 640;
// A frame travels in one side-channel frame, whose payload holds at most 65535
// bytes with the sender's name in front.
inline constexpr qsizetype kMaxCamFrameBytes = 65535;
// The shrink targets: a landscape frame is made this wide, any other this high.
inline constexpr int kCamFrameWidth = 240;
inline constexpr int kCamFrameHeight = 220;

// The size a captured frame is shrunk to: wider than high, 240 wide and
// height x 240 / width high; otherwise 220 high and width x 220 / height wide
// (integer arithmetic), never a side below 1. An empty size stays empty.
QSize ShrunkFrameSize(QSize source);
// The frame stretched to that size.
QImage ShrinkFrame(const QImage &frame);

// One compressor and one decompressor, reused from frame to frame. Not shared
// between threads.
class TFrameCodec {
public:
  TFrameCodec();
  ~TFrameCodec();
  TFrameCodec(const TFrameCodec &) = delete;
  TFrameCodec &operator=(const TFrameCodec &) = delete;

  // The picture as a baseline JPEG; empty when it cannot be compressed.
  QByteArray Compress(const QImage &image, int quality = kCamFrameQuality);
  // The picture of a received frame, or nothing when it is refused or broken.
  std::optional<QImage> Decode(QByteArrayView jpeg);
  // The checks of Decode without decoding.
  bool HeaderPasses(QByteArrayView jpeg);

private:
  void ResetDecompressor();
  void *compressor_ = nullptr;
  void *decompressor_ = nullptr;
};

// Whether bytes pass as a cam frame without decoding them: within the byte
// bound, a JPEG header that reads, sides from 1 to kMaxCamFrameSide, not
// CMYK. (The video server checks what it relays so.)
bool IsAcceptableFrame(QByteArrayView jpeg);
