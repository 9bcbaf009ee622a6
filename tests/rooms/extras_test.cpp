// The room's extras over the room session in the lobby of kivora-localnet:
// custom buttons with member names that look like commands or variables,
// the owner's greeting on the virtual clock, and members' posts translated in
// place (over the fake HTTP client) whatever order the translations arrive in.

#include "shell/session_fixture.h"

#include "compose/CTranslator.h"
#include "rooms/CRoomExtras.h"
#include "rooms/CRoomSession.h"
#include "support/CFakeHttpClient.h"

namespace {

// Alice sits in the lobby, and her translator talks only to a fake HTTP client. Its requests stay
// pending until the test answers them, which lets a test choose the order in which translations
// arrive.
class RoomExtrasTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    session->SetPreferences(&prefs);
    prefs.renderImmediately = true; // what the user posts shows at once
    room = std::make_unique<TRoomSession>(*session);
    room->SetPreferences(&prefs);
    translator.Configure(TTranslator::TService::Network, QStringLiteral("http://web"), {}, {});
    extras = std::make_unique<TRoomExtras>(*room, translator, clock);
    // These callbacks stand in for stored settings and are backed by the greetOn and greeting
    // fields below.
    extras->GreetingOn = [this] { return greetOn; };
    extras->SetGreetingOn = [this](bool on) { greetOn = on; };
    extras->GreetingMessage = [this] { return greeting; };
    QObject::connect(room.get(), &TRoomSession::lineRendered,
                     [this](const QString &html, const QString &) { lines.append(html); });
    QObject::connect(&extras->Posts(), &TPostTranslations::contentModified,
                     [this](const QString &id, const QString &html) {
                       modified.append({id, html});
                     });
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    session->Client().JoinRoom(QStringLiteral("Lobby"));
    ASSERT_TRUE(Pump([this] { return room->InRoom(); }));
    // Lets the room's welcome delay pass, then clears the list, so each test starts with no lines.
    clock.Advance(TRoomSession::kWelcomeDelayMs);
    lines.clear();
  }
  // Sends the rights signal as if it came from the server, so the room session counts the
  // signed-in user as owner; the greeting test relies on this.
  void MakeOwner() {
    TRoomRights rights;
    rights.owner = QStringLiteral("Alice");
    emit session->roomRights(rights);
  }
  // The element number of the last line's text link.
  int LastNumber() const {
    // Assumes at least one line has been rendered.
    const QString line = lines.last();
    const qsizetype at = line.indexOf(QLatin1String("id=\"text_"));
    // Skips the 9 characters of id="text_ and reads up to the closing quote, so id="text_42" gives
    // 42. A missing id gives 0, and so does a non-numeric one, since toInt returns 0.
    return at < 0 ? 0 : QStringView(line).mid(at + 9).split(u'"').first().toInt();
  }

  TPreferences prefs;
  std::unique_ptr<TRoomSession> room;
  TFakeHttpClient http;
  // Declared after http, so the fake client already exists when the translator is built from it.
  TTranslator translator{http, clock};
  std::unique_ptr<TRoomExtras> extras;
  bool greetOn = false;
  QString greeting;
  QStringList lines;
  // Each entry is an element id and its new html, kept in the order the signals arrived.
  QList<std::pair<QString, QString>> modified;
};

TEST_F(RoomExtrasTest, ButtonsClassifyFirstThenFillTheName) {
  struct Case {
    const char *name;
    QString command;
    QString member;
    QString shownPart;  // in the line shown (the renderer writes punctuation as entities)
    QString absentPart; // never in it
  } cases[] = {
      {"action with the name", "/me waves at <username>", "bob", "waves at bob", {}},
      {"name that looks like a command", "<username>", "/clear", "&#47;clear", {}},
      {"name that looks like a variable", "hi <username>", "<room>", "hi ", "hi Lobby"},
      {"the button's own variable still expands",
       "in <room>, <username>",
       "bob",
       "in Lobby&#44; bob",
       {}},
      {"no member selected", "hello <username>!", "", "hello &#33;", "username"},
  };
  // Each case waits out the pause between pieces, so its send renders at once as exactly one line.
  for (const Case &c : cases) {
    lines.clear();
    clock.Advance(TRoomSession::kPiecePauseMs);
    // The command is classified before the member name is filled in. So "/clear" as a name shows
    // as text and is not run, and "<room>" as a name stays unexpanded while the button's own
    // <room> expands. An empty member leaves nothing where <username> was.
    room->SendWithMember(c.command, c.member);
    ASSERT_EQ(lines.size(), 1) << c.name;
    EXPECT_TRUE(lines[0].contains(c.shownPart)) << c.name << ": " << lines[0].toStdString();
    if (!c.absentPart.isEmpty())
      EXPECT_FALSE(lines[0].contains(c.absentPart)) << c.name << ": " << lines[0].toStdString();
  }
}

