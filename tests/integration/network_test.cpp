// The client's chat and contact connections and web procedures against
// kivora-localnet in this process: two people sign in, become contacts, see
// each other's presence and status, exchange private messages (also while one
// is offline) and meet in the lobby.

#include "CLocalNet.h"
#include "common/UText.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/CKivoraClient.h"
#include "protocol/CKivoraRPC.h"
#include "support/CVirtualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One person at the client: the chat and contact connections, and what their
// events brought.
struct TPerson {
  QString name, password;
  // The client's timers run on a virtual clock: the connect throttle passes
  // when the test says so, not after a real wait. Sockets are real.
  TVirtualClock clock;
  TKivoraClient chat{clock};
  TKivoraCMClient contacts{clock};
  // Flags and lists filled by the event handlers below; the test polls them with qWaitFor.
  bool signedIn = false, cmSignedIn = false, listChanged = false;
  // Messages and posts are kept as "sender:text", e.g. "alice:fancy a chat?", so one string
  // comparison checks both sender and text.
  QStringList requests, online, offline, statuses, messages, offlineMessages, posts, joinedUsers;
  QString room, topic;

  TPerson(QString n, QString p) : name(std::move(n)), password(std::move(p)) {
    chat.SetMachineFactsSource([] { return TMachineFacts{}; });
    chat.OnLoginAccepted = [this](const QString &, const QString &, const QString &) {
      signedIn = true;
    };
    chat.OnPrivateMessageReceived = [this](const QString &from, const QString &text) {
      messages << from + u':' + text;
    };
    chat.OnOfflineMessage = [this](const QString &from, const QDateTime &, const QString &text) {
      offlineMessages << from + u':' + text;
    };
    // A room join replaces room, topic and the whole user list; later joins by others append to
    // joinedUsers.
    chat.OnRoomJoined = [this](const QString &r, const QString &, const QString &t,
                               const QStringList &users) {
      room = r;
      topic = t;
      joinedUsers = users;
    };
    chat.OnRoomUserJoined = [this](const QString &user) { joinedUsers << user; };
    chat.OnRoomPostReceived = [this](const QString &from, const QString &text) {
      posts << from + u':' + text;
    };
    contacts.OnCmLoginAccepted = [this] { cmSignedIn = true; };
    contacts.OnContactRequestReceived = [this](const QString &from, const QString &) {
      requests << from;
    };
    // listChanged only records that a change arrived; the list itself is read through the web
    // procedure.
    contacts.OnContactListChanged = [this] { listChanged = true; };
    contacts.OnContactOnlineEx = [this](const QString &who, const QString &, const QString &) {
      online << who;
    };
    contacts.OnContactOffline = [this](const QString &who) { offline << who; };
    contacts.OnContactStatus = [this](const QString &who, const QString &status) {
      statuses << who + u':' + status;
    };
  }

  // Both flags are cleared first, so a second sign-in after a logout waits for fresh acceptances
  // instead of returning on stale ones.
  bool SignIn(const TLocalNet &net) {
    signedIn = cmSignedIn = false;
    // The chat login must be accepted before the contact login starts; each step waits up to 5
    // seconds and a timeout in either gives false.
    chat.Login(true, name, password, QStringLiteral("127.0.0.1"),
               QString::number(const_cast<TLocalNet &>(net).ChatPort()));
    if (!QTest::qWaitFor([this] { return signedIn; }, 5000))
      return false;
    contacts.Login(name, password, QString::number(const_cast<TLocalNet &>(net).ContactPort()),
                   QStringLiteral("127.0.0.1"));
    return QTest::qWaitFor([this] { return cmSignedIn; }, 5000);
  }
};

class NetworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    QFile accounts(dir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
    accounts.write("[alice]\nPassword=wonderland\n[bob]\nPassword=builder\n"
                   "[Kivi]\nBot=1\n");
    accounts.close();
    TLocalNetOptions options;
    options.dataDir = dir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.demoPostIntervalMs = 0;
    net = std::make_unique<TLocalNet>(options);
    QString error;
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
  }

  // The contact list as the client's web procedure reads it.
  std::vector<TKivoraRPCBuddyItem> ContactList(const TPerson &person) {
    // A new web-procedure client with a real TCP socket and the system clock for each query,
    // destroyed on return; an empty list comes back when no result arrives within 5 seconds.
    TKivoraRPC rpc(CreateTcpSocket(), SystemClock());
    rpc.SetServer(QStringLiteral("127.0.0.1:%1").arg(net->WebPort()));
    std::optional<TKivoraRPCBuddyResult> result;
    rpc.OnContactListResult = [&](TKivoraRPC &, const TKivoraRPCBuddyResult &r) { result = r; };
    // The credential is built from the person's name and password, so the list read is that
    // person's.
    rpc.Call(QStringLiteral("get_contact_list"), MakeWebCredential(person.name, person.password));
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
      return {};
    return result->Items;
  }

  QTemporaryDir dir;
  std::unique_ptr<TLocalNet> net;
};

