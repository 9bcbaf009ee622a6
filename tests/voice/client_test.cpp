// The voice client against a scripted voice server (fake socket), fake audio
// devices and the virtual clock.
#include "voice/CMarroVoiceClient.h"

#include "support/CFakeAudio.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

namespace {

// XOR with 0xA5 on a copy. Applying it twice restores the bytes, so the same function both masks
// and unmasks.
QByteArray Mask(QByteArray bytes) {
  for (char &c : bytes)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  return bytes;
}

// A frame as the voice server sends it: marker, length, type, payload
// combined with the mask A5.
QByteArray ServerFrame(int type, const QByteArray &payload = {}) {
  // The header is the six-byte marker, then the payload length as high byte and low byte, then the
  // type byte: nine bytes before the masked payload.
  QByteArray frame = "MVV9P2";
  frame.append(static_cast<char>(payload.size() >> 8));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  frame.append(static_cast<char>(type));
  return frame + Mask(payload);
}

struct TSent {
  int type;
  QByteArray payload; // unmasked
};

// The frames the client sent, read back from its bytes.
QList<TSent> Frames(const QList<QByteArray> &sent) {
  // The client's sends are joined first, since one frame may span several sends and one send may
  // hold several frames.
  QByteArray all;
  for (const QByteArray &s : sent)
    all += s;
  QList<TSent> frames;
  // Reads frames while a full header led by the marker remains; the length in bytes 6 and 7 says
  // where the next frame starts.
  while (all.size() >= 9 && all.startsWith("MVV9P2")) {
    const int length =
        (static_cast<unsigned char>(all[6]) << 8) | static_cast<unsigned char>(all[7]);
    frames.append({static_cast<unsigned char>(all[8]), Mask(all.mid(9, length))});
    all.remove(0, 9 + length);
  }
  // Anything left over, such as a partial header or bytes without the marker, fails the test.
  EXPECT_TRUE(all.isEmpty()) << "bytes that are no frame";
  return frames;
}

QList<int> Types(const QList<TSent> &frames) {
  QList<int> types;
  for (const TSent &f : frames)
    types.append(f.type);
  return types;
}

class VoiceClientTest : public ::testing::Test {
protected:
  // Members are declared clock, devices, fake, sockets, then client, so the client is built after
  // everything it refers to. The factory records each socket it makes in fake and counts it, so
  // fake is the latest one.
  VoiceClientTest()
      : devices(clock), client(
                            [this] {
                              auto socket = std::make_unique<TFakeClientSocket>();
                              fake = socket.get();
                              ++sockets;
                              return socket;
                            },
                            clock, devices) {
    // Each event is logged as text, so tests can check the order of events as well as which ones
    // fired.
    client.OnVoiceConnect = [this] { log << "Connect"; };
    client.OnVoiceDisconnect = [this] { log << "Disconnect"; };
    client.OnVoiceActive = [this] { log << "Active"; };
    client.OnVoiceReconnecting = [this] {
      // Entries carry the virtual time of the call, which the retry test compares with 4-second
      // steps.
      log << QStringLiteral("Reconnecting@%1").arg(clock.TickCount());
    };
    client.OnVoiceUserJoin = [this](const QString &u) { log << "Join " + u; };
    client.OnVoiceUserLeave = [this](const QString &u) { log << "Leave " + u; };
    client.OnTalkStart = [this](const QString &u) { log << "TalkStart " + u; };
    client.OnTalkStop = [this](const QString &u) { log << "TalkStop " + u; };
    client.OnVoiceUserList = [this](const QStringList &u) { log << "List " + u.join(','); };
    client.OnKeyUpRefused = [this] { log << "Refused"; };
    client.OnListeners = [this](const QString &t, int n) {
      log << QStringLiteral("Listeners %1 %2").arg(t).arg(n);
    };
    client.OnNoListeners = [this] { log << "NoListeners"; };
    client.OnLagReply = [this] { log << "LagReply"; };
    client.OnLagWarning = [this] { log << "LagWarning"; };
    client.OnLagCutOff = [this] { log << "LagCutOff"; };
    client.OnRelogin = [this] { log << "Relogin"; };
    client.OnQualityChange = [this] { log << "QualityChange"; };
    // Each call adds two entries: level, then raw.
    client.OnSpeakerLevel = [this](int level, int raw) { speakerLevels << level << raw; };
    client.OnMicLevel = [this](int level, int raw) {
      micLevels << QStringLiteral("%1/%2").arg(level).arg(raw);
    };
  }

