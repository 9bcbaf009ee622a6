// The call part of the conversation window offscreen: a ring shows the call
// panel with Answer and Decline, the Call button follows the call, the call
// menu offers its three items, and placing a call rests the button.

#include "conversations/CConversationManager.h"
#include "conversations/CDirectCall.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMCall.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each call hook appends its name and arguments to ops, so a test can compare the exact sequence
// of outgoing call operations. Members are built in declaration order: the manager after the clock
// it takes, and the windows after the manager.
class PMCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    prefs.calls = TWhoRule::Anyone;
    // The manager keeps a pointer to prefs, so the Anyone rule set just above is what it reads
    // when bob rings.
    manager.SetPreferences(&prefs);
    manager.SetProgramFolder(folder.path());
    manager.OwnName = [] { return QStringLiteral("me"); };
    manager.RequestCall = [this](const QString &p, int port) {
      ops << QStringLiteral("RequestCall(%1|%2)").arg(p).arg(port);
    };
    manager.AnswerCall = [this](const QString &p) { ops << "AnswerCall(" + p + ")"; };
    manager.DeclineCall = [this](const QString &p) { ops << "DeclineCall(" + p + ")"; };
    manager.EndCall = [this](const QString &p) { ops << "EndCall(" + p + ")"; };
    // A fixed port makes the recorded request predictable, as in "RequestCall(bob|33000)".
    manager.CallPort = [] { return std::uint16_t(33000); };
    // Calls get a fake listen socket instead of a real one.
    manager.CallListener = [] { return std::make_unique<TFakeListenSocket>(); };
  }
  QTemporaryDir folder;
  TVirtualClock clock;
  TPreferences prefs;
  TConversationManager manager{clock};
  TConversationWindows windows{manager};
  QStringList ops;
};

// The ring alone opens bob's window; the test never calls OpenConversation.
TEST_F(PMCallTest, ARingShowsAnswerAndDeclineAndTheButtonFollowsTheCall) {
  manager.CallRequested(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  TPMCall &call = *window->call;
  EXPECT_TRUE(call.paCall->isVisibleTo(window));
  EXPECT_TRUE(call.paAnswer->isVisibleTo(window));
  EXPECT_TRUE(window->btnCall->isChecked());
  EXPECT_EQ(window->btnCall->text(), "Incoming");

  // Answering hides only the Answer and Decline panel. CallEnded then hides the whole call panel,
  // unchecks the button and resets its text to "Call".
  call.btnAnswer->click();
  EXPECT_EQ(ops, QStringList{"AnswerCall(bob)"});
  EXPECT_FALSE(call.paAnswer->isVisibleTo(window));
  manager.CallEnded(QStringLiteral("bob"));
  EXPECT_FALSE(call.paCall->isVisibleTo(window));
  EXPECT_FALSE(window->btnCall->isChecked());
  EXPECT_EQ(window->btnCall->text(), "Call");

  // A second ring reuses the same window, so the same call reference is still valid.
  manager.CallRequested(QStringLiteral("bob"));
  call.btnDecline->click();
  // last() is used because the earlier AnswerCall entry is still in ops.
  EXPECT_EQ(ops.last(), "DeclineCall(bob)");
  EXPECT_FALSE(call.paCall->isVisibleTo(window));
}

TEST_F(PMCallTest, PlacingACallFromTheButtonAndTheCallMenu) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  TPMCall &call = *window->call;
  QStringList items;
  // Collects the menu item texts in menu order, so the comparison checks their order too.
  for (QAction *a : call.pmVox->actions())
    items << a->text();
  EXPECT_EQ(items, (QStringList{"Push To Talk Mode", "Ping Test", "Optimal Quality Calibration"}));
  EXPECT_FALSE(call.btnVox->accessibleName().isEmpty());

  // Placing a call disables the button until kCallButtonMs have passed on the virtual clock;
  // advancing by exactly that amount enables it again.
  window->btnCall->click();
  EXPECT_EQ(ops, QStringList{"RequestCall(bob|33000)"});
  EXPECT_EQ(window->btnCall->text(), "Calling..");
  EXPECT_EQ(call.lblElapsed->text(), "00:00");
  EXPECT_FALSE(window->btnCall->isEnabled());
  clock.Advance(TDirectCall::kCallButtonMs);
  EXPECT_TRUE(window->btnCall->isEnabled());
  // While a call is in progress, a second click ends it instead of placing another.
  window->btnCall->click(); // hang up
  EXPECT_EQ(ops.last(), "EndCall(bob)");
  EXPECT_FALSE(window->btnCall->isChecked());

  // Closing the window during a call hangs up first.
  clock.Advance(TDirectCall::kCallButtonMs);
  // After waiting the delay again, a new call is placed and the window is closed while that call
  // is active.
  window->btnCall->click();
  window->close();
  // Runs the pending events so the close finishes its hang-up before the checks.
  QTest::qWait(0);
  EXPECT_EQ(ops.last(), "EndCall(bob)");
  EXPECT_FALSE(manager.CallBusy());
}

} // namespace
