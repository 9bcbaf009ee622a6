#pragma once
// Video capture. A camera lists its sources (the machine's video inputs, then
// the synthetic "Test Pattern"), opens one by its 1-based position, tells its
// owner once for each new frame and hands out the newest frame as a picture.
// Frames that come faster than the owner takes them replace one another; they
// never queue.

#include "platform/CClock.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

inline const QString kTestPatternDevice = QStringLiteral("Test Pattern");

class TCamera {
public:
  virtual ~TCamera() = default;
  // The descriptions of the sources, in order; position 1 is the first.
  virtual QStringList Devices() const = 0;
  // Opens the source at this position (closing any other); false when there
  // is none there or it cannot start.
  virtual bool Open(int position) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The newest frame (null before the first).
  virtual QImage CurrentFrame() const = 0;

  // A new frame is ready; raised on the user-interface thread.
  std::function<void()> OnFrame;
};

// The synthetic source: 640 x 480, colour bars moving with the time and a
// clock of the wall time, ten frames a second on the clock given.
inline constexpr int kTestPatternWidth = 640;
inline constexpr int kTestPatternHeight = 480;
inline constexpr int kTestPatternIntervalMs = 100;
// Draws one picture of the test pattern (no fonts needed, so a program without
// a window system can draw it too).
QImage DrawTestPattern(std::int64_t tickMs, const QTime &wallTime,
                       QSize size = {kTestPatternWidth, kTestPatternHeight});

class TTestPatternCamera {
public:
  explicit TTestPatternCamera(TClock &clock);
  void Start();
  void Stop();
  bool Running() const;
  const QImage &Frame() const { return frame_; }
  std::function<void()> OnFrame;

private:
  TClock &clock_;
  std::unique_ptr<TTimer> timer_;
  QImage frame_;
};

// The machine's cameras through Qt Multimedia, then the test pattern.
std::unique_ptr<TCamera> CreateCamera(TClock &clock = SystemClock());
