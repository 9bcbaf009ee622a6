#pragma once
// Timers and the tick clock. Every delay of the program goes through a TClock:
// the Qt clock in the program, the virtual clock in tests, where time moves
// only when the test advances it and due timers fire at once, in order.

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A repeating timer on the user-interface thread. Enabling a disabled timer
// starts a full interval; disabling and enabling again restarts it; changing the
// interval of an enabled timer restarts it too. An interval of 0 never ticks. A
// one-shot timer is one whose tick handler disables it first.
class TTimer {
public:
  virtual ~TTimer() = default;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  // Disables and enables again: the next tick comes a full interval from now.
  void Restart() {
    SetEnabled(false);
    SetEnabled(true);
  }

  std::function<void()> OnTimer;
};

class TClock {
public:
  virtual ~TClock() = default;
  // A new timer, disabled, interval 0. Timers must not outlive their clock.
  virtual std::unique_ptr<TTimer> CreateTimer() = 0;
  // Milliseconds on a monotonic clock (the tick count).
  virtual std::int64_t TickCount() const = 0;
  // The wall-clock time, local.
  virtual QDateTime Now() const = 0;
  // Pauses while still handling events; handlers guard against re-entry.
  virtual void Wait(int milliseconds) = 0;

  // A timer with its interval and tick handler set, disabled.
  std::unique_ptr<TTimer> CreateTimer(int milliseconds, std::function<void()> onTimer);
};

// QTimer and QElapsedTimer; Wait runs a local event loop.
TClock &SystemClock();

// Time stands still until Advance. Due timers fire in order of their due time
// (equal times in the order they were armed); a timer re-arms itself by its
// interval, so advancing 180,000 ms fires a 60,000 ms timer three times.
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
