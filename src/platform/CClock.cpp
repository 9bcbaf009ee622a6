/*
 * Gives TClock its timer helpers and supplies the Qt-backed clock. TArmedTimer owns the enabled
 * flag and interval and tells the concrete timer to Arm or Disarm. TQtTimer maps these onto a
 * precise QTimer. TQtClock hands out such timers, reads a QElapsedTimer started when the clock is
 * built, and waits in a nested event loop. SystemClock returns one clock made on first call.
 */
#include "platform/CClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

std::unique_ptr<TTimer> TClock::CreateTimer(int milliseconds, std::function<void()> onTimer) {
  auto timer = CreateTimer();
  timer->SetInterval(milliseconds);
  timer->OnTimer = std::move(onTimer);
  return timer;
}

std::unique_ptr<TTimer> TClock::CreateOneShotTimer(int milliseconds, std::function<void()> onTimer,
                                                   std::function<bool()> skip) {
  std::unique_ptr<TTimer> timer = CreateTimer(milliseconds, nullptr);
  TTimer *raw = timer.get();
  // The timer owns this handler, so raw is valid whenever it runs. It disables itself first, so
  // the handler may enable it again without a second tick slipping in.
  raw->OnTimer = [raw, onTimer = std::move(onTimer), skip = std::move(skip)] {
    raw->SetEnabled(false);
    if (onTimer && !(skip && skip()))
      onTimer();
  };
  return timer;
}

void TArmedTimer::SetInterval(int milliseconds) {
  // Negative intervals become 0. Re-arming an enabled timer makes the next tick a full new
  // interval away.
  interval_ = std::max(0, milliseconds);
  if (enabled_)
    Arm();
}

void TArmedTimer::SetEnabled(bool enabled) {
  // Enabling an enabled timer changes nothing and does not restart it; Restart disables it first
  // for that.
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  if (enabled_)
    Arm();
  else
    Disarm();
}

namespace {

class TQtTimer : public TArmedTimer {
public:
  TQtTimer() {
    // A coarse timer may tick up to 5% before its interval is over; every
    // time-out and throttle of the program counts on the full interval.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Copied: the handler may destroy this timer.
      if (auto handler = OnTimer)
        handler();
    });
  }

private:
  void Arm() override {
    // An interval of 0 stops the QTimer, so such a timer never ticks.
    if (interval_ > 0)
      timer_.start(interval_);
    else
      timer_.stop();
  }
  void Disarm() override { timer_.stop(); }

  QTimer timer_;
};

class TQtClock : public TClock {
public:
  TQtClock() { elapsed_.start(); }
  std::unique_ptr<TTimer> CreateTimer() override { return std::make_unique<TQtTimer>(); }
  std::int64_t TickCount() const override { return elapsed_.elapsed(); }
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
  // The nested loop keeps handling other events until the single shot quits it, so handlers can
  // run during the wait.
  void Wait(int milliseconds) override {
    QEventLoop loop;
    QTimer::singleShot(std::max(0, milliseconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }

private:
  QElapsedTimer elapsed_;
};

} // namespace

TClock &SystemClock() {
  static TQtClock clock;
  return clock;
}
