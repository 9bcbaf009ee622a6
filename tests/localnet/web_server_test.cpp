// The web server: locator, gatekeeper, remote procedures and pictures.

#include "RawClient.h"
#include "protocol/CKivoraRPC.h"

#include <gtest/gtest.h>

namespace {

QByteArray Unscrambled(const QByteArray &reply) {
  QByteArray body = ReplyBody(reply);
  if (!body.startsWith("1\r\n"))
    return "<no success prefix>";
  body = body.mid(3);
  for (char &c : body)
    c = static_cast<char>(~static_cast<unsigned char>(c));
  return body;
}

QByteArray Credential(const QByteArray &name, const QByteArray &password) {
  return TLocalNetFixture::Sha1Hex(name) + '/' + TLocalNetFixture::Sha1Hex(name + password);
}

TEST(LocalNetWeb, LocatorAndGatekeeperNameTheServers) {
  TLocalNetFixture f;
  const QByteArray chat = "127.0.0.1:" + QByteArray::number(f.net->ChatPort());
  EXPECT_EQ(ReplyBody(f.Get("/downloads/vora.dat")), chat);
  EXPECT_EQ(ReplyBody(f.Get("/gate-keeper?type=contact")),
            "127.0.0.1," + QByteArray::number(f.net->ContactPort()) + "#");
  EXPECT_TRUE(f.Get("/gate-keeper?type=voice").startsWith("HTTP/1.1 404"));
  EXPECT_TRUE(f.Get("/nothing/here").startsWith("HTTP/1.1 404"));
}

TEST(LocalNetWeb, ContactListNeedsTheAccountsCredential) {
  TLocalNetFixture f;
  f.net->Store().SetContact(QStringLiteral("alice"), QStringLiteral("bob"),
                            TContactState::Confirmed);
  f.net->Store().SetContact(QStringLiteral("bob"), QStringLiteral("alice"),
                            TContactState::Confirmed);
  f.net->Store().SetContact(QStringLiteral("alice"), QStringLiteral("carol"),
                            TContactState::Pending);
  f.net->Store().SetContact(QStringLiteral("bob"), QStringLiteral("Kivi"),
                            TContactState::Confirmed);
  f.net->Store().SetContact(QStringLiteral("Kivi"), QStringLiteral("bob"),
                            TContactState::Confirmed);

  const QByteArray list =
      Unscrambled(f.Get("/rpcn/get_contact_list/" + Credential("alice", "alice-pw")));
  EXPECT_EQ(list, "bob\xC0\x80-\xC0\x80"
                  "0\xC0\x80"
                  "0\r\ncarol\xC0\x80-\xC0\x80"
                  "0\xC0\x80"
                  "0");
  // Every line carries the four fields a client needs, so none is skipped.
  EXPECT_EQ(RPCItemLines(list, 4).size(), 2u);
  // The credential is made from the lower-cased name, the password as typed.
  const QByteArray bobs =
      Unscrambled(f.Get("/rpcn/get_contact_list/" + Credential("bob", "bob-pw")));
  EXPECT_TRUE(bobs.contains("Kivi\xC0\x80Here to help\xC0\x80"
                            "1\xC0\x80"))
      << bobs.constData();
  EXPECT_EQ(Unscrambled(f.Get("/rpcn/get_contact_list/" + Credential("carol", "carol-pw"))), "0");
  for (const QByteArray &wrong : {Credential("alice", "bob-pw"), Credential("Alice", "alice-pw"),
                                  QByteArray("../../etc/passwd"), QByteArray()})
    EXPECT_EQ(Unscrambled(f.Get("/rpcn/get_contact_list/" + wrong)), "-1") << wrong.constData();
}

TEST(LocalNetWeb, TutorialFeedAndPictures) {
  TLocalNetFixture f;
  QFile feed(f.dir.filePath(QStringLiteral("tutorials.txt")));
  ASSERT_TRUE(feed.open(QIODevice::WriteOnly));
  feed.write("7|First steps\nnot an item\n8|Rooms\n");
  feed.close();
  EXPECT_EQ(Unscrambled(f.Get("/rpcn/get_tutorial_feed")), "7\xC0\x80"
                                                           "First steps\r\n8\xC0\x80Rooms");

  for (const QByteArray &target :
       {QByteArray("/view-pic?username=ALICE"), QByteArray("/view-pic-visual?username=alice"),
        QByteArray("/display-pics/alice?v=1")}) {
    const QByteArray reply = f.Get(target);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << target.constData();
    EXPECT_EQ(ReplyBody(reply), "\x89PNG fake picture bytes");
  }
  // Pictures are found by account, never by a path from the request.
  for (const QByteArray &target :
       {QByteArray("/display-pics/bob"), QByteArray("/display-pics/..%2Faccounts.ini"),
        QByteArray("/display-pics/../accounts.ini")})
    EXPECT_TRUE(f.Get(target).startsWith("HTTP/1.1 404")) << target.constData();
  // The site's own picture pages answer their error page for an account
  // without a picture, or none: "error has occ" is what clients look for.
  for (const QByteArray &target :
       {QByteArray("/view-pic?username=bob"), QByteArray("/view-pic-visual?username=bob"),
        QByteArray("/view-pic?username=nobody"),
        QByteArray("/view-pic?username=..%2Faccounts.ini")}) {
    const QByteArray reply = f.Get(target);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << target.constData();
    EXPECT_TRUE(ReplyBody(reply).toLower().contains("error has occ")) << target.constData();
  }
}

// A web server on its own, on a virtual clock, answering "ok" to everything.
struct TWebFixture {
  TWebFixture() {
    web.OnRequest = [](const QByteArray &) { return THttpReply{200, "text/plain", "ok"}; };
    started = web.Listen(QHostAddress::LocalHost, 0, nullptr);
  }
  // A connection that sends nothing, or only the start of a request.
  std::unique_ptr<QTcpSocket> Idle(bool partly, const QHostAddress &from = {}) {
    auto socket = std::make_unique<QTcpSocket>();
    if (!from.isNull())
      socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, web.Port());
    if (!socket->waitForConnected(3000))
      return nullptr;
    if (partly) {
      socket->write("GET /downloads/vora.dat HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      socket->flush();
    }
    return socket;
  }
  static bool Closed(QTcpSocket &socket) {
    return socket.state() == QAbstractSocket::UnconnectedState;
  }
  // One whole request; the reply as the server wrote it.
  QByteArray Get() {
    QTcpSocket socket;
    QByteArray reply;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, web.Port());
    socket.write("GET /downloads/vora.dat HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    (void)QTest::qWaitFor([&] { return Closed(socket); }, 3000);
    return reply + socket.readAll();
  }

