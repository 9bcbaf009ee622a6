// Two people in the lobby of kivora-localnet (in this process): their rooms'
// voice comes on by itself with the rights, and one hears the other. Sockets
// are real; devices are fakes on the virtual clock.
#include "shell/session_fixture.h"

#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "support/CFakeAudio.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/UVoiceBinding.h"

namespace {

struct TVoiceSeat {
  TVoiceSeat(TVirtualClock &clock, TLocalNet &net, const QString &name)
      : name(name), devices(clock) {
    session = LocalNetSession(clock, net);
    session->SetPreferences(&prefs);
    room = std::make_unique<TRoomSession>(*session);
    room->SetPreferences(&prefs);
    voice = std::make_unique<TRoomVoice>(clock, devices);
    BindRoomVoice(*voice, *session, *room);
    // The lambda holds this, so a seat must stay at the address it was built at.
    QObject::connect(voice.get(), &TRoomVoice::systemLine,
                     [this](const QString &line) { lines.append(line); });
  }
  // The password is the name plus -pw, matching the accounts written in SetUp; the join is sent
  // only once sign-in is seen, and false comes back if either wait fails.
  bool SignInAndJoin() {
    session->SetSignInDetails(name, name + QStringLiteral("-pw"), false);
    session->Login(true);
    if (!Pump([this] { return session->SignedIn(); }))
      return false;
    session->Client().JoinRoom(QStringLiteral("Lobby"));
    return Pump([this] { return room->InRoom(); });
  }

  // Members are destroyed in reverse order, so voice, room and session go before the preferences
  // and devices they were handed.
  QString name;
  TPreferences prefs;
  TFakeAudioDevices devices;
  std::unique_ptr<TSessionSupervisor> session;
  std::unique_ptr<TRoomSession> room;
  std::unique_ptr<TRoomVoice> voice;
  QStringList lines;
};

class LobbyVoiceTest : public SessionTest {
protected:
  void SetUp() override {
    SetProgramFolder(programDir.path());
    ASSERT_TRUE(netDir.isValid());
    QFile file(netDir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // alice and bob are the users the tests sign in as; Kivi is a third account flagged as a bot.
    file.write("[alice]\nPassword=alice-pw\nLevel=3\n[bob]\nPassword=bob-pw\n"
               "[Kivi]\nBot=1\nLevel=4\n");
    file.close();
    TLocalNetOptions options;
    options.dataDir = netDir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.voicePort = 0;
    options.demoPostIntervalMs = 0;
    net = std::make_unique<TLocalNet>(options);
    QString error;
    ASSERT_TRUE(net->Start(&error)) << error.toStdString();
  }
};

TEST_F(LobbyVoiceTest, TwoPeopleHearEachOther) {
  TVoiceSeat alice(clock, *net, QStringLiteral("alice"));
  TVoiceSeat bob(clock, *net, QStringLiteral("bob"));
  QByteArray speech;
  // Alternating signs with a rising offset make neighbouring samples differ, e.g. i = 0 gives
  // -5000 and i = 1 gives 5001, so a byte compare at Bob's end catches lost or reordered audio.
  for (int i = 0; i < 8000; ++i)
    speech += PcmSamples({(i % 2 ? 5000 : -5000) + i % 1000});
  alice.devices.signal = speech;
  ASSERT_TRUE(alice.SignInAndJoin());
  ASSERT_TRUE(bob.SignInAndJoin());
  // The rights name the voice server and voice comes on by itself.
  for (TVoiceSeat *seat : {&alice, &bob})
    ASSERT_TRUE(Pump([seat] { return seat->lines.contains("Voice: Active."); }))
        << seat->name.toStdString();
  ASSERT_TRUE(Pump([&] { return alice.voice->VoiceList().size() == 3; }));
  EXPECT_EQ(alice.voice->VoiceCounterText(), "Voice: 3");

  alice.voice->LockClicked();
  // A condition that never holds makes Pump just run events until it gives up, before the clock
  // starts moving.
  Pump([] { return false; }, 100);
  for (int t = 0; t < 500; t += 20) {
    // Events are handled after each 20 ms step so the work due at that time runs before the clock
    // moves on.
    clock.Advance(20);
    QCoreApplication::processEvents();
  }
  // 25 chunks, 12 packets: the first 9 play once the tenth is in.
  ASSERT_TRUE(Pump([&] { return bob.devices.LastPlayback()->Played().size() >= 9 * 640; }));
  // 9 * 640 = 5760 bytes must reach Bob's speaker exactly as Alice's fake microphone produced
  // them.
  EXPECT_EQ(bob.devices.LastPlayback()->Played().left(9 * 640), speech.left(9 * 640));
  EXPECT_EQ(bob.voice->SpeakerText(), "alice");
  EXPECT_TRUE(bob.voice->UserTalkActive());
  EXPECT_EQ(alice.voice->ListenersText(), "2 / 2");
  // Bob's member list shows alice (level colour, on voice) talking.
  const auto aliceSlot = [&bob] {
    const int row = bob.room->Members().Find(QStringLiteral("alice"));
    return bob.room->Members().index(row).data(TRoomMembers::IconSlotRole).toInt();
  };
  EXPECT_EQ(aliceSlot(), 14);

  alice.voice->LockClicked();
  // Bob's side reports the talk as over only after the clock passes the key-off delay.
  clock.Advance(TRoomVoice::kKeyOffDelayMs);
  ASSERT_TRUE(Pump([&] { return !bob.voice->UserTalkActive(); }));
  EXPECT_EQ(aliceSlot(), 9);
}

TEST_F(LobbyVoiceTest, TheRoomsVoiceCommandsReachTheVoice) {
  TVoiceSeat alice(clock, *net, QStringLiteral("alice"));
  ASSERT_TRUE(alice.SignInAndJoin());
  ASSERT_TRUE(Pump([&] { return alice.lines.contains("Voice: Active."); }));
  QStringList posts;
  // Connected before /vlag is sent, so its reply post is caught.
  QObject::connect(alice.voice.get(), &TRoomVoice::postText,
                   [&posts](const QString &text) { posts << text; });
  alice.room->Send(QStringLiteral("/vt 5"));
  EXPECT_EQ(alice.voice->Client()->ChunksPerPacket(), 5);
  alice.room->Send(QStringLiteral("/vt 7"));
  // /vt 7 leaves the value at 5, so 7 is refused.
  EXPECT_EQ(alice.voice->Client()->ChunksPerPacket(), 5);
  alice.room->Send(QStringLiteral("/vlag"));
  ASSERT_TRUE(Pump([&] { return !posts.isEmpty(); }));
  EXPECT_TRUE(posts.first().startsWith("Voice Chat Lag Time: ")) << posts.first().toStdString();
}

} // namespace
