// The user's own presence on the virtual clock, without connections.

#include "shell/COwnStatus.h"
#include "support/CVirtualClock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds a TOwnStatus on a virtual clock with no connection. The SendStatus and SendVisibility
// hooks only record what would go to the server, so each test checks outgoing traffic by comparing
// these two lists.
struct OwnStatusTest : ::testing::Test {
  OwnStatusTest() {
    own.SendStatus = [this](const QString &status) { sentStatus << status; };
    own.SendVisibility = [this](bool visible) { sentVisibility << visible; };
  }
  TVirtualClock clock;
  bool exiting = false;
  // Declared after clock and exiting, which it is built from, so both exist first. The exit test
  // sets exiting only after construction and still expects own to return early.
  TOwnStatus own{clock, exiting};
  QStringList sentStatus;
  QList<bool> sentVisibility;
};

TEST_F(OwnStatusTest, VisibilityPopupsAreSilentInGameMode) {
  QSignalSpy popups(&own, &TOwnStatus::visibilityPopup);
  QSignalSpy notices(&own, &TOwnStatus::notice);
  own.ToggleVisibility();
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups.first().at(0).toString(), QStringLiteral("You are now showing as offline."));
  EXPECT_FALSE(popups.takeFirst().at(1).toBool());
  EXPECT_TRUE(notices.isEmpty()) << "a pop-up, not a balloon";
  EXPECT_FALSE(own.VisibilityToggleEnabled()) << "the toggle rests 2,000 ms";
  // This second toggle falls inside the 2,000 ms rest, so sentVisibility still holds only the
  // first change.
  own.ToggleVisibility();
  EXPECT_EQ(sentVisibility, QList<bool>{false});
  // Advancing exactly the rest period enables the toggle again, so the next call flips visibility
  // back to online.
  clock.Advance(2000);
  own.ToggleVisibility();
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups.takeFirst().at(0).toString(), QStringLiteral("You are now showing as online."));
  clock.Advance(2000);

  own.ToggleGameMode();
  ASSERT_EQ(notices.size(), 1); // Game Mode's own balloon
  own.ToggleVisibility();
  EXPECT_TRUE(popups.isEmpty()) << "no desktop pop-up while Game Mode is on";
  EXPECT_EQ(sentVisibility, (QList<bool>{false, true, false})) << "the server still hears it";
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
