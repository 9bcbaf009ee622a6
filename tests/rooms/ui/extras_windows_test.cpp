// The room extras in the room window: the View menu's button bar and its
// place, the input menu's translation switch, the switches kept in
// "Chat.ini" across a restart, and avatars stripped and shown again in the
// real display.

#include "common/CIniFile.h"
#include "common/ui/CToolStrip.h"
#include "conversations/CConversationManager.h"
#include "conversations/ui/FPM.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FRoomExtras.h"
#include "rooms/ui/FRoomExtrasWindows.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CFakeHttpClient.h"
#include "support/CTestWebServers.h"
#include "support/CVirtualClock.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

// The room window with its extras, over a program folder that outlives it,
// so a second one shows what the first one saved.
struct TRoomWithExtras {
  explicit TRoomWithExtras(const QString &folder)
      : window(&room, folder), extras({session, room, window, conversations, prefs, http, folder}) {
    room.SetPreferences(&prefs);
    conversations.SetProgramFolder(folder); // conversation pages go there too
  }
  ~TRoomWithExtras() { window.SetShuttingDown(); }
  // What the program does when it ends.
  void Close() {
    extras.Save();
    window.SaveRoomFiles();
  }
  QWidget *Bar() { return window.findChild<QWidget *>(QStringLiteral("paButtons")); }
  bool BarBelowDisplay() {
    QBoxLayout *column = window.Column();
    return column->indexOf(Bar()) > column->indexOf(window.DisplayArea());
  }

  TVirtualClock clock;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  TPreferences prefs;
  TConversationManager conversations{clock};
  TFakeHttpClient http;
  TfrmChat window;
  TRoomExtrasWindows extras;
};

class RoomExtrasWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
  }
  QString ChatIni(const QString &section, const QString &key) const {
    return TIniFile(folder.filePath(QStringLiteral("Chat.ini"))).ReadString(section, key, {});
  }
  QTemporaryDir folder;
};

TEST_F(RoomExtrasWindowsTest, ViewMenuButtonBarAndPositionAreKeptInChatIni) {
  {
    TRoomWithExtras room(folder.path());
    const QList<QAction *> menus = room.window.mmMain->actions();
    QStringList captions;
    for (const QAction *menu : menus)
      captions << menu->text();
    EXPECT_EQ(captions.mid(0, 3), QStringList({QStringLiteral("Chat"), QStringLiteral("View"),
                                               QStringLiteral("Tools")}));
    // Off and at the top when nothing was saved.
    EXPECT_FALSE(room.extras.miButtonBar->isChecked());
    EXPECT_TRUE(room.extras.miButtonsTop->isChecked());
    EXPECT_FALSE(room.Bar()->isVisibleTo(&room.window));

    room.extras.miButtonBar->trigger();
    EXPECT_TRUE(room.Bar()->isVisibleTo(&room.window));
    EXPECT_FALSE(room.BarBelowDisplay());
    room.extras.miButtonsBottom->trigger();
    EXPECT_TRUE(room.BarBelowDisplay());
    EXPECT_FALSE(room.extras.miButtonsTop->isChecked());
    EXPECT_EQ(room.Bar()->height(), 30);
    room.Close();
  }
  EXPECT_EQ(ChatIni(QStringLiteral("Buttons"), QStringLiteral("ButtonBar")), QStringLiteral("1"));
  EXPECT_EQ(ChatIni(QStringLiteral("Buttons"), QStringLiteral("ButtonsTop")), QStringLiteral("0"));

  TRoomWithExtras again(folder.path());
  EXPECT_TRUE(again.extras.miButtonBar->isChecked());
  EXPECT_TRUE(again.extras.miButtonsBottom->isChecked());
  EXPECT_TRUE(again.Bar()->isVisibleTo(&again.window));
  EXPECT_TRUE(again.BarBelowDisplay());
  // Hidden again, it stays where it was.
  again.extras.miButtonBar->trigger();
  EXPECT_FALSE(again.Bar()->isVisibleTo(&again.window));
  EXPECT_TRUE(again.extras.miButtonsBottom->isChecked());
}

// The button menu offers "Add" and "Import" on every button, the empty list
// included; "Modify" and "Remove" only where a button has an entry.
TEST_F(RoomExtrasWindowsTest, TheButtonMenuImportsEvenWithNoButtons) {
  TRoomWithExtras room(folder.path());
  auto captions = [](QMenu &menu) {
    QStringList texts;
    for (QAction *item : menu.actions())
      texts << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return texts;
  };
  std::unique_ptr<QMenu> empty = room.extras.ButtonMenu(2);
  EXPECT_EQ(captions(*empty), QStringList({"Add", "Modify 3 (off)", "Remove 3 (off)", "Import"}));
  auto *import = empty->findChild<QMenu *>(QStringLiteral("miImport"));
  ASSERT_NE(import, nullptr);
  ASSERT_EQ(import->actions().size(), 1);
  EXPECT_EQ(import->actions()[0]->text(), QStringLiteral("Q!Marro Buttons"));
  EXPECT_TRUE(import->actions()[0]->isEnabled());
}