  // Connected to the server of the room "Lobby" and welcomed.
  void Welcome() {
    client.Connect("Alice", "127.0.0.1", "6103", "Lobby", 1);
    fake->AcceptConnection();
    fake->Receive(ServerFrame(0x10, "hi"));
    // The sent bytes and the log are cleared, so a test sees only what follows the welcome.
    fake->TakeSent();
    log.clear();
  }

  TVirtualClock clock;
  TFakeAudioDevices devices;
  // Set by the factory to the socket it made most recently; null until the first connect.
  TFakeClientSocket *fake = nullptr;
  int sockets = 0;
  TMarroVoiceClient client;
  QStringList log;
  QList<int> speakerLevels;
  QStringList micLevels;
};

TEST_F(VoiceClientTest, SignsInJoinsTheRoomAndKeepsAlive) {
  client.Connect("Alice", "voice.host", "6105", "Lobby", 1);
  EXPECT_EQ(fake->Host(), "voice.host");
  EXPECT_EQ(fake->Port(), "6105");
  fake->AcceptConnection();
  fake->Receive(ServerFrame(0x10));
  clock.Advance(60000);
  const auto frames = Frames(fake->Sent());
  // Sign-in, then room, then one empty 0x20 frame after the minute passes.
  EXPECT_EQ(Types(frames), (QList<int>{0x10, 0x14, 0x20}));
  // The sign-in payload is the user name, the bytes C0 80, then the port mode passed to Connect.
  EXPECT_EQ(frames[0].payload, QByteArray("Alice\xC0\x80"
                                          "1"));
  EXPECT_EQ(frames[1].payload, "Lobby");
  EXPECT_EQ(frames[2].payload, "");
  EXPECT_EQ(log, (QStringList{"Connect", "Active"}));
  // Each frame costs its 9-byte header plus its payload: 8 for the sign-in, 5 for the room and 0
  // for the last, 49 bytes in all.
  EXPECT_EQ(client.BytesSent(), 9 + 8 + 9 + 5 + 9);

  // The main room always uses its own port, 6102 unless set; port mode 0 uses 6101.
  client.Connect("Alice", "voice.host", "6105", "kIvOrA", 1);
  EXPECT_EQ(fake->Port(), "6102");
  client.SetMainRoomPort(40123);
  client.Connect("Alice", "voice.host", "6105", "Kivora", 1);
  EXPECT_EQ(fake->Port(), "40123");
  client.Connect("Alice", "voice.host", "6105", "Lobby", 0);
  EXPECT_EQ(fake->Port(), "6101");
}

TEST_F(VoiceClientTest, FramesSplitJoinedGarbledAndTheBanner) {
  Welcome();
  const QByteArray join = ServerFrame(0x14, "Bob");
  const QByteArray leave = ServerFrame(0x15, "Bob");
  // Five bytes are not yet a header, and nine are a header without its payload; neither logs
  // anything until the last part arrives.
  fake->Receive(join.left(5));
  fake->Receive(join.mid(5, 4));
  EXPECT_TRUE(log.isEmpty());
  fake->Receive(join.mid(9));
  // Leading junk does not hide the frame after it, and the unknown type 0x7E logs nothing.
  fake->Receive("garbage" + join + ServerFrame(0x7E, "x") + leave);
  // A read with the banner is lost whole, the frame in it too.
  fake->Receive("Welcome to ICS\r\n" + join);
  fake->Receive(ServerFrame(0x14, "Carol"));
  EXPECT_EQ(log, (QStringList{"Join Bob", "Join Bob", "Leave Bob", "Join Carol"}));
  // After two joins, one leave is enough to remove Bob.
  EXPECT_EQ(client.VoiceUsers(), QStringList{"Carol"});
}

TEST_F(VoiceClientTest, ReconnectsTwiceFourSecondsApartThenGivesUp) {
  client.Connect("Alice", "127.0.0.1", "6103", "Lobby", 1);
  // Each failure leads to a new attempt four seconds later; the third failure ends in Disconnect.
  fake->FailConnection();
  clock.Advance(4000);
  fake->FailConnection();
  clock.Advance(4000);
  fake->FailConnection();
  clock.Advance(4000);
  EXPECT_EQ(log, (QStringList{"Reconnecting@4000", "Reconnecting@8000", "Disconnect"}));
  // The first attempt plus two retries; no socket follows even a minute later.
  EXPECT_EQ(sockets, 3);
  clock.Advance(60000);
  EXPECT_EQ(sockets, 3);

  // A welcome resets the count: a later loss is retried again.
  log.clear();
  Welcome();
  fake->PeerClose();
  clock.Advance(4000);
  // The times add up as 3 × 4000 + 60000 + 4000 = 76000.
  EXPECT_EQ(log, (QStringList{"Reconnecting@76000"}));
}

TEST_F(VoiceClientTest, NoReconnectAndReloginEndAtOnce) {
  // NoReconnect, then ReloginOnClose, then the server closes.
  const auto endWithRelogin = [&] {
    Welcome();
    fake->Receive(ServerFrame(0x20) + ServerFrame(0x23));
    fake->PeerClose();
    // Returns the events since the welcome, joined by commas.
    return log.join(',');
  };
  EXPECT_EQ(endWithRelogin(), "Disconnect,Relogin");
  clock.Advance(60000);
  // No new socket is made: the close was not retried.
  EXPECT_EQ(sockets, 1);
  // A second request within ten minutes only ends voice; one after that
  // signs in again.
  EXPECT_EQ(endWithRelogin(), "Disconnect");
  // This third run is at 600000 ms, exactly ten minutes after the first relogin, which already
  // counts as past the window.
  clock.Advance(600000 - 60000);
  EXPECT_EQ(endWithRelogin(), "Disconnect,Relogin");
}

TEST_F(VoiceClientTest, DisconnectCallsOffAWaitingRetry) {
  Welcome();
  fake->PeerClose();
  // Disconnect while a retry waits: no socket is made, and neither Reconnecting nor Disconnect is
  // logged.
  client.Disconnect();
  clock.Advance(20000);
  EXPECT_EQ(sockets, 1);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(VoiceClientTest, TalkingSendsChunksInPacketsWithTheirLevel) {
  // Two chunks of a 1000 square, a repeat of the second, then another
  // 1000, a 100 square and a 1000 again.
  const QByteArray loud = PcmSquare(1000, 2, 160);
  // Each PcmSquare call here is one 20 ms chunk of 320 bytes, so a length of 640 in a payload
  // means two chunks.
  const QByteArray loud2 = PcmSquare(-1000, 2, 160);
  const QByteArray soft = PcmSquare(100, 2, 160);
  devices.signal = loud + loud2 + loud2 + loud + soft + loud2;
  Welcome();
  fake->TakeSent();
  client.KeyUp();
  // 120 ms captures six chunks. The repeated third chunk is not sent, and the sixth is left
  // waiting for a second chunk to fill a packet.
  clock.Advance(120);
  const auto frames = Frames(fake->TakeSent());
  // Key-up carrying "H", then two packets of two chunks each.
  ASSERT_EQ(Types(frames), (QList<int>{0x11, 0x13, 0x13}));
  EXPECT_EQ(frames[0].payload, "H");
  // rms 1000: log round(100 log10 31.25) = 149, number 74;
  // rms 100: log round(100 log10 3.125) = 49, number 24 + 30 = 54.
  EXPECT_EQ(frames[1].payload, "640.74\xC0" + loud + loud2);
  // The second packet carries the soft chunk's level, 54.
  EXPECT_EQ(frames[2].payload, "640.54\xC0" + loud + soft);
  EXPECT_EQ(micLevels, (QStringList{"54/49"})); // the fourth chunk handled

  // With two chunks per packet, a non-immediate key-off goes out at once and resets both the meter
  // and the listener report to zero.
  client.KeyOff(false);
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x12}));
  EXPECT_EQ(micLevels.last(), "0/0");
  EXPECT_EQ(log.last(), "Listeners 0 0");
  clock.Advance(200);
  // Capture has stopped, so the waiting sixth chunk is never sent.
  EXPECT_TRUE(fake->Sent().isEmpty());
}

