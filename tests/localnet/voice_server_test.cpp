// The voice server, driven by the real voice client over loopback with fake
// audio devices; the clients' time is virtual, the network's real.
#include "RawClient.h"
#include "support/CFakeAudio.h"
#include "voice/CMarroVoiceClient.h"
#include "voice/UVoiceWire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One person: signed in on the chat server, sitting in a room, with a voice
// client of his own.
struct TVoicePerson {
  TVoicePerson(TVirtualClock &clock, const QString &name)
      : name(name), devices(clock), voice(CreateTcpSocket, clock, devices) {
    voice.OnVoiceUserList = [this](const QStringList &users) { lists << users.join(','); };
    voice.OnTalkStart = [this](const QString &user) { events << "TalkStart " + user; };
    voice.OnTalkStop = [this](const QString &user) { events << "TalkStop " + user; };
    voice.OnKeyUpRefused = [this] { events << "Refused"; };
    voice.OnVoiceDisconnect = [this] { events << "Disconnect"; };
    voice.OnVoiceReconnecting = [this] { events << "Reconnecting"; };
    voice.OnListeners = [this](const QString &text, int) { listeners << text; };
  }
  bool SitIn(quint16 chatPort, const QString &room) {
    if (!chat.Connect(chatPort) || !chat.ChatSignIn(name, name + "-pw"))
      return false;
    chat.Send(0x17, {room});
    return chat.WaitFor(0x14).has_value();
  }
  void VoiceOn(quint16 voicePort, const QString &room) {
    voice.Connect(name, "127.0.0.1", QString::number(voicePort), room, 1);
  }
  TFakeAudioPlayback *Speaker() const { return devices.LastPlayback(); }

  QString name;
  TRawClient chat;
  TFakeAudioDevices devices;
  TMarroVoiceClient voice;
  QStringList lists, events, listeners;
};

// A signal whose 20 ms chunks all differ (a ramp under a square wave).
QByteArray Ramp(int rate, int ms) {
  QByteArray pcm;
  const int samples = rate * ms / 1000;
  for (int i = 0; i < samples; ++i)
    pcm += PcmSamples({(i % 2 ? 3000 : -3000) + i % 20000});
  return pcm;
}

class VoiceServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    f.options.voicePort = 0;
    f.Restart();
    ASSERT_TRUE(f.started);
    ASSERT_NE(f.net->VoicePort(), 0);
  }

  // Everyone in the room with voice on and the full user list.
  void AllIn(const QList<TVoicePerson *> &people, const QString &room) {
    for (TVoicePerson *p : people)
      ASSERT_TRUE(p->SitIn(f.net->ChatPort(), room)) << p->name.toStdString();
    for (TVoicePerson *p : people) {
      p->VoiceOn(f.net->VoicePort(), room);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !p->lists.isEmpty(); }, 3000));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return people.first()->voice.VoiceUsers().size() == people.size(); }, 3000));
  }

  // The talker keys up, talks for `ms` on the virtual clock, and keys off.
  void Talk(TVoicePerson &talker, int ms) {
    talker.voice.KeyUp();
    QTest::qWait(50); // the floor is granted before the audio comes
    for (int t = 0; t < ms; t += 20) {
      clock.Advance(20);
      QCoreApplication::processEvents();
    }
  }

  static QByteArray Frame(std::uint8_t type, const QByteArray &payload) {
    return *BuildSideFrame(kVoiceServerMarker, type, payload, kDefaultSideMask);
  }

  // A voice connection that signs in and joins the room's channel, then takes
  // nothing in: its receive buffer is small, so what is sent it backs up at
  // the server. Returns the descriptor (-1: no connection).
  int SilentListener(const QByteArray &name, const QByteArray &room) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
      return -1;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(f.net->VoicePort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray in = Frame(0x10, JoinFields({name, "1"})) + Frame(0x14, room);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 ||
        ::send(fd, in.constData(), size_t(in.size()), 0) != in.size()) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // A raw talker who signs in, joins and keys up; true once the server has
  // all three.
  bool TakeTheFloor(QTcpSocket &talker, const QByteArray &name, const QByteArray &room) {
    talker.connectToHost(QStringLiteral("127.0.0.1"), f.net->VoicePort());
    talker.write(Frame(0x10, JoinFields({name, "1"})) + Frame(0x14, room) + Frame(0x11, "H"));
    QObject::connect(&talker, &QTcpSocket::readyRead, [&talker] { talker.readAll(); });
    return QTest::qWaitFor(
        [&] { return f.net->VoiceFramesOf(QString::fromLatin1(name)).size() == 3; }, 3000);
  }

  TLocalNetFixture f;
  TVirtualClock clock;
};

