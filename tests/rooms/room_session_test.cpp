// The room session against kivora-localnet in this process: how posts are
// shown, enters and leaves, sending with its pieces, and two people in the
// lobby seeing each other.

#include "shell/session_fixture.h"

#include "room_seat.h"

#include "conversations/CConversationManager.h"
#include "conversations/UConversationBinding.h"
#include "settings/CSettings.h"
#include "shell/CContactsController.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The scrambled form of a header's inner text: every printable ASCII
// character rotated forward by 13 places, then the text reversed.
QString Scramble(const QString &inner) {
  // Only characters 32 to 126 move, wrapping within those 95. 'A' (65) becomes 32 + (33 + 13) % 95
  // = 78, which is 'N'. '~' (126) becomes 32 + 107 % 95 = 44, which is ','. Other characters pass
  // unchanged.
  QString rotated;
  for (QChar ch : inner) {
    char16_t c = ch.unicode();
    if (c >= 32 && c < 127)
      c = char16_t(32 + (c - 32 + 13) % 95);
    rotated += QChar(c);
  }
  // The reversal comes after the rotation and covers the whole rotated text.
  std::reverse(rotated.begin(), rotated.end());
  return rotated;
}

class RoomSessionTest : public SessionTest {
protected:
  // Every test starts with alice signed in, in Lobby, past the welcome delay and with an empty
  // display, so the lines counted are the test's own.
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    seat = std::make_unique<TSeat>(*session, prefs);
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    session->Client().JoinRoom(QStringLiteral("Lobby"));
    ASSERT_TRUE(Pump([this] { return seat->room->InRoom(); }));
    // Advancing by the welcome delay lets the delayed welcome line render before the lines are
    // cleared.
    clock.Advance(TRoomSession::kWelcomeDelayMs);
    seat->lines.clear();
  }
  TRoomSession &Room() { return *seat->room; }
  QStringList &Lines() { return seat->lines; }

  TPreferences prefs;
  std::unique_ptr<TSeat> seat;
};

TEST_F(RoomSessionTest, JoinShowsTheWelcomeAfterItsDelayOnceThenAtOnce) {
  // The fixture's join already listed alice among Lobby's members.
  EXPECT_EQ(Room().RoomName(), QStringLiteral("Lobby"));
  EXPECT_GE(Room().Members().Find(QStringLiteral("alice")), 0);
  // A second join in a row welcomes at once.
  emit session->roomJoined(QStringLiteral("Other <b>"), QString(), QStringLiteral("T&T"),
                           {QStringLiteral("alice\x01"
                                           "3"),
                            QStringLiteral("zed")});
  // A join that follows another at once renders its lines without the delay. The welcome line
  // escapes the room name and topic as numeric entities and counts the two listed names.
  ASSERT_EQ(Lines().size(), 4);
  EXPECT_TRUE(
      Lines()[1].contains(QStringLiteral("Welcome to: Other &#60;b&#62; - T&#38;T (2 Users).")))
      << Lines()[1].toStdString();
  // The member text is split into two literals so the compiler ends the \x01 escape before the 3.
  // The text after \x01 becomes the first member's level.
  EXPECT_EQ(Room().Members().At(0).level, QStringLiteral("3"));
}

// Each case is one ShowPost call: the sender, the text, whether the post is local, the
// renderImmediately preference, whether a line should appear, and a part that line must contain.
struct PostCase {
  const char *name;
  QString sender;
  QString text;
  bool local;
  bool renderImmediately;
  bool shown;
  QString expectedPart; // in the line when shown
};

TEST_F(RoomSessionTest, ShowPostTable) {
  // The block is stored under "Mallory" but the post comes from "mallory", so blocking ignores
  // case. "ALICE" below is likewise taken as the user's own echo.
  prefs.blockList.Block(QStringLiteral("Mallory"), QStringLiteral("alice"));
  const QString header = QStringLiteral("<font INF ID:KVM VER:132 SEX:F>");
  // Own echoes are hidden when own posts render at once and shown otherwise. Latin-1 bytes C3 A9
  // decode as UTF-8 é, and a lone E9 decodes as Windows-1252 é; both are written as &#233;. The
  // link holds "user:a" followed by the percent-encoded name, so a space becomes %20 and & becomes
  // %26.
  const PostCase cases[] = {
      {"others", "bob", "hello", false, true, true, "hello"},
      {"own echo while shown at once", "alice", "mine", false, true, false, {}},
      {"own echo when not shown at once", "ALICE", "mine", false, false, true, "mine"},
      {"own local", "alice", "mine", true, true, true, "mine"},
      {"blocked sender", "mallory", "spam", false, true, false, {}},
      {"header cut off", "bob", header + "styled", false, true, true, "styled"},
      {"UTF-8 decoded", "bob", QString::fromLatin1("caf\xC3\xA9"), false, true, true,
       QStringLiteral("caf&#233;<")},
      {"Windows-1252 byte", "bob", QString::fromLatin1("caf\xE9!"), false, true, true,
       QStringLiteral("caf&#233;&#33;<")},
      {"hostile name escaped", "<img src=x onerror=alert(1)>", "x", false, true, true,
       "title=\"User: &#60;img src&#61;x onerror&#61;alert&#40;1&#41;&#62;\""},
      {"name link percent-encoded", "a b&c", "x", false, true, true, "href=\"user:aa%20b%26c\""},
  };
  for (const PostCase &c : cases) {
    prefs.renderImmediately = c.renderImmediately;
    Lines().clear();
    // 500 ms between posts keeps every case clear of the fast post filter.
    clock.Advance(500); // one post at a time, never a flood
    Room().ShowPost(c.sender, c.text, false, c.local);
    // A shown post adds exactly one line, and a hidden one adds none.
    ASSERT_EQ(Lines().size(), c.shown ? 1 : 0) << c.name;
    if (c.shown) {
      EXPECT_TRUE(Lines()[0].contains(c.expectedPart))
          << c.name << ": " << Lines()[0].toStdString();
      // In every case, neither the style header nor the raw hostile name reaches the line.
      EXPECT_FALSE(Lines()[0].contains(QStringLiteral("INF ID"))) << c.name;
      EXPECT_FALSE(Lines()[0].contains(QStringLiteral("<img src=x"))) << c.name;
    }
  }
  // A blocked sender still gets a record.
  EXPECT_GE(Room().Members().Find(QStringLiteral("mallory")), 0);
}

