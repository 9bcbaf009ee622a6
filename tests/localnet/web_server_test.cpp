// The web server: locator, gatekeeper, remote procedures and pictures.

#include "RawClient.h"
#include "protocol/CKivoraRPC.h"

#include <gtest/gtest.h>

namespace {

QByteArray Body(const QByteArray &reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

QByteArray Unscrambled(const QByteArray &reply) {
  QByteArray body = Body(reply);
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
  EXPECT_EQ(Body(f.Get("/downloads/vora.dat")), chat);
  EXPECT_EQ(Body(f.Get("/gate-keeper?type=contact")),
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

  const QByteArray list = Unscrambled(f.Get("/rpcn/get_contact_list/" + Credential("alice", "alice-pw")));
  EXPECT_EQ(list, "bob\xC0\x80-\xC0\x80" "0\xC0\x80" "0\r\ncarol\xC0\x80-\xC0\x80" "0\xC0\x80" "0");
  // Every line carries the four fields a client needs, so none is skipped.
  EXPECT_EQ(RPCItemLines(list, 4).size(), 2u);
  // The credential is made from the lower-cased name, the password as typed.
  const QByteArray bobs = Unscrambled(f.Get("/rpcn/get_contact_list/" + Credential("bob", "bob-pw")));
  EXPECT_TRUE(bobs.contains("Kivi\xC0\x80Here to help\xC0\x80" "1\xC0\x80")) << bobs.constData();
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
  EXPECT_EQ(Unscrambled(f.Get("/rpcn/get_tutorial_feed")),
            "7\xC0\x80" "First steps\r\n8\xC0\x80Rooms");

  for (const QByteArray &target : {QByteArray("/view-pic?username=ALICE"),
                                   QByteArray("/view-pic-visual?username=alice"),
                                   QByteArray("/display-pics/alice?v=1")}) {
    const QByteArray reply = f.Get(target);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << target.constData();
    EXPECT_EQ(Body(reply), "\x89PNG fake picture bytes");
  }
  // Pictures are found by account, never by a path from the request.
  for (const QByteArray &target : {QByteArray("/view-pic?username=bob"),
                                   QByteArray("/display-pics/..%2Faccounts.ini"),
                                   QByteArray("/display-pics/../accounts.ini")})
    EXPECT_TRUE(f.Get(target).startsWith("HTTP/1.1 404")) << target.constData();
}

} // namespace