TEST_F(VoiceClientTest, SixteenChunksPerPacketReleaseAfter1800Ms) {
  QByteArray signal;
  // Amplitudes 500 to 699 keep every chunk distinct, so none is dropped as a repeat.
  for (int i = 0; i < 200; ++i)
    signal += PcmSquare(500 + i, 2, 160);
  devices.signal = signal;
  client.SetChunksPerPacket(16);
  Welcome();
  fake->TakeSent();
  client.KeyUp();
  // KeyUp at 0 and KeyOff at 320 ms; capture goes on until the release.
  clock.Advance(320);
  client.KeyOff(false);
  clock.Advance(1799);
  auto frames = Frames(fake->TakeSent());
  // 2119 ms: 105 chunks, six packets of 16 so far, no release yet.
  ASSERT_EQ(Types(frames), (QList<int>{0x11, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13}));
  EXPECT_TRUE(frames[1].payload.startsWith("5120."));
  // The first packet's audio is exactly the first 16 chunks, 16 × 320 = 5120 bytes, matching its
  // length prefix.
  EXPECT_EQ(frames[1].payload.mid(frames[1].payload.indexOf('\xC0') + 1), signal.left(5120));
  EXPECT_TRUE(client.Talking());
  // 1800 ms after KeyOff, the 0x12 goes out and talking ends.
  clock.Advance(1);
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x12}));
  EXPECT_FALSE(client.Talking());

  // Immediate: at once, whatever the batching.
  client.KeyUp();
  fake->TakeSent();
  client.KeyOff(true);
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x12}));
}

