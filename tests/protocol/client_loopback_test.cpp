// The chat client against a server end on a real loopback socket; timers run on
// the virtual clock, socket notifications through the event loop.

#include "platform/CSocket.h"
#include "protocol/CFramePeer.h"
#include "protocol/CKivoraClient.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// Listens on a free loopback port and turns the accepted connection into a frame peer that records
// each frame's opcode and fields. The client runs its timers on the virtual clock, so time-outs
// fire only on Advance, while socket traffic needs the event loop, which the Wait helpers spin for
// up to five seconds.
class LoopbackChat : public ::testing::Test {
protected:
  void SetUp() override {
    listener = CreateTcpListener();
    listener->OnAccept = [this](std::unique_ptr<TClientSocket> socket) {
      peer = std::make_unique<TFramePeer>(std::move(socket));
      peer->OnFrame = [this](std::uint8_t op, const QStringList &fields, const QByteArray &) {
        frames.append({op, fields});
      };
    };
    // Port 0 lets the system pick a free port, which Login reads back with Port().
    ASSERT_TRUE(listener->Listen(0, QHostAddress::LocalHost));
    client = std::make_unique<TKivoraClient>(clock);
    // Only the computer name is set, so that the sign-in's field 6 can be checked.
    client->SetMachineFactsSource([] {
      TMachineFacts facts;
      facts.computerName = QStringLiteral("LOOP");
      return facts;
    });
    client->OnConnected = [this] { trace << "Connected"; };
    client->OnDisconnected = [this] { trace << "Disconnected"; };
    client->OnLoginRefused = [this] { trace << "LoginRefused"; };
    client->OnReconnectWanted = [this] { trace << "ReconnectWanted"; };
  }

  void Login() {
    client->Login(true, QStringLiteral("Alice"), QStringLiteral("s3cret"),
                  QStringLiteral("127.0.0.1"), QString::number(listener->Port()));
  }
  bool WaitForFrames(qsizetype count) {
    return QTest::qWaitFor([&] { return frames.size() >= count; }, 5000);
  }
  bool WaitForTrace(const char *event) {
    return QTest::qWaitFor([&] { return trace.contains(event); }, 5000);
  }

  struct TFrame {
    std::uint8_t op;
    QStringList fields;
  };
  TVirtualClock clock;
  std::unique_ptr<TListenSocket> listener;
  std::unique_ptr<TFramePeer> peer;
  std::unique_ptr<TKivoraClient> client;
  QList<TFrame> frames;
  QStringList trace;
};

} // namespace

TEST_F(LoopbackChat, HandshakeSignInAndRawModeBothWays) {
  Login();
  ASSERT_TRUE(WaitForFrames(1));
  // The first frame is the hello: opcode 0x80 with no fields, sent as soon as the connection is
  // made.
  EXPECT_EQ(frames[0].op, 0x80);
  EXPECT_TRUE(frames[0].fields.isEmpty());
  EXPECT_EQ(trace, QStringList{"Connected"});

  // The key reply makes the client send its ten-field sign-in.
  peer->SendKeyReply("loop-key");
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(frames[1].op, 0xBF);
  ASSERT_EQ(frames[1].fields.size(), 10);
  EXPECT_EQ(frames[1].fields.mid(0, 2), (QStringList{"Alice", "s3cret"}));
  // Passing true as Login's first argument asks for a visible sign-in.
  EXPECT_EQ(frames[1].fields[5], "VISIBLE");
  EXPECT_EQ(frames[1].fields[6], "LOOP");

  QString kind, post;
  client->OnLoginAccepted = [&](const QString &k, const QString &, const QString &) { kind = k; };
  client->OnRoomPostReceived = [&](const QString &sender, const QString &text) {
    post = sender + ": " + text;
    // This reply is sent from inside the receive event and has to arrive as a third frame.
    client->SendRoomPost(QStringLiteral("echo ") + text); // a reply from inside the event
  };
  peer->SendFields(0x10, {"USER", "1"});
  peer->SendFields(0x15, {"Bob", "h\u00E9llo"});
  ASSERT_TRUE(WaitForFrames(3));
  EXPECT_EQ(kind, "USER");
  EXPECT_EQ(post, QString::fromUtf8("Bob: h\u00E9llo"));
  EXPECT_EQ(frames[2].op, 0x15);
  EXPECT_EQ(frames[2].fields, QStringList{QString::fromUtf8("echo h\u00E9llo")});
  // Both ends must count the same bytes in each direction.
  EXPECT_EQ(client->BytesReceived(), peer->Counters().sent);
  EXPECT_EQ(client->BytesSent(), peer->Counters().received);

  // Signed in: the time-out no longer ends the connection.
  clock.Advance(8000);
  // Once the login is accepted the 8000 ms time-out is stopped, so 8000 ms of silence keeps the
  // connection.
  EXPECT_TRUE(client->IsConnected());
  client->Logout();
  ASSERT_TRUE(WaitForTrace("Disconnected"));
  // A logout is an expected end, so no reconnect is asked for.
  EXPECT_FALSE(trace.contains("ReconnectWanted"));
}