TEST_F(VoiceServerTest, AKnownSignalArrivesBitExactAtItsRate) {
  TVoicePerson alice(clock, "alice"), bob(clock, "bob");
  const QByteArray signal = Ramp(6000, 2000);
  alice.devices.signal = signal;
  alice.voice.SetQuality(1);
  AllIn({&alice, &bob}, "Studio");
  EXPECT_EQ(bob.lists.last(), "alice,bob");
  Talk(alice, 2000);
  // 100 chunks, 50 packets; the listener plays three at a time once a
  // fourth is in, so 48 packets have played when the last arrived.
  const qsizetype expected = 48 * 2 * 240;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.Speaker()->Played().size() >= expected; }, 5000));
  EXPECT_EQ(bob.Speaker()->Played(), signal.left(expected));
  for (const auto &block : bob.Speaker()->blocks)
    EXPECT_EQ(block.rate, 6000);
  EXPECT_EQ(bob.events, QStringList{"TalkStart alice"});
  alice.voice.KeyOff(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob.events.size() == 2; }, 3000));
  EXPECT_EQ(bob.events.last(), "TalkStop alice");
  EXPECT_EQ(alice.listeners.first(), "1 / 1");
}

TEST_F(VoiceServerTest, ABlockingListenerHearsNothing) {
  TVoicePerson alice(clock, "alice"), bob(clock, "bob"), carol(clock, "carol");
  alice.devices.signal = Ramp(8000, 1000);
  AllIn({&alice, &bob, &carol}, "Studio");
  bob.voice.BlockUser("Alice");
  QTest::qWait(50);
  Talk(alice, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !carol.Speaker()->blocks.isEmpty(); }, 3000));
  QTest::qWait(100);
  EXPECT_TRUE(bob.Speaker()->blocks.isEmpty());
  // Carol listens; Bob does not count.
  EXPECT_EQ(alice.listeners.first(), "1 / 2");

  // Unblocked, he hears the next spurt.
  alice.voice.KeyOff(true);
  bob.voice.UnblockUser("alice");
  QTest::qWait(50);
  Talk(alice, 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bob.Speaker()->blocks.isEmpty(); }, 3000));
}

TEST_F(VoiceServerTest, TheVoiceBannedAndASecondTalkerAreRefusedTheFloor) {
  TVoicePerson alice(clock, "alice"), bob(clock, "bob");
  alice.devices.signal = Ramp(8000, 400);
  bob.devices.signal = Ramp(8000, 400);
  AllIn({&alice, &bob}, "Studio");
  f.net->SetVoiceBanned("ALICE", "studio", true);
  alice.voice.KeyUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.events.contains("Refused"); }, 3000));
  EXPECT_FALSE(alice.voice.Talking());

  Talk(bob, 100);
  alice.events.clear();
  f.net->SetVoiceBanned("alice", "Studio", false);
  alice.voice.KeyUp();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.events.contains("Refused"); }, 3000));

  // A ban while talking ends the floor: an empty TalkStopped to the talker.
  f.net->SetVoiceBanned("bob", "Studio", true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bob.voice.Talking(); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.events.contains("TalkStop bob"); }, 3000));
}

TEST_F(VoiceServerTest, SignInNeedsTheChatSessionAndJoinNeedsTheSeat) {
  TVoicePerson alice(clock, "alice"), carol(clock, "carol");
  ASSERT_TRUE(alice.SitIn(f.net->ChatPort(), "Studio"));
  // Carol is not on the chat server: refused, and no retry.
  carol.VoiceOn(f.net->VoicePort(), "Studio");
  ASSERT_TRUE(QTest::qWaitFor([&] { return carol.events.contains("Disconnect"); }, 3000));
  EXPECT_FALSE(carol.events.contains("Reconnecting"));
  // Alice sits in Studio: the voice of another room stays closed to her.
  alice.VoiceOn(f.net->VoicePort(), "Elsewhere");
  QTest::qWait(200);
  EXPECT_TRUE(alice.lists.isEmpty());
  EXPECT_TRUE(f.net->VoiceChannel("Elsewhere").isEmpty());
  // What she sent is there to read.
  QList<int> types;
  for (const TVoiceReceived &r : f.net->VoiceFramesOf("alice"))
    types.append(r.type);
  EXPECT_EQ(types, (QList<int>{0x10, 0x14}));
}

