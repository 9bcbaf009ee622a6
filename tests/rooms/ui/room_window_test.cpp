// The room window and the room directory's window: names for assistive
// technology, the remembered room name, and typed text that cannot go coming
// back to the input.

#include "cams/CMarroCamClient.h"
#include "cams/CRoomCams.h"
#include "cams/ui/FRCam.h"
#include "cams/ui/URoomCamsBinding.h"
#include "common/ui/UWindowAccessibility.h"
#include "conversations/CConversationManager.h"
#include "conversations/ui/FFormatBar.h"
#include "markup/display/CChatDisplay.h"
#include "rooms/CRoomDirectory.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatLook.h"
#include "rooms/ui/FCreateRoom.h"
#include "rooms/ui/FRoomExtras.h"
#include "rooms/ui/FRoomList.h"
#include "settings/CPreferences.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CFakeAudio.h"
#include "support/CFakeCamera.h"
#include "support/CFakeHttpClient.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/FVoiceBar.h"
#include "voice/ui/UVoiceBinding.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A missing accessible interface gives an empty string, so a control without one counts as
// unnamed.
QString AccessibleText(QObject *object, QAccessible::Text text = QAccessible::Name) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
  return face ? face->text(text) : QString();
}

// Every child of the given type is checked, and a failure names the control by its object name.
template <typename Widget> void ExpectEveryControlNamed(QWidget &window) {
  for (Widget *control : window.findChildren<Widget *>())
    EXPECT_FALSE(AccessibleText(control).isEmpty()) << control->objectName().toStdString();
}

// The room window as the program puts it together: the extras, the voice
// and cam controls and the formatting bar, each adding to the tool bar.
struct TWholeRoom {
  // Members are built in declaration order, whatever order the initializer list shows, so the
  // clock, session, room, preferences and fake audio come before the window. The cam client and
  // cams are made in the body, before the cam frame that uses them.
  explicit TWholeRoom(const QString &folder)
      : devices(clock), voice(clock, devices), window(&room, folder),
        extras({session, room, window, conversations, prefs, http, folder}) {
    room.SetPreferences(&prefs);
    window.SetFormatBar(new TFormatBar(conversations));
    AttachRoomVoice(window, voice, new TVoiceBar(voice, clock, devices));
    auto socket = std::make_unique<TFakeClientSocket>();
    // The fake camera is listed under the one device name "Cam".
    camClient = std::make_unique<TMarroCamClient>(
        clock, std::move(socket), std::make_unique<TFakeCamera>(clock, QStringList{"Cam"}));
    cams = std::make_unique<TRoomCams>(clock, *camClient);
    AttachCamFrame(window, new TcamFrame(clock, *cams, QString()));
  }
  // The window is marked as shutting down first. After that, members are destroyed in reverse
  // order, so the extras and the window go before the voice, cams and devices their parts use.
  ~TWholeRoom() { window.SetShuttingDown(); }

  TVirtualClock clock;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  TPreferences prefs;
  TConversationManager conversations{clock};
  TFakeHttpClient http;
  // What the window's parts use outlives the window.
  TFakeAudioDevices devices;
  TRoomVoice voice;
  std::unique_ptr<TMarroCamClient> camClient;
  std::unique_ptr<TRoomCams> cams;
  TfrmChat window;
  TRoomExtrasWindows extras;
};

