// The moderation controls of the room window, the list and log windows, the
// creation dialog and the directory window: what is shown, what is asked,
// and what reaches kivora-localnet.

#include "common/ui/CToolStrip.h"
#include "shell/session_fixture.h"

#include "rooms/CRoomDirectory.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FBanList.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatModeration.h"
#include "rooms/ui/FCreateRoom.h"
#include "rooms/ui/FRoomList.h"
#include "support/CFakeHttpClient.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

class ModerationWindowsTest : public SessionTest {
protected:
  // The steps run in dependency order: the session comes first, the room session is built over it,
  // and the window is given the room session's pointer. Preferences go to both the session and the
  // room session before anything is joined.
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    session->SetPreferences(&prefs);
    roomSession = std::make_unique<TRoomSession>(*session);
    roomSession->SetPreferences(&prefs);
    window = std::make_unique<TfrmChat>(roomSession.get(), programDir.path());
    window->SetShuttingDown();
    // Every test works through this moderation part of the window, so the fixture stops here if
    // the window has none.
    mod = window->moderation;
    ASSERT_NE(mod, nullptr);
    // Each question is recorded in the order it is asked, and the reply is whatever `answer` holds
    // at that moment. A test can set it to false to refuse one command and back to true to accept
    // the next.
    mod->AskYesNo = [this](const QString &question) {
      questions.append(question);
      return answer;
    };
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    session->Client().JoinRoom(QStringLiteral("Den"));
    // The join is only sent once sign-in is seen, and waiting for the room name means every test
    // starts inside "Den".
    ASSERT_TRUE(Pump([this] { return roomSession->RoomName() == QStringLiteral("Den"); }));
  }
  void TearDown() override {
    // The window is reset first because it holds a raw pointer to the room session; the other
    // order would destroy the room session while the window still refers to it.
    window.reset();
    roomSession.reset();
  }
  TRoomModeration &Mod() { return roomSession->Moderation(); }
  // The commands alice sent with this opcode, as their fields.
  QList<QStringList> Sent(std::uint8_t opcode) {
    QList<QStringList> sent;
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
      if (c.opcode == opcode)
        sent.append(c.fields);
    return sent;
  }

  TPreferences prefs;
  std::unique_ptr<TRoomSession> roomSession;
  std::unique_ptr<TfrmChat> window;
  TChatModeration *mod = nullptr;
  QStringList questions;
  bool answer = true;
};

TEST_F(ModerationWindowsTest, TheControlsFollowTheRightsAndAskBeforeSending) {
  // alice created the room by entering it first: she owns it.
  ASSERT_TRUE(Pump([this] { return Mod().Role() == TModRole::Owner; }));
  EXPECT_TRUE(ToolShown(mod->btnRoomMod)); // in the tool bar or its menu
  EXPECT_TRUE(mod->miSetToPrivate->isVisible());
  EXPECT_FALSE(mod->miSetToPublic->isVisible());
  EXPECT_TRUE(mod->miModList->isVisible());

  QMenu menu;
  emit window->memberMenuOpening(&menu, QStringLiteral("bob"));
  EXPECT_TRUE(menu.actions().contains(mod->miKick));
  EXPECT_EQ(mod->miMakeMod->text(), QStringLiteral("Make User Moderator"));
  answer = false;
  mod->miKick->trigger();
  answer = true;
  mod->miVoiceBan->trigger();
  EXPECT_EQ(questions, (QStringList{QStringLiteral("Are you sure you want to kick bob?"),
                                    QStringLiteral("Are you sure you want to voice ban bob?")}));
  // The kick was refused, so nothing goes out under 0x99. The accepted voice ban sends bob and the
  // room name under 0xB3.
  ASSERT_TRUE(Pump([this] { return !Sent(0xB3).isEmpty(); }));
  EXPECT_EQ(Sent(0xB3), (QList<QStringList>{{QStringLiteral("bob"), QStringLiteral("Den")}}));
  EXPECT_TRUE(Sent(0x99).isEmpty());

  // Rights that name somebody else take every command away.
  TRoomRights rights;
  rights.owner = QStringLiteral("bob");
  emit session->roomRights(rights);
  EXPECT_FALSE(ToolShown(mod->btnRoomMod));
  for (QAction *item : {mod->miKick, mod->miMakeMod, mod->miVoiceBan, mod->miSetToPrivate,
                        mod->miBanList, mod->miViewModerationLog, mod->miAutoGreet})
    EXPECT_FALSE(item->isVisible()) << item->objectName().toStdString();
}

