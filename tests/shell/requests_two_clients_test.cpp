// Two and three people on kivora-localnet, each with a whole session and the
// requests logic: a request refused while the contact server warms up is
// undone, then accepted; another is denied; and a message sent while one is
// away waits in that person's offline messages.

#include "shell/session_fixture.h"

#include "shell/CContactRequests.h"
#include "shell/CContactsController.h"
#include "shell/COfflineMessages.h"

#include <QSignalSpy>

namespace {

// One more person at a client of the same network.
struct TPerson {
  TPerson(TVirtualClock &clock, TLocalNet &net, const QString &name, const QString &password)
      : name(name), password(password) {
    session = LocalNetSession(clock, net);
    session->SetPreferences(&prefs);
    requests = std::make_unique<TContactRequests>(*session);
    offline = std::make_unique<TOfflineMessages>(*session);
    QObject::connect(requests.get(), &TContactRequests::errorRaised,
                     [this](const QString &text) { errors.append(text); });
    QObject::connect(requests.get(), &TContactRequests::requestArrived,
                     [this](const QString &from, const QString &message) {
                       pending.push_back(
                           std::make_unique<TPendingRequest>(*requests, from, message));
                     });
    QObject::connect(requests.get(), &TContactRequests::requestDenied,
                     [this](const QString &by) { deniedBy.append(by); });
  }
  bool SignIn() {
    session->SetSignInDetails(name, password, false);
    session->Login(true);
    return Pump([this] {
      return session->SignedIn() && session->CMClient().IsConnected() &&
             session->CMStatusText() == QStringLiteral("Login Success!");
    });
  }
  bool Lists(const QString &who) const { return session->Contacts().Buddies().Contains(who); }

  QString name, password;
  TPreferences prefs;
  std::unique_ptr<TSessionSupervisor> session;
  std::unique_ptr<TContactRequests> requests;
  std::unique_ptr<TOfflineMessages> offline;
  std::vector<std::unique_ptr<TPendingRequest>> pending;
  QStringList errors, deniedBy;
};

class RequestsTwoClientsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A network whose contact server is still starting for 30 s of its own clock.
    StopNet();
    QFile file(netDir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[alice]\nPassword=alice-pw\n[bob]\nPassword=bob-pw\n[carol]\nPassword=carol-pw\n");
    file.close();
    TLocalNetOptions options;
    options.dataDir = netDir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.demoPostIntervalMs = 0;
    options.contactWarmupMs = 30000;
    net = std::make_unique<TLocalNet>(options, netClock);
    QString error;
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
  }
  void TearDown() override {
    people.clear();
    net.reset();
  }
  TPerson &Person(const QString &name) {
    people.push_back(std::make_unique<TPerson>(clock, *net, name, name + QStringLiteral("-pw")));
    return *people.back();
  }

  TVirtualClock netClock;
  std::vector<std::unique_ptr<TPerson>> people;
};

TEST_F(RequestsTwoClientsTest, RefusedThenAcceptedDeniedAndReadWhileAway) {
  TPerson &alice = Person(QStringLiteral("alice"));
  TPerson &bob = Person(QStringLiteral("bob"));
  TPerson &carol = Person(QStringLiteral("carol"));
  ASSERT_TRUE(alice.SignIn());
  ASSERT_TRUE(bob.SignIn());
  ASSERT_TRUE(carol.SignIn());

  // Too early: the contact server refuses the add, and alice's list forgets bob.
  ASSERT_TRUE(alice.requests->AddContact(QStringLiteral("bob"), QStringLiteral("hi bob")));
  EXPECT_TRUE(alice.Lists(QStringLiteral("bob")));
  ASSERT_TRUE(Pump([&] { return !alice.errors.isEmpty(); }));
  EXPECT_EQ(alice.errors.first(), QString::fromUtf16(kActionRefusedText));
  EXPECT_FALSE(alice.Lists(QStringLiteral("bob")));
  EXPECT_TRUE(bob.pending.empty());

  // Warm: bob is asked and says yes; both lists hold the other, online.
  netClock.Advance(30000);
  ASSERT_TRUE(alice.requests->AddContact(QStringLiteral("bob"), QStringLiteral("hi bob")));
  ASSERT_TRUE(Pump([&] { return bob.pending.size() == 1; }));
  EXPECT_EQ(bob.pending[0]->Requester(), QStringLiteral("alice"));
  EXPECT_EQ(bob.pending[0]->Message(), QStringLiteral("hi bob"));
  bob.pending[0]->Accept();
  bob.pending[0]->Closed();
  ASSERT_TRUE(Pump([&] {
    const TBuddyItem *b = alice.session->Contacts().Buddies().Find(QStringLiteral("bob"));
    return b && b->online && bob.Lists(QStringLiteral("alice"));
  }));

  // carol is asked without a message and says no: alice is told, and carol
  // leaves her list.
  ASSERT_TRUE(alice.requests->AddContact(QStringLiteral("carol"), QString()));
  ASSERT_TRUE(Pump([&] { return carol.pending.size() == 1; }));
  carol.pending[0]->Closed();
  ASSERT_TRUE(Pump([&] { return alice.deniedBy.size() == 1; }));
  EXPECT_EQ(alice.deniedBy.first(), QStringLiteral("carol"));
  EXPECT_FALSE(alice.Lists(QStringLiteral("carol")));

  // bob steps out; alice writes; bob comes back and finds it waiting.
  bob.session->Logout();
  ASSERT_TRUE(Pump([&] { return !net->IsOnline(QStringLiteral("bob")); }));
  alice.session->Client().SendPrivateMessage(QStringLiteral("bob"),
                                             QStringLiteral("while you were out"));
  ASSERT_TRUE(Pump([&] {
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Chat, QStringLiteral("alice")))
      if (c.fields.contains(QStringLiteral("while you were out")))
        return true;
    return false;
  }));
  QSignalSpy shown(bob.offline.get(), &TOfflineMessages::showWanted);
  clock.Advance(2000); // past the chat connection's connect throttle
  ASSERT_TRUE(bob.SignIn());
  ASSERT_TRUE(Pump([&] { return bob.offline->Messages().size() == 1; }));
  const TMsgContainer &m = bob.offline->Messages().first();
  EXPECT_EQ(m.sender, QStringLiteral("alice"));
  EXPECT_EQ(m.text, QStringLiteral("while you were out"));
  EXPECT_EQ(shown.count(), 1);
}

} // namespace