// Whether a control lies wholly inside its window.
bool InsideWindow(QWidget *control) {
  // The control's top left corner is mapped into its top-level window. It counts as inside only if
  // it is visible and its whole rectangle lies within the window's own rectangle.
  QWidget *window = control->window();
  const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
  return control->isVisible() && window->rect().contains(at);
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

// The room window and the directory window are each checked for buttons, editors and lists. The
// directory's tree views are checked as well.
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

// On a 1,280 by 720 screen the whole room window fits: the tool bar keeps
// every caption whole and puts what does not fit into its "More tools" menu,
// and the input, Send, "Leave Chat" and the counters stay in sight.
TEST_F(RoomWindowTest, TheWholeRoomWindowFitsALaptopScreen) {
  // The accessibility hooks are installed before any window is built so the captions and names
  // checked below come through them.
  InstallWindowAccessibility();
  TWholeRoom whole(folder.path());
  TfrmChat &window = whole.window;
  // The smallest size the window asks for must fit a 1,280 by 720 screen less room for a title
  // bar.
  const QSize least = window.minimumSizeHint();
  EXPECT_LE(least.width(), 1280);
  EXPECT_LE(least.height(), 690); // the screen less a title bar
  // A laptop's width, and the narrowest the window goes.
  for (const int width : {1280, least.width()}) {
    SCOPED_TRACE(width);
    window.resize(width, 690);
    window.show();
    QApplication::processEvents();
    // The tool bar's layout is run and events are processed again so controls are moved to the
    // More tools menu before anything is measured.
    window.tbTools->layout()->activate();
    QApplication::processEvents();
    EXPECT_LE(window.width(), width);
    for (QWidget *control : std::initializer_list<QWidget *>{
             window.reInput, window.btnSend, window.btnLeave, window.staUsers,
             whole.window.FormatBar()->tbBold, whole.window.FormatBar()->cbFontSize})
      EXPECT_TRUE(InsideWindow(control)) << control->objectName().toStdString();
    int shown = 0, overflowing = 0;
    for (QAction *action : window.tbTools->actions()) {
      QWidget *control = window.tbTools->widgetForAction(action);
      // Actions without a widget, or hidden on purpose, are neither shown nor overflowing.
      if (!control || !action->isVisible())
        continue;
      // A visible action whose widget is hidden has been moved into the More tools menu.
      if (!control->isVisible()) {
        ++overflowing;
        continue;
      }
      ++shown;
      // Whole captions: no control is narrower than it asks to be.
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->objectName().toStdString();
      EXPECT_TRUE(InsideWindow(control)) << control->objectName().toStdString();
    }
    EXPECT_GT(shown, 0);
    // Only the narrowest width must overflow; at 1,280 everything may fit.
    if (width < 1280) {
      EXPECT_GT(overflowing, 0);
      auto *more = window.tbTools->findChild<QToolButton *>(QStringLiteral("btnMore"));
      ASSERT_NE(more, nullptr);
      EXPECT_TRUE(more->isVisible());
      EXPECT_TRUE(more->isEnabled());
      EXPECT_TRUE(InsideWindow(more));
      EXPECT_EQ(AccessibleText(more), QStringLiteral("More tools"));
      // Its menu offers each control that does not fit, by its caption.
      emit more->menu()->aboutToShow();
      EXPECT_EQ(more->menu()->actions().size(), overflowing);
    }
  }
  // Tool bar buttons are named by their captions.
  for (QAction *action : window.tbTools->actions()) {
    auto *button = qobject_cast<QAbstractButton *>(window.tbTools->widgetForAction(action));
    if (button && !button->text().isEmpty()) {
      // The accessible name is the caption without its & mnemonic markers.
      EXPECT_EQ(AccessibleText(button), button->text().remove(u'&'));
    }
  }
}

// Every room window is a window to assistive technology, named by its title.
TEST_F(RoomWindowTest, RoomWindowsReportTheWindowRoleAndTheirTitle) {
  InstallWindowAccessibility();
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  // Setting the room name sets the title that the window's accessible name follows.
  window.SetRoomName(QStringLiteral("Lobby"));
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("feeds"); }, [] { return QStringLiteral("web"); });
  TfrmRoomList box(directory, folder.path());
  TfrmCreateRoom create;
  for (QWidget *w : std::initializer_list<QWidget *>{&window, &box, &create}) {
    SCOPED_TRACE(w->objectName().toStdString());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr);
    // The create room box may report itself as a dialog; both roles count as a window here.
    EXPECT_TRUE(face->role() == QAccessible::Window || face->role() == QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), w->windowTitle());
    EXPECT_LE(w->minimumSizeHint().width(), 1280);
    EXPECT_LE(w->minimumSizeHint().height(), 690);
  }
  EXPECT_EQ(AccessibleText(&window), QStringLiteral("Lobby - Chat"));
  EXPECT_EQ(AccessibleText(&box), QStringLiteral("Join Chat"));
}

