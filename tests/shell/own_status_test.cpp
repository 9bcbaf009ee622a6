// The user's own presence on the virtual clock, without connections.

#include "platform/CClock.h"
#include "shell/COwnStatus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct OwnStatusTest : ::testing::Test {
  OwnStatusTest() {
    own.SendStatus = [this](const QString &status) { sentStatus << status; };
    own.SendVisibility = [this](bool visible) { sentVisibility << visible; };
  }
  TVirtualClock clock;
  bool exiting = false;
  TOwnStatus own{clock, exiting};
  QStringList sentStatus;
  QList<bool> sentVisibility;
};

TEST_F(OwnStatusTest, VisibilityNoticesAreSilentInGameMode) {
  QSignalSpy notices(&own, &TOwnStatus::notice);
  own.ToggleVisibility();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.takeFirst().at(1).toString(), QStringLiteral("You are now showing as offline."));
  EXPECT_FALSE(own.VisibilityToggleEnabled()) << "the toggle rests 2,000 ms";
  own.ToggleVisibility();
  EXPECT_EQ(sentVisibility, QList<bool>{false});
  clock.Advance(2000);

  own.ToggleGameMode();
  ASSERT_EQ(notices.size(), 1); // Game Mode's own notice
  notices.clear();
  own.ToggleVisibility();
  EXPECT_TRUE(notices.isEmpty()) << "no desktop notice while Game Mode is on";
  EXPECT_EQ(sentVisibility, (QList<bool>{false, true})) << "the server still hears it";
}

TEST_F(OwnStatusTest, HandlersReturnOnceExitHasBegun) {
  exiting = true;
  own.Apply(QStringLiteral("Busy"));
  own.ToggleVisibility();
  own.ToggleGameMode();
  EXPECT_TRUE(sentStatus.isEmpty());
  EXPECT_TRUE(sentVisibility.isEmpty());
  EXPECT_EQ(own.Shown(), QStringLiteral("Available"));
}

} // namespace
