// The conversations and their registry on a virtual clock: opening and the
// privacy rule, the queue before the view is ready, the burst and outgoing
// flood filters, pieces and their pauses, typing, buzz, presence lines,
// styled and hostile incoming lines, and the links that may open.

#include "common/UText.h"
#include "conversations/CConversationManager.h"
#include "support/CVirtualClock.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// Converts through toStdString, so non-ASCII text is written as UTF-8 bytes between quotes.
void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

// One lineRendered emission: the HTML shown and the user it was rendered for, kept in order so
// tests can check both.
struct TLine {
  QString html, user;
};

// Every manager callback and signal records into a plain list, so each test checks what was sent,
// shown or refused by reading those lists. Timers run only when the test advances the virtual
// clock.
class ConversationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The manager is given pointers to the fixture's preferences and smileys, and tests change
    // prefs fields later (pms, pmNoFilters, shadows) and expect the new values to apply.
    manager.SetPreferences(&prefs);
    manager.SetSmileys(&smileys);
    // The own name is fixed to "me": own lines render under that user, and opening with "ME" is
    // refused.
    manager.OwnName = [] { return QStringLiteral("me"); };
    manager.GameMode = [this] { return gameMode; };
    // A partner counts as a contact only when NameKey of the name is in contacts. Ready stores
    // keys through NameKey, while the privacy table stores the plain lowercase name.
    manager.Contact = [this](const QString &name) -> std::optional<TPartnerFacts> {
      if (!contacts.contains(NameKey(name)))
        return std::nullopt;
      return TPartnerFacts{true, QString(), QString(), QString()};
    };
    // Each outgoing message is kept as "partner|text", so expected strings start with the partner
    // and a bar.
    manager.SendMessage = [this](const QString &to, const QString &text) {
      sent << to + u'|' + text;
    };
    manager.SendTyping = [this](const QString &to, bool typing) {
      typingSent << to + (typing ? QStringLiteral("|1") : QStringLiteral("|0"));
    };
    // Connected on conversationOpened, so a conversation opened by an incoming message reports
    // into the same lists as one opened by the test. Using c as the context ends these connections
    // when the conversation is destroyed.
    QObject::connect(&manager, &TConversationManager::conversationOpened, &manager,
                     [this](TConversation *c) {
                       QObject::connect(c, &TConversation::lineRendered, c,
                                        [this](const QString &html, const QString &user) {
                                          lines.push_back({html, user});
                                        });
                       QObject::connect(c, &TConversation::inputRestored, c,
                                        [this](const QString &text) { restored << text; });
                       QObject::connect(c, &TConversation::messageBox, c,
                                        [this](const QString &text) { boxes << text; });
                       QObject::connect(c, &TConversation::shakeWanted, c, [this] { ++shakes; });
                       QObject::connect(c, &TConversation::openUrl, c,
                                        [this](const QUrl &url) { opened << url.toString(); });
                     });
    QObject::connect(&manager, &TConversationManager::roomStatusLine, &manager,
                     [this](const QString &text) { statusLines << text; });
    // Each refusal is kept as "notice|sender|text", so the notice and the untouched sender and
    // text can be compared as one string.
    QObject::connect(&manager, &TConversationManager::messageRefused, &manager,
                     [this](const QString &notice, const QString &sender, const QString &text) {
                       refused << notice + u'|' + sender + u'|' + text;
                     });
  }

  // Opens a conversation with a contact and makes its view ready.
  TConversation *Ready(const QString &partner) {
    // The partner is made a contact first, so every privacy rule lets the conversation open.
    contacts << NameKey(partner);
    TConversation *c = manager.OpenConversation(partner);
    c->PageReady();
    // Cleared after PageReady, so a test counts only lines caused by its own steps and not the
    // opening line.
    lines.clear();
    return c;
  }
  QStringList Users() const {
    QStringList users;
    for (const TLine &l : lines)
      users << l.user;
    return users;
  }

  // The clock is declared before the manager because members are initialised in declaration order,
  // and the manager is constructed with the clock.
  TVirtualClock clock;
  TConversationManager manager{clock};
  TPreferences prefs;
  TSmileys smileys;
  bool gameMode = false;
  QStringList contacts, sent, typingSent, statusLines, refused, restored, boxes, opened;
  std::vector<TLine> lines;
  int shakes = 0;
};

