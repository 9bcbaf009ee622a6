// kivora-localnet's room extras: both translation pages (words, unknown
// codes, the key, a slow and a failing service), the avatar catalogue for a
// signed-in account's token and the pictures, and invitations between online
// accounts with their rate limit.

#include "RawClient.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Builds a complete HTTP/1.1 POST by hand so the test controls every header. Content-Length comes
// from body.size(), so a 5-byte body sends "Content-Length: 5". f.Raw returns the whole raw reply,
// status line included, which is why callers check prefixes such as "HTTP/1.1 400".
QByteArray Post(TLocalNetFixture &f, const QByteArray &path, const QByteArray &body) {
  return f.Raw("POST " + path +
               " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// Each case pairs a query for the translation page with the exact reply body: "1", CRLF, then the
// translated text. An unknown target code such as "xx" gives just "0".
TEST(LocalNetExtras, NetworkTranslationPage) {
  TLocalNetFixture f;
  struct Case {
    QByteArray query;
    QByteArray body;
  } cases[] = {
      {"f=auto&t=es&s=hello%20friend&p=", "1\r\nhola amigo"},
      {"f=auto&t=pt&s=good%20night&p=", "1\r\nbom noite"},
      {"f=es&t=en&s=hola%20amigo&p=", "1\r\nhello friend"},
      // Beyond ASCII and "<" ">" travel as JSON escapes.
      {"f=auto&t=sv&s=%3Cb%3E%20welcome&p=", "1\r\n\\u003cb\\u003e v\\u00e4lkommen"},
      {"f=auto&t=de&s=quux%20zork&p=", "1\r\n[de] quux zork"},
      {"f=auto&t=xx&s=hello&p=", "0"},
  };
  // The query goes into the failure message, so a mismatch names the case that broke.
  for (const Case &c : cases)
    EXPECT_EQ(ReplyBody(f.Get("/home/auto_translate?" + c.query)), c.body) << c.query.toStdString();
}

TEST(LocalNetExtras, TranslationServerPost) {
  TLocalNetFixture f;
  // If the body is not JSON, fromJson yields a null document whose object() is empty. The check
  // below then fails on the text instead of crashing.
  QJsonObject reply =
      QJsonDocument::fromJson(
          ReplyBody(
              Post(f, "/translate",
                   R"({"q":"thanks everyone","source":"auto","target":"fr","format":"text"})")))
          .object();
  EXPECT_EQ(reply.value("translatedText").toString(), QStringLiteral("merci tout le monde"));

  // An unsupported target language is a client error. The whole reply is printed on failure so the
  // server's answer can be seen.
  const QByteArray unsupported = Post(f, "/translate", R"({"q":"x","target":"xx"})");
  EXPECT_TRUE(unsupported.startsWith("HTTP/1.1 400")) << unsupported.toStdString();
  EXPECT_TRUE(Post(f, "/translate", "{nope").startsWith("HTTP/1.1 400"));

  // Once a key is set, each request must carry it as "api_key". Without it the server answers 403;
  // with the matching value it answers 200.
  f.net->Extras().translateApiKey = QStringLiteral("k");
  EXPECT_TRUE(Post(f, "/translate", R"({"q":"x","target":"es"})").startsWith("HTTP/1.1 403"));
  EXPECT_TRUE(
      Post(f, "/translate", R"({"q":"x","target":"es","api_key":"k"})").startsWith("HTTP/1.1 200"));

  // A body over the request limit, or without its length, is refused.
  EXPECT_TRUE(Post(f, "/translate", QByteArray(TLocalWebServer::kMaxRequestBytes, 'x'))
                  .startsWith("HTTP/1.1 400"));
  EXPECT_TRUE(f.Raw("POST /translate HTTP/1.1\r\n\r\n{}").startsWith("HTTP/1.1 400"));
  // Only POST is served on /translate; another method gets 405.
  EXPECT_TRUE(f.Raw("PUT /translate HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 405"));
}

TEST(LocalNetExtras, SlowAndFailingTranslation) {
  TLocalNetFixture f;
  // Under the virtual clock, translateDelayMs counts clock time that the test advances, so the 300
  // ms delay ends only at clock.Advance and not after real time.
  TVirtualClock &clock = f.UseVirtualClock();
  f.net->Extras().translateDelayMs = 300;
  // A raw socket is used instead of f.Get so the request stays open while the test watches,
  // without blocking, for the reply to arrive.
  QTcpSocket socket;
  QByteArray reply;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
  socket.connectToHost(QStringLiteral("127.0.0.1"), f.net->WebPort());
  socket.write("GET /home/auto_translate?f=auto&t=es&s=hello&p= HTTP/1.1\r\n\r\n");
  // 200 ms of real event-loop time passes, but the virtual clock has not moved, so no reply may
  // arrive yet.
  QTest::qWait(200);
  EXPECT_TRUE(reply.isEmpty()); // not before its time
  clock.Advance(300);
  // Advancing the clock by the full 300 ms releases the reply. qWaitFor then runs the event loop
  // for up to 3 s so readyRead can deliver it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply.contains("hola"); }, 3000));

  // The delay is reset first so the failing case answers at once under the virtual clock.
  f.net->Extras().translateDelayMs = 0;
  f.net->Extras().translateFails = true;
  EXPECT_TRUE(f.Get("/home/auto_translate?f=auto&t=es&s=hello&p=").startsWith("HTTP/1.1 500"));
  EXPECT_TRUE(Post(f, "/translate", R"({"q":"x","target":"es"})").startsWith("HTTP/1.1 500"));
}

TEST(LocalNetExtras, AvatarCatalogueNeedsTheSignInsToken) {
  TLocalNetFixture f;
  // A made-up token, sent before anyone has signed in, is refused with 403.
  EXPECT_TRUE(f.Get("/avatars/sindex/1/0123456789abcdef").startsWith("HTTP/1.1 403"));
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  const std::optional<TMessage> accepted = alice->WaitFor(0x10);
  ASSERT_TRUE(accepted);
  // The token is the third field of the reply waited for as 0x10 after sign-in; the catalogue URL
  // embeds it.
  const QByteArray token = accepted->fields.value(2).toLatin1();
  ASSERT_FALSE(token.isEmpty());
  // The catalogue must answer both with and without the trailing "/1", and both pages link the
  // first avatar as "av:1".
  for (const QByteArray &suffix : {QByteArray(), QByteArray("/1")}) {
    const QByteArray page = f.Get("/avatars/sindex/1/" + token + suffix);
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(page.contains("href=\"av:1\"")) << page.toStdString();
  }
  // Every number from 1 to kAvatarCount must decode as a 32x32 PNG. The failure message prints n
  // so the broken picture is named.
  for (int n = 1; n <= TLocalNetExtras::kAvatarCount; ++n) {
    QImage picture;
    ASSERT_TRUE(
        picture.loadFromData(ReplyBody(f.Get("/avatars/" + QByteArray::number(n) + ".png")), "PNG"))
        << n;
    EXPECT_EQ(picture.size(), QSize(32, 32));
  }
  // Numbering starts at 1, so 0 is not found. A path containing ".." is not found either.
  EXPECT_TRUE(f.Get("/avatars/0.png").startsWith("HTTP/1.1 404"));
  EXPECT_TRUE(f.Get("/avatars/../x.png").startsWith("HTTP/1.1 404"));
}

TEST(LocalNetExtras, InvitationsReachOnlineAccountsRateLimited) {
  TLocalNetFixture f;
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(alice && bob);
  // Not in a room: nothing goes.
  alice->Send(0x98, {QStringLiteral("bob")});
  EXPECT_FALSE(bob->Got(0x98));

  alice->Send(0x17, {QStringLiteral("Alice Room")}); // JoinRoom: the first in owns it
  ASSERT_TRUE(alice->WaitFor(0x14));                 // RoomJoined
  // The name is sent in capitals and still reaches bob, so account names match without regard to
  // case. The invitation carries the inviter and the room name as alice typed it.
  alice->Send(0x98, {QStringLiteral("BOB")});
  const std::optional<TMessage> invitation = bob->WaitFor(0x98);
  ASSERT_TRUE(invitation);
  EXPECT_EQ(invitation->fields,
            (QStringList{QStringLiteral("alice"), QStringLiteral("Alice Room")}));
  // The owner's invitation adds bob to the room's letIn list. RulesOf is given the name in lower
  // case and still finds "Alice Room".
  EXPECT_TRUE(f.net->RulesOf(QStringLiteral("alice room"))->letIn.contains(QStringLiteral("bob")));

  // An account that is not signed in gets nothing, and costs nothing.
  alice->Send(0x98, {QStringLiteral("carol")});
  // Five a minute: the sixth is dropped.
  for (int i = 1; i < TLocalNetExtras::kInvitesPerMinute + 2; ++i)
    alice->Send(0x98, {QStringLiteral("bob")});
  QTest::qWait(300);
  // Bob's count includes his first invitation. With kInvitesPerMinute at 5, he is sent 1 + 6 and
  // only 5 arrive. This also shows that neither the invitation sent from outside a room nor the
  // one to carol was counted against alice.
  EXPECT_EQ(bob->Count(0x98), TLocalNetExtras::kInvitesPerMinute);

  // Bob's invitation from a room he does not own admits nobody.
  bob->Send(0x17, {QStringLiteral("Lobby")});
  ASSERT_TRUE(bob->WaitFor(0x14));
  bob->Send(0x98, {QStringLiteral("alice")});
  // Bob's invitation still reaches alice, but Lobby's letIn gains nothing.
  ASSERT_TRUE(alice->WaitFor(0x98));
  EXPECT_FALSE(f.net->RulesOf(QStringLiteral("Lobby"))->letIn.contains(QStringLiteral("alice")));
}

TEST(LocalNetExtras, InvitedDemoAccountVisitsAMinute) {
  TLocalNetFixture f;
  TVirtualClock &clock = f.UseVirtualClock();
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  alice->Send(0x17, {QStringLiteral("Den")});
  ASSERT_TRUE(alice->WaitFor(0x14));
  // Inviting "kivi" brings the demo account into Den under the name "Kivi". qWaitFor polls the
  // membership because it changes asynchronously.
  alice->Send(0x98, {QStringLiteral("kivi")});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return f.net->RoomMembers(QStringLiteral("Den")).contains(QStringLiteral("Kivi")); },
      3000));
  ASSERT_TRUE(alice->WaitFor(0x15)); // its hello
  // Advancing the virtual clock by 60000 ms moves the demo account out of Den and back into Lobby.
  clock.Advance(60000);
  EXPECT_FALSE(f.net->RoomMembers(QStringLiteral("Den")).contains(QStringLiteral("Kivi")));
  EXPECT_TRUE(f.net->RoomMembers(QStringLiteral("Lobby")).contains(QStringLiteral("Kivi")));
}

} // namespace