TEST_F(RoomExtrasTest, GreetingOnlyAfterTheOwnersFirstSevenSeconds) {
  MakeOwner();
  greeting = QStringLiteral("Welcome <username> to <room>");
  ASSERT_TRUE(extras->ToggleGreeting(true));
  EXPECT_TRUE(greetOn);
  // SetUp already advanced kWelcomeDelayMs, so this brings the time since alice joined to 3000 ms.
  clock.Advance(3000 - TRoomSession::kWelcomeDelayMs);
  emit session->roomUserJoined(QStringLiteral("bob"));
  // Bob joined in the owner's first seven seconds; 2 s later there is still no greeting, although
  // one normally follows a join after 1 s.
  clock.Advance(2000);
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const QString &l) { return l.contains(QLatin1String("Welcome")); }));

  clock.Advance(3000); // 8 s after the join
  lines.clear();
  emit session->roomUserJoined(QStringLiteral("carol"));
  ASSERT_EQ(lines.size(), 1); // the enter line
  // The greeting is due exactly 1000 ms after the join: there is nothing at 999 ms and it appears
  // at 1000 ms.
  clock.Advance(999);
  EXPECT_EQ(lines.size(), 1);
  clock.Advance(1);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(QLatin1String("Welcome carol to Lobby"))) << lines[1].toStdString();

  // A greeting due after a room change is dropped.
  clock.Advance(TRoomSession::kPiecePauseMs);
  emit session->roomUserJoined(QStringLiteral("dave"));
  // Moving to another room before dave's greeting is due cancels it.
  emit session->roomJoined(QStringLiteral("Other"), QString(), QString(), {});
  lines.clear();
  clock.Advance(2000);
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                           [](const QString &l) { return l.contains(QLatin1String("dave")); }));
}

TEST_F(RoomExtrasTest, GreetingIsTheOwnersAlone) {
  greeting = QStringLiteral("hi");
  // ToggleGreeting returns false and leaves greetOn untouched when the user is not the owner.
  EXPECT_FALSE(extras->ToggleGreeting(true)); // not the owner: unticked, nothing changes
  EXPECT_FALSE(greetOn);
  // Even with the setting forced on, a join long after entering queues nothing for a non-owner.
  greetOn = true;
  clock.Advance(8000);
  emit session->roomUserJoined(QStringLiteral("bob"));
  clock.Advance(2000);
  EXPECT_EQ(extras->PendingGreetings(), 0);
}

TEST_F(RoomExtrasTest, MembersPostsTranslatedInPlaceInAnyArrivalOrder) {
  extras->ChooseMemberLanguage(QStringLiteral("Kivi"), QStringLiteral("Portuguese"));
  // Choosing a language for a member reports it in a new line, with the language underlined.
  ASSERT_TRUE(lines.last().contains(QLatin1String("set to <u>Portuguese</u>")));
  // The member name is matched regardless of case ("Kivi" was chosen, "kivi" is looked up). The
  // current choice is marked with "*", and a member with no choice shows "None*".
  EXPECT_EQ(extras->MemberMenuItems(QStringLiteral("kivi")).filter(QStringLiteral("*")),
            QStringList{QStringLiteral("Portuguese*")});
  EXPECT_EQ(extras->MemberMenuItems(QStringLiteral("bob")).filter(QStringLiteral("*")),
            QStringList{QStringLiteral("None*")});

  room->ShowPost(QStringLiteral("Kivi"), QStringLiteral("good morning http://x.example/a"), false,
                 false);
  const int first = LastNumber();
  room->ShowPost(QStringLiteral("Kivi"), QStringLiteral("<b>good night</b>"), false, false);
  const int second = LastNumber();
  room->ShowPost(QStringLiteral("bob"), QStringLiteral("not translated"), false, false);
  // Both posts show at once, untranslated, each with its own element.
  ASSERT_GT(second, first);
  EXPECT_TRUE(lines[lines.size() - 2].contains(QLatin1String("good night")));
  // Only Kivi's two posts send requests; bob's post has no language set.
  ASSERT_EQ(http.Requested().size(), 2);
  // The link is cut from the text sent, leaving "good morning " with its trailing blank, and the
  // <b> tags of the second post are stripped.
  EXPECT_EQ(http.Requested()[0],
            QStringLiteral("http://web/home/auto_translate?f=auto&t=pt&s=good%20morning%20&p="));
  EXPECT_EQ(http.Requested()[1],
            QStringLiteral("http://web/home/auto_translate?f=auto&t=pt&s=good%20night&p="));

  // Answers come back in reverse order. A reply is "1", a newline and the text, while "0" marks a
  // failure.
  ASSERT_TRUE(http.Answer(http.Requested()[1], 200, "1\nboa noite"));
  ASSERT_TRUE(http.Answer(http.Requested()[0], 200, "1\nbom dia"));
  ASSERT_EQ(modified.size(), 2);
  // Each translation replaces its own post's element, whatever order the replies arrive in.
  EXPECT_EQ(modified[0].first, QStringLiteral("text_%1").arg(second));
  EXPECT_TRUE(modified[0].second.contains(QLatin1String("boa noite")));
  EXPECT_EQ(modified[1].first, QStringLiteral("text_%1").arg(first));
  EXPECT_TRUE(modified[1].second.contains(QLatin1String("Auto Translated&#58; ")));
  EXPECT_TRUE(modified[1].second.contains(QLatin1String("bom dia")));
  // The cut link is put back after the translated text and rendered with its punctuation as
  // entities.
  EXPECT_TRUE(modified[1].second.contains(QLatin1String("x&#46;example&#47;a")))
      << modified[1].second.toStdString();

  // A failed translation leaves the text as it was, still marked as the
  // translation of a member's post.
  room->ShowPost(QStringLiteral("Kivi"), QStringLiteral("again http://x.example/b"), false, false);
  // Answering the latest request, the one for the post just shown.
  http.Answer(http.Requested().last(), 200, "0");
  ASSERT_EQ(modified.size(), 3);
  EXPECT_EQ(modified[2].first, QStringLiteral("text_%1").arg(LastNumber()));
  EXPECT_TRUE(modified[2].second.contains(QLatin1String("Auto Translated&#58; ")));
  EXPECT_TRUE(modified[2].second.contains(QLatin1String("again")));
  EXPECT_TRUE(modified[2].second.contains(QLatin1String("x&#46;example&#47;b")));

  // The menu label, star included, is accepted as the choice, and it turns the member's
  // translation off.
  extras->ChooseMemberLanguage(QStringLiteral("kivi"), QStringLiteral("None*"));
  EXPECT_TRUE(lines.last().contains(QLatin1String("<u>disabled</u>")));
  room->ShowPost(QStringLiteral("Kivi"), QStringLiteral("after"), false, false);
  // The count stays at 3, so the post after disabling sent no request.
  EXPECT_EQ(http.Requested().size(), 3);
}