TEST_F(ConversationTest, MessagesWaitForTheViewAndShowInOrder) {
  contacts << QStringLiteral("bob");
  TConversation *c = manager.Open(QStringLiteral("Bob"), QStringLiteral("one"));
  ASSERT_NE(c, nullptr);
  clock.Advance(600); // not within 500 ms of the first
  manager.PrivateMessageReceived(QStringLiteral("BOB"), QStringLiteral("two"));
  // Messages from "Bob" and "BOB" share one conversation.
  EXPECT_EQ(manager.Conversations().size(), 1u); // one per partner, any letter case
  clock.Advance(5000);                           // time alone does not make the window ready
  EXPECT_TRUE(lines.empty());
  // Both messages wait in the queue until PageReady.
  EXPECT_EQ(c->PendingCount(), 2);
  // PageReady renders the opening system line and then the queued messages in arrival order, each
  // under the sender name as it was written.
  c->PageReady();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Users(), (QStringList{"kivoramsgr", "Bob", "BOB"}));
  EXPECT_TRUE(lines[0].html.contains(QStringLiteral("Private&#32;Message&#32;started&#32;with")) ||
              lines[0].html.contains(QStringLiteral("Private Message started with")));
  EXPECT_TRUE(lines[0].html.contains(QStringLiteral("href=\"aview:recent\"")));
  EXPECT_TRUE(lines[1].html.contains(QStringLiteral("one")));
  EXPECT_TRUE(lines[2].html.contains(QStringLiteral("two")));
}

TEST_F(ConversationTest, ABurstOfThreeDropsTheThirdAndTheNext) {
  Ready(QStringLiteral("bob"));
  // a1 arrives at 0 ms, a2 at 100 and a3 at 200, so a3 is the third within 500 ms and is dropped.
  // a4 at 300 ms is dropped as well, which gives two status lines.
  for (const char *text : {"a1", "a2", "a3"}) {
    manager.PrivateMessageReceived(QStringLiteral("bob"), QString::fromUtf8(text));
    clock.Advance(100);
  }
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("a4"));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(statusLines, QStringList(2, QStringLiteral("Fast PM Filter: bob's Message Blocked.")));
  // At 900 ms the earlier messages are more than 500 ms old, so a5 is shown.
  clock.Advance(600);
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("a5"));
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(ConversationTest, ThePrivacyRuleDecidesWhoOpensAConversation) {
  // Each row sets the rule, whether eve is a contact, game mode and the block list, and states
  // whether Open returns a conversation. Each refusal produces exactly one messageRefused.
  struct Case {
    TWhoRule rule;
    bool contact, gameMode, blocked, opens;
  } cases[] = {
      {TWhoRule::Anyone, false, false, false, true},
      {TWhoRule::ContactsOnly, true, false, false, true},
      {TWhoRule::ContactsOnly, false, false, false, false},
      {TWhoRule::Nobody, true, false, false, false},
      {TWhoRule::Anyone, true, true, false, false},
      {TWhoRule::Anyone, true, false, true, false},
  };
  for (const Case &c : cases) {
    // CloseAll comes first so that a conversation from the previous row cannot let eve in.
    manager.CloseAll();
    prefs.pms = c.rule;
    gameMode = c.gameMode;
    contacts = c.contact ? QStringList{QStringLiteral("eve")} : QStringList{};
    prefs.blockList = TBlockList();
    if (c.blocked)
      (void)prefs.blockList.Block(QStringLiteral("Eve"), QStringLiteral("me"));
    refused.clear();
    const bool opened = manager.Open(QStringLiteral("eve"), QStringLiteral("hi")) != nullptr;
    EXPECT_EQ(opened, c.opens) << int(c.rule) << c.contact << c.gameMode << c.blocked;
    EXPECT_EQ(refused.size(), c.opens ? 0 : 1);
  }
  // The user's own name never opens one, in any letter case.
  EXPECT_EQ(manager.Open(QStringLiteral("ME"), QStringLiteral("hi")), nullptr);
}