TEST_F(VoiceClientTest, ListenerCountsAndTheFloor) {
  devices.signal = PcmSquare(900, 2, 8000);
  Welcome();
  // Three users are listed, so the listener reports below use three as their number.
  fake->Receive(ServerFrame(0x21, "Alice\xC0\x80"
                                  "Bob\xC0\x80"
                                  "Carol"));
  client.KeyUp();
  // A count of 2 with three users listed reports the text "2 / 2" and the number 3; "many" is not
  // a number and logs nothing.
  fake->Receive(ServerFrame(0x19, "2") + ServerFrame(0x19, "many"));
  fake->TakeSent();
  // A zero count keys off (0x12 is sent). The log then shows the key-off's reset, NoListeners, and
  // the count itself as 0 with three users.
  fake->Receive(ServerFrame(0x19, "0"));
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x12}));
  EXPECT_EQ(log, (QStringList{"List Alice,Bob,Carol", "Listeners 2 / 2 3", "Listeners 0 0",
                              "NoListeners", "Listeners 0 3"}));

  // The server ends the floor: capture stops; a refusal clears talking.
  log.clear();
  client.KeyUp();
  // The server's 0x12 ends the user's own talk as well.
  fake->Receive(ServerFrame(0x12));
  EXPECT_FALSE(client.Talking());
  EXPECT_EQ(log, (QStringList{"Listeners 0 0"}));
  client.KeyUp();
  fake->Receive(ServerFrame(0x16));
  EXPECT_FALSE(client.Talking());
}