TEST_F(RoomExtrasWindowsTest, InviteUserSitsInTheChatMenuAndWorksOnlyInARoom) {
  TRoomWithExtras room(folder.path());
  auto *chat = room.window.findChild<QMenu *>(QStringLiteral("miChat"));
  ASSERT_NE(chat, nullptr);
  QStringList captions;
  for (const QAction *item : chat->actions())
    captions << item->text();
  EXPECT_EQ(captions.mid(0, 3),
            QStringList({QStringLiteral("Leave Chat"), QStringLiteral("Stop Following"),
                         QStringLiteral("Invite User")}));
  emit chat->aboutToShow();
  EXPECT_FALSE(room.extras.miInvite->isEnabled());
  emit room.session.roomJoined(QStringLiteral("Lobby"), QString(), QString(),
                               {QStringLiteral("bob")});
  emit chat->aboutToShow();
  EXPECT_TRUE(room.extras.miInvite->isEnabled());
}

TEST_F(RoomExtrasWindowsTest, TranslatorSwitchShowsTheChoiceInRoomAndConversations) {
  {
    TRoomWithExtras room(folder.path());
    TConversationWindows windows(room.conversations);
    QObject::connect(&windows, &TConversationWindows::windowCreated, &windows,
                     [&room](TfrmPM &w) { room.extras.ConversationWindowCreated(w); });
    room.conversations.OpenConversation(QStringLiteral("bob"));
    TfrmPM *bob = windows.WindowOf(QStringLiteral("bob"));
    ASSERT_NE(bob, nullptr);
    // Shown when nothing was saved.
    EXPECT_TRUE(room.extras.miShowAutoTranslate->isChecked());
    EXPECT_TRUE(ToolShown(room.extras.cbAutoTranslate));
    EXPECT_TRUE(ToolShown(bob->cbAutoTranslate));

    room.extras.miShowAutoTranslate->trigger();
    EXPECT_FALSE(ToolShown(room.extras.cbAutoTranslate));
    EXPECT_FALSE(ToolShown(bob->cbAutoTranslate));
    // A conversation opened afterwards follows the switch too.
    room.conversations.OpenConversation(QStringLiteral("carol"));
    TfrmPM *carol = windows.WindowOf(QStringLiteral("carol"));
    ASSERT_NE(carol, nullptr);
    EXPECT_FALSE(ToolShown(carol->cbAutoTranslate));
    room.Close();
  }
  EXPECT_EQ(ChatIni(QStringLiteral("General"), QStringLiteral("ShowAutoTranslate")),
            QStringLiteral("0"));
  TRoomWithExtras again(folder.path());
  EXPECT_FALSE(again.extras.miShowAutoTranslate->isChecked());
  EXPECT_FALSE(ToolShown(again.extras.cbAutoTranslate));
}

TEST_F(RoomExtrasWindowsTest, AvatarChoiceAndSwitchSurviveTheWindowsOwnSave) {
  // The room window writes "Chat.ini" after the extras at the end of the
  // program; what the user chose in the extras must still be there.
  {
    TRoomWithExtras room(folder.path());
    room.extras.UseAvatar(QStringLiteral("5.png"));
    room.extras.btnAvatars->setChecked(false);
    room.Close();
  }
  EXPECT_EQ(ChatIni(QStringLiteral("Display"), QStringLiteral("UseAvatar")),
            QStringLiteral("5.png"));
  EXPECT_EQ(ChatIni(QStringLiteral("Display"), QStringLiteral("Avatars")), QStringLiteral("0"));
  TRoomWithExtras again(folder.path());
  EXPECT_EQ(again.extras.ChosenAvatar(), QStringLiteral("5.png"));
  EXPECT_FALSE(again.extras.AvatarsShown());
  EXPECT_FALSE(again.extras.btnAvatars->isChecked());
}