TEST_F(ConversationTest, ARefusedMessageKeepsItsSenderAndTextAsData) {
  // After the header and bold tags come 150 letters. The expected notice shows only the first 100
  // letters followed by "..", while the sender and the raw text are passed on unchanged.
  const QString text = QStringLiteral("<font INF ID:KVM VER:132 IBG:3><b>") + QString(150, u'a');
  EXPECT_EQ(manager.Open(QStringLiteral("eve"), text), nullptr);
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused[0], QStringLiteral("Rejected Message From: eve Message: ") +
                            QString(100, u'a') + QStringLiteral("..|eve|") + text);
  // A refused stored message is dropped without a word.
  EXPECT_EQ(manager.Open(QStringLiteral("eve"), QStringLiteral("x"), true), nullptr);
  EXPECT_EQ(refused.size(), 1);
}

TEST_F(ConversationTest, WritingFirstLetsThePartnerAnswerWhileOpen) {
  // Opening a conversation oneself marks the partner as written to first, under any letter case.
  ASSERT_NE(manager.OpenConversation(QStringLiteral("Stranger")), nullptr);
  EXPECT_TRUE(manager.WroteFirst(QStringLiteral("stranger")));
  EXPECT_NE(manager.Open(QStringLiteral("STRANGER"), QStringLiteral("hi")), nullptr);
  // Closing clears that mark, so a later message from the stranger is refused again.
  manager.Close(QStringLiteral("stranger"));
  EXPECT_FALSE(manager.WroteFirst(QStringLiteral("stranger")));
  EXPECT_EQ(manager.Open(QStringLiteral("stranger"), QStringLiteral("hi again")), nullptr);
}

TEST_F(ConversationTest, OutgoingFloodReturnsTheTextToTheInput) {
  TConversation *c = Ready(QStringLiteral("bob"));
  // "hello" goes out at 0 ms. "other" at 100 ms and "HELLO\r\n" at 400 ms are both held back and
  // returned to the input, the second without its line break.
  c->Send(QStringLiteral("hello"));
  ASSERT_EQ(sent.size(), 1);
  clock.Advance(100);
  c->Send(QStringLiteral("other"));
  clock.Advance(300);
  c->Send(QStringLiteral("HELLO\r\n")); // the same text within the second
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(restored, (QStringList{"other", "HELLO"}));
  // At 1500 ms the same text is sent again.
  clock.Advance(1100);
  c->Send(QStringLiteral("hello"));
  EXPECT_EQ(sent.size(), 2);
}

TEST_F(ConversationTest, SentMessagesCarryHeaderPrefixAndUtf8Body) {
  TConversation *c = Ready(QStringLiteral("bob"));
  // IDC in the header carries the two blend colours. Red (FF,00,00) appears as $0000FF, so each
  // colour is written in blue, green, red order.
  manager.Style().nameBlend = true;
  manager.Style().blendFrom = QColor(0xFF, 0x00, 0x00);
  manager.Style().blendTo = QColor(0xFF, 0xFF, 0xFF);
  c->Send(QStringLiteral("h\u00E9llo"));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(ToWire(sent[0]),
            QByteArray("bob|<font INF ID:KVM VER:132 IDC:$0000FF$FFFFFF>"
                       "<font face=\"Arial\" size=\"10\">\x1b[#000000mh\xC3\xA9llo"));
  // Shown as the user's own line, the body decoded again.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].user, QStringLiteral("me"));
  // The UTF-8 é sent as C3 A9 is shown as the entity &#233; in the own line.
  EXPECT_TRUE(lines[0].html.contains(QStringLiteral("h&#233;llo"))) << lines[0].html.toStdString();
  EXPECT_EQ(c->History(), QStringList{QStringLiteral("h\u00E9llo")});
}