// In the main room the client goes to its own setting for the port, whatever
// the rights say: the main room's port of the network, taken anew with every
// port 0, brings him into the room's voice.
TEST_F(VoiceServerTest, TheMainRoomsOwnPortCarriesItsVoice) {
  f.options.mainVoicePort = 0;
  f.Restart();
  ASSERT_TRUE(f.started);
  ASSERT_NE(f.net->MainVoicePort(), 0);
  ASSERT_NE(f.net->MainVoicePort(), f.net->VoicePort());
  TVoicePerson alice(clock, "alice"), bob(clock, "bob");
  for (TVoicePerson *p : {&alice, &bob}) {
    ASSERT_TRUE(p->SitIn(f.net->ChatPort(), "Kivora"));
    p->voice.SetMainRoomPort(f.net->MainVoicePort());
    p->VoiceOn(1, "Kivora"); // what the rights name goes unused there
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->lists.isEmpty(); }, 3000));
  }
  EXPECT_EQ(f.net->VoiceChannel("kivora"), (QStringList{"alice", "bob"}));
}

TEST_F(VoiceServerTest, TheDemoAccountEchoesEachSpurtInTheLobby) {
  TVoicePerson alice(clock, "alice");
  const QByteArray signal = Ramp(8000, 800);
  alice.devices.signal = signal;
  ASSERT_TRUE(alice.SitIn(f.net->ChatPort(), "Lobby"));
  alice.VoiceOn(f.net->VoicePort(), "Lobby");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alice.lists.isEmpty(); }, 3000));
  EXPECT_EQ(alice.lists.first(), "Kivi,alice");
  Talk(alice, 800);
  alice.voice.KeyOff(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.events.contains("TalkStop Kivi"); }, 5000));
  EXPECT_EQ(alice.events.first(), "TalkStart Kivi");
  // 20 packets came back; the last two wait when the floor ends.
  EXPECT_EQ(alice.Speaker()->Played(), signal.left(18 * 640));
  EXPECT_EQ(alice.listeners.first(), "1 / 1");
}

