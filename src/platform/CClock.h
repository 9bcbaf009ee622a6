#pragma once
// Timers and the tick clock. Every delay of the program goes through a TClock:
// the Qt clock in the program (precise timers: a tick never comes before its
// interval has passed), and in tests a virtual clock of the test-support
// library, where time moves only when the test advances it.

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>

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
  // A one-shot timer: each tick disables it, then runs the handler unless
  // `skip` says otherwise (a window that is going away, say).
  std::unique_ptr<TTimer> CreateOneShotTimer(int milliseconds, std::function<void()> onTimer,
                                             std::function<bool()> skip = {});
};

// The enabled flag and interval rules shared by every clock's timers; a
// clock's timer only says how to arm and disarm itself.
class TArmedTimer : public TTimer {
public:
  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return enabled_; }

protected:
  virtual void Arm() = 0;
  virtual void Disarm() = 0;

  int interval_ = 0;
  bool enabled_ = false;
};

// Precise QTimers and QElapsedTimer; Wait runs a local event loop.
TClock &SystemClock();
