/*
 * Draws the synthetic test pattern and puts the machine's cameras behind TCamera.
 * TTestPatternCamera redraws one picture on each tick of a clock timer and raises OnFrame.
 * TQtCamera either runs that pattern or opens a Qt Multimedia camera. For a real camera, the
 * multimedia thread stores the newest frame under a mutex and posts at most one pending wake-up to
 * the user-interface thread. Positions 1..n are the video inputs and n+1 is the pattern, and
 * opening a position first closes whatever was open. Frames become pictures only when CurrentFrame
 * is asked.
 */
#include "platform/CCamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>

namespace {

// The segments of a seven-segment digit that are lit, bit 0 = top, then
// top right, bottom right, bottom, bottom left, top left, middle.
constexpr std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Fills the lit segments of one digit in the box x, y, w, h. The digit indexes kSegments, so it
// must be 0..9, which the caller ensures with clamp. The stroke is a sixth of the width but at
// least 2 px, so w = 40 gives t = 6.
void DrawDigit(QPainter &painter, int x, int y, int w, int h, int digit) {
  const int t = std::max(2, w / 6); // stroke
  const int half = h / 2;
  // The vertical segments split the height at half, and the lower ones take h - half so an odd
  // height is still covered: h = 81 gives 40 above and 41 below. The middle bar is moved up by t /
  // 2 so it is centred on the split.
  const QRect segments[7] = {
      {x, y, w, t},                       // top
      {x + w - t, y, t, half},            // top right
      {x + w - t, y + half, t, h - half}, // bottom right
      {x, y + h - t, w, t},               // bottom
      {x, y + half, t, h - half},         // bottom left
      {x, y, t, half},                    // top left
      {x, y + half - t / 2, w, t},        // middle
  };
  // Bit s of the table's entry selects segment s, in the order of the array above.
  for (int s = 0; s < 7; ++s)
    if (kSegments[digit] & (1 << s))
      painter.fillRect(segments[s], Qt::white);
}

} // namespace

// Paints the moving colour bars, then the clock band on top of them. The picture is always size;
// with the default 640 x 480, each bar is 80 px wide.
QImage DrawTestPattern(std::int64_t tickMs, const QTime &wallTime, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                Qt::magenta, Qt::red,    Qt::blue, Qt::black};
  const int barCount = int(std::size(bars));
  const int barWidth = std::max(1, size.width() / barCount);
  // The bars move one bar width every two seconds, so a viewer sees motion.
  const int shift = int((tickMs % 2000) * barWidth / 2000);
  // Drawing from -1 to barCount fills the gap that the shift opens at the left and the bar pushed
  // past the right edge. The double modulo maps -1 to the last colour, so the index stays within
  // the table.
  for (int i = -1; i <= barCount; ++i) {
    const QColor &colour = bars[((i % barCount) + barCount) % barCount];
    painter.fillRect(i * barWidth + shift, 0, barWidth, size.height(), colour);
  }
  // The clock: hh:mm:ss in a dark band across the middle.
  const int digitW = size.width() / 16;
  const int digitH = digitW * 2;
  // Centres a band digitH + 16 tall: at 480 px high it is (480 - 80) / 2 - 8 = 192, and the digits
  // start 8 px below the band's top.
  const int bandY = (size.height() - digitH) / 2 - 8;
  painter.fillRect(0, bandY, size.width(), digitH + 16, QColor(0x20, 0x20, 0x20));
  const int values[3] = {wallTime.hour(), wallTime.minute(), wallTime.second()};
  const int gap = digitW / 3;
  // The visible width is six digits, five gaps between them and two extra gaps for the colons. At
  // 640 px, gap = 13, so the width is 240 + 91 = 331 and x = 154.
  int x = (size.width() - (6 * digitW + 5 * gap + 2 * gap)) / 2;
  for (int part = 0; part < 3; ++part) {
    for (const int digit : {values[part] / 10, values[part] % 10}) {
      DrawDigit(painter, x, bandY + 8, digitW, digitH, std::clamp(digit, 0, 9));
      x += digitW + gap;
    }
    if (part < 2) {
      // After the second digit of the hours and of the minutes, x is one gap past it. The colon's
      // two dots go into that gap at a third and two thirds of the digit height, then x skips one
      // more gap.
      painter.fillRect(x - gap / 2, bandY + 8 + digitH / 3, gap / 2, gap / 2, Qt::white);
      painter.fillRect(x - gap / 2, bandY + 8 + 2 * digitH / 3, gap / 2, gap / 2, Qt::white);
      x += gap;
    }
  }
  painter.end();
  return image;
}