// Header items update the member record: SEX:M gives Male, ID:KVM gives the client name, VER gives
// the version and V: gives the bar colours. The first header uses a lowercase inf, so the
// keyword's case is ignored.
TEST_F(RoomSessionTest, HeaderItemsChangeTheMember) {
  Room().ShowPost(QStringLiteral("bob"),
                  QStringLiteral("<font inf ID:KVM VER:132 SEX:M V:#F4F4F4#008000#FF0000>hi"),
                  false, false);
  const TUser *bob = Room().Members().Member(QStringLiteral("bob"));
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->sex, QStringLiteral("Male"));
  EXPECT_EQ(bob->client, QStringLiteral("Kivora Messenger"));
  EXPECT_EQ(bob->header.version, 132);
  EXPECT_EQ(bob->voiceBarColours, QStringList{QStringLiteral("#F4F4F4#008000#FF0000")});
  // Another sex value keeps the sex; V:K drops the bar colours.
  Room().ShowPost(QStringLiteral("bob"), QStringLiteral("<font INF ID:KVM SEX:X V:K>again"), false,
                  false);
  EXPECT_EQ(bob->sex, QStringLiteral("Male"));
  EXPECT_TRUE(bob->voiceBarColours.isEmpty());
  // The scrambled header is read too.
  Lines().clear();
  // A header whose items went through Scramble is read like a plain one, and only the text after
  // it is shown.
  Room().ShowPost(QStringLiteral("bob"),
                  QStringLiteral("<font ydt ") + Scramble(QStringLiteral("ID:KVM VER:7 SEX:F")) +
                      QStringLiteral(">plain"),
                  false, false);
  EXPECT_EQ(bob->sex, QStringLiteral("Female"));
  EXPECT_EQ(bob->header.version, 7);
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("plain")));
  // bob has posted three times so far, so recent holds three entries.
  EXPECT_EQ(bob->recent.count, 3);
}

// An action puts a blank after the name link, where a post puts the escaped colon &#58;.
TEST_F(RoomSessionTest, ActionsUseABlankAsSeparator) {
  Room().ShowPost(QStringLiteral("bob"), QStringLiteral("waves"), true, false);
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("</a> "))) << Lines()[0].toStdString();
  EXPECT_FALSE(Lines()[0].contains(QStringLiteral("</a>&#58; ")));
}

// Names are compared with tags removed and case ignored, so both joins are bob and draw one enter
// line; mallory is blocked and gets none. Of the three leaves, only bob's first draws a line,
// because the second finds him gone and mallory's is silent.
TEST_F(RoomSessionTest, EnterAndLeaveLinesOncePerMemberAndNotForBlocked) {
  prefs.blockList.Block(QStringLiteral("mallory"), QStringLiteral("alice"));
  emit session->roomUserJoined(QStringLiteral("<b>bob</b>"));
  emit session->roomUserJoined(QStringLiteral("<B>BOB</b>"));
  emit session->roomUserJoined(QStringLiteral("mallory"));
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("title=\"User: &#60;b&#62;bob&#60;&#47;b&#62;\"")))
      << Lines()[0].toStdString();
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("enters")));
  EXPECT_FALSE(Lines()[0].contains(QStringLiteral("<b>bob")));
  emit session->roomUserLeft(QStringLiteral("mallory"));
  emit session->roomUserLeft(QStringLiteral("<b>bob</b>"));
  emit session->roomUserLeft(QStringLiteral("<b>bob</b>"));
  ASSERT_EQ(Lines().size(), 2);
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("leaves")));
}

