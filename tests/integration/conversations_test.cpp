// Two people talk through kivora-localnet with the conversation registry of
// the client: styled messages, typing and buzz go both ways, and the demo
// account answers with a style header and buzzes back.

#include "CLocalNet.h"
#include "common/UText.h"
#include "conversations/CConversationManager.h"
#include "protocol/CKivoraClient.h"
#include "support/CVirtualClock.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One person: the chat connection and the conversations on a virtual clock.
struct TTalker {
  // lines gathers the HTML of every rendered line and typing every typing text, from each
  // conversation the registry opens.
  QString name, password;
  // Declared before chat and conversations, whose initializers take it, so it is constructed
  // first.
  TVirtualClock clock;
  TKivoraClient chat{clock};
  TPreferences prefs;
  TConversationManager conversations{clock};
  bool signedIn = false;
  QStringList lines, typing;

  TTalker(QString n, QString p) : name(std::move(n)), password(std::move(p)) {
    chat.SetMachineFactsSource([] { return TMachineFacts{}; });
    chat.OnLoginAccepted = [this](const QString &, const QString &, const QString &) {
      signedIn = true;
    };
    // Private messages are allowed from anyone, so a first message from an unknown partner reaches
    // the registry.
    prefs.pms = TWhoRule::Anyone;
    conversations.SetPreferences(&prefs);
    conversations.OwnName = [this] { return name; };
    // Messages and typing states leave through the chat connection; incoming ones come back
    // through OnPrivateMessageReceived and OnTypingState into the registry.
    conversations.SendMessage = [this](const QString &to, const QString &text) {
      chat.SendPrivateMessage(to, text);
    };
    conversations.SendTyping = [this](const QString &to, bool on) { chat.SendTypingState(to, on); };
    chat.OnPrivateMessageReceived = [this](const QString &from, const QString &text) {
      conversations.PrivateMessageReceived(from, text);
    };
    chat.OnTypingState = [this](const QString &from, bool on) {
      conversations.TypingReceived(from, on);
    };
    // Every conversation the registry opens, whether by OpenConversation or by an incoming
    // message, gets its lines and typing texts recorded; each connection uses the conversation as
    // its context object, so it ends when that conversation is destroyed.
    QObject::connect(&conversations, &TConversationManager::conversationOpened, &conversations,
                     [this](TConversation *c) {
                       QObject::connect(
                           c, &TConversation::lineRendered, c,
                           [this](const QString &html, const QString &) { lines << html; });
                       QObject::connect(c, &TConversation::typingText, c,
                                        [this](const QString &t) { typing << t; });
                       // There is no real page, so the page is declared ready at once, after the
                       // connections are made, so that lines rendered from then on are recorded.
                       c->PageReady();
                     });
  }

  bool SignIn(TLocalNet &net) {
    chat.Login(true, name, password, QStringLiteral("127.0.0.1"), QString::number(net.ChatPort()));
    return QTest::qWaitFor([this] { return signedIn; }, 5000);
  }
  // Polls the recorded lines for up to 5 seconds until one contains part; lines are matched as
  // rendered HTML, so a non-ASCII letter or a colon must be given as its entity, e.g. é as &#233;.
  bool WaitForLine(const QString &part) {
    return QTest::qWaitFor(
        [&] {
          for (const QString &l : lines)
            if (l.contains(part))
              return true;
          return false;
        },
        5000);
  }
};

// Same set-up as the other network tests, with demoReplyDelayMs also set, to 10.
class ConversationsNetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    QFile accounts(dir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
    accounts.write("[alice]\nPassword=wonderland\n[bob]\nPassword=builder\n[Kivi]\nBot=1\n");
    accounts.close();
    TLocalNetOptions options;
    options.dataDir = dir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.demoPostIntervalMs = 0;
    options.demoReplyDelayMs = 10;
    net = std::make_unique<TLocalNet>(options);
    QString error;
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
  }
  QTemporaryDir dir;
  std::unique_ptr<TLocalNet> net;
};