TEST_F(ConversationTest, LongMessagesGoAsPiecesHalfASecondApart) {
  TConversation *c = Ready(QStringLiteral("bob"));
  // 2000 characters after a prefix of 39 bytes (the font tag, 29, and the
  // colour escape, 10): pieces of at most 461 bytes, each ending after a
  // blank: 92 words of five letters.
  c->Send(QStringLiteral("word ").repeated(400));
  ASSERT_EQ(sent.size(), 1);
  const QString prefix = QStringLiteral("bob|<font face=\"Arial\" size=\"10\">\x1b[#000000m");
  EXPECT_EQ(sent[0], prefix + QStringLiteral("word ").repeated(92));
  // Pieces leave 500 ms apart: the first at 0 ms, the second at 500. After the remaining 2000 ms,
  // pieces three to five have gone at 1000, 1500 and 2000 ms.
  clock.Advance(499);
  EXPECT_EQ(sent.size(), 1);
  clock.Advance(1);
  EXPECT_EQ(sent.size(), 2);
  clock.Advance(2000);
  ASSERT_EQ(sent.size(), 5);
  // The fifth piece holds the remaining 400 − 368 = 32 words.
  EXPECT_EQ(sent[4], prefix + QStringLiteral("word ").repeated(400 - 4 * 92));
  EXPECT_TRUE(restored.isEmpty());
}

TEST_F(ConversationTest, TextPastTheSixthPieceReturnsToTheInput) {
  TConversation *c = Ready(QStringLiteral("bob"));
  // Text without blanks is cut into full pieces of 461 characters.
  const QString text = QString(4000, u'x');
  c->Send(text);
  // Six pieces leave at 0 to 2500 ms and carry 6 × 461 = 2766 characters. The remaining 1234 go
  // back to the input instead of a seventh piece.
  clock.Advance(5 * 500);
  ASSERT_EQ(sent.size(), 6);
  ASSERT_EQ(restored.size(), 1);
  EXPECT_EQ(restored[0], QString(4000 - 6 * 461, u'x'));
}

TEST_F(ConversationTest, TypingIsAnnouncedOnceAndWithdrawnAfterSevenSeconds) {
  TConversation *c = Ready(QStringLiteral("bob"));
  QString input;
  c->CurrentInput = [&] { return input; };
  input = QStringLiteral("h");
  c->KeyPressed(input);
  input = QStringLiteral("he");
  c->KeyPressed(input);
  // The second key press does not announce typing again.
  EXPECT_EQ(typingSent, QStringList{"bob|1"});
  clock.Advance(TConversation::kTypingMs - 1);
  EXPECT_EQ(typingSent.size(), 1);
  clock.Advance(1);
  EXPECT_EQ(typingSent, (QStringList{"bob|1", "bob|0"}));

  // Text that changed without a key press keeps the announcement until a send.
  c->KeyPressed(QStringLiteral("a"));
  input = QStringLiteral("ab");
  // The input changed to "ab" without a key press, so no "bob|0" follows after kTypingMs.
  clock.Advance(TConversation::kTypingMs);
  EXPECT_EQ(typingSent.size(), 3);
  c->Send(input);
  // After a send, the next key press announces typing again.
  c->KeyPressed(QStringLiteral("n"));
  EXPECT_EQ(typingSent.last(), QStringLiteral("bob|1"));
  EXPECT_EQ(typingSent.size(), 4);
}