// Enter and leave lines are the user's templates, drawn in the display
// styles: the style markup becomes HTML, as in posts, never raw colour codes
// or HTML font sizes.
TEST_F(RoomSessionTest, EnterAndLeaveLinesUseTheTemplatesAndTheirMarkupIsRendered) {
  // The templates accept the name placeholder in either case. The movement style draws the
  // template text in 10 pt, and the entering name here in 12 pt #800080.
  TDisplayStyles styles;
  styles.SetEntersTemplate(QStringLiteral("Hello <username> is here"));
  styles.SetLeavesTemplate(QStringLiteral("<USERNAME> went away"));
  styles.SetStyle(TDisplayStyleId::UsernameEntering,
                  {QStringLiteral("Arial"), 12, QColor(0x80, 0, 0x80), true, false, false});
  Room().SetDisplayStyles(&styles);
  emit session->roomUserJoined(QStringLiteral("bob"));
  emit session->roomUserLeft(QStringLiteral("bob"));
  ASSERT_EQ(Lines().size(), 2);
  for (const QString &line : Lines()) {
    SCOPED_TRACE(line.toStdString());
    EXPECT_FALSE(line.contains(QStringLiteral("<#")));      // no colour markup left
    EXPECT_FALSE(line.contains(QStringLiteral("size=\""))); // no HTML font size
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"user:abob\" class=\"hlink\">")));
    EXPECT_TRUE(line.contains(QStringLiteral("FONT-SIZE: 10pt\">"))); // the movement style
    EXPECT_FALSE(line.contains(QStringLiteral("enters")));
    EXPECT_FALSE(line.contains(QStringLiteral("leaves")));
  }
  // The entering name in its style: 12 points, #800080.
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("FONT-SIZE: 12pt\">")));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("<font color=#800080>")));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Hello ")));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("is here")));
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("went away")));
  // The leaving name keeps the default style: #FF0000.
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("<font color=#FF0000>")));
}

// "/t" writes the bubble's marks in black around the formatted thought; a
// blend wraps the thought only.
TEST_F(RoomSessionTest, ThoughtBubbleCarriesTheFormatInsideTheBubble) {
  // The ESC character starts each colour code written before the bubble marks and before the
  // thought.
  const QString esc = QStringLiteral("\x1b");
  TOutgoingStyle style;
  TOutgoingFormat format;
  Room().SetOutgoing(&style, &format);
  Room().Send(QStringLiteral("/t hi"));
  clock.Advance(TRoomSession::kPiecePauseMs);
  format.effect = TColourEffect::Blend;
  format.colourList = QStringLiteral("#FF0000,#0000FF");
  format.bold = true;
  Room().Send(QStringLiteral("/think deep"));
  QStringList actions;
  // Pump re-reads alice's commands on the chat server until exactly two with opcode 0x16 are
  // found. actions is rebuilt on each pass, so it never holds duplicates.
  ASSERT_TRUE(Pump([this, &actions] {
    actions.clear();
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
      if (c.opcode == 0x16)
        actions << c.fields.value(0);
    return actions.size() == 2;
  }));
  EXPECT_EQ(actions[0], QStringLiteral("<font INF ID:KVM Ver:132 V:K>") + esc +
                            QStringLiteral("[#000000m. o O ( <font face=\"Arial\" size=\"10\">") +
                            esc + QStringLiteral("[#000000mhi ") + esc +
                            QStringLiteral("[#000000m<font face=\"arial\" size=\"10\">)"));
  // Bold and the fade wrap only "deep". The marks around it stay black and outside those tags, and
  // the closing </b> comes after the final mark's font.
  EXPECT_EQ(actions[1], QStringLiteral("<font INF ID:KVM Ver:132 V:K>") + esc +
                            QStringLiteral("[#000000m. o O ( <font face=\"Arial\" size=\"10\"><b>"
                                           "<fade #FF0000,#0000FF>deep</fade> ") +
                            esc +
                            QStringLiteral("[#000000m<font face=\"arial\" size=\"10\"></b>)"));
}

// The moderation words of the input are the network-wide commands: kick 0x22,
// ban 0x21, unban 0x41, as the address ban 0x34; the network refuses them
// from a member who is not an administrator.
TEST_F(RoomSessionTest, KickAndBanWordsSendTheNetworkCommands) {
  // bob signs in, so each command names a real account on the network.
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob.SignIn());
  const struct {
    const char *typed;
    // Each typed word is paired with the opcode it must send.
    std::uint8_t opcode;
  } cases[] = {{"/kick bob", 0x22},     {"/kickuser bob", 0x22},   {"/boot bob", 0x22},
               {"/bootuser bob", 0x22}, {"/disconnect bob", 0x22}, {"/ban bob", 0x21},
               {"/banuser bob", 0x21},  {"/unban bob", 0x41},      {"/unbanuser bob", 0x41},
               {"/ipban bob", 0x34}};
  for (const auto &c : cases)
    Room().Send(QLatin1String(c.typed));
  QList<TReceivedCommand> sent;
  // Three further opcodes are collected as well, so if one of them went out, the count or the
  // order would change and the checks would fail.
  ASSERT_TRUE(Pump([this, &sent, &cases] {
    sent.clear();
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
      if (c.opcode == 0x22 || c.opcode == 0x21 || c.opcode == 0x41 || c.opcode == 0x34 ||
          c.opcode == 0x99 || c.opcode == 0xAB || c.opcode == 0xAC)
        sent << c;
    return sent.size() == int(std::size(cases));
  }));
  // Commands must arrive in the order they were typed, each with bob as its only field.
  for (int i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].opcode, cases[i].opcode) << cases[i].typed;
    EXPECT_EQ(sent[i].fields, QStringList{QStringLiteral("bob")}) << cases[i].typed;
  }
  // alice is no administrator: bob stays on the network.
  EXPECT_TRUE(bob.session->SignedIn());
  EXPECT_FALSE(net->AccountBanned(QStringLiteral("bob")));
}

