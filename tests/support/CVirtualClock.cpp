/*
 * Implements the virtual clock. Each timer registers itself in the clock's list while it lives,
 * and Advance repeatedly picks the earliest due armed timer, moves the time there, re-arms it and
 * runs its handler.
 */
#include "support/CVirtualClock.h"

#include <algorithm>

class TVirtualClock::TVirtualTimer : public TArmedTimer {
public:
  explicit TVirtualTimer(TVirtualClock &clock) : clock_(clock) { clock_.timers_.push_back(this); }
  ~TVirtualTimer() override { std::erase(clock_.timers_, this); }

  bool Armed() const { return enabled_ && interval_ > 0; }
  void Arm() override {
    due_ = clock_.now_ + interval_;
    // order_ breaks ties between equal due times, so the one armed first fires first.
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
  // A negative step counts as 0, and a timer due exactly at target still fires.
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
    // Re-arming before the handler lets the handler disable or re-arm the timer itself.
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
