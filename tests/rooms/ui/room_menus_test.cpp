// The room window's menus and helpers: name completion with its pick list,
// the multi-line editor, time stamps, the status menu, Exit, the toy and the
// window's own settings file.

#include "rooms/CMultiLinePost.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatToy.h"
#include "rooms/ui/FMultiLinePost.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The window is made in SetUp, after the program folder is set. Its AskYesNo is replaced so every
// question is recorded and answered with the current value of answer.
class RoomMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
    window = std::make_unique<TfrmChat>(&room, folder.path());
    // Capturing this, not a copy of answer, lets a test change the answer between two menu items.
    window->AskYesNo = [this](const QString &question) {
      questions.append(question);
      return answer;
    };
  }
  // Menu items are found by object name; findChild gives null when no action has that name.
  QAction *Item(const char *name) { return window->findChild<QAction *>(QLatin1String(name)); }

  QTemporaryDir folder;
  TVirtualClock clock;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  std::unique_ptr<TfrmChat> window;
  QStringList questions;
  bool answer = true;
  // Only the line record test uses these preferences.
  TPreferences prefs;
};

TEST_F(RoomMenusTest, RightArrowAtTheEndCompletesTheLastWord) {
  // Bob and bobby share a prefix with different case, so one case has two names to choose from.
  for (const char *name : {"alice", "Bob", "bobby", "carol"})
    room.Members().Add(QLatin1String(name), 0, false);
  QStringList offered;
  window->PickName = [&offered](const QStringList &names) {
    offered = names;
    return names.last();
  };
  // Each case gives the typed text, where the caret sits when Right is pressed, the expected text
  // and the names the picker must see.
  const struct {
    const char *typed;
    bool caretAtEnd;
    const char *after;
    QStringList offered;
  } cases[] = {
      {"hi ca", true, "hi carol", {}},
      {"hi BO", true, "hi bobby", {"Bob", "bobby"}},
      {"hi ca", false, "hi ca", {}},
      {"hi zed", true, "hi zed", {}},
  };
  for (const auto &c : cases) {
    // The list is cleared per case so an earlier case's offer cannot satisfy a later one.
    offered.clear();
    window->reInput->setPlainText(QLatin1String(c.typed));
    window->reInput->moveCursor(c.caretAtEnd ? QTextCursor::End : QTextCursor::Start);
    QTest::keyClick(window->reInput, Qt::Key_Right);
    EXPECT_EQ(window->reInput->toPlainText(), QLatin1String(c.after)) << c.typed;
    EXPECT_EQ(offered, c.offered) << c.typed;
  }
}

