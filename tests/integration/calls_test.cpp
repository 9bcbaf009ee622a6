// Direct calls between two clients through kivora-localnet: the conversation
// registries ring, answer and connect over real loopback sockets, and a known
// signal from one side's capture device reaches the other side's playback, in
// both directions; the demo account echoes a call.

#include "CLocalNet.h"
#include "conversations/CConversationManager.h"
#include "conversations/CDirectCall.h"
#include "protocol/CKivoraClient.h"
#include "support/CVirtualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Audio devices that deliver what the test says and keep what is played.
class TSignalAudio : public TCallAudio {
public:
  // The open, close, rate and volume calls of playback change nothing here; only Play matters,
  // appending each buffer to played so a test can compare the whole stream one side received with
  // what the other side spoke.
  void OpenPlayback(int) override {}
  void SetPlaybackRate(int) override {}
  void Play(const QByteArray &pcm) override { played += pcm; }
  void ClosePlayback() override {}
  // Opening and closing capture only toggles capturing, which gates Speak: a chunk spoken before
  // the call opens capture, or after it closes it, is dropped.
  void OpenCapture(int) override { capturing = true; }
  void SetCaptureRate(int) override {}
  void CloseCapture() override { capturing = false; }
  void SetPlaybackVolume(int) override {}
  void SetCaptureVolume(int) override {}
  // Hands a chunk to the OnChunk the call installed, as if the capture device had produced it,
  // with 2000 as the fixed second argument; with no OnChunk set, nothing happens.
  void Speak(const QByteArray &chunk) {
    if (capturing && OnChunk)
      OnChunk(chunk, 2000);
  }
  bool capturing = false;
  QByteArray played;
};

// One side of a call: its own virtual clock, chat connection, preferences, fake audio and
// conversation registry, with the registry's call actions sent out over the chat connection and
// the connection's call events fed back into the registry.
struct TCaller {
  QString name, password;
  TVirtualClock clock;
  // The clock is declared before chat and conversations, so it is already built when their
  // initializers receive it; moving these fields above it would hand them an unconstructed clock.
  TKivoraClient chat{clock};
  TPreferences prefs;
  TSignalAudio audio;
  TConversationManager conversations{clock};
  bool signedIn = false;

  TCaller(QString n, QString p) : name(std::move(n)), password(std::move(p)) {
    chat.SetMachineFactsSource([] { return TMachineFacts{}; });
    chat.OnLoginAccepted = [this](const QString &, const QString &, const QString &) {
      signedIn = true;
    };
    // Incoming calls are allowed from anyone, so the preferences do not filter the partner's ring.
    prefs.calls = TWhoRule::Anyone;
    conversations.SetPreferences(&prefs);
    conversations.OwnName = [this] { return name; };
    conversations.callAudio = &audio;
    conversations.CallPort = [] { return std::uint16_t(0); }; // any free port
    // The registry's four outgoing call actions go straight to the chat connection, named by
    // partner.
    conversations.RequestCall = [this](const QString &p, int port) { chat.RequestCall(p, port); };
    conversations.AnswerCall = [this](const QString &p) { chat.AnswerCall(p); };
    conversations.DeclineCall = [this](const QString &p) { chat.DeclineCall(p); };
    conversations.EndCall = [this](const QString &p) { chat.EndCall(p); };
    TConversationManager &m = conversations;
    // The six call events from the server are forwarded one to one into the matching registry
    // method.
    chat.OnCallRequested = [&m](const QString &p) { m.CallRequested(p); };
    chat.OnCallAnswered = [&m](const QString &p) { m.CallAnswered(p); };
    chat.OnCallDeclined = [&m](const QString &p) { m.CallDeclined(p); };
    chat.OnCallEnded = [&m](const QString &p) { m.CallEnded(p); };
    chat.OnCallConnectInfo = [&m](const QString &p, const QString &a, const QString &port) {
      m.CallConnectInfo(p, a, port);
    };
    chat.OnCallFailed = [&m](const QString &p, bool offline) { m.CallFailed(p, offline); };
  }
  // Logs in on loopback to the local net's chat port, then spins the Qt event loop for up to 5
  // seconds until OnLoginAccepted sets signedIn; returns false on timeout.
  bool SignIn(TLocalNet &net) {
    chat.Login(true, name, password, QStringLiteral("127.0.0.1"), QString::number(net.ChatPort()));
    return QTest::qWaitFor([this] { return signedIn; }, 5000);
  }
  // Null until the registry has a conversation with partner; the test polls this until the
  // incoming ring has created one.
  TDirectCall *CallWith(const QString &partner) {
    TConversation *c = conversations.Find(partner);
    return c ? &c->Call() : nullptr;
  }
};

