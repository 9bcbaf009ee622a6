// The room's lines in the real display page: hostile names, rooms, topics and
// posts never run script.

#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

// The display element's child count stands for the lines drawn. The page gives -1 until that
// element exists, so a wait on the count fails until the page has loaded.
int PageLines(THtmlView &view) {
  return Evaluate(view, "document.getElementById('display') ? "
                        "document.getElementById('display').children.length : -1")
      .toInt();
}

TEST(RoomPage, HostileTextNeverRunsScript) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  SetProgramFolder(folder.path());
  TVirtualClock clock;
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  // Besides the image whose error handler would set a marker, the text ends with both kinds of
  // quote to try to break out of any quoted attribute.
  const QString hostile = QStringLiteral("<img src=nowhere.png onerror=\"window.marker=1\">\"'");
  // The hostile text is given as the room name, as the third argument and as a member, beside one
  // ordinary member.
  emit session.roomJoined(hostile, QString(), hostile, {hostile, QStringLiteral("bob")});
  ASSERT_TRUE(window.isVisible());
  // Moving the clock past the welcome delay makes the welcome lines get drawn too.
  clock.Advance(TRoomSession::kWelcomeDelayMs);
  // This name tries to close an attribute and add a mouse-over handler.
  emit session.roomUserJoined(QStringLiteral("x\" onmouseover=\"window.marker=1"));
  emit session.roomPostReceived(hostile, hostile);
  emit session.roomActionReceived(QStringLiteral("bob"),
                                  QStringLiteral("<script>window.marker=1</script>"));
  emit session.roomPostReceived(
      QStringLiteral("bob"),
      QStringLiteral("<font INF ID:KVM IDC:\"><img src=x onerror=window.marker=1>>hi"));
  emit session.roomUserLeft(hostile);
  const int lines = int(window.DisplayLines().size());
  // At least nine lines are recorded. The wait that follows holds until the page shows as many, so
  // every hostile line was drawn before the marker is checked.
  ASSERT_GE(lines, 9);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return PageLines(*window.wbDisplay) >= lines; }, kHtmlViewWait));
  // The hostile name is shown as text in its link's title.
  EXPECT_TRUE(Evaluate(*window.wbDisplay,
                       "Array.from(document.querySelectorAll('#display a[title]')).some("
                       "a => a.getAttribute('title') === 'User: ' + "
                       "'<img src=nowhere.png onerror=\"window.marker=1\">\"\\'')")
                  .toBool());
  // A control: a handler the program writes itself does run.
  room.ShowSystemLine(QStringLiteral("<img src=\"nowhere.png\" onerror=\"window.control = 1\">"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(*window.wbDisplay, "window.control === 1").toBool(); }, kHtmlViewWait));
  EXPECT_FALSE(Evaluate(*window.wbDisplay, "window.marker !== undefined").toBool());
  window.SetShuttingDown();
}

} // namespace
