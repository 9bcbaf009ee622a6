// The room window and the room directory's window: names for assistive
// technology, the remembered room name, and typed text that cannot go coming
// back to the input.

#include "conversations/CConversationManager.h"
#include "rooms/CRoomDirectory.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FRoomList.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

template <typename Widget> void ExpectEveryControlNamed(QWidget &window) {
  for (Widget *control : window.findChildren<Widget *>())
    EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
}

class RoomWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
  }
  QTemporaryDir folder;
  TVirtualClock clock;
};

TEST_F(RoomWindowTest, EveryControlHasAnAccessibleName) {
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  ExpectEveryControlNamed<QAbstractButton>(window);
  ExpectEveryControlNamed<QPlainTextEdit>(window);
  ExpectEveryControlNamed<QListView>(window);
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("feeds"); }, [] { return QStringLiteral("web"); });
  TfrmRoomList box(directory, folder.path());
  ExpectEveryControlNamed<QAbstractButton>(box);
  ExpectEveryControlNamed<QLineEdit>(box);
  ExpectEveryControlNamed<QListView>(box);
  ExpectEveryControlNamed<QTreeView>(box);
}

TEST_F(RoomWindowTest, TheDirectoryRemembersTheRoomNameBox) {
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("feeds"); }, [] { return QStringLiteral("web"); });
  QString joined;
  {
    TfrmRoomList box(directory, folder.path());
    EXPECT_EQ(box.edRoom->text(), QStringLiteral("Kivora"));
    box.Join = [&joined](const QString &room) { joined = room; };
    box.show();
    box.edRoom->setText(QStringLiteral("Games"));
    box.findChild<QAbstractButton *>(QStringLiteral("btnJoin"))->click();
    EXPECT_FALSE(box.isVisible());
  }
  EXPECT_EQ(joined, QStringLiteral("Games"));
  QFile file(folder.filePath(QStringLiteral("RoomList.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().replace("\r\n", "\n"), QByteArray("[Dialog]\nRoom=Games\n"));
  TfrmRoomList again(directory, folder.path());
  EXPECT_EQ(again.edRoom->text(), QStringLiteral("Games"));
}

TEST_F(RoomWindowTest, TextSentWhileDisconnectedReturnsToTheInput) {
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  window.reInput->setPlainText(QStringLiteral("nobody hears me"));
  QTest::keyClick(window.reInput, Qt::Key_Return);
  EXPECT_EQ(window.reInput->toPlainText(), QStringLiteral("nobody hears me"));
  EXPECT_TRUE(window.StatusText().contains(QStringLiteral("back in the input box")));
  // Up brings back the line sent last.
  window.reInput->clear();
  QTest::keyClick(window.reInput, Qt::Key_Up);
  EXPECT_EQ(window.reInput->toPlainText(), QStringLiteral("nobody hears me"));
}

// What the conversations report for the room shows on its status line.
TEST_F(RoomWindowTest, ConversationNoticesShowOnTheStatusLine) {
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  TPreferences prefs;
  prefs.pms = TWhoRule::Nobody;
  TConversationManager conversations(clock);
  conversations.SetPreferences(&prefs);
  BindConversationNotices(room, conversations);
  conversations.PrivateMessageReceived(QStringLiteral("eve"), QStringLiteral("psst"));
  EXPECT_TRUE(
      window.StatusText().endsWith(QStringLiteral(" Rejected Message From: eve Message: psst")))
      << window.StatusText().toStdString();
  prefs.pms = TWhoRule::Anyone;
  conversations.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("hi"));
  clock.Advance(100);
  conversations.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("a"));
  clock.Advance(100);
  conversations.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("b"));
  EXPECT_TRUE(
      window.StatusText().endsWith(QStringLiteral(" Fast PM Filter: bob's Message Blocked.")))
      << window.StatusText().toStdString();
}

} // namespace