class CallsNetworkTest : public ::testing::Test {
protected:
  // Each test gets a fresh local net in its own temporary folder, with two password accounts and
  // the account Kivi marked Bot=1.
  void SetUp() override {
    QFile accounts(dir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
    accounts.write("[alice]\nPassword=wonderland\n[bob]\nPassword=builder\n[Kivi]\nBot=1\n");
    accounts.close();
    TLocalNetOptions options;
    options.dataDir = dir.path();
    // Port 0 for all three servers lets the system pick free ports; the clients read the chosen
    // ones back, e.g. through ChatPort().
    options.webPort = options.chatPort = options.contactPort = 0;
    options.demoPostIntervalMs = 0;
    net = std::make_unique<TLocalNet>(options);
    QString error;
    // A start failure ends the test before its body and prints the server's error.
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
  }
  QTemporaryDir dir;
  std::unique_ptr<TLocalNet> net;
};

TEST_F(CallsNetworkTest, ASignalCarriedBothWays) {
  TCaller alice(QStringLiteral("alice"), QStringLiteral("wonderland"));
  TCaller bob(QStringLiteral("bob"), QStringLiteral("builder"));
  ASSERT_TRUE(alice.SignIn(*net));
  ASSERT_TRUE(bob.SignIn(*net));

  TDirectCall &toBob = alice.conversations.OpenConversation(QStringLiteral("bob"))->Call();
  toBob.CallButton(true);
  // Bob's side has a conversation only once the request has passed through the server, hence the
  // wait on CallWith before using it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.CallWith(QStringLiteral("alice")); }, 5000));
  TDirectCall &toAlice = *bob.CallWith(QStringLiteral("alice"));
  EXPECT_EQ(toAlice.State(), TDirectCall::TState::Ringing);
  toAlice.Answer();
  // Connected, pinged, streaming on both sides.
  ASSERT_TRUE(QTest::qWaitFor([&] { return toBob.Streaming() && toAlice.Streaming(); }, 5000));
  EXPECT_EQ(alice.conversations.CallPartner(), "bob");
  EXPECT_EQ(bob.conversations.CallPartner(), "alice");

  // Two chunks per side check that order is kept: each side must play exactly the other's two
  // chunks joined in order.
  alice.audio.Speak("alice-signal-1 ");
  alice.audio.Speak("alice-signal-2 ");
  bob.audio.Speak("bob-signal-1 ");
  bob.audio.Speak("bob-signal-2 ");
  // The wait ends once each side has played anything, so the exact comparisons below also need the
  // second chunk to have arrived by then.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !bob.audio.played.isEmpty() && !alice.audio.played.isEmpty(); }, 5000));
  EXPECT_EQ(bob.audio.played, "alice-signal-1 alice-signal-2 ");
  EXPECT_EQ(alice.audio.played, "bob-signal-1 bob-signal-2 ");

  // Bob hangs up: alice hears it from the server and from the link.
  toAlice.CallButton(false);
  // Busy turning false on alice's side shows that bob's hang-up reached her; after it neither
  // registry names a call partner.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toBob.Busy(); }, 5000));
  EXPECT_TRUE(alice.conversations.CallPartner().isEmpty());
  EXPECT_TRUE(bob.conversations.CallPartner().isEmpty());
}

TEST_F(CallsNetworkTest, TheDemoAccountEchoesACall) {
  TCaller alice(QStringLiteral("alice"), QStringLiteral("wonderland"));
  ASSERT_TRUE(alice.SignIn(*net));
  // With no second client, the call to Kivi is expected to stream without any Answer, and what
  // alice speaks returns to her own playback.
  TDirectCall &call = alice.conversations.OpenConversation(QStringLiteral("Kivi"))->Call();
  call.CallButton(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call.Streaming(); }, 5000));
  alice.audio.Speak("echo-1 ");
  alice.audio.Speak("echo-2 ");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alice.audio.played.isEmpty(); }, 5000));
  EXPECT_EQ(alice.audio.played, "echo-1 echo-2 ");
  call.CallButton(false);
  // No wait here: ending the call from this side is expected to clear Busy at once.
  EXPECT_FALSE(call.Busy());
}

} // namespace
