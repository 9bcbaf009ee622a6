#include "platform/CClock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

std::unique_ptr<TTimer> TClock::CreateTimer(int milliseconds, std::function<void()> onTimer) {
  auto timer = CreateTimer();
  timer->SetInterval(milliseconds);
  timer->OnTimer = std::move(onTimer);
  return timer;
}

namespace {

// The enabled flag and interval rules shared by both clocks; a clock's timer
// only says how to arm and disarm itself.
class TArmedTimer : public TTimer {
public:
  void SetInterval(int milliseconds) override {
    interval_ = std::max(0, milliseconds);
    if (enabled_)
      Arm();
  }
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    if (enabled == enabled_)
      return;
    enabled_ = enabled;
    if (enabled_)
      Arm();
    else
      Disarm();
  }
  bool Enabled() const override { return enabled_; }

protected:
  virtual void Arm() = 0;
  virtual void Disarm() = 0;

  int interval_ = 0;
  bool enabled_ = false;
};

class TQtTimer : public TArmedTimer {
public:
  TQtTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Copied: the handler may destroy this timer.
      if (auto handler = OnTimer)
        handler();
    });
  }
private:
  void Arm() override {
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
  void Wait(int milliseconds) override {
    QEventLoop loop;
    QTimer::singleShot(std::max(0, milliseconds), &loop, &QEventLoop::quit);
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

class TVirtualClock::TVirtualTimer : public TArmedTimer {
public:
  explicit TVirtualTimer(TVirtualClock &clock) : clock_(clock) { clock_.timers_.push_back(this); }
  ~TVirtualTimer() override { std::erase(clock_.timers_, this); }

  bool Armed() const { return enabled_ && interval_ > 0; }
  void Arm() override {
    due_ = clock_.now_ + interval_;
    order_ = ++clock_.armCounter_;
  }
  void Disarm() override {}

  TVirtualClock &clock_;
  std::int64_t due_ = 0;
  std::uint64_t order_ = 0;
};

TVirtualClock::TVirtualClock(QDateTime start) : start_(std::move(start)) {}

TVirtualClock::~TVirtualClock() = default;

std::unique_ptr<TTimer> TVirtualClock::CreateTimer() {
  return std::make_unique<TVirtualTimer>(*this);
}

void TVirtualClock::Advance(std::int64_t milliseconds) {
  const std::int64_t target = now_ + std::max<std::int64_t>(0, milliseconds);
  for (;;) {
    // Timers may be created, destroyed or re-armed by any handler: look again
    // after every tick instead of holding on to a list.
    TVirtualTimer *next = nullptr;
    for (TVirtualTimer *timer : timers_) {
      if (!timer->Armed() || timer->due_ > target)
        continue;
      if (!next || timer->due_ < next->due_ ||
          (timer->due_ == next->due_ && timer->order_ < next->order_))
        next = timer;
    }
    if (!next)
      break;
    now_ = next->due_;
    next->Arm();
    if (auto handler = next->OnTimer)
      handler();
  }
  now_ = target;
}

int TVirtualClock::EnabledTimers() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                        [](const TVirtualTimer *t) { return t->Armed(); }));
}