TEST_F(RoomWindowTest, TheDirectoryRemembersTheRoomNameBox) {
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("feeds"); }, [] { return QStringLiteral("web"); });
  QString joined;
  {
    TfrmRoomList box(directory, folder.path());
    // With no saved file, the room name box starts with the default name.
    EXPECT_EQ(box.edRoom->text(), QStringLiteral("Kivora"));
    box.Join = [&joined](const QString &room) { joined = room; };
    box.show();
    box.edRoom->setText(QStringLiteral("Games"));
    // Joining hides the box and hands the typed name to Join.
    box.findChild<QAbstractButton *>(QStringLiteral("btnJoin"))->click();
    EXPECT_FALSE(box.isVisible());
  }
  EXPECT_EQ(joined, QStringLiteral("Games"));
  QFile file(folder.filePath(QStringLiteral("RoomList.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Line endings are normalised so the check holds with either kind. The file holds only the
  // dialog section and the room name.
  EXPECT_EQ(file.readAll().replace("\r\n", "\n"), QByteArray("[Dialog]\nRoom=Games\n"));
  TfrmRoomList again(directory, folder.path());
  EXPECT_EQ(again.edRoom->text(), QStringLiteral("Games"));
}

TEST_F(RoomWindowTest, TextSentWhileDisconnectedReturnsToTheInput) {
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  window.reInput->setPlainText(QStringLiteral("nobody hears me"));
  // With no connection, Return leaves the text in the input, and the status line says so.
  QTest::keyClick(window.reInput, Qt::Key_Return);
  EXPECT_EQ(window.reInput->toPlainText(), QStringLiteral("nobody hears me"));
  EXPECT_TRUE(window.StatusText().contains(QStringLiteral("back in the input box")));
  // Up brings back the line sent last.
  window.reInput->clear();
  QTest::keyClick(window.reInput, Qt::Key_Up);
  EXPECT_EQ(window.reInput->toPlainText(), QStringLiteral("nobody hears me"));
  // Lines that cannot go come back in their order, a line each.
  window.reInput->clear();
  // Each of the three posts fails in turn, and they come back one per line in the order they were
  // sent.
  for (const char *line : {"line1", "line2", "line3"})
    room.PostText(QLatin1String(line), false);
  EXPECT_EQ(window.reInput->toPlainText(), QStringLiteral("line1\nline2\nline3"));
}

// The block button names what it would do to the member selected, however
// the member was selected, and follows a block and a new join.
TEST_F(RoomWindowTest, TheBlockButtonFollowsTheSelectedMember) {
  TSessionSupervisor session(clock);
  TPreferences prefs;
  session.SetPreferences(&prefs);
  TRoomSession room(session);
  room.SetPreferences(&prefs);
  // Mallory is blocked before the window is made, so the first selection must already show
  // Unblock.
  prefs.blockList.Block(QStringLiteral("mallory"), QStringLiteral("me"));
  TfrmChat window(&room, folder.path());
  window.SetShuttingDown();
  room.Joined(QStringLiteral("Lobby"), {}, {}, {QStringLiteral("bob"), QStringLiteral("mallory")});
  // Setting the current index selects a member the way the keyboard does, without a mouse click.
  auto select = [&](const char *name) {
    window.vstUserList->setCurrentIndex(
        room.Members().index(room.Members().Find(QLatin1String(name))));
  };
  select("mallory"); // as the keyboard does
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Unblock"));
  select("bob");
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Block"));
  // Blocking the selected member changes both the caption and the accessible name at once.
  window.btnBlock->click();
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Unblock"));
  EXPECT_EQ(AccessibleText(window.btnBlock), QStringLiteral("Unblock"));
  window.btnBlock->click();
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Block"));
  select("mallory");
  // Joining another room without mallory leaves her no longer selected, so the button falls back
  // to Block.
  room.Joined(QStringLiteral("Music"), {}, {}, {QStringLiteral("carol")});
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Block"));
}

// The room's own lines and captions in the chosen language.
TEST_F(RoomWindowTest, RoomLinesAndCaptionsFollowTheLanguage) {
  TSessionSupervisor session(clock);
  TPreferences prefs;
  session.SetPreferences(&prefs);
  TRoomSession room(session);
  room.SetPreferences(&prefs);
  TfrmChat window(&room, folder.path());
  window.SetShuttingDown();
  // Every value used below is in txt_values; any text without a key stays in English.
  CurrentLanguage().LoadFromText(u"[txt_values]\n"
                                 "txt_block:=Bloquear\n"
                                 "txt_unblock:=Desbloquear\n"
                                 "txt_bottom_stat_chatters:=Charlando\n"
                                 "txt_welcome_to:=Bienvenido a\n"
                                 "txt_welcome_to_users:=Usuarios\n"
                                 "txt_msg_chat_room_click_here:=Haga clic\n"
                                 "txt_msg_chat_block_chatter:=Usuario\n"
                                 "txt_msg_chat_block_block:=bloqueado\n"
                                 "txt_msg_chat_room_status_contact:=Contacto\n"
                                 "txt_msg_chat_room_status_online:=conectado\n");
  window.RefreshLanguageTexts(QStringLiteral("Spanish"));
  // After the join, the clock passes the welcome delay so the translated welcome line is drawn.
  room.Joined(QStringLiteral("Lobby"), {}, {}, {QStringLiteral("bob")});
  clock.Advance(TRoomSession::kWelcomeDelayMs);
  room.ToggleBlock(QStringLiteral("bob"));
  // Contact alerts are turned on before the notice, which is then drawn as a line.
  prefs.chatBuddyAlerts2 = true;
  room.ContactNotice(QStringLiteral("carol"), TRoomSession::TContactNotice::Online);
  // Bob is the room's only member and is now blocked, so selecting the first row shows
  // Desbloquear.
  window.vstUserList->setCurrentIndex(room.Members().index(0));
  EXPECT_EQ(window.btnBlock->text(), QStringLiteral("Desbloquear"));
  // Events are processed before the users counter is read.
  QApplication::processEvents();
  EXPECT_TRUE(window.staUsers->text().startsWith(QStringLiteral("Charlando: ")));
  const QString lines = window.DisplayLines().join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("Bienvenido a: Lobby (1 Usuarios)")))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("class=\"hlink\">Haga clic</a>")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Usuario: bob bloqueado")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Contacto: carol conectado")));
  // Loading empty text sets the language back to English for the tests that follow.
  CurrentLanguage().LoadFromText(u"");
}