TEST_F(ConversationsNetworkTest, StyledMessagesTypingAndBuzzBothWays) {
  TTalker alice(QStringLiteral("alice"), QStringLiteral("wonderland"));
  TTalker bob(QStringLiteral("bob"), QStringLiteral("builder"));
  ASSERT_TRUE(alice.SignIn(*net));
  ASSERT_TRUE(bob.SignIn(*net));

  // Alice's style: a name blend from red to blue and a Letterpress text shadow; bob's rendered
  // line must carry the shadow.
  alice.conversations.Style().nameBlend = true;
  alice.conversations.Style().blendFrom = QColor(0xFF, 0x00, 0x00);
  alice.conversations.Style().blendTo = QColor(0x00, 0x00, 0xFF);
  alice.conversations.Style().textShadow = true;
  alice.conversations.Style().textShadowStyle = QStringLiteral("Letterpress");
  alice.conversations.Style().textShadowColour = QColor(0x10, 0x20, 0x30);
  TConversation *toBob = alice.conversations.OpenConversation(QStringLiteral("bob"));
  ASSERT_NE(toBob, nullptr);

  toBob->Send(QStringLiteral("h\u00E9llo bob"));
  ASSERT_TRUE(bob.WaitForLine(QStringLiteral("h&#233;llo")));
  const QString line = bob.lines.last();
  // The shadow colour 0x10, 0x20, 0x30 shows up in decimal inside the CSS, as rgba(16,32,48,0.4).
  EXPECT_TRUE(line.contains(QStringLiteral("text-shadow: 2px 2px 3px rgba(16,32,48,0.4);")))
      << line.toStdString();
  // INF must not leak into the text bob sees.
  EXPECT_FALSE(line.contains(QStringLiteral("INF"))) << line.toStdString();

  // The message opened bob's conversation: typing notices now reach it.
  toBob->KeyPressed(QStringLiteral("h"));
  // One key press is enough: bob's conversation shows the typing notice as the text "alice is
  // typing".
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.typing.contains("alice is typing"); }, 5000))
      << bob.typing.join(u',').toStdString();

  // Looking up ALICE must find the conversation opened as alice, so Find ignores letter case.
  TConversation *toAlice = bob.conversations.Find(QStringLiteral("ALICE"));
  ASSERT_NE(toAlice, nullptr);
  toAlice->Buzz();
  // Bob's buzz appears as a "Buzz!" line on alice's side.
  ASSERT_TRUE(alice.WaitForLine(QStringLiteral("Buzz!")));
}

TEST_F(ConversationsNetworkTest, TheDemoAccountAnswersStyledAndBuzzesBack) {
  TTalker alice(QStringLiteral("alice"), QStringLiteral("wonderland"));
  ASSERT_TRUE(alice.SignIn(*net));
  TConversation *kivi = alice.conversations.OpenConversation(QStringLiteral("Kivi"));
  ASSERT_NE(kivi, nullptr);
  // A name background is set, yet the checks below expect neither IBG nor INF in the demo's
  // answer.
  alice.conversations.Style().nameBackground = 3;
  kivi->Send(QStringLiteral("what is new"));
  // The demo's answer is the line with the title "User: Kivi"; the joined lines are printed if it
  // never comes.
  ASSERT_TRUE(alice.WaitForLine(QStringLiteral("title=\"User: Kivi\"")))
      << alice.lines.join(u'\n').toStdString();
  const QString &answer = alice.lines.last();
  // Only the plain copy is quoted (each letter has a colour of the blend):
  // no header or format of the message.
  QString shown = answer;
  // Tags are stripped so the quoted text can be matched although each letter sits in its own
  // coloured element.
  shown.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  EXPECT_TRUE(shown.contains(QStringLiteral("You wrote&#58; what is new"))) << shown.toStdString();
  EXPECT_FALSE(answer.contains(QStringLiteral("IBG"))) << answer.toStdString();
  EXPECT_FALSE(answer.contains(QStringLiteral("INF"))) << answer.toStdString();
  EXPECT_TRUE(answer.contains(QStringLiteral("text-shadow"))) << answer.toStdString();
  // The demo account also sends a typing state before it answers.
  EXPECT_TRUE(alice.typing.contains(QStringLiteral("Kivi is typing")));

  // Alice's virtual clock moves 1000 ms before her buzz; then two "Buzz!" lines are expected,
  // alice's own and the one the demo sends back.
  alice.clock.Advance(1000);
  kivi->Buzz();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return alice.lines.filter(QStringLiteral("Buzz!")).size() == 2; }, 5000));
}

} // namespace