// The version text appears in rendered lines with each dot written as &#46;, both after "/ver" and
// where "<version>" is typed in a post.
TEST_F(RoomSessionTest, VersionWordsPostTheBuildsVersion) {
  prefs.renderImmediately = true;
  const QString version = TSessionSupervisor::ProgramVersionText();
  EXPECT_EQ(version, QStringLiteral(KIVORA_TEST_VERSION));
  Room().Send(QStringLiteral("/ver"));
  clock.Advance(TRoomSession::kPiecePauseMs);
  Room().Send(QStringLiteral("mine is <version>"));
  ASSERT_EQ(Lines().size(), 2);
  QString escaped = version;
  escaped.replace(u'.', QStringLiteral("&#46;"));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Kivora Messenger&#58; ") + escaped))
      << Lines()[0].toStdString();
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("mine is ") + escaped));
}

// 150 words of 7 characters make 1050 characters. The first piece goes at once and the second one
// piece pause later. No third piece follows another pause; the remainder comes back to the input
// instead.
TEST_F(RoomSessionTest, LongPostGoesAsTwoPiecesAndTheRestReturns) {
  prefs.renderImmediately = true;
  QString text;
  for (int i = 0; i < 150; ++i)
    text += QStringLiteral("word%1 ").arg(i % 10); // 7 characters each, 1050 in all
  Room().PostText(text, false);
  EXPECT_EQ(Lines().size(), 1); // the first piece at once
  clock.Advance(TRoomSession::kPiecePauseMs);
  EXPECT_EQ(Lines().size(), 2);
  clock.Advance(TRoomSession::kPiecePauseMs);
  EXPECT_EQ(Lines().size(), 2);
  ASSERT_EQ(seat->restored.size(), 1);
  EXPECT_TRUE(text.endsWith(seat->restored[0]));
  EXPECT_TRUE(seat->restored[0].startsWith(QStringLiteral("word")));
  // The remainder is under 1050 - 600 = 450 characters, so the two pieces together took more than
  // 600. It starts with "word", so the cut fell between words.
  EXPECT_LT(seat->restored[0].size(), 1050 - 2 * 300);
}

// Blank input is not recorded in the history. An unknown command posts an explanation line. /mem
// posts a placeholder when no SystemText hook is set; once the hook is set, /memory posts what it
// returns for "memory".
TEST_F(RoomSessionTest, CommandsAndBlankInput) {
  Room().Send(QStringLiteral("   "));
  EXPECT_TRUE(Room().History().Lines().isEmpty());
  Room().Send(QStringLiteral("/nosuch"));
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(
      QStringLiteral("That command does not exist. Use a double back slash to post commands in "
                     "raw form.")));
  Lines().clear();
  Room().Send(QStringLiteral("/mem"));
  ASSERT_EQ(Lines().size(), 1); // the own post, shown at once
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Mem Usage Ommited")));
  Room().SystemText = [](const QString &name, const QString &) {
    return name == u"memory" ? QStringLiteral("Physical Mem Used: 1 MB") : QString();
  };
  clock.Advance(TRoomSession::kPiecePauseMs);
  Room().Send(QStringLiteral("/memory"));
  EXPECT_TRUE(Lines().last().contains(QStringLiteral("Physical Mem Used&#58; 1 MB")))
      << Lines().last().toStdString();
}

// Only 1 to 6 are accepted; 0 and 7 are refused and leave the threshold at 2. A word that is not a
// number sets 2, even after 5, and the line reports it.
TEST_F(RoomSessionTest, VoiceThresholdReportsTheValueSet) {
  const struct {
    const char *typed;
    const char *line;
    int threshold;
  } cases[] = {
      {"/vt 0", "Voice: Threshold has to be above 0 and below 7.", 2},
      {"/vt 7", "Voice: Threshold has to be above 0 and below 7.", 2},
      {"/vt 5", "Voice: Threshold changed to 5.", 5},
      {"/vt loud", "Voice: Threshold changed to 2.", 2},
  };
  for (const auto &c : cases) {
    Lines().clear();
    Room().Send(QLatin1String(c.typed));
    ASSERT_EQ(Lines().size(), 1) << c.typed;
    EXPECT_TRUE(Lines()[0].contains(QLatin1String(c.line))) << c.typed;
    EXPECT_EQ(Room().VoiceThreshold(), c.threshold) << c.typed;
  }
}