  TVirtualClock clock;
  TLocalWebServer web{clock};
  bool started = false;
};

TEST(LocalNetWeb, IdleConnectionsGiveWayOldestFirst) {
  TWebFixture f;
  ASSERT_TRUE(f.started);
  // 300 connections from one address that never finish a request: from the
  // 33rd on, each newcomer ends the oldest idle one.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(f.Idle(i % 2 == 1));
    ASSERT_TRUE(idle.back()) << i;
    if (i >= 32)
      ASSERT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(*idle[i - 32]); }, 3000))
          << "connection " << i - 32 << " was not the one to give way to " << i;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.web.OpenConnections() == 32; }, 3000));
  for (int i = 268; i < 300; ++i)
    EXPECT_FALSE(TWebFixture::Closed(*idle[i])) << i;

  // A real request is answered at once, in place of the oldest idle one.
  const QByteArray reply = f.Get();
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.constData();
  EXPECT_TRUE(reply.endsWith("\r\n\r\nok"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(*idle[268]); }, 3000));
  EXPECT_FALSE(TWebFixture::Closed(*idle[269]));
}

TEST(LocalNetWeb, AConnectionIsKeptOnlyWhenTheClientAsks) {
  TWebFixture f;
  ASSERT_TRUE(f.started);
  QTcpSocket socket;
  QByteArray reply;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply += socket.readAll(); });
  socket.connectToHost(QHostAddress::LocalHost, f.web.Port());
  const QByteArray kept = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          "2\r\nConnection: keep-alive\r\n\r\nok";
  for (int i = 0; i < 2; ++i) {
    reply.clear();
    socket.write("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.size() >= kept.size(); }, 3000)) << i;
    EXPECT_EQ(reply, kept) << i;
    EXPECT_FALSE(TWebFixture::Closed(socket)) << i;
  }
  // Kept and unused, it ends after the reply time-out.
  f.clock.Advance(TLocalWebServer::kReplyTimeoutMs);
  EXPECT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(socket); }, 3000));
  // Without the header (or over HTTP/1.0) the answer ends the connection.
  EXPECT_TRUE(f.Get().contains("\r\nConnection: close\r\n"));
}

TEST(LocalNetWeb, AnIncompleteRequestEndsAfterThreeSeconds) {
  TWebFixture f;
  ASSERT_TRUE(f.started);
  auto silent = f.Idle(false);
  auto partial = f.Idle(true);
  ASSERT_TRUE(silent && partial);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.web.OpenConnections() == 2; }, 3000));
  f.clock.Advance(2999);
  QTest::qWait(50);
  EXPECT_FALSE(TWebFixture::Closed(*silent));
  EXPECT_FALSE(TWebFixture::Closed(*partial));
  f.clock.Advance(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(*silent); }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(*partial); }, 3000));
  EXPECT_EQ(f.web.OpenConnections(), 0);
}

TEST(LocalNetWeb, TheCapIsPerAddress) {
  TWebFixture f;
  ASSERT_TRUE(f.started);
  // Every 127.x.x.x address is this machine: a second one stands for another peer.
  auto other = f.Idle(false, QHostAddress(QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(other);
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(f.Idle(false));
    ASSERT_TRUE(idle.back());
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return TWebFixture::Closed(*idle[7]); }, 3000));
  QTest::qWait(50);
  EXPECT_FALSE(TWebFixture::Closed(*other)) << "the other address's connection gave way";
  EXPECT_FALSE(TWebFixture::Closed(*idle[8]));
  EXPECT_EQ(f.web.OpenConnections(), 33);
}

} // namespace