// A listener who takes nothing in for a long while: what the server writes
// him backs up past what the system will hold for the connection. When he
// reads again, every packet is there once, whole and in the order it was
// sent, and so are the floor changes that came between them.
TEST_F(VoiceServerTest, AListenerWhoFallsBehindGetsEverythingInOrder) {
  TConnectionLimits limits;
  limits.idleLimitMs = 24 * 3600 * 1000; // the chat sessions outlast the talk below
  TVirtualClock &netClock = f.UseVirtualClock(limits);
  TVoicePerson alice(clock, "alice"), bob(clock, "bob");
  ASSERT_TRUE(alice.SitIn(f.net->ChatPort(), "Studio"));
  ASSERT_TRUE(bob.SitIn(f.net->ChatPort(), "Studio"));
  const auto frame = Frame;

  // Bob's connection: nothing read until the end.
  const int listener = SilentListener("bob", "Studio");
  ASSERT_GE(listener, 0);
  const auto closeListener = qScopeGuard([&] { ::close(listener); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.net->VoiceChannel("Studio").size() == 1; }, 3000));

  QTcpSocket talker;
  const auto sentByAlice = [&] { return f.net->VoiceFramesOf("alice").size(); };
  ASSERT_TRUE(TakeTheFloor(talker, "alice", "Studio"));

  // Two seconds of audio at a time (all the talker's allowance holds), each
  // packet telling its number; 6 MB in all, well over what the system holds
  // for a connection that does not read (some 3 MB here). Halfway the talker
  // lets the floor go and takes it again.
  constexpr int kPackets = 190, kHalf = kPackets / 2;
  const auto talk = [&](const QByteArray &bytes) {
    const qsizetype before = sentByAlice();
    talker.write(bytes);
    return QTest::qWaitFor([&] { return sentByAlice() > before; }, 3000);
  };
  QStringList expected;
  for (int n = 0; n < kPackets; ++n) {
    if (n == kHalf) {
      ASSERT_TRUE(talk(frame(0x12, {})));
      ASSERT_TRUE(talk(frame(0x11, "H")));
      expected << "12 alice"
               << "11 alice,H";
    }
    netClock.Advance(2000);
    const QByteArray audio = QByteArray::number(n).leftJustified(32000, '.');
    ASSERT_TRUE(talk(frame(0x13, "32000.50\xC0" + audio))) << n;
    expected << QStringLiteral("13 %1 32000").arg(n);
  }
  ASSERT_TRUE(talk(frame(0x12, {})));
  expected << "12 alice";

  // Bob reads again: from the talker's first TalkStarted on.
  TSideFrameBuffer in(kVoiceServerMarker, kDefaultSideMask);
  QStringList got;
  bool talking = false;
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  (void)QTest::qWaitFor(
      [&] {
        for (ssize_t n;
             (n = ::recv(listener, chunk.data(), size_t(chunk.size()), MSG_DONTWAIT)) > 0;)
          in.AppendReceived(QByteArrayView(chunk).first(n));
        while (const auto out = in.ExtractFrame()) {
          talking = talking || out->type == 0x11;
          if (!talking)
            continue;
          const qsizetype c0 = out->payload.indexOf('\xC0');
          const QByteArray audio = out->payload.sliced(c0 + 1);
          got << (out->type == 0x13 ? QStringLiteral("13 %1 %2")
                                          .arg(QString::fromLatin1(audio.left(audio.indexOf('.'))))
                                          .arg(audio.size())
                                    : QStringLiteral("%1 %2")
                                          .arg(out->type, 0, 16)
                                          .arg(QString::fromLatin1(
                                              QByteArray(out->payload).replace("\xC0\x80", ","))));
        }
        return got.size() > expected.size();
      },
      20000);
  expected.prepend("11 alice,H");
  EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());
}

// A listener who never reads is dropped once the server holds more than its
// allowance for him, rather than keeping all that is said for ever; the
// others in the channel go on hearing the talker.
TEST_F(VoiceServerTest, AListenerWhoNeverReadsIsDroppedPastTheAllowance) {
  TConnectionLimits limits;
  limits.idleLimitMs = 24 * 3600 * 1000;
  TVirtualClock &netClock = f.UseVirtualClock(limits);
  ASSERT_NE(f.net->Voice(), nullptr);
  f.net->Voice()->Limits().maxPendingWrite = 64 * 1024;
  TVoicePerson alice(clock, "alice"), bob(clock, "bob"), carol(clock, "carol");
  ASSERT_TRUE(alice.SitIn(f.net->ChatPort(), "Studio"));
  ASSERT_TRUE(bob.SitIn(f.net->ChatPort(), "Studio"));
  ASSERT_TRUE(carol.SitIn(f.net->ChatPort(), "Studio"));
  const int listener = SilentListener("bob", "Studio");
  ASSERT_GE(listener, 0);
  const auto closeListener = qScopeGuard([&] { ::close(listener); });
  carol.VoiceOn(f.net->VoicePort(), "Studio");
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.net->VoiceChannel("Studio").size() == 2; }, 3000));

  QTcpSocket talker;
  ASSERT_TRUE(TakeTheFloor(talker, "alice", "Studio"));
  // Far more than the system holds for bob's connection and his allowance.
  for (int n = 0; n < 190 && f.net->VoiceChannel("Studio").contains("bob"); ++n) {
    netClock.Advance(2000);
    // Each packet taken before the clock moves on: the talker keeps within
    // his allowance.
    const qsizetype before = f.net->VoiceFramesOf("alice").size();
    talker.write(Frame(0x13, "32000.50\xC0" + QByteArray(32000, '.')));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return f.net->VoiceFramesOf("alice").size() > before; }, 3000));
  }
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !f.net->VoiceChannel("Studio").contains("bob"); }, 3000));
  EXPECT_TRUE(f.net->VoiceChannel("Studio").contains("carol"));
  EXPECT_TRUE(f.net->VoiceChannel("Studio").contains("alice"));
}

} // namespace