TEST_F(RoomMenusTest, MultiLineEditorPostsCancelsAndCompletes) {
  QStringList posted;
  // Each posted line goes through this callback, so posted shows exactly what the run sent and in
  // what order.
  TMultiLinePost run(clock, [&posted](const QString &line) { posted.append(line); });
  TfrmMultiLinePost editor(run);
  QStringList done;
  editor.ShowDone = [&done](const QString &text) { done.append(text); };
  editor.reLines->setPlainText(QStringLiteral("one\ntwo\nthree"));
  // With line numbers on, each line is posted with its number and a colon, as in "1: one".
  editor.cbLineNumbers->setChecked(true);
  // The first line goes at once, so the run is under way before the clock moves.
  editor.btnPost->click();
  EXPECT_EQ(posted, QStringList{QStringLiteral("1: one")});
  // While a run is going, the close button reads Cancel and the progress counts the lines sent out
  // of three.
  EXPECT_EQ(editor.btnClose->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(editor.lblProgress->text(), QStringLiteral("Posting 1 of 3..."));
  editor.btnClose->click(); // stops the run, keeps the editor
  // Five seconds on the clock after cancelling brings no more lines, so the cancel stopped the
  // run's later posts.
  clock.Advance(5000);
  EXPECT_EQ(posted.size(), 1);
  EXPECT_EQ(editor.btnClose->text(), QStringLiteral("Close"));
  // A cancelled run does not report completion.
  EXPECT_TRUE(done.isEmpty());

  editor.cbLineNumbers->setChecked(false);
  editor.btnPost->click();
  // Three pauses of the clock are enough for the second run to send all three lines.
  clock.Advance(3 * TMultiLinePost::kPauseMs);
  // mid(1) skips the numbered line left by the cancelled run; the new lines carry no numbers.
  EXPECT_EQ(posted.mid(1),
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
  EXPECT_EQ(done, QStringList{QStringLiteral("Post Complete.")});
  // A run that completes reports "Post Complete." and accepts the dialog.
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(RoomMenusTest, TimeStampsFollowTheMenuAndAreSaved) {
  Item("miStamps")->trigger();
  EXPECT_TRUE(room.timeStamps);
  window->resize(640, 480);
  // SaveRoomFiles writes the time stamp choice and the window's size to Chat.ini in the program
  // folder.
  window->SaveRoomFiles();
  QFile file(folder.filePath(QStringLiteral("Chat.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("TimeStamps=1"));
  EXPECT_TRUE(text.contains("WndWidth=640"));

  // A second room session and window built on the same folder must read the file back: the stamps
  // are on, the menu item is checked and the size is restored.
  TRoomSession other(session);
  TfrmChat again(&other, folder.path());
  EXPECT_TRUE(other.timeStamps);
  EXPECT_TRUE(again.miStamps->isChecked());
  EXPECT_EQ(again.size(), QSize(640, 480));
}

TEST_F(RoomMenusTest, StatusMenuAndExit) {
  int cleared = 0, exits = 0;
  window->ClearHistory = [&cleared] { ++cleared; };
  window->ExitProgram = [&exits] { ++exits; };
  // A status line is set first so the test can see Clear History put the welcome text back.
  window->ShowStatus(QStringLiteral("12:00:00 Paused"));
  Item("miClearHistory")->trigger();
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(window->StatusText(), QStringLiteral("Welcome to Chat"));

  // When the question is answered no, Exit must not call ExitProgram.
  answer = false;
  Item("miExit")->trigger();
  EXPECT_EQ(exits, 0);
  answer = true;
  Item("miExit")->trigger();
  EXPECT_EQ(exits, 1);
  // Both Exit triggers ask this same question; the check on the last one shows the wording.
  EXPECT_EQ(questions.last(), QStringLiteral("Are you sure you want to exit Kivora Messenger?"));

  answer = false;
  // Clear Chat Screen asks its own question first; it is answered no here, so only the wording is
  // checked.
  Item("miCLS")->trigger();
  EXPECT_EQ(questions.last(), QStringLiteral("Are you sure you want to clear the chat screen?"));
}

TEST_F(RoomMenusTest, SettingsItemsStayDisabledUntilBound) {
  // Tools items are looked up by caption, which gives null when no item has it.
  const auto item = [this](const char *caption) -> QAction * {
    for (QAction *action : window->pmTools->actions())
      if (action->text() == QLatin1String(caption))
        return action;
    return nullptr;
  };
  ASSERT_NE(item("Audio Settings"), nullptr);
  EXPECT_FALSE(item("Audio Settings")->isEnabled());
  int opened = 0;
  // Binding a handler to the caption is what enables the item, and triggering it then runs that
  // handler once.
  window->BindToolsItem(QStringLiteral("Audio Settings"), [&opened] { ++opened; });
  EXPECT_TRUE(item("Audio Settings")->isEnabled());
  item("Audio Settings")->trigger();
  EXPECT_EQ(opened, 1);
  // Binding one item leaves the others disabled.
  EXPECT_FALSE(item("Video Settings")->isEnabled());
}

TEST_F(RoomMenusTest, ToyShapesComeEveryIntervalAndOneClickEndsThem) {
  TChatToy &toy = window->Toy();
  QStringList messages;
  toy.ShowMessage = [&messages](const QString &text) { messages.append(text); };
  window->resize(400, 300);
  // The toy starts with one message and no shapes.
  emit room.toyWanted();
  EXPECT_EQ(messages.size(), 1);
  // A shape comes each interval, so three intervals bring three shapes.
  clock.Advance(3 * TChatToy::kEveryMs);
  ASSERT_EQ(toy.Shapes(), 3);
  QWidget *shape = window->findChild<QWidget *>(QStringLiteral("paToyShape"));
  ASSERT_NE(shape, nullptr);
  // One click on any one shape ends them all.
  QTest::mouseClick(shape, Qt::LeftButton);
  // The short wait lets queued events run before the shapes and the child list are checked.
  QTest::qWait(10);
  EXPECT_EQ(toy.Shapes(), 0);
  EXPECT_TRUE(window->findChildren<QWidget *>(QStringLiteral("paToyShape")).isEmpty());
  // Ending the toy shows a second message.
  EXPECT_EQ(messages.size(), 2);
  // Once ended, the clock brings no new shapes.
  clock.Advance(5 * TChatToy::kEveryMs);
  EXPECT_EQ(toy.Shapes(), 0);
}

// A long session: the window's record of lines keeps only what the display
// keeps (its line limit), newest last.
TEST_F(RoomMenusTest, LineRecordStaysWithinTheDisplaysLimit) {
  // The limit is kept as text in the preferences and given to the supervisor before the second
  // room session is made.
  prefs.limit = QStringLiteral("200");
  session.SetPreferences(&prefs);
  TRoomSession other(session);
  TfrmChat window2(&other, folder.path());
  for (int i = 1; i <= 250; ++i)
    other.ShowSystemLine(QStringLiteral("line %1").arg(i));
  ASSERT_EQ(window2.DisplayLines().size(), 200);
  EXPECT_TRUE(window2.DisplayLines().first().contains(QStringLiteral("line 51")));
  EXPECT_TRUE(window2.DisplayLines().last().contains(QStringLiteral("line 250")));
  window2.SetShuttingDown();
}

} // namespace