TEST_F(NetworkTest, TwoPeopleBecomeContactsTalkAndMeetInTheLobby) {
  TPerson alice(QStringLiteral("alice"), QStringLiteral("wonderland"));
  TPerson bob(QStringLiteral("bob"), QStringLiteral("builder"));
  ASSERT_TRUE(alice.SignIn(*net));
  ASSERT_TRUE(bob.SignIn(*net));

  // Contacts: a request, its acceptance, and the list over the web procedure.
  alice.contacts.AddContact(QStringLiteral("bob"), QStringLiteral("hi, it's alice"));
  // Bob must have exactly one request, from alice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.requests == QStringList{"alice"}; }, 5000));
  // Bob adding alice back, with no message, is what the test waits on to change both lists.
  bob.contacts.AddContact(QStringLiteral("alice"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.listChanged && bob.listChanged; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.online.contains(QStringLiteral("bob")); }, 5000));
  const auto list = ContactList(alice);
  // Alice's list holds only bob, reported online.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].UserName, QStringLiteral("bob"));
  EXPECT_TRUE(list[0].Online);

  // Presence and status.
  bob.contacts.SetStatus(QStringLiteral("Busy"), false);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return alice.statuses.contains(QStringLiteral("bob:Busy")); }, 5000));

  // Private messages, live.
  alice.chat.SendPrivateMessage(QStringLiteral("bob"), QStringLiteral("fancy a chat?"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return bob.messages == QStringList{QStringLiteral("alice:fancy a chat?")}; }, 5000));

  // ... and while bob is away.
  bob.chat.Logout();
  bob.contacts.Logout();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.offline.contains(QStringLiteral("bob")); }, 5000));
  // The web list now reports bob offline too.
  EXPECT_FALSE(ContactList(alice).at(0).Online);
  alice.chat.SendPrivateMessage(QStringLiteral("bob"), QStringLiteral("call me back"));
  // There is no event to wait on here, so a real 200 ms wait gives the message time to reach the
  // server before bob returns.
  QTest::qWait(200);
  // Bob's reconnect is held back by the client's connect throttle; moving his virtual clock by
  // kConnectThrottleMs lets the next SignIn connect without a real wait.
  bob.clock.Advance(TKivoraClient::kConnectThrottleMs);
  ASSERT_TRUE(bob.SignIn(*net));
  // The message sent while bob was away must arrive as an offline message once he signs in again.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return bob.offlineMessages == QStringList{QStringLiteral("alice:call me back")}; },
      5000));

  // The lobby, with the demo account in it.
  alice.chat.JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.room == QStringLiteral("Lobby"); }, 5000));
  // The lobby comes with a topic that is not empty.
  EXPECT_FALSE(alice.topic.isEmpty());
  bob.chat.JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.room == QStringLiteral("Lobby"); }, 5000));
  // Bob joins second and must see Kivi, alice and himself, in that order.
  EXPECT_EQ(bob.joinedUsers, (QStringList{"Kivi", "alice", "bob"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return alice.joinedUsers.contains("bob"); }, 5000));
  bob.chat.SendRoomPost(QStringLiteral("hello lobby"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // A room post also returns to its sender: both alice and bob must hold exactly bob's post.
        return alice.posts == QStringList{"bob:hello lobby"} &&
               bob.posts == QStringList{"bob:hello lobby"};
      },
      5000));
  // Three users in the lobby: Kivi, alice and bob.
  EXPECT_EQ(alice.chat.RoomUsers().Count(), 3);
}

TEST_F(NetworkTest, WrongPasswordIsRefusedWithoutReconnecting) {
  // A wrong password for an existing account: the server refuses it, and the client must not ask
  // to reconnect.
  TPerson mallory(QStringLiteral("alice"), QStringLiteral("guess"));
  bool refused = false, reconnect = false, disconnected = false;
  mallory.chat.OnLoginRefused = [&] { refused = true; };
  mallory.chat.OnReconnectWanted = [&] { reconnect = true; };
  mallory.chat.OnDisconnected = [&] { disconnected = true; };
  mallory.chat.Login(true, mallory.name, mallory.password, QStringLiteral("127.0.0.1"),
                     QString::number(net->ChatPort()));
  // The wait is on the disconnect, not the refusal, so the checks below run after the connection
  // has ended and any reconnect request would already have been made.
  ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected; }, 5000));
  EXPECT_TRUE(refused);
  EXPECT_FALSE(reconnect);
  EXPECT_FALSE(mallory.signedIn);
}

} // namespace