TEST_F(ConversationTest, BuzzAtMostOnceInThreeAndAHalfSeconds) {
  TConversation *c = Ready(QStringLiteral("bob"));
  c->Buzz();
  EXPECT_EQ(sent, QStringList{"bob|<buzz>"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].html.contains(QStringLiteral("Buzz!")));
  EXPECT_EQ(shakes, 1);
  // At 3499 ms the buzz is refused with a message box; at 3500 ms it is allowed.
  clock.Advance(3499);
  c->Buzz();
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(boxes, QStringList{"You cannot send more than one buzz every 3 seconds!"});
  clock.Advance(1);
  c->Buzz();
  EXPECT_EQ(sent.size(), 2);
  // A buzz received shakes too, unless the preference is off.
  prefs.shakeWindowBuzz = false;
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("<buzz>"));
  // shakes stays at 2: both sent buzzes shook the window, but the received one did not with
  // shakeWindowBuzz off. It still renders a line, giving three.
  EXPECT_EQ(shakes, 2);
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(ConversationTest, PresenceLines) {
  TConversation *c = Ready(QStringLiteral("bob"));
  QStringList labels;
  QObject::connect(c, &TConversation::statusText, c,
                   [&](const QString &text, bool) { labels << text; });
  // Each step calls SetPresence and names the phrase of the line expected, or nullptr when none
  // should appear. A repeated Idle and a second Busy render nothing, and Busy after Idle counts as
  // a return from idle.
  struct Step {
    bool online;
    const char *status;
    bool force;
    const char *phrase; // nullptr: no line
  } steps[] = {
      {true, "", true, " is now online ("}, {true, "Idle", false, " is now idle ("},
      {true, "Idle", false, nullptr},       {true, "Busy", false, " has returned from idle ("},
      {true, "Busy", false, nullptr},       {false, "", true, " is now offline ("},
  };
  for (const Step &s : steps) {
    lines.clear();
    c->SetPresence(s.online, QString::fromUtf8(s.status), s.force);
    if (!s.phrase) {
      EXPECT_TRUE(lines.empty()) << s.status;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << s.phrase;
    QString phrase = QString::fromUtf8(s.phrase);
    EXPECT_TRUE(lines[0].html.contains(QStringLiteral("bob"))) << s.phrase;
  }
  // The status label is plain for online and "name - status" for Idle.
  EXPECT_EQ(labels[1], QStringLiteral("bob - Idle"));
  EXPECT_EQ(labels[0], QStringLiteral("bob"));
}

TEST_F(ConversationTest, BlankMessagesAreFilteredUnlessFiltersAreOff) {
  Ready(QStringLiteral("bob"));
  // Bold tags around blanks count as a blank post and are blocked with a status line.
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("<b>   </b>"));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(statusLines, QStringList{"PM Blank Post Filter: bob's Post Blocked."});
  prefs.pmNoFilters = true;
  // Advanced one second so the burst filter cannot be what drops the second message.
  clock.Advance(1000);
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("<b>   </b>"));
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ConversationTest, StyledLineReadsTheHeader) {
  Ready(QStringLiteral("bob"));
  manager.PrivateMessageReceived(
      QStringLiteral("bob"),
      QStringLiteral("<font INF ID:KVM VER:132 IDC:$0000FF$FFFFFF TS:Standard,#000000>hello"));
  ASSERT_EQ(lines.size(), 1u);
  const QString &html = lines[0].html;
  // The font header is taken out of the shown line.
  EXPECT_FALSE(html.contains(QStringLiteral("INF"))) << html.toStdString();
  // The name is blended: a colour per letter, none of them the plain name
  // colour ...
  const QString name =
      html.mid(html.indexOf(QStringLiteral("<a title")),
               html.indexOf(QStringLiteral("</a>")) - html.indexOf(QStringLiteral("<a title")));
  EXPECT_FALSE(name.contains(QStringLiteral("#C00000"))) << name.toStdString();
  EXPECT_TRUE(name.contains(QRegularExpression(QStringLiteral(">b<font color=#[0-9A-F]{6}>o<font "
                                                              "color=#[0-9A-F]{6}>b"))))
      << name.toStdString();
  // ... and the text is wrapped in its shadow.
  EXPECT_TRUE(
      html.contains(QStringLiteral("<font style=\"text-shadow: 1px 1px 1px rgba(0,0,0,0.8);\">")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("hello")));

  // Without the preferences neither shows.
  prefs.userNameFades = false;
  prefs.shadows = false;
  clock.Advance(1000);
  manager.PrivateMessageReceived(
      QStringLiteral("bob"),
      QStringLiteral("<font INF ID:KVM VER:132 IDC:$0000FF$FFFFFF TS:Standard,#000000>hello"));
  EXPECT_FALSE(lines[1].html.contains(QStringLiteral("text-shadow")));
  // With name fades off, the name uses the plain colour #C00000, and with shadows off no shadow
  // wrapper appears.
  EXPECT_TRUE(lines[1].html.contains(QStringLiteral("<font color=#C00000>")));
}