// "Display Line Limit:" reaches the room's display as the preferences stand
// when a line is drawn, and "Clear Chat Screen" empties the display as
// "/cls" does.
TEST_F(RoomWindowTest, TheLineLimitFollowsThePreferencesAndClearingEmpties) {
  TSessionSupervisor session(clock);
  TPreferences prefs;
  session.SetPreferences(&prefs);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  window.SetShuttingDown();
  window.AskYesNo = [](const QString &) { return true; };
  QSignalSpy cleared(&room, &TRoomSession::displayCleared);
  // A number is taken as the limit, and text that is not a number leaves the display at 400 lines.
  const std::pair<const char *, int> limits[] = {{"200", 200}, {"1000", 1000}, {"many", 400}};
  for (const auto &[limit, kept] : limits) {
    prefs.limit = QLatin1String(limit);
    // A line is drawn for each limit because the display takes up the preferences when a line is
    // drawn.
    room.ShowSystemLine(QStringLiteral("a line"));
    EXPECT_EQ(window.Display().LineLimit(), kept) << limit;
  }
  // With the question answered yes, Clear Chat Screen empties the record of lines and sends
  // displayCleared once.
  window.findChild<QAction *>(QStringLiteral("miCLS"))->trigger();
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_TRUE(window.DisplayLines().isEmpty());
  // The welcome's "Click Here" opens the room terms.
  int terms = 0;
  window.OpenRoomTerms = [&terms] { ++terms; };
  // The room terms link is named chatroomterms, and clicking it goes to OpenRoomTerms.
  window.Display().OnLinkClick(QStringLiteral("chatroomterms"));
  EXPECT_EQ(terms, 1);
}

// What the conversations report for the room shows on its status line.
TEST_F(RoomWindowTest, ConversationNoticesShowOnTheStatusLine) {
  TSessionSupervisor session(clock);
  TRoomSession room(session);
  TfrmChat window(&room, folder.path());
  TPreferences prefs;
  // With private messages allowed from nobody, a message is rejected and the rejection, with
  // sender and text, shows on the room's status line.
  prefs.pms = TWhoRule::Nobody;
  TConversationManager conversations(clock);
  conversations.SetPreferences(&prefs);
  BindConversationNotices(room, conversations);
  conversations.PrivateMessageReceived(QStringLiteral("eve"), QStringLiteral("psst"));
  EXPECT_TRUE(
      window.StatusText().endsWith(QStringLiteral(" Rejected Message From: eve Message: psst")))
      << window.StatusText().toStdString();
  prefs.pms = TWhoRule::Anyone;
  // With messages allowed from anyone, three messages from bob only 100 ms apart put the fast
  // filter's notice on the status line.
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