TEST_F(RoomSessionTest, UptimeAndCommandList) {
  // 7505 s = 7200 + 300 + 5, shown as 2h, 5m, and 5s, with the punctuation escaped.
  Room().MachineUptimeSeconds = [] { return std::int64_t(7505); };
  Room().Send(QStringLiteral("/uptime"));
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Operating System Uptime&#58; 2h&#44; 5m&#44; "
                                                 "and 5s&#46;")))
      << Lines()[0].toStdString();
  Lines().clear();
  // Command names are matched ignoring case.
  Room().Send(QStringLiteral("/CMDS"));
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(
      Lines()[0].contains(QStringLiteral("<font color=#ff0000><u>commands</u> or <u>cmds</u> <font "
                                         "color=#008000>- Display this list!<br>")));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("And that&#39;s all for now! :p")));
}

// The same status line, posted twice a piece pause apart, appears only once.
TEST_F(RoomSessionTest, StatusLinePostedOnceByDoubleClick) {
  prefs.renderImmediately = true;
  Room().PostStatusLine(QStringLiteral("12:00:00 Smiley Filter: bob Post Blocked."));
  clock.Advance(TRoomSession::kPiecePauseMs);
  Room().PostStatusLine(QStringLiteral("12:00:00 Smiley Filter: bob Post Blocked."));
  clock.Advance(TRoomSession::kPiecePauseMs);
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Smiley Filter")));
}

// The conversations' filter notices and refused messages are shown on the
// room's status line, each led by the time, and never in the room's display.
TEST_F(RoomSessionTest, ConversationNoticesReachTheStatusLine) {
  // Anyone may send a private message here, so the first messages pass the privacy rule and only
  // the speed filter is tested.
  TPreferences pmPrefs;
  pmPrefs.pms = TWhoRule::Anyone;
  TConversationManager conversations(clock);
  conversations.SetPreferences(&pmPrefs);
  conversations.OwnName = [] { return QStringLiteral("alice"); };
  BindConversationNotices(Room(), conversations);
  QSignalSpy status(&Room(), &TRoomSession::statusLine);
  QSignalSpy refused(&Room(), &TRoomSession::refusedMessage);

  // A third message within 500 ms of the last.
  for (int i = 0; i < 3; ++i) {
    // Messages arrive at 0, 100 and 200 ms. The third trips the fast PM filter and draws the only
    // status line.
    conversations.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("hi"));
    clock.Advance(100);
  }
  ASSERT_EQ(status.count(), 1);
  // Every notice starts with the time as HH:MM:SS, followed by a blank.
  const QString stamp = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d ");
  EXPECT_TRUE(status[0][0].toString().contains(
      QRegularExpression(stamp + QStringLiteral("Fast PM Filter: bob's Message Blocked\\.$"))))
      << status[0][0].toString().toStdString();

  // A message the privacy rule refuses: its line, its sender and its text.
  pmPrefs.pms = TWhoRule::Nobody;
  // The refused signal carries the line, in which the text has its tags stripped, then the sender,
  // then the untouched text.
  conversations.PrivateMessageReceived(QStringLiteral("eve"), QStringLiteral("<b>psst</b>"));
  ASSERT_EQ(refused.count(), 1);
  EXPECT_TRUE(refused[0][0].toString().contains(
      QRegularExpression(stamp + QStringLiteral("Rejected Message From: eve Message: psst$"))))
      << refused[0][0].toString().toStdString();
  EXPECT_EQ(refused[0][1].toString(), QStringLiteral("eve"));
  EXPECT_EQ(refused[0][2].toString(), QStringLiteral("<b>psst</b>"));
  EXPECT_TRUE(Lines().isEmpty());
}

// When the followed member leaves, two lines appear: the leave line, then the attempt to follow.
TEST_F(RoomSessionTest, FollowedMemberLeavingIsFollowed) {
  emit session->roomUserJoined(QStringLiteral("bob"));
  Room().ToggleFollow(QStringLiteral("bob"));
  EXPECT_EQ(Room().Followed(), QStringLiteral("bob"));
  Lines().clear();
  emit session->roomUserLeft(QStringLiteral("bob"));
  ASSERT_EQ(Lines().size(), 2);
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("Attempting to follow: bob")));
}

// Toggling a block on the user's own name, in any case, only shows the error box. Blocking another
// member sets the record and reports it in the display.
TEST_F(RoomSessionTest, BlockingYourselfIsRefused) {
  QSignalSpy box(&Room(), &TRoomSession::errorBox);
  Room().ToggleBlock(QStringLiteral("ALICE"));
  ASSERT_EQ(box.count(), 1);
  EXPECT_EQ(box[0][0].toString(), QStringLiteral("You cannot block yourself."));
  emit session->roomUserJoined(QStringLiteral("bob"));
  Room().ToggleBlock(QStringLiteral("bob"));
  EXPECT_TRUE(Room().Members().Member(QStringLiteral("bob"))->blocked);
  EXPECT_TRUE(Lines().last().contains(QStringLiteral("Chatter: bob is now blocked&#46;")));
}