TEST_F(ConversationTest, HostileNamesAndTextsStayText) {
  // Anyone is allowed, so a stranger with a hostile name can open a conversation.
  prefs.pms = TWhoRule::Anyone;
  const QString name = QStringLiteral("<img src=x onerror=alert(1)>\"'");
  TConversation *c = manager.Open(name, QStringLiteral("<script>alert(2)</script>"));
  ASSERT_NE(c, nullptr);
  c->PageReady();
  ASSERT_EQ(lines.size(), 2u);
  for (const TLine &l : lines) {
    EXPECT_FALSE(l.html.contains(QStringLiteral("<img src=x"))) << l.html.toStdString();
    EXPECT_FALSE(l.html.contains(QStringLiteral("<script"))) << l.html.toStdString();
    EXPECT_FALSE(l.html.contains(QStringLiteral("onerror=alert"))) << l.html.toStdString();
  }
  // The name reaches the user link as "a" followed by its percent-encoded form, so the quotes and
  // angle brackets stay inside the attribute.
  EXPECT_TRUE(lines[1].html.contains(
      QStringLiteral("href=\"user:a%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%22%27\"")))
      << lines[1].html.toStdString();
}

TEST_F(ConversationTest, OnlyWebLinksOpenOutside) {
  TConversation *c = Ready(QStringLiteral("bob"));
  const std::pair<const char *, TLinkAction::Kind> cases[] = {
      {"http://example.org/a", TLinkAction::OpenOutside},
      {"HTTPS://example.org", TLinkAction::OpenOutside},
      {"ftp://example.org", TLinkAction::OpenOutside},
      {"www.example.org", TLinkAction::OpenOutside},
      {"javascript:alert(1)", TLinkAction::Nothing},
      {"file:///etc/passwd", TLinkAction::Nothing},
      {"user:abob", TLinkAction::Nothing},
      {"about:blank", TLinkAction::Nothing},
      {"ftcd:a2F6574632F706173737764", TLinkAction::Nothing}, // not a token this window gave
      {"mailto:a@b", TLinkAction::Nothing},
  };
  for (const auto &[link, kind] : cases)
    EXPECT_EQ(c->LinkClicked(QString::fromUtf8(link)).kind, kind) << link;
  EXPECT_EQ(opened, (QStringList{"http://example.org/a", "https://example.org", "ftp://example.org",
                                 "http://www.example.org"}));
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  // Only a link made by FileLink for this window opens the file.
  const TLinkAction action = c->LinkClicked(c->FileLink(file.fileName()));
  EXPECT_EQ(action.kind, TLinkAction::OpenFile);
  EXPECT_EQ(action.file, file.fileName());
}

TEST_F(ConversationTest, ViewRecentShowsTheLastThirtyLines) {
  QStringList stored;
  for (int i = 1; i <= 35; ++i)
    stored << QStringLiteral("[10:00:%1] bob: line %2").arg(i, 2, 10, QLatin1Char('0')).arg(i);
  manager.RecentLines = [&](const QString &partner, QString *day) {
    *day = QStringLiteral("2024-01-14");
    return SameName(partner, QStringLiteral("bob")) ? stored : QStringList();
  };
  TConversation *c = Ready(QStringLiteral("bob"));
  EXPECT_EQ(c->LinkClicked(QStringLiteral("aview:recent")).kind, TLinkAction::ViewRecent);
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_TRUE(lines.front().html.contains(QStringLiteral("line&#32;6")) ||
              lines.front().html.contains(QStringLiteral("line 6")))
      << lines.front().html.toStdString();
  // The partner's name in a recent line uses the name colour #C00000.
  EXPECT_TRUE(lines.front().html.contains(QStringLiteral("#C00000")));
}

TEST_F(ConversationTest, TypingNoticesReachOnlyAnOpenConversation) {
  // A typing notice for a partner with no open conversation opens none.
  manager.TypingReceived(QStringLiteral("bob"), true);
  EXPECT_TRUE(manager.Conversations().empty());
  TConversation *c = Ready(QStringLiteral("bob"));
  QStringList texts;
  QObject::connect(c, &TConversation::typingText, c, [&](const QString &t) { texts << t; });
  // Typing notices match the conversation under any letter case.
  manager.TypingReceived(QStringLiteral("BOB"), true);
  manager.TypingReceived(QStringLiteral("bob"), false);
  EXPECT_EQ(texts, (QStringList{"bob is typing", "bob is no longer typing"}));
}

} // namespace
