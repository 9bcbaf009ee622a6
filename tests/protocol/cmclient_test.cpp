/*
 * Tests the CM client against a fake socket and a virtual clock. The fixture records each client
 * callback as a string in events, Server frames a message for the socket to deliver, and Commands
 * decodes what the client sent. SignIn runs the handshake: on connect the client sends an empty
 * 0x80 frame, the server answers with a key in Text mode, the client sends its name and password
 * under that key, and a 0xBA reply accepts the login, after which traffic is Raw.
 */
#include "protocol/CKivoraCMClient.h"

#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

namespace {

struct CmFixture : ::testing::Test {
  TVirtualClock clock;
  // Non-owning view of the fake after ownership moves into client; it is valid only while client
  // lives.
  TFakeClientSocket *socket = nullptr;
  std::unique_ptr<TKivoraCMClient> client;
  QStringList events;

  CmFixture() {
    auto fake = std::make_unique<TFakeClientSocket>();
    socket = fake.get();
    client = std::make_unique<TKivoraCMClient>(clock, std::move(fake));
    client->OnConnected = [this] { events << "connected"; };
    client->OnDisconnected = [this] { events << "disconnected"; };
    client->OnLoginRefused = [this] { events << "refused"; };
    client->OnReconnectWanted = [this] { events << "reconnect"; };
    client->OnCmLoginAccepted = [this] { events << "accepted"; };
    client->OnContactOnlineEx = [this](const QString &n, const QString &id, const QString &kind) {
      events << "online " + n + " " + id + " " + kind;
    };
    client->OnContactStatus = [this](const QString &n, const QString &s) {
      events << "status " + n + " " + s;
    };
    client->OnContactRequestReceived = [this](const QString &n, const QString &m) {
      events << "request " + n + " " + m;
    };
    client->OnContactActionRefused = [this](const QString &a, const QString &n) {
      events << "refusedaction " + a + " " + n;
    };
  }

  // A server message in the connection's current form.
  void Server(std::uint8_t opcode, const QStringList &fields, QByteArrayView key = "sk",
              TPayloadMode mode = TPayloadMode::Raw) {
    socket->Receive(*BuildFrame(opcode, JoinFields(fields), key, mode));
  }

  // What the client sent, each frame as opcode + fields deciphered with key and mode.
  QStringList Commands(QByteArrayView key = "sk", TPayloadMode mode = TPayloadMode::Raw) {
    QStringList out;
    for (const QByteArray &frame : socket->TakeSent())
      out << QString::number(uchar(frame[8]), 16) + ":" +
                 SplitFields(frame.sliced(kFrameHeaderSize), key, mode).join('|');
    return out;
  }

  void SignIn() {
    socket->TakeSent();
    client->Login("alice", "pw", "", "127.0.0.1");
    socket->AcceptConnection();
    EXPECT_EQ(socket->TakeSent(), QList<QByteArray>({QByteArray("KIVORA\0\0\x80", 9)}));
    // The key reply itself is framed with an empty key, while the login answer that follows is
    // deciphered with the key it carried.
    Server(0x80, {"sk"}, "", TPayloadMode::Text);
    EXPECT_EQ(Commands("sk", TPayloadMode::Text), QStringList({"ba:alice|pw"}));
    Server(0xBA, {});
  }
};

} // namespace