// Voice blocks match names ignoring case: "Bob" is found as "bob". The user's own name draws no
// line.
TEST_F(RoomSessionTest, VoiceBlockByMenuAndWithTheBlockList) {
  emit session->roomUserJoined(QStringLiteral("Bob"));
  QSignalSpy play(&Room(), &TRoomSession::voicePlayChanged);
  const QString bob = QStringLiteral("Bob");
  Room().ToggleVoiceBlock(bob);
  EXPECT_TRUE(Room().VoiceBlocks().Contains(QStringLiteral("bob")));
  EXPECT_TRUE(Lines().last().contains(QStringLiteral("Chatter: Bob is now voice blocked&#46;")));
  Room().ToggleVoiceBlock(bob);
  EXPECT_FALSE(Room().VoiceBlocks().Contains(bob));
  EXPECT_TRUE(
      Lines().last().contains(QStringLiteral("Chatter: Bob is no longer voice blocked&#46;")));
  const qsizetype shown = Lines().size();
  Room().ToggleVoiceBlock(QStringLiteral("ALICE"));
  EXPECT_EQ(Lines().size(), shown) << "the user's own voice is not blocked";

  // Blocking silences the voice too; unblocking lets it be heard again.
  Room().ToggleBlock(bob);
  EXPECT_TRUE(Room().VoiceBlocks().Contains(bob));
  const QString file = programDir.filePath(QStringLiteral("VoiceBlockList.txt"));
  ASSERT_TRUE(Room().SaveVoiceBlockList(file));
  Room().ToggleBlock(bob);
  EXPECT_FALSE(Room().VoiceBlocks().Contains(bob));
  // There are four play changes, one per toggle: off, on, off, on. The last two come from blocking
  // and unblocking.
  ASSERT_EQ(play.count(), 4);
  const bool expected[] = {false, true, false, true};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(play[i][1].toBool(), expected[i]) << i;

  // Loading the file saved while bob was blocked restores the voice block, stored as "bob".
  Room().LoadVoiceBlockList(file);
  EXPECT_EQ(Room().VoiceBlocks().Names(), QStringList{QStringLiteral("bob")});
}

// A lag reply arriving with no /lag pending posts nothing. After /lag, 1234 ms of virtual time
// pass before the reply is read, so the result is 1.234 seconds.
TEST_F(RoomSessionTest, LagResultIsPostedAndAStrayReplyIsNot) {
  prefs.renderImmediately = true;
  ASSERT_TRUE(net->SendTo(TServerRole::Chat, QStringLiteral("alice"), 0x52, {}));
  QTest::qWait(100);
  EXPECT_TRUE(Lines().isEmpty());
  Room().Send(QStringLiteral("/lag"));
  clock.Advance(1234); // before the reply is read
  ASSERT_TRUE(Pump([this] { return !Lines().isEmpty(); }));
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Messenger Lag Time&#58; 1&#46;234 seconds")))
      << Lines()[0].toStdString();
}

// /sess and /session post only when the primary chat server matches the address and port of the
// live chat connection.
TEST_F(RoomSessionTest, SessionToyAndStatisticsCommands) {
  prefs.renderImmediately = true;
  Room().primaryChatServer = QStringLiteral("10.9.8.7");
  Room().Send(QStringLiteral("/sess"));
  EXPECT_TRUE(Lines().isEmpty()) << "not on the primary chat server";
  Room().primaryChatServer = QStringLiteral("127.0.0.1:") + QString::number(net->ChatPort());
  Room().Send(QStringLiteral("/session"));
  ASSERT_EQ(Lines().size(), 1);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("protocol version 132")));

  QSignalSpy toy(&Room(), &TRoomSession::toyWanted);
  // The toy command is matched ignoring case and posts no line.
  Room().Send(QStringLiteral("/WTF"));
  EXPECT_EQ(toy.count(), 1);
  // Every spelling of the voice lag test asks the voice for it; nothing is posted.
  QSignalSpy voiceLag(&Room(), &TRoomSession::voiceLagWanted);
  for (const char *command : {"/vlag", "/voicelag", "/VLAGTIME"})
    Room().Send(QLatin1String(command));
  EXPECT_EQ(voiceLag.count(), 3);
  // The session line is still the only one.
  EXPECT_EQ(Lines().size(), 1);

  // 65000 ms gives 65 s on both clocks, and the room time is written as 1m, and 5s. The statistics
  // line joins its four parts with ¦¦.
  const std::int64_t before = Room().ProgramSeconds();
  clock.Advance(65000);
  EXPECT_EQ(Room().ProgramSeconds() - before, 65);
  EXPECT_EQ(Room().RoomSeconds(), 65);
  const QRegularExpression statistics(QStringLiteral(
      "^Kivora Messenger Uptime: .+ \\x{A6}\\x{A6} Room Time: 1m, and 5s \\x{A6}\\x{A6} "
      "Sent: \\d+\\.\\d\\d KB \\x{A6}\\x{A6} Rcvd: \\d+\\.\\d\\d KB$"));
  EXPECT_TRUE(statistics.match(Room().StatisticsText()).hasMatch())
      << Room().StatisticsText().toStdString();
  // A new join starts the room's time again.
  emit session->roomJoined(QStringLiteral("Other"), QString(), QString(), {});
  // The join resets only the room time; the program time keeps counting.
  EXPECT_EQ(Room().RoomSeconds(), 0);
}

