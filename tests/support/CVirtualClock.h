#pragma once
// A clock for tests: time stands still until the test advances it, and due
// timers fire at once, in order, so no test sleeps through a real time-out.

#include "platform/CClock.h"

#include <vector>

// Due timers fire in order of their due time (equal times in the order they
// were armed); a timer re-arms itself by its interval, so advancing 180,000 ms
// fires a 60,000 ms timer three times.
class TVirtualClock : public TClock {
public:
  explicit TVirtualClock(QDateTime start = QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
  ~TVirtualClock() override;

  std::unique_ptr<TTimer> CreateTimer() override;
  using TClock::CreateTimer;
  std::int64_t TickCount() const override { return now_; }
  QDateTime Now() const override { return start_.addMSecs(now_); }
  // Advances the time, firing every timer that falls due on the way.
  void Wait(int milliseconds) override { Advance(milliseconds); }
  void Advance(std::int64_t milliseconds);
  // Number of enabled timers (a test can check that nothing is left running).
  int EnabledTimers() const;

private:
  class TVirtualTimer;
  friend class TVirtualTimer;

  QDateTime start_;
  std::int64_t now_ = 0;
  std::uint64_t armCounter_ = 0;
  std::vector<TVirtualTimer *> timers_;
};
