/*
 * Tests the web RPC client: request and credential building, decoding replies into a status and a
 * body, splitting bodies into item lines, and TKivoraRPC running calls on a fake socket with a
 * virtual clock or on a real loopback socket. A reply is headers, a blank line, the prefix 1 CR
 * LF, then the complemented body. A call gathers bytes until the peer closes and raises the
 * callback for its method, or none if aborted, refused or answered 0.
 */
#include "protocol/CKivoraRPC.h"

#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

namespace {

// The default headers are a 200 with one extra header. The body goes through ComplementBytes, so
// the client has to undo it to read it.
QByteArray Reply(QByteArrayView plainBody, QByteArrayView headers = "HTTP/1.1 200 OK\r\nX: 1\r\n") {
  return headers.toByteArray() + "\r\n1\r\n" + ComplementBytes(plainBody);
}

// TKivoraRPC owns the fake socket once it is moved in; the fixture keeps a raw pointer to drive
// connect, data and close. Each callback counts one event and keeps the last result.
struct RpcFixture : ::testing::Test {
  TVirtualClock clock;
  TFakeClientSocket *socket = nullptr;
  std::unique_ptr<TKivoraRPC> rpc;
  int events = 0;
  TKivoraRPCBuddyResult buddies;
  TKivoraRPCTutorialResult tutorial;
  TKivoraRPCResult other;

  RpcFixture() {
    auto fake = std::make_unique<TFakeClientSocket>();
    socket = fake.get();
    rpc = std::make_unique<TKivoraRPC>(std::move(fake), clock);
    rpc->OnContactListResult = [this](TKivoraRPC &, const TKivoraRPCBuddyResult &r) {
      ++events;
      buddies = r;
    };
    rpc->OnTutorialResult = [this](TKivoraRPC &, const TKivoraRPCTutorialResult &r) {
      ++events;
      tutorial = r;
    };
    rpc->OnResult = [this](TKivoraRPC &, const TKivoraRPCResult &r) {
      ++events;
      other = r;
    };
  }

  // Runs one call against a server that answers with the given bytes, in two
  // chunks, then closes.
  void Run(const QString &method, QByteArrayView reply) {
    rpc->Call(method, "arg");
    socket->AcceptConnection();
    // Halving the reply checks that the client joins data arriving in more than one read; the
    // close then ends the call.
    socket->Receive(reply.first(reply.size() / 2));
    socket->Receive(reply.sliced(reply.size() / 2));
    socket->PeerClose();
  }
};

} // namespace