TEST_F(ModerationWindowsTest, TheBanListAddsAndRemovesThroughTheServer) {
  TfrmBanList &bans = *mod->frmBanList;
  std::optional<QString> typed;
  QStringList shownErrors;
  bans.AskName = [&typed] { return typed; };
  bans.ShowError = [&shownErrors](const QString &text) { shownErrors.append(text); };
  bans.AskYesNo = [this](const QString &question) {
    questions.append(question);
    return true;
  };
  // A moderators list is ignored by this window; only a bans list opens it and fills it.
  emit Mod().listReceived(TModList::Moderators, {QStringLiteral("zed")}); // not this window
  EXPECT_FALSE(bans.isVisible());
  emit Mod().listReceived(TModList::Bans, {QStringLiteral("bob")});
  EXPECT_TRUE(bans.isVisible());
  EXPECT_EQ(bans.Names(), QStringList{QStringLiteral("bob")});

  // A cancelled prompt and an empty name add nothing and show no error. "BOB" counts as a
  // duplicate of "bob" despite the case, so only that attempt reports an error.
  typed = std::nullopt; // cancelled
  bans.btnAdd->click();
  typed = QString();
  bans.btnAdd->click();
  typed = QStringLiteral("BOB");
  bans.btnAdd->click();
  EXPECT_EQ(shownErrors, QStringList{QStringLiteral("User: BOB already on ban list!")});
  typed = QStringLiteral("Carol");
  bans.btnAdd->click();
  EXPECT_EQ(bans.Names(), (QStringList{QStringLiteral("bob"), QStringLiteral("Carol")}));
  // Row 0 is bob, so removing it asks about bob. Carol, added after him, is left alone.
  bans.lbNames->setCurrentRow(0);
  bans.btnRemove->click();
  EXPECT_EQ(questions,
            QStringList{QStringLiteral("Are you sure you want to remove bob from the ban list?")});
  EXPECT_EQ(bans.Names(), QStringList{QStringLiteral("Carol")});
  // The removal is sent last, so once it appears the add has already been recorded.
  ASSERT_TRUE(Pump([this] { return !Sent(0xAC).isEmpty(); }));
  EXPECT_EQ(Sent(0xAB), (QList<QStringList>{{QStringLiteral("Carol"), QStringLiteral("Den")}}));
  EXPECT_EQ(Sent(0xAC), (QList<QStringList>{{QStringLiteral("bob"), QStringLiteral("Den")}}));
}