TEST_F(RoomExtrasTest, OnePostTranslatedFromItsOwnPlainCopy) {
  room->ShowPost(QStringLiteral("bob"),
                 QStringLiteral("<font INF ID:KVM VER:132>hola <b>amigo</b>"), false, false);
  const int number = LastNumber();
  ASSERT_GT(number, 0);
  // The link carries the number and the name; text after them counts for
  // nothing, and an unknown number is no post.
  TPostTranslations &posts = extras->Posts();
  // Links have the form usertext:a_<number>_<name>. A leading blank is accepted here, and only the
  // number decides which post is meant.
  EXPECT_EQ(posts.TextLinkNumber(QStringLiteral(" usertext:a_%1_bob").arg(number)), number);
  EXPECT_EQ(posts.TextLinkNumber(QStringLiteral("usertext:a_%1_bob_forged text").arg(number)),
            number);
  EXPECT_EQ(posts.TextLinkNumber(QStringLiteral("usertext:a_%1_bob").arg(number + 50)), 0);
  EXPECT_EQ(posts.TextLinkNumber(QStringLiteral("usertext:a_x1_bob")), 0);

  // The menu label picks the language pair, giving f=es and t=en in the request.
  posts.TranslatePost(number, QStringLiteral("Translate Spanish To English"));
  ASSERT_EQ(http.Requested().size(), 1);
  EXPECT_EQ(http.Requested()[0],
            QStringLiteral("http://web/home/auto_translate?f=es&t=en&s=hola%20amigo&p="));
  http.Answer(http.Requested()[0], 200, "1\nhello 'friend'");
  ASSERT_EQ(modified.size(), 1);
  EXPECT_EQ(modified[0].first, QStringLiteral("text_%1").arg(number));
  // A translation asked for by hand gets a red "Translated:" header instead of the "Auto
  // Translated:" marker.
  EXPECT_TRUE(modified[0].second.startsWith(
      QLatin1String("<font style=\"color: #FF0000;\"><b>Translated:</b>&nbsp;&nbsp;")));
  EXPECT_TRUE(modified[0].second.contains(QLatin1String("hello")));
}

TEST_F(RoomExtrasTest, WhatTheUserPostsIsTranslatedFirstInOrder) {
  TTranslationQueue queue(translator);
  room->SetTranslationQueue(&queue);
  // The lambda reads codes at each Send, so resetting it makes the second post go out
  // untranslated.
  std::optional<TTranslationCodes> codes = TTranslationCodes{"auto", "es"};
  room->OutgoingTranslation = [&codes] { return codes; };
  room->Send(QStringLiteral("good day"));
  EXPECT_TRUE(lines.isEmpty()); // waits for its translation
  codes.reset();
  room->Send(QStringLiteral("second"));
  // A post with no translation still waits behind the earlier one, which keeps the order in which
  // the user sent them.
  EXPECT_TRUE(lines.isEmpty()); // and the next post waits behind it
  // The literal is split after the escape bytes because a hex escape followed directly by "a"
  // would take that letter in as part of the escape.
  ASSERT_TRUE(http.Answer(http.Requested()[0], 200,
                          "1\nbuen d\xC3\xAD"
                          "a"));
  ASSERT_GE(lines.size(), 1);
  // The non-ASCII letter of the reply is rendered as a numeric entity.
  EXPECT_TRUE(lines[0].contains(QLatin1String("buen d&#237;a"))) << lines[0].toStdString();
  // The second post comes out only after the pause between pieces.
  clock.Advance(TRoomSession::kPiecePauseMs);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(QLatin1String("second")));
}

} // namespace
