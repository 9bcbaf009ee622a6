// The room window and the join box: names for assistive technology, the
// room list file, and typed text that cannot go coming back to the input.

#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FJoinRoom.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CVirtualClock.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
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
  TfrmJoinRoom box(folder.path(), {});
  ExpectEveryControlNamed<QAbstractButton>(box);
  ExpectEveryControlNamed<QComboBox>(box);
}

TEST_F(RoomWindowTest, RoomListStartsWithTheLobbyAndKeepsItsRooms) {
  EXPECT_EQ(TfrmJoinRoom::RoomList(folder.path()), QStringList{QStringLiteral("Lobby")});
  QFile file(folder.filePath(QStringLiteral("RoomList.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Lobby"));
  file.close();
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Rooms]\nMusic=\nGames=\n");
  file.close();
  QString joined;
  TfrmJoinRoom box(folder.path(), [&joined](const QString &room) { joined = room; });
  EXPECT_EQ(box.edRoom->count(), 2);
  box.edRoom->setCurrentText(QStringLiteral("  Games "));
  box.findChild<QAbstractButton *>(QStringLiteral("btnJoin"))->click();
  EXPECT_EQ(joined, QStringLiteral("Games"));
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

} // namespace