// The user's own name, in any case, asks for nothing, so only bob is wanted.
TEST_F(RoomSessionTest, AddContactAsksForOthersOnly) {
  QSignalSpy wanted(&Room(), &TRoomSession::addContactWanted);
  Room().AddContact(QStringLiteral("Alice"));
  Room().AddContact(QStringLiteral("bob"));
  ASSERT_EQ(wanted.count(), 1);
  EXPECT_EQ(wanted[0][0].toString(), QStringLiteral("bob"));
}

// carol shows, and dave shows 300 ms later, but erin right after dave does not. Notices from the
// contact list's presence signals pass the same checks, and with chatBuddyAlerts2 off nothing
// shows.
TEST_F(RoomSessionTest, ContactNoticesHaveTwoThrottles) {
  prefs.chatBuddyAlerts2 = true;
  using N = TRoomSession::TContactNotice;
  Room().ContactNotice(QStringLiteral("carol"), N::Online);
  clock.Advance(300);
  Room().ContactNotice(QStringLiteral("dave"), N::Offline);
  Room().ContactNotice(QStringLiteral("erin"), N::Idle);
  ASSERT_EQ(Lines().size(), 2);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("Contact: carol is now online")));
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("Contact: dave is now offline")));
  // The contact list's presence reaches the room.
  clock.Advance(1000);
  emit session->Contacts().RoomContactBack(QStringLiteral("fred"));
  ASSERT_EQ(Lines().size(), 3);
  EXPECT_TRUE(Lines()[2].contains(QStringLiteral("Contact: fred has returned from idle")));
  // Off, nothing shows.
  prefs.chatBuddyAlerts2 = false;
  clock.Advance(1000);
  emit session->Contacts().RoomContactOnline(QStringLiteral("gina"));
  EXPECT_EQ(Lines().size(), 3);
}

// A post sent while disconnected draws no line and comes back to the input unchanged.
TEST_F(RoomSessionTest, PostWhileDisconnectedReturnsToTheInput) {
  session->Logout();
  ASSERT_TRUE(Pump([this] { return !session->Connected(); }));
  Lines().clear();
  Room().Send(QStringLiteral("are you there"));
  EXPECT_TRUE(Lines().isEmpty());
  EXPECT_EQ(seat->restored, QStringList{QStringLiteral("are you there")});
}

// The demo account's lobby posts carry a style header, which the room reads.
TEST_F(RoomSessionTest, DemoAccountPostsAreStyled) {
  // The demo account posts at once. Its style header sets the client and is kept out of both the
  // recent post and the shown line.
  net->DemoBotPostNow();
  ASSERT_TRUE(Pump([this] { return seat->Saw(QStringLiteral("href=\"user:aKivi\"")); }));
  const TUser *kivi = Room().Members().Member(QStringLiteral("Kivi"));
  ASSERT_NE(kivi, nullptr);
  EXPECT_EQ(kivi->client, QStringLiteral("Kivora Messenger"));
  EXPECT_EQ(kivi->recent.posts[0],
            QStringLiteral("Welcome to the lobby! Say hello, everyone here is friendly."));
  EXPECT_FALSE(Lines().last().contains(QStringLiteral("INF")));
}

// Two people in the lobby see each other's posts, actions, enters and leaves.
TEST_F(RoomSessionTest, TwoPeopleInTheLobby) {
  // A second seat runs on the same network and clock, so posts, actions, enters and leaves travel
  // through the network between the two seats.
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob.SignIn());
  bob.session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([&bob] { return bob.room->InRoom(); }));
  ASSERT_TRUE(Pump([this] { return seat->Saw(QStringLiteral("href=\"user:abob\"")); }));
  EXPECT_GE(Room().Members().Find(QStringLiteral("bob")), 0);
  EXPECT_GE(bob.room->Members().Find(QStringLiteral("alice")), 0);

  Room().Send(QStringLiteral("hello bob"));
  ASSERT_TRUE(Pump([&bob] { return bob.Saw(QStringLiteral("hello bob")); }));
  clock.Advance(TRoomSession::kPiecePauseMs);
  bob.room->Send(QStringLiteral(":waves"));
  ASSERT_TRUE(Pump([this] { return seat->Saw(QStringLiteral("waves")); }));

  // A status set on the contact connection reaches the room.
  ASSERT_TRUE(Pump([&bob] { return bob.session->CMClient().IsConnected(); }));
  // The status goes out on bob's contact connection and arrives as his second line in alice's
  // member list.
  bob.session->CMClient().SetStatus(QStringLiteral("Gaming. Do Not Disturb."), false);
  ASSERT_TRUE(Pump([this] {
    const TUser *user = Room().Members().Member(QStringLiteral("bob"));
    return user && user->secondLine == QStringLiteral("Gaming. Do Not Disturb.");
  }));

  // The network drops a post over 500 bytes; the next one arrives.
  bob.lines.clear();
  // The network drops the 501-character post. The next post still arrives, so the drop leaves the
  // connection usable.
  session->Client().SendRoomPost(QString(501, u'x'));
  session->Client().SendRoomPost(QStringLiteral("short one"));
  ASSERT_TRUE(Pump([&bob] { return bob.Saw(QStringLiteral("short one")); }));
  EXPECT_FALSE(bob.Saw(QStringLiteral("xxxxxxxxxx")));

  // After Leave, alice sees the leave line and bob is gone from her member list.
  bob.room->Leave();
  ASSERT_TRUE(Pump([this] { return seat->Saw(QStringLiteral("leaves")); }));
  EXPECT_EQ(Room().Members().Find(QStringLiteral("bob")), -1);
}

