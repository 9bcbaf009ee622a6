/*
 * Tests the two clocks behind the program's timers: a virtual clock whose time moves only through
 * Advance or Wait, firing due timers as it goes, and the system clock, whose timers tick on the Qt
 * event loop. A timer is created with an interval and a callback, and does nothing until
 * SetEnabled(true). Restart and SetInterval count a full interval from the moment they are called.
 * Callbacks may disable their own timer and destroy or create other timers.
 */
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

TEST(VirtualClock, FiresDueTimersInOrderAndRearmsThem) {
  TVirtualClock clock;
  QStringList ticks;
  auto fast =
      clock.CreateTimer(300, [&] { ticks << QStringLiteral("fast@%1").arg(clock.TickCount()); });
  auto slow =
      clock.CreateTimer(500, [&] { ticks << QStringLiteral("slow@%1").arg(clock.TickCount()); });
  // An interval of 0 never fires, even when enabled.
  auto never = clock.CreateTimer(0, [&] { ticks << QStringLiteral("never"); });
  slow->SetEnabled(true);
  fast->SetEnabled(true);
  never->SetEnabled(true);
  clock.Advance(999);
  // Timers fire in order of due time, and TickCount inside a callback reads that due time: fast at
  // 300, 600 and 900, slow at 500.
  EXPECT_EQ(ticks, (QStringList{"fast@300", "slow@500", "fast@600", "fast@900"}));
  EXPECT_EQ(clock.TickCount(), 999);
  // Two fresh virtual clocks start at the same Now, which moves forward with Advance.
  EXPECT_EQ(clock.Now(), TVirtualClock().Now().addMSecs(999));
}

TEST(VirtualClock, RestartAndIntervalChangesStartAFullInterval) {
  TVirtualClock clock;
  int ticks = 0;
  auto timer = clock.CreateTimer(1000, [&] { ++ticks; });
  timer->SetEnabled(true);
  clock.Advance(900);
  // Restart at 900 moves the due time to 1900, so the advance to 1800 fires nothing and the next
  // 100 ms fires once.
  timer->Restart();
  clock.Advance(900);
  EXPECT_EQ(ticks, 0);
  timer->SetEnabled(true); // already enabled: no restart
  clock.Advance(100);
  EXPECT_EQ(ticks, 1);
  // SetInterval at 1900 makes the next tick due at 1950.
  timer->SetInterval(50);
  clock.Advance(49);
  EXPECT_EQ(ticks, 1);
  clock.Advance(1);
  EXPECT_EQ(ticks, 2);
  timer->SetEnabled(false);
  clock.Advance(10000);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST(VirtualClock, OneShotAndTimersDestroyedOrCreatedInsideATick) {
  TVirtualClock clock;
  std::unique_ptr<TTimer> other;
  int oneShot = 0, otherTicks = 0;
  std::unique_ptr<TTimer> victim =
      clock.CreateTimer(100, [&] { ADD_FAILURE() << "destroyed timer fired"; });
  std::unique_ptr<TTimer> timer;
  // Both timers are due at 100 and this one fires first, so destroying victim inside it must keep
  // victim from firing in the same Advance.
  timer = clock.CreateTimer(100, [&] {
    ++oneShot;
    timer->SetEnabled(false);
    victim.reset();
    // Created at 100, this timer ticks at 110, 120 and 130 within the same Advance.
    other = clock.CreateTimer(10, [&] { ++otherTicks; });
    other->SetEnabled(true);
  });
  timer->SetEnabled(true);
  victim->SetEnabled(true);
  clock.Advance(130);
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(otherTicks, 3);
  clock.Wait(10); // the virtual wait advances time too
  EXPECT_EQ(otherTicks, 4);
}

TEST(SystemClock, TimersTickOnTheEventLoop) {
  TClock &clock = SystemClock();
  int ticks = 0;
  // Ticks need the event loop, which qWaitFor keeps running for up to five seconds.
  auto timer = clock.CreateTimer(1, [&] { ++ticks; });
  timer->SetEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
  timer->SetEnabled(false);
  const int stopped = ticks;
  const std::int64_t before = clock.TickCount();
  // Wait lets at least 5 ms of real time pass, and the disabled timer adds no tick meanwhile.
  clock.Wait(5);
  EXPECT_GE(clock.TickCount() - before, 5);
  EXPECT_EQ(ticks, stopped);
}

TEST(SystemClock, ATimerNeverTicksBeforeItsInterval) {
  // Started at different moments, so that no rounding of the due time to a
  // convenient boundary can hide behind a lucky start.
  TClock &clock = SystemClock();
  constexpr int kTimers = 8, kInterval = 500;
  std::vector<std::unique_ptr<TTimer>> timers;
  std::vector<QElapsedTimer> started(kTimers);
  std::vector<qint64> firstTick(kTimers, -1);
  for (int i = 0; i < kTimers; ++i) {
    // The callback looks up timers and started by index when it runs, so later push_backs moving
    // the vector do not matter.
    timers.push_back(clock.CreateTimer(kInterval, [&, i] {
      timers[i]->SetEnabled(false);
      firstTick[i] = started[i].elapsed();
    }));
    started[i].start();
    timers[i]->SetEnabled(true);
    // 13 ms between starts staggers the due times.
    QTest::qWait(13);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::ranges::count(firstTick, -1) == 0; }, 10000));
  for (int i = 0; i < kTimers; ++i)
    EXPECT_GE(firstTick[i], kInterval) << "timer " << i;
}