TEST(RpcWire, RequestsCredentialAndReplyDecoding) {
  // The argument is appended to the path for get_contact_list but dropped for get_tutorial_feed.
  EXPECT_EQ(BuildRPCRequest("get_contact_list", "ab/cd", "web.example"),
            "GET /rpcn/get_contact_list/ab/cd HTTP/1.1\r\nHost: web.example\r\nConnection: "
            "close\r\n\r\n");
  EXPECT_EQ(BuildRPCRequest("get_tutorial_feed", "ignored", "h"),
            "GET /rpcn/get_tutorial_feed HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  // SHA-1("alice") and SHA-1("alicesecret"); the name is lower-cased, the password is not.
  EXPECT_EQ(MakeWebCredential("Alice", "secret"), "522b276a356bdf39013dfabea2cd43e141ecc9e8/" +
                                                      MakeWebCredential("alice", "secret").mid(41));
  // The first 40 characters, the hex digest of the lower-cased name, are the same for either
  // spelling; mid(41) above skips them and the slash.
  EXPECT_EQ(MakeWebCredential("Alice", "secret").left(40),
            "522b276a356bdf39013dfabea2cd43e141ecc9e8");
  EXPECT_NE(MakeWebCredential("alice", "Secret"), MakeWebCredential("alice", "secret"));

  // The abort flag gives Aborted and the failure flag TransportFailed whatever the bytes. A body
  // of -1 with a space and CR LF around it is Refused. The prefix counts only straight after the
  // blank line that ends the headers.
  const struct {
    QByteArray reply;
    bool aborted, failed;
    TKivoraRPCStatus status;
  } cases[] = {
      {Reply("payload"), false, false, TKivoraRPCStatus::Success},
      {Reply(" -1\r\n"), false, false, TKivoraRPCStatus::Refused},
      {Reply("x"), true, false, TKivoraRPCStatus::Aborted},
      {Reply("x"), false, true, TKivoraRPCStatus::TransportFailed},
      // "1" CR LF inside the headers is not the success prefix.
      {"HTTP/1.1 200 OK\r\nA: 1\r\n1\r\n\r\n" + ComplementBytes("x"), false, false,
       TKivoraRPCStatus::TransportFailed},
      {"", false, false, TKivoraRPCStatus::TransportFailed},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DecodeRPCReply(c.reply, c.aborted, c.failed).Status, c.status)
        << c.reply.toStdString();
  // Body is the complement undone and nothing more, so the separator bytes come back unchanged.
  EXPECT_EQ(DecodeRPCReply(Reply("body\xC0\x80"), false, false).Body, QByteArray("body\xC0\x80"));
}

TEST(RpcWire, AnItemNeedsAField0ThatIsNotOnlySpacesAndControls) {
  const struct {
    QByteArray field0;
    bool kept;
  } cases[] = {
      {"   ", false},   {"\t\x01\x1F ", false},
      {"\xA0", true}, // a no-break space is a character of the name
      {" \xA0 ", true}, {" bob ", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RPCItemLines(c.field0 + "\xC0\x80x", 2).size(), c.kept ? 1u : 0u)
        << c.field0.toHex().toStdString();
}

TEST_F(RpcFixture, ContactListItemsFollowTheFieldRules) {
  rpc->SetServer("web.example:8080");
  const QByteArray sep = "\xC0\x80";
  // Bob's line ends in LF alone and carol's has no line end, yet both are items. The two-field
  // line is dropped, while carol's four fields are enough.
  const QByteArray body = "alice" + sep + "-" + sep + "1" + sep + "45000.5" + sep + "pic1" + sep +
                          "png\r\n" + "bob" + sep + "Busy" + sep + "0" + sep + "45001" + sep +
                          "pic2" + sep + "jpg\n" + "   " + sep + "x" + sep + "1" + sep +
                          "2\r\n" +                 // field 0 only spaces
                          "short" + sep + "x\r\n" + // too few fields
                          "carol" + sep + "Idle-45000" + sep + "1" + sep + "45002";
  Run("get_contact_list", Reply(body));
  EXPECT_EQ(socket->Host(), "web.example");
  EXPECT_EQ(socket->Port(), "8080");
  ASSERT_EQ(socket->Sent().size(), 1);
  EXPECT_TRUE(socket->Sent()[0].startsWith(
      "GET /rpcn/get_contact_list/arg HTTP/1.1\r\nHost: web.example\r\n"));
  ASSERT_EQ(events, 1);
  EXPECT_EQ(buddies.Status, TKivoraRPCStatus::Success);
  ASSERT_EQ(buddies.Items.size(), 3u);
  EXPECT_EQ(buddies.Items[0].UserName, "alice");
  EXPECT_TRUE(buddies.Items[0].Online);
  EXPECT_EQ(buddies.Items[0].LastOnline, "45000.5");
  EXPECT_EQ(buddies.Items[0].PictureId, "pic1");
  EXPECT_EQ(buddies.Items[0].PictureKind, "png");
  EXPECT_FALSE(buddies.Items[1].Online);
  EXPECT_TRUE(buddies.Items[1].PictureId.isEmpty()) << "offline contacts carry no picture";
  EXPECT_EQ(buddies.Items[2].Status, "Idle-45000");
  // Carol is online but has no picture fields, so her picture stays empty.
  EXPECT_TRUE(buddies.Items[2].PictureId.isEmpty());
}

TEST_F(RpcFixture, EventsByStatus) {
  Run("get_tutorial_feed", Reply("0\r\n"));
  EXPECT_EQ(events, 0) << "a body of 0 reports nothing";
  Run("get_tutorial_feed", Reply("-1"));
  EXPECT_EQ(events, 0) << "a refusal raises no event";
  // The tutorial feed keeps the two-field line and drops the one-field line.
  Run("get_tutorial_feed", Reply("Title\xC0\x80http://x\r\nonly one field"));
  ASSERT_EQ(events, 1);
  ASSERT_EQ(tutorial.Items.size(), 1u);
  EXPECT_EQ(tutorial.Items[0].Field1, "http://x");
  // A 500 without the prefix still raises the event, as TransportFailed with no items.
  Run("get_tutorial_feed", "HTTP/1.1 500 Oops\r\n\r\nnot the prefix");
  ASSERT_EQ(events, 2);
  EXPECT_EQ(tutorial.Status, TKivoraRPCStatus::TransportFailed);
  EXPECT_TRUE(tutorial.Items.empty());
  Run("something_else", Reply("raw body"));
  ASSERT_EQ(events, 3);
  EXPECT_EQ(other.Body, "raw body");
  // A refused connection is a transport failure the caller can repeat.
  rpc->Call("get_contact_list", "c");
  socket->FailConnection();
  ASSERT_EQ(events, 4);
  EXPECT_EQ(buddies.Status, TKivoraRPCStatus::TransportFailed);
}

TEST_F(RpcFixture, TimeoutAbortsSilentlyAndFloodsAreCut) {
  // The timeout is in seconds: 5 becomes 5000 ms on the virtual clock, so 4999 ms leaves the
  // connection open and one more millisecond aborts it.
  rpc->SetTimeout(5);
  rpc->Call("get_contact_list", "c");
  socket->AcceptConnection();
  clock.Advance(4999);
  EXPECT_TRUE(socket->IsConnected());
  clock.Advance(1);
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_EQ(events, 0) << "an aborted call raises no event";

  // With timeout 0, only the size cap can end this call. The loop stops as soon as the client
  // closes the socket, before all nine 1 MiB chunks arrive.
  rpc->SetTimeout(0);
  rpc->Call("get_contact_list", "c");
  socket->AcceptConnection();
  const QByteArray chunk(1024 * 1024, 'x');
  for (int i = 0; i < 9 && socket->IsConnected(); ++i)
    socket->Receive(chunk);
  EXPECT_FALSE(socket->IsConnected()) << "an endless reply ends the call";
  // The close arrives as a posted event, so the result callback runs only once posted events are
  // processed.
  RunPostedEvents(); // the socket reports the close
  ASSERT_EQ(events, 1);
  EXPECT_EQ(buddies.Status, TKivoraRPCStatus::TransportFailed);
  clock.Advance(600000);
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QTest>

TEST(RpcLoopback, RealSocketCollectsTheReplyUntilClose) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QByteArray request;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket *peer = server.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
      request += peer->readAll();
      // The server answers only after the blank line that ends the request, writes the reply in
      // two pieces, then closes.
      if (!request.endsWith("\r\n\r\n"))
        return;
      peer->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n1\r\n");
      peer->write(ComplementBytes("Welcome\xC0\x80http://127.0.0.1/help\r\n"));
      peer->disconnectFromHost();
    });
  });
  TKivoraRPC rpc(CreateTcpSocket(), SystemClock());
  rpc.SetServer(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
  std::optional<TKivoraRPCTutorialResult> result;
  rpc.OnTutorialResult = [&](TKivoraRPC &, const TKivoraRPCTutorialResult &r) { result = r; };
  rpc.Call("get_tutorial_feed");
  // This runs the event loop until the result arrives and fails after 10 seconds.
  QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
  // The Host header carries the address without the port.
  EXPECT_EQ(request,
            "GET /rpcn/get_tutorial_feed HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(result->Status, TKivoraRPCStatus::Success);
  ASSERT_EQ(result->Items.size(), 1u);
  EXPECT_EQ(result->Items[0].Field0, "Welcome");
}
