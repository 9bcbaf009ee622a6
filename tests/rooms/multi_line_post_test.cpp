// "Multi Line Post": lines go one by one, 800 ms apart, numbered on request,
// and the user can stop the run between two lines.

#include "rooms/CMultiLinePost.h"

#include "support/CVirtualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each line the run posts is appended to posted through the callback, and the virtual clock drives
// the pauses, so the tests advance time instead of waiting.
struct MultiLinePostTest : ::testing::Test {
  TVirtualClock clock;
  QStringList posted;
  TMultiLinePost run{clock, [this](const QString &line) { posted.append(line); }};
};

TEST_F(MultiLinePostTest, LinesGoEightHundredMillisecondsApartNumbered) {
  QSignalSpy progress(&run, &TMultiLinePost::progress);
  QSignalSpy finished(&run, &TMultiLinePost::finished);
  // The blank second line is skipped and takes no number, so the other three post as 1:, 2: and
  // 3:. The first of them goes at once, inside Start.
  ASSERT_TRUE(run.Start(
      {QStringLiteral("one"), QStringLiteral("  "), QStringLiteral("two"), QStringLiteral("three")},
      true));
  EXPECT_EQ(posted, QStringList{QStringLiteral("1: one")});
  // 799 ms is one short of the pause, so the second line waits for the next 1 ms.
  clock.Advance(799);
  EXPECT_EQ(posted.size(), 1);
  clock.Advance(1);
  EXPECT_EQ(posted, (QStringList{QStringLiteral("1: one"), QStringLiteral("2: two")}));
  EXPECT_FALSE(run.Start({QStringLiteral("again")}, false)) << "one run at a time";
  clock.Advance(800);
  EXPECT_EQ(posted.last(), QStringLiteral("3: three"));
  EXPECT_EQ(finished.count(), 0) << "the last line has its pause too";
  clock.Advance(800);
  ASSERT_EQ(finished.count(), 1);
  // The argument is false here because the run ended on its own; after Cancel it is true.
  EXPECT_FALSE(finished[0][0].toBool());
  ASSERT_EQ(progress.count(), 3);
  EXPECT_EQ(progress[2][0].toString(), QStringLiteral("Posting 3 of 3..."));
  EXPECT_FALSE(run.Running());
}

TEST_F(MultiLinePostTest, CancelStopsBeforeTheNextLine) {
  QSignalSpy finished(&run, &TMultiLinePost::finished);
  ASSERT_TRUE(run.Start({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, false));
  // After 800 ms "b" has gone. Cancel comes before the 1600 ms step, so "c" never posts and no
  // timer stays armed.
  clock.Advance(800);
  run.Cancel();
  clock.Advance(5000);
  EXPECT_EQ(posted, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  ASSERT_EQ(finished.count(), 1);
  EXPECT_TRUE(finished[0][0].toBool());
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(MultiLinePostTest, NothingToPost) {
  EXPECT_FALSE(run.Start({QStringLiteral(""), QStringLiteral(" ")}, true));
  EXPECT_TRUE(posted.isEmpty());
}

} // namespace