// The colour effect chosen in "Colour Effects" goes out with every post: the
// wire carries the blend, and another member sees the colours.
TEST_F(RoomSessionTest, TheColourEffectChosenReachesAnotherMember) {
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob.SignIn());
  bob.session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([&bob] { return bob.room->InRoom(); }));
  TConversationManager manager(clock);
  TSettings settings;
  // Together, these three settings switch the blend on for every post.
  settings.formatting.blendSelection = QStringLiteral("#FF0000,#0000FF");
  settings.formatting.blend = true;
  settings.formatting.specEff = true; // what OK in "Colour Effects" sets
  LoadOutgoingStyle(manager, settings);
  Room().SetOutgoing(&manager.Style(), &manager.Format());
  Room().Send(QStringLiteral("rainbow"));
  ASSERT_TRUE(Pump([this] {
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
      if (c.opcode == 0x15 && c.fields.value(0).contains(QStringLiteral("rainbow")))
        return true;
    return false;
  }));
  QString sent;
  for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
    if (c.opcode == 0x15)
      sent = c.fields.value(0);
  // The wire text ends with the fade tag around the typed text, and bob's display gives each
  // letter its own colour.
  EXPECT_TRUE(sent.endsWith(QStringLiteral("<fade #FF0000,#0000FF>rainbow</fade>")))
      << sent.toStdString();
  // bob sees the letters in colours running from red to blue.
  const QRegularExpression faded(QStringLiteral(
      "<font color=#([0-9A-F]{6})>r<font color=#[0-9A-F]{6}>a.*<font color=#([0-9A-F]{6})>w"));
  ASSERT_TRUE(Pump([&bob, &faded] { return bob.lines.join(u'\n').contains(faded); }))
      << bob.lines.join(u'\n').toStdString();
  const QRegularExpressionMatch match = faded.match(bob.lines.join(u'\n'));
  // The first letter's colour has more red than blue and the last has more blue than red, as a
  // fade from #FF0000 to #0000FF gives.
  const QColor first(u'#' + match.captured(1)), last(u'#' + match.captured(2));
  EXPECT_GT(first.red(), first.blue());
  EXPECT_GT(last.blue(), last.red());
}

// Following: when the followed member leaves for another room, the network
// moves the user there; a join the network refuses leaves the user's room as
// it was.
TEST_F(RoomSessionTest, FollowingAMemberIntoAnotherRoom) {
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(bob.SignIn());
  bob.session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([this] { return Room().Members().Find(QStringLiteral("bob")) >= 0; }));
  // Once bob is followed, his join of Music makes the network move alice there, and the attempt
  // line is shown.
  Room().ToggleFollow(QStringLiteral("bob"));

  bob.session->Client().JoinRoom(QStringLiteral("Music"));
  ASSERT_TRUE(Pump([this] { return Room().RoomName() == QStringLiteral("Music"); }));
  EXPECT_TRUE(seat->Saw(QStringLiteral("Attempting to follow: bob")));
  EXPECT_GE(Room().Members().Find(QStringLiteral("bob")), 0);

  // A full room: the room stays, and says why.
  emit session->roomFull();
  EXPECT_EQ(Room().RoomName(), QStringLiteral("Music"));
  EXPECT_TRUE(Lines().last().contains(QStringLiteral(" Unable to join. Room full!")));
}

// An administrator's words reach the other member: kicked off the network,
// then banned until unbanned.
class AdminRoomTest : public SessionTest {
protected:
  // The network is stopped while its accounts file gains a root account with Admin=1, then started
  // again, so the account exists before anyone signs in.
  void SetUp() override {
    SessionTest::SetUp();
    StopNet();
    QFile file(netDir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("[root]\nPassword=root-pw\nAdmin=1\n");
    file.close();
    StartNet();
  }
};

// root's /kick signs bob out without banning him. /ban BOB, matched ignoring case, bans the
// account, and /unban lifts the ban.
TEST_F(AdminRoomTest, AnAdministratorKicksAndBansFromTheRoomInput) {
  TSeat root(clock, *net, QStringLiteral("root"), QStringLiteral("root-pw"));
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(root.SignIn());
  ASSERT_TRUE(bob.SignIn());
  root.room->Send(QStringLiteral("/kick bob"));
  ASSERT_TRUE(Pump([&bob] { return !bob.session->SignedIn(); }));
  EXPECT_FALSE(net->AccountBanned(QStringLiteral("bob"))); // a kick is no ban
  root.room->Send(QStringLiteral("/ban BOB"));
  ASSERT_TRUE(Pump([this] { return net->AccountBanned(QStringLiteral("bob")); }));
  root.room->Send(QStringLiteral("/unban bob"));
  ASSERT_TRUE(Pump([this] { return !net->AccountBanned(QStringLiteral("bob")); }));
}

} // namespace