// The timer is created disabled, so nothing is drawn until Start. Because enabling starts a full
// interval, the first picture comes 100 ms after Start. Stop leaves frame_ as it was.
TTestPatternCamera::TTestPatternCamera(TClock &clock) : clock_(clock) {
  timer_ = clock_.CreateTimer(kTestPatternIntervalMs, [this] {
    frame_ = DrawTestPattern(clock_.TickCount(), clock_.Now().time());
    if (OnFrame)
      OnFrame();
  });
}

void TTestPatternCamera::Start() {
  timer_->SetEnabled(true);
}

void TTestPatternCamera::Stop() {
  timer_->SetEnabled(false);
}

bool TTestPatternCamera::Running() const {
  return timer_->Enabled();
}

namespace {

// Frames come from the multimedia thread. The newest is kept under a lock and
// the user-interface thread is woken once; frames arriving before it looks
// replace one another. The capture session exists only while a camera is
// open, so a program that never opens one never starts the media backend.
class TQtCamera final : public TCamera {
public:
  // Forwards the pattern's ticks and reads OnFrame at each tick, so a handler set after
  // construction still gets them.
  explicit TQtCamera(TClock &clock) : pattern_(clock) {
    pattern_.OnFrame = [this] {
      if (OnFrame)
        OnFrame();
    };
  }
  ~TQtCamera() override { Close(); }

  // The test pattern is always listed last, which Open relies on when it takes position n + 1 as
  // the pattern.
  QStringList Devices() const override {
    QStringList names;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
      names.append(device.description());
    names.append(kTestPatternDevice);
    return names;
  }

  // With two video inputs, positions 1 and 2 open cameras, 3 opens the pattern, and 0, negatives
  // or 4 return false with everything closed.
  bool Open(int position) override {
    Close();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (position >= 1 && position <= inputs.size()) {
      OpenCamera(inputs[position - 1]);
      return true;
    }
    if (position == inputs.size() + 1) {
      pattern_.Start();
      return true;
    }
    return false;
  }

  // Stops the camera before its session, sink and camera are destroyed, and resets the session
  // before the objects it refers to. Clearing newest_ under the lock makes CurrentFrame null until
  // a new frame arrives.
  void Close() override {
    pattern_.Stop();
    if (camera_) {
      camera_->stop();
      session_.reset();
      sink_.reset();
      camera_.reset();
    }
    QMutexLocker lock(&mutex_);
    newest_ = QVideoFrame();
  }

  bool IsOpen() const override { return camera_ || pattern_.Running(); }

  // Copies the frame handle under the lock and converts it outside, so the multimedia thread is
  // not held up by the conversion.
  QImage CurrentFrame() const override {
    if (pattern_.Running())
      return pattern_.Frame();
    QVideoFrame frame;
    {
      QMutexLocker lock(&mutex_);
      frame = newest_;
    }
    return frame.isValid() ? frame.toImage() : QImage();
  }

private:
  void OpenCamera(const QCameraDevice &device) {
    camera_ = std::make_unique<QCamera>(device);
    sink_ = std::make_unique<QVideoSink>();
    session_ = std::make_unique<QMediaCaptureSession>();
    // DirectConnection runs this handler on the thread that emits the frame. The exchange makes
    // only the first frame after a wake post another one. The posted call clears the flag before
    // OnFrame, so a frame arriving during OnFrame posts again. The camera_ test drops wakes that
    // land after Close.
    QObject::connect(
        sink_.get(), &QVideoSink::videoFrameChanged, &context_,
        [this](const QVideoFrame &frame) {
          {
            QMutexLocker lock(&mutex_);
            newest_ = frame;
          }
          if (!wakePending_.exchange(true))
            QMetaObject::invokeMethod(
                &context_,
                [this] {
                  wakePending_ = false;
                  if (camera_ && OnFrame)
                    OnFrame();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    session_->setVideoSink(sink_.get());
    session_->setCamera(camera_.get());
    camera_->start();
  }

  TTestPatternCamera pattern_;
  // Receiver of the frame connection and of the posted wakes; when it is destroyed, both go with
  // it.
  QObject context_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QMediaCaptureSession> session_;
  mutable QMutex mutex_;
  QVideoFrame newest_;
  std::atomic<bool> wakePending_ = false;
};

} // namespace

std::unique_ptr<TCamera> CreateCamera(TClock &clock) {
  return std::make_unique<TQtCamera>(clock);
}