TEST_F(RoomExtrasWindowsTest, UnblockedAvatarShowsAgainInTheDisplay) {
  TRoomWithExtras room(folder.path());
  emit room.session.roomJoined(QStringLiteral("Lobby"), QString(), QString(),
                               {QStringLiteral("bob"), QStringLiteral("carol")});
  room.clock.Advance(TRoomSession::kWelcomeDelayMs);
  emit room.session.roomPostReceived(QStringLiteral("bob"),
                                     QStringLiteral("<font INF ID:KVM AV:3.png>hello"));
  room.clock.Advance(600);
  emit room.session.roomPostReceived(QStringLiteral("carol"),
                                     QStringLiteral("<font INF ID:KVM AV:4.png>hi"));
  THtmlView &view = *room.window.wbDisplay;
  // The display style of each avatar picture, in order: "3.png", "4.png".
  const QString styles = QStringLiteral(
      "Array.from(document.querySelectorAll('#display img')).filter(i => "
      "/\\/avatars\\/[34]\\.png$/.test(i.getAttribute('src'))).map(i => i.getAttribute('src')"
      ".slice(-5) + '=' + i.style.display).join(' ')");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Evaluate(view, styles).toString() == "3.png= 4.png="; },
                              3 * kHtmlViewWait))
      << Evaluate(view, styles).toString().toStdString();

  room.extras.BlockAvatar(QStringLiteral("3.png"));
  EXPECT_TRUE(room.prefs.avatarBlockList.Contains(QStringLiteral("3.png")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(view, styles).toString() == "3.png=none 4.png="; }, kHtmlViewWait));

  ASSERT_TRUE(room.prefs.avatarBlockList.Unblock(QStringLiteral("3.png")));
  room.extras.AvatarUnblocked(QStringLiteral("3.png"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Evaluate(view, styles).toString() == "3.png= 4.png="; },
                              kHtmlViewWait))
      << Evaluate(view, styles).toString().toStdString();
}

// A member's avatar is fetched from the web server's avatar folder and drawn
// in the room's page, though the page itself is a local one.
TEST_F(RoomExtrasWindowsTest, AvatarPictureComesFromTheWebServer) {
  TinyWebServer server(QMap<QByteArray, QByteArray>{{"/avatars/3.png", PictureResponse(32)}});
  TRoomWithExtras room(folder.path());
  room.session.Settings().network.webServer = {QStringLiteral("127.0.0.1"),
                                               quint16(QUrl(server.Url("")).port())};
  emit room.session.stateChanged(room.session.State()); // the settings are read again
  emit room.session.roomJoined(QStringLiteral("Lobby"), QString(), QString(),
                               {QStringLiteral("bob")});
  room.clock.Advance(TRoomSession::kWelcomeDelayMs);
  emit room.session.roomPostReceived(QStringLiteral("bob"),
                                     QStringLiteral("<font INF ID:KVM AV:3.png>hello"));
  const QString width =
      QStringLiteral("Array.from(document.images).filter(i => /\\/avatars\\/3\\.png$/.test(i.src))"
                     ".map(i => i.complete ? i.naturalWidth : -1).join(' ')");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Evaluate(*room.window.wbDisplay, width) == "32"; },
                              3 * kHtmlViewWait))
      << Evaluate(*room.window.wbDisplay, width).toString().toStdString();
  EXPECT_TRUE(server.Request().startsWith("GET /avatars/3.png ")) << server.Request().toStdString();
}

// A video link plays in the viewer: its page loads the video site's player
// frame and what the player asks for, and nothing else of the network.
TEST_F(RoomExtrasWindowsTest, AVideoLinkPlaysInTheViewerFromTheVideoSite) {
  TinyWebServer site(QMap<QByteArray, QByteArray>{
      {"/embed/dQw4w9WgXcQ?hl=en_US&fs=1",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>player"
       "<script src=\"/player.js\"></script></body></html>"},
      {"/player.js", "HTTP/1.0 200 OK\r\nContent-Type: text/javascript\r\n\r\nvar playing = 1;"},
      {"*", "HTTP/1.0 404 Not Found\r\n\r\n"}});
  TfrmYouTube viewer(folder.path());
  QString address = site.Url("");
  viewer.Display().videoSite = address;
  ASSERT_TRUE(viewer.ShowLink(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return site.Request().contains("GET /player.js "); },
                              3 * kHtmlViewWait + TfrmYouTube::kEmbedDelayMs))
      << site.Request().toStdString();
  EXPECT_TRUE(site.Request().contains("GET /embed/dQw4w9WgXcQ?hl=en_US&fs=1 "));
  // The viewer's own page still reaches nothing else.
  Evaluate(*viewer.view, QStringLiteral("fetch('%1/other').catch(() => 0); "
                                        "new Image().src = '%1/picture.png'; 1")
                             .arg(address));
  QTest::qWait(300);
  EXPECT_FALSE(site.Request().contains("GET /other"));
  EXPECT_FALSE(site.Request().contains("GET /picture.png"));
  viewer.close();
}

} // namespace