TEST_F(CmFixture, SignInThenMessagesInRawMode) {
  SignIn();
  // An empty port argument to Login gives 7064.
  EXPECT_EQ(socket->Port(), "7064");
  Server(0xBB, {"bob", "p1", ".png", "-"});
  Server(0xBB, {"carol", "p2", ".jpg", "Busy"});
  // With only a name, id and kind are empty, so the event ends in two spaces.
  Server(0xBB, {"dave"});
  Server(0x15, {"room", "post"}); // a chat-connection message: discarded
  Server(0x62, {"erin"});         // too few fields: dropped
  Server(0x62, {"erin", "hi there"});
  Server(0xBF, {"accept", "erin"});
  // A status of "-" raises no status event, so bob has only an online event while carol also gets
  // one for Busy.
  EXPECT_EQ(events, QStringList({"connected", "accepted", "online bob p1 .png",
                                 "online carol p2 .jpg", "status carol Busy", "online dave  ",
                                 "request erin hi there", "refusedaction accept erin"}));
  // 8000 ms is where an unanswered sign-in times out (see the next test); acceptance has stopped
  // that timer.
  clock.Advance(8000);
  EXPECT_TRUE(client->IsConnected()) << "accepted: no sign-in time-out";
  // 8000 + 52000 = 60000 ms, when the keep-alive 0x30 goes out with no fields.
  clock.Advance(52000);
  EXPECT_EQ(Commands(), QStringList({"30:"})) << "keep-alive every 60 s";
  client->AddContact("frank", "add me");
  client->DenyContactRequest("erin");
  client->RemoveContact("bob");
  client->RequestStatusHistory();
  client->RequestContactStates();
  client->PictureChanged();
  EXPECT_EQ(Commands(), QStringList({"55:frank|add me", "57:erin", "58:bob", "95:", "9e:", "84:"}));
  socket->PeerClose();
  EXPECT_EQ(events.mid(events.size() - 2), QStringList({"disconnected", "reconnect"}));
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(CmFixture, SetStatusRules) {
  SignIn();
  const struct {
    const char *status;
    bool skip;
    const char *sent; // nullptr: nothing sent
  } cases[] = {
      {"Out to lunch", true, "Out to lunch"},
      {"out TO lunch", true, nullptr},
      {"", false, "-"},
      {"Available", true, "-"}, // compared before mapping
      {"-", true, nullptr},
      {"I am IDLE now", true, "Idle"},
      {"idle", true, nullptr},
      {"Busy", false, "Busy"},
      {"Busy", false, "Busy"},
  };
  // Cases share one client, so each skip is judged against the status sent before it; for example
  // "out TO lunch" matches "Out to lunch" regardless of case and sends nothing.
  for (const auto &c : cases) {
    client->SetStatus(c.status, c.skip);
    EXPECT_EQ(Commands(), c.sent ? QStringList({QString("31:") + c.sent}) : QStringList())
        << c.status;
  }
}

TEST_F(CmFixture, RefusalTimeoutAndLogoutDecideReconnection) {
  // An explicit port is used as given.
  client->Login("alice", "wrong", "7100", "127.0.0.1");
  EXPECT_EQ(socket->Port(), "7100");
  socket->AcceptConnection();
  Server(0x80, {"sk"}, "", TPayloadMode::Text);
  // A chunk of exactly "NO" is the server's refusal.
  socket->Receive("NO");
  socket->PeerClose();
  EXPECT_EQ(events, QStringList({"connected", "refused", "disconnected"}))
      << "a refusal never reconnects";

  events.clear();
  client->Login("alice", "pw", "", "127.0.0.1");
  socket->AcceptConnection();
  // No key reply within 8000 ms closes the socket, and this close does ask for reconnection.
  clock.Advance(8000);
  RunPostedEvents(); // the socket reports the close
  EXPECT_EQ(events, QStringList({"connected", "disconnected", "reconnect"}))
      << "silent server times out";

  events.clear();
  SignIn();
  client->Logout();
  // Logout only starts the close; the disconnected event comes once posted events run, and it
  // brings no reconnect.
  EXPECT_TRUE(socket->IsClosing());
  RunPostedEvents();
  EXPECT_EQ(events, QStringList({"connected", "accepted", "disconnected"}));
}

TEST_F(CmFixture, LoginWhileTheLoggedOutConnectionIsStillClosingStartsAfresh) {
  SignIn();
  events.clear();
  client->Logout();
  // The logged-out socket has not yet reported its close, so the new login ends it at once with a
  // single disconnected event.
  client->Login("alice", "pw", "", "127.0.0.1"); // before the close is reported
  EXPECT_EQ(events, QStringList({"disconnected"})) << "the replaced connection ends";
  socket->AcceptConnection();
  socket->TakeSent();
  Server(0x80, {"k2"}, "", TPayloadMode::Text); // under the default key string
  EXPECT_EQ(Commands("k2", TPayloadMode::Text), QStringList({"ba:alice|pw"}));
  Server(0xBA, {}, "k2");
  // Only one disconnected is expected overall, so the old close must not report a second time.
  RunPostedEvents(); // nothing of the old connection is left to arrive
  EXPECT_EQ(events, QStringList({"disconnected", "connected", "accepted"}));
  EXPECT_TRUE(client->IsConnected());
}