TEST_F(VoiceClientTest, PlaysFromTheFourthBlockAndClearsOnAFloorChange) {
  Welcome();
  auto *speaker = devices.LastPlayback();
  ASSERT_TRUE(speaker->IsOpen());
  const auto block = [](int n) { return PcmSamples({n, n}); };
  // Each audio frame carries one two-sample block after its text prefix.
  const auto audio = [&](int n) { return ServerFrame(0x13, "4.30\xC0" + block(n)); };
  // The letter after C0 80 sets the playback rate: M gives 6000 and L gives 4000, as the checks
  // below show.
  fake->Receive(ServerFrame(0x11, "Bob\xC0\x80M"));
  fake->Receive(audio(1) + audio(2) + audio(3));
  EXPECT_TRUE(speaker->blocks.isEmpty());
  // The first three blocks are held; the fourth releases them as one write and is then held
  // itself.
  fake->Receive(audio(4));
  ASSERT_EQ(speaker->blocks.size(), 1);
  EXPECT_EQ(speaker->blocks[0].pcm, block(1) + block(2) + block(3));
  EXPECT_EQ(speaker->blocks[0].rate, 6000);
  // Block 4 waits; a new talker drops it unplayed.
  fake->Receive(ServerFrame(0x11, "Carol\xC0\x80L") + audio(5) + audio(6) + audio(7));
  fake->Receive(audio(8));
  ASSERT_EQ(speaker->blocks.size(), 2);
  EXPECT_EQ(speaker->blocks[1].pcm, block(5) + block(6) + block(7));
  EXPECT_EQ(speaker->blocks[1].rate, 4000);
  fake->Receive(ServerFrame(0x12, "Carol"));
  // A start without a letter, then a repeated start by the same talker with an unknown letter, log
  // only one TalkStart.
  fake->Receive(ServerFrame(0x11, "Dan") + ServerFrame(0x11, "Dan\xC0\x80Z"));
  EXPECT_EQ(log,
            (QStringList{"TalkStart Bob", "TalkStart Carol", "TalkStop Carol", "TalkStart Dan"}));
  // The last speaker level reported is zero, for both level and raw.
  EXPECT_EQ(speakerLevels.mid(speakerLevels.size() - 2), (QList<int>{0, 0}));
  EXPECT_EQ(speaker->SampleRate(), 4000); // an unknown letter leaves the rate

  // What waits when the user's own capture stops is played whole.
  fake->Receive(audio(9) + audio(10));
  client.KeyUp();
  // Two blocks are held, fewer than four; ending the user's own capture plays them.
  client.KeyOff(true);
  EXPECT_EQ(speaker->blocks.last().pcm, block(9) + block(10));
}

// Speakers that will not open: the user keeps listening for nothing, and is
// told once per connection, not with every user list that tries them again.
TEST_F(VoiceClientTest, SpeakersThatWillNotOpenAreReportedOncePerConnection) {
  client.OnDeviceFailed = [this](bool capture) {
    log << (capture ? "MicFailed" : "SpeakersFailed");
  };
  devices.failPlaybackOpen = true; // for the speakers each connection makes
  const QByteArray list = ServerFrame(0x21, "Alice\xC0\x80"
                                            "Bob");
  client.Connect("Alice", "127.0.0.1", "6103", "Lobby", 1);
  fake->AcceptConnection();
  // Two user lists within one connection report the failure only once.
  fake->Receive(ServerFrame(0x10, "hi") + list + list);
  EXPECT_EQ(log.count("SpeakersFailed"), 1);
  client.Disconnect();
  client.Connect("Alice", "127.0.0.1", "6103", "Lobby", 1);
  fake->AcceptConnection();
  fake->Receive(ServerFrame(0x10, "hi") + list);
  EXPECT_EQ(log.count("SpeakersFailed"), 2);
  // Speakers that open at last stay quiet about it.
  ASSERT_NE(devices.LastPlayback(), nullptr);
  // Lets the current speakers open; the next list opens them without a report.
  devices.LastPlayback()->failOpen = false;
  fake->Receive(list);
  EXPECT_TRUE(devices.LastPlayback()->IsOpen());
  EXPECT_EQ(log.count("SpeakersFailed"), 2);
}

TEST_F(VoiceClientTest, VolumesAndMuteAreGainsAndSurviveAReconnect) {
  Welcome();
  // Speaker gain is volume over 250 and mic gain is volume over 200, as 500 → 2.0 and 100 → 0.5
  // show; mute makes the speaker gain 0.
  client.SetSpeakerVolume(500);
  client.SetSpeakerMute(true);
  client.SetMicVolume(100);
  fake->PeerClose();
  // The devices of the retry take the volumes and mute set before the loss.
  clock.Advance(4000);
  fake->AcceptConnection();
  fake->Receive(ServerFrame(0x10));
  auto *speaker = devices.LastPlayback();
  EXPECT_EQ(speaker->Gain(), 0.0);
  client.SetSpeakerMute(false);
  EXPECT_EQ(speaker->Gain(), 2.0);
  EXPECT_EQ(devices.LastCapture()->Gain(), 0.5);
  fake->Receive(ServerFrame(0x11, "Bob\xC0\x80H"));
  for (int i = 0; i < 4; ++i)
    fake->Receive(ServerFrame(0x13, "2.1\xC0" + PcmSamples({20000})));
  // 20000 × 2 = 40000 clips at 32767. Three samples play because the fourth block is held.
  EXPECT_EQ(speaker->Played(), PcmSamples({32767, 32767, 32767}));
}

