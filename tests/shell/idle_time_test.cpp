// Idle time: the desktop's sources in order, then the program's own input.

#include "shell/CIdleTime.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

namespace {

// The constructor asks the sources in list order and keeps the first one that returns a value. The
// "screen saver" source answers nullopt and is passed over, "idle monitor" answers 1234 and is
// chosen, and the third source must never run.
TEST(IdleTime, TakesTheFirstDesktopSourceThatAnswersThenFallsBackToOwnInput) {
  TVirtualClock clock;
  int screenSaverCalls = 0;
  std::optional<std::int64_t> monitor = 1234;
  TIdleTime idle(clock, {{QStringLiteral("screen saver"),
                          [&]() -> std::optional<std::int64_t> {
                            ++screenSaverCalls;
                            return std::nullopt;
                          }},
                         {QStringLiteral("idle monitor"), [&] { return monitor; }},
                         {QStringLiteral("never asked"), []() -> std::optional<std::int64_t> {
                            ADD_FAILURE() << "a later source is asked only when earlier ones fail";
                            return 0;
                          }}});
  EXPECT_EQ(idle.SourceName(), QStringLiteral("idle monitor"));
  // Advancing the virtual clock by 600,000 ms leaves the reading at 1234, because a desktop source
  // reports its own figure and not the time since the program's input.
  clock.Advance(600000);
  EXPECT_EQ(idle.IdleMilliseconds(), 1234) << "input to other programs counts";
  EXPECT_EQ(screenSaverCalls, 1) << "a source that did not answer is not asked again";
}

TEST(IdleTime, WithoutADesktopSourceCountsTheProgramsOwnInput) {
  TVirtualClock clock;
  // With an empty source list, idle time is measured on the virtual clock, so advancing 481,000 ms
  // reads back as exactly 481,000.
  TIdleTime idle(clock, {});
  EXPECT_EQ(idle.SourceName(), QStringLiteral("the program's own input"));
  clock.Advance(481000);
  EXPECT_EQ(idle.IdleMilliseconds(), 481000);
}

} // namespace