TEST_F(LoopbackChat, RefusalEndsWithoutReconnect) {
  Login();
  ASSERT_TRUE(WaitForFrames(1));
  // "NO", sent raw and outside any frame, is the refusal.
  peer->SendRaw("NO");
  ASSERT_TRUE(WaitForTrace("LoginRefused"));
  peer->Close();
  ASSERT_TRUE(WaitForTrace("Disconnected"));
  // The refusal is reported before the close, and a refused session wants no reconnect.
  EXPECT_EQ(trace, (QStringList{"Connected", "LoginRefused", "Disconnected"}));
}

TEST_F(LoopbackChat, SilentServerIsClosedByTheTimeOutAndAReconnectIsWanted) {
  Login();
  ASSERT_TRUE(WaitForFrames(1));
  bool peerClosed = false;
  peer->OnClosed = [&] { peerClosed = true; };
  // The time-out runs 8000 ms from the connection: at 7999 the connection stays, one more ms
  // closes it.
  clock.Advance(7999);
  EXPECT_TRUE(client->IsConnected());
  clock.Advance(1);
  ASSERT_TRUE(WaitForTrace("ReconnectWanted"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return peerClosed; }, 5000));
  // The close is unexpected, so Disconnected is followed by ReconnectWanted.
  EXPECT_EQ(trace, (QStringList{"Connected", "Disconnected", "ReconnectWanted"}));
}

TEST_F(LoopbackChat, NobodyListeningEndsInAReconnect) {
  const QString port = QString::number(listener->Port());
  listener->Close();
  // The port has just been freed, so the connect fails and Connected is never traced.
  client->Login(true, "a", "b", "127.0.0.1", port);
  ASSERT_TRUE(WaitForTrace("ReconnectWanted"));
  EXPECT_EQ(trace, (QStringList{"Disconnected", "ReconnectWanted"}));
}

TEST_F(LoopbackChat, LoginAtOnceAfterLogoutSignsInUnderTheNewKey) {
  client->OnLoginAccepted = [this](const QString &, const QString &, const QString &) {
    trace << "LoginAccepted";
  };
  Login();
  ASSERT_TRUE(WaitForFrames(1));
  peer->SendKeyReply("old-key");
  ASSERT_TRUE(WaitForFrames(2));
  peer->SendFields(0x10, {"USER", "1"});
  ASSERT_TRUE(WaitForTrace("LoginAccepted"));
  // A Login within 2000 ms of the last connect is throttled, so the clock moves past that first.
  clock.Advance(2000); // past the connect throttle

  // The old socket is still closing when the next Login comes.
  trace.clear();
  frames.clear();
  client->Logout();
  Login();
  // The old connection's end is reported at once, before the new connection is made.
  EXPECT_EQ(trace, QStringList{"Disconnected"}) << "the replaced connection ends";
  ASSERT_TRUE(WaitForFrames(1));
  EXPECT_EQ(frames[0].op, 0x80);
  // A fresh key reply on the new connection brings a fresh sign-in with the same credentials.
  peer->SendKeyReply("new-key");
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(frames[1].op, 0xBF);
  ASSERT_EQ(frames[1].fields.size(), 10);
  EXPECT_EQ(frames[1].fields.mid(0, 2), (QStringList{"Alice", "s3cret"}));
  peer->SendFields(0x10, {"USER", "1"});
  ASSERT_TRUE(WaitForTrace("LoginAccepted"));
  // Only one Disconnected appears: the old socket's late close must not add a second one.
  EXPECT_EQ(trace, (QStringList{"Disconnected", "Connected", "LoginAccepted"}));
  EXPECT_TRUE(client->IsConnected());
}