TEST_F(VoiceClientTest, ChosenDevicesTakeOverLiveVoice) {
  devices.inputNames = {"Mic A", "Mic B"};
  devices.outputNames = {"Out A", "Out B"};
  for (int i = 0; i < 50; ++i)
    devices.signal += PcmSquare(700 + i, 2, 160); // no two chunks alike
  // Input index 1 and output index 0, kept until voice connects.
  client.SetDevices(1, 0);
  EXPECT_TRUE(devices.captures.isEmpty()); // devices are made when voice connects
  Welcome();
  EXPECT_EQ(devices.LastCapture()->position, 1);
  EXPECT_EQ(devices.LastPlayback()->position, 0);
  client.SetSpeakerVolume(500);
  client.SetMicVolume(100);
  fake->Receive(ServerFrame(0x11, "Bob\xC0\x80M"));
  client.KeyUp();
  clock.Advance(40);
  fake->TakeSent();

  // Talking and listening, the user picks the other two devices.
  client.SetDevices(0, 1);
  // Each list still holds one device, now at the new positions.
  ASSERT_EQ(devices.captures.size(), 1);
  ASSERT_EQ(devices.playbacks.size(), 1);
  auto *mic = devices.LastCapture();
  auto *speaker = devices.LastPlayback();
  EXPECT_EQ(mic->position, 0);
  // The new mic opens at 8000 only and takes the mic gain of 0.5.
  EXPECT_EQ(mic->openedRates, QList<int>{8000});
  EXPECT_EQ(mic->Gain(), 0.5);
  EXPECT_EQ(speaker->position, 1);
  // The talker's rate stays, and so does the volume.
  EXPECT_EQ(speaker->openedRates, QList<int>{6000});
  EXPECT_EQ(speaker->Gain(), 2.0);
  // Capture goes on through the new mic: 40 ms gives one more packet.
  clock.Advance(40);
  EXPECT_EQ(Types(Frames(fake->TakeSent())), QList<int>{0x13});
  for (int i = 0; i < 4; ++i)
    fake->Receive(ServerFrame(0x13, "2.1\xC0" + PcmSamples({100})));
  // 100 × 2 = 200 through the new speakers; the fourth block is held.
  EXPECT_EQ(speaker->Played(), PcmSamples({200, 200, 200}));

  // The same choice again changes nothing.
  client.SetDevices(0, 1);
  EXPECT_EQ(devices.LastCapture(), mic);
  EXPECT_EQ(devices.LastPlayback(), speaker);
}

TEST_F(VoiceClientTest, LagWarningOncePerKeyUpAndTheOtherNotices) {
  Welcome();
  client.LagTest();
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x22}));
  client.KeyUp();
  // Two 0x24 frames in one key-up warn once; 0x22 is the lag reply and 0x25 the cut-off.
  fake->Receive(ServerFrame(0x24) + ServerFrame(0x24) + ServerFrame(0x22) + ServerFrame(0x25));
  client.KeyOff(true);
  client.KeyUp();
  // A new key-up can warn again.
  fake->Receive(ServerFrame(0x24));
  log.removeAll("Listeners 0 0");
  EXPECT_EQ(log, (QStringList{"LagWarning", "LagReply", "LagCutOff", "LagWarning"}));
}

TEST_F(VoiceClientTest, BlockingSendsLowerCasedNames) {
  Welcome();
  fake->TakeSent();
  // Names go out lower-cased: 0x17 blocks and 0x18 unblocks.
  client.BlockUser("BoB");
  client.UnblockUser("Carol");
  const auto frames = Frames(fake->TakeSent());
  ASSERT_EQ(Types(frames), (QList<int>{0x17, 0x18}));
  EXPECT_EQ(frames[0].payload, "bob");
  EXPECT_EQ(frames[1].payload, "carol");
}