TEST_F(ModerationWindowsTest, TheLogIsEmptiedWhenAskedForAndFilledByTheAnswer) {
  TfrmModLog &log = *mod->frmModLog;
  // One log entry is enough to open the window. Its type, 1, reads as a kick in the text column,
  // and the time column shows the minute 30.
  emit session->moderationLog(1, QStringLiteral("alice"), QStringLiteral("bob"),
                              QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
  EXPECT_TRUE(log.isVisible());
  ASSERT_EQ(log.lvLog->topLevelItemCount(), 1);
  EXPECT_EQ(log.lvLog->topLevelItem(0)->text(1), QStringLiteral("Moderator: alice Kicked: bob"));
  EXPECT_TRUE(log.lvLog->topLevelItem(0)->text(0).contains(QStringLiteral("30")));
  // Asking for the log again hides the window and empties it before the request, carrying only the
  // room name, goes out under 0xBB.
  mod->miViewModerationLog->trigger();
  EXPECT_FALSE(log.isVisible());
  EXPECT_EQ(log.lvLog->topLevelItemCount(), 0);
  ASSERT_TRUE(Pump([this] { return !Sent(0xBB).isEmpty(); }));
  EXPECT_EQ(Sent(0xBB), QList<QStringList>{{QStringLiteral("Den")}});
}

TEST(CreateRoomWindow, ChecksInOrderAndKeepsOnlyTheTopic) {
  TfrmCreateRoom dialog;
  QStringList errors;
  QStringList created;
  dialog.ShowError = [&errors](const QString &text) { errors.append(text); };
  dialog.Create = [&created](const QString &name, bool isPrivate, const QString &topic) {
    created << name << (isPrivate ? QStringLiteral("1") : QStringLiteral("0")) << topic;
  };
  dialog.Open();
  // Both fields start out invalid, but the name is checked first. Only after "Nine Lives" is
  // accepted does the topic error appear, so each click shows at most one error.
  dialog.edName->setText(QStringLiteral("9 Lives"));
  dialog.edTopic->setText(QStringLiteral("Fine."));
  dialog.btnCreate->click();
  dialog.edName->setText(QStringLiteral("Nine Lives"));
  dialog.btnCreate->click();
  EXPECT_EQ(errors, (QStringList{QStringLiteral("Room name contains invalid characters"),
                                 QStringLiteral("Topic contains invalid characters")}));
  EXPECT_TRUE(dialog.isVisible());
  // On success the dialog closes and clears the name and the invite-only box, but keeps the topic
  // for the next room.
  dialog.edTopic->setText(QStringLiteral("Cats only"));
  dialog.cbInviteOnly->setChecked(true);
  dialog.btnCreate->click();
  EXPECT_EQ(created, (QStringList{QStringLiteral("Nine Lives"), QStringLiteral("1"),
                                  QStringLiteral("Cats only")}));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.edName->text().isEmpty());
  EXPECT_FALSE(dialog.cbInviteOnly->isChecked());
  EXPECT_EQ(dialog.edTopic->text(), QStringLiteral("Cats only"));
  // A reply that the room exists reopens the dialog with its own error.
  dialog.RoomExists();
  EXPECT_EQ(errors.last(), QStringLiteral("That room already exists. Please try again."));
  EXPECT_TRUE(dialog.isVisible());
}

TEST(RoomListWindow, RowsFillTheBoxAndTheButtonsDoWhatTheySay) {
  QTemporaryDir folder;
  TVirtualClock clock;
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("dir"); }, [] { return QStringLiteral("web"); });
  TfrmRoomList window(directory, folder.path());
  QStringList errors, joined;
  int creations = 0;
  window.ShowError = [&errors](const QString &text) { errors.append(text); };
  window.Join = [&joined](const QString &room) { joined.append(room); };
  window.CreateWanted = [&creations] { ++creations; };
  // The two lines land in different lists: "Den [3]" in the user rooms and "Lobby" at row 0 of the
  // rooms. Clicking the Den row fills the box with "Den", without the bracketed count.
  directory.RoomsReceived(QStringLiteral("Den [3]|3|0|0|0|0\nLobby|4|0|0|1|0"));
  window.show();
  window.RoomClicked(directory.UserRooms().index(0, 1));
  EXPECT_EQ(window.edRoom->text(), QStringLiteral("Den"));
  // With the box empty, Join shows the error and leaves the window open.
  window.edRoom->clear();
  window.btnJoin->click();
  EXPECT_EQ(errors, QStringList{QStringLiteral("Please select a room. You can browse rooms by "
                                               "double clicking a category on the left.")});
  EXPECT_TRUE(window.isVisible());
  // A double click, or Return on the row, activates it.
  emit window.vstRooms->activated(directory.Rooms().index(0, 0));
  EXPECT_EQ(joined, QStringList{QStringLiteral("Lobby")});
  EXPECT_FALSE(window.isVisible());
  window.show();
  // Create only passes the wish on once and hides the list.
  window.btnCreate->click();
  EXPECT_EQ(creations, 1);
  EXPECT_FALSE(window.isVisible());
}

} // namespace