TEST_F(VoiceClientTest, QualityChangeWhileTalkingEndsTheTalk) {
  devices.signal = PcmSquare(700, 2, 8000);
  Welcome();
  fake->TakeSent();
  client.KeyUp();
  // Changing quality while talking reports once and keys off.
  client.SetQuality(0);
  EXPECT_EQ(log.filter("QualityChange").size(), 1);
  EXPECT_EQ(Types(Frames(fake->TakeSent())), (QList<int>{0x11, 0x12}));
  client.KeyUp();
  // Quality 0 makes the key-up carry "L" and the capture open at 4000.
  EXPECT_EQ(Frames(fake->TakeSent()).first().payload, "L");
  EXPECT_EQ(devices.LastCapture()->SampleRate(), 4000);
}

TEST_F(VoiceClientTest, MeterEffectsSynthesizeTheLevel) {
  // Effect 3 adds 10 per step (chunk 4 is step 2 and reads 20), and effects 2 and 4 add 2. Effect
  // 1 reads 0 through chunk 16, 25 from chunk 20 and 50 from chunk 36. Raw always equals level.
  struct TCase {
    int effect;
    int chunks;
    QStringList levels; // OnMicLevel, every fourth chunk
  };
  // A new value every second chunk: chunk 4 holds the second step, chunk 8
  // the fourth, and so on.
  const TCase cases[] = {
      {2, 16, {"4/4", "8/8", "12/12", "16/16"}},
      {3, 16, {"20/20", "40/40", "60/60", "80/80"}},
      {1, 40, {"0/0", "0/0", "0/0", "0/0", "25/25", "25/25", "25/25", "25/25", "50/50", "50/50"}},
      {4, 24, {"4/4", "8/8", "12/12", "16/16", "20/20", "24/24"}},
  };
  // Each case builds its own clock, devices and client, so no state passes between effects.
  for (const TCase &c : cases) {
    QByteArray signal;
    for (int i = 0; i < c.chunks; ++i)
      signal += PcmSquare(300 + i, 2, 160);
    TVirtualClock effectClock;
    TFakeAudioDevices effectDevices(effectClock);
    effectDevices.signal = signal;
    TFakeClientSocket *socket = nullptr;
    TMarroVoiceClient voice(
        [&] {
          auto s = std::make_unique<TFakeClientSocket>();
          socket = s.get();
          return s;
        },
        effectClock, effectDevices);
    QStringList levels;
    voice.OnMicLevel = [&](int level, int raw) {
      levels << QStringLiteral("%1/%2").arg(level).arg(raw);
    };
    voice.SetEffect(c.effect);
    voice.Connect("Alice", "127.0.0.1", "6103", "Lobby", 1);
    // Only the connection is accepted; no welcome arrives before the key-up.
    socket->AcceptConnection();
    voice.KeyUp();
    // At 20 ms per chunk, this captures every chunk of the signal.
    effectClock.Advance(20 * c.chunks);
    EXPECT_EQ(levels, c.levels) << c.effect;
    // The level text of the last packet is the synthesized number.
    const auto frames = Frames(socket->Sent());
    EXPECT_TRUE(frames.last().payload.startsWith(
        "640." + c.levels.last().section('/', 0, 0).toLatin1() + "\xC0"))
        << c.effect;
  }
}

TEST_F(VoiceClientTest, ByteCountTexts) {
  EXPECT_EQ(client.SentText(), "0.00 KB");
  Welcome();
  // Counted as they come, frames or not; the welcome was 11 bytes.
  fake->Receive(QByteArray(1048576 - 11, 'x'));
  // 1048576 bytes in all is 1024.00 KB, so kilobytes hold up to and including 1024.
  EXPECT_EQ(client.ReceivedText(), "1024.00 KB");
  fake->Receive("y");
  // One byte more switches to megabytes: 1048577 / 1048576 shows as 1.00.
  EXPECT_EQ(client.ReceivedText(), "1.00 MB");
}

} // namespace
