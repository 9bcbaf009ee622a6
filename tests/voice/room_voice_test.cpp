// The room's voice controls against a scripted voice server (fake socket),
// fake audio devices and the virtual clock.
#include "voice/CRoomVoice.h"

#include "common/CIniFile.h"
#include "support/CFakeAudio.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"
#include "support/FakeHotKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {

// The same layout the server sends: marker, two-byte length, type, then the payload XORed with
// 0xA5 in this copy.
QByteArray Frame(int type, QByteArray payload = {}) {
  for (char &c : payload)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  QByteArray frame = "MVV9P2";
  frame.append(static_cast<char>(payload.size() >> 8));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  frame.append(static_cast<char>(type));
  return frame + payload;
}

// The types of the frames the client sent.
QList<int> SentTypes(const QList<QByteArray> &sent) {
  // Walks the headers by length alone, without checking the marker, so the sent stream must start
  // on a frame.
  QByteArray all;
  for (const QByteArray &s : sent)
    all += s;
  QList<int> types;
  while (all.size() >= 9) {
    const int length =
        (static_cast<unsigned char>(all[6]) << 8) | static_cast<unsigned char>(all[7]);
    types.append(static_cast<unsigned char>(all[8]));
    all.remove(0, 9 + length);
  }
  return types;
}

// A signal whose 20 ms chunks at 8000 samples per second all differ, at
// about the amplitude given.
QByteArray Ramp(int amplitude, int ms) {
  // Eight samples per millisecond with alternating sign, plus i % 500 so that neighbouring chunks
  // differ.
  QByteArray pcm;
  for (int i = 0; i < 8 * ms; ++i)
    pcm += PcmSamples({(i % 2 ? amplitude : -amplitude) + i % 500});
  return pcm;
}

class RoomVoiceTest : public ::testing::Test {
protected:
  // Callbacks answer the voice's questions from fields the tests change: chat up, room, bans,
  // members, foreground, and whether the hot key is free. Only "Bob" is a contact, matched
  // exactly. Signals collect into lists for checking.
  RoomVoiceTest()
      : devices(clock), voice(clock, devices, [this] {
          auto socket = std::make_unique<TFakeClientSocket>();
          fake = socket.get();
          ++sockets;
          return socket;
        }) {
    voice.IsChatConnected = [this] { return chatUp; };
    voice.UserName = [] { return QStringLiteral("Alice"); };
    voice.RoomName = [this] { return room; };
    // QStringList::contains compares with case, so the lower-case ban in the ban test works only
    // if the name is asked in lower case.
    voice.IsVoiceBanned = [this](const QString &name) { return banned.contains(name); };
    voice.IsContact = [](const QString &name) { return name == QLatin1String("Bob"); };
    voice.MemberNames = [this] { return members; };
    voice.AutoVoice = [] { return true; };
    voice.LoudMicDetect = [] { return true; };
    voice.IsForeground = [this] { return foreground; };
    voice.RegisterHotKey = [this](bool on) { return on && hotKeyFree; };
    QObject::connect(&voice, &TRoomVoice::systemLine, [this](const QString &l) { lines << l; });
    QObject::connect(&voice, &TRoomVoice::postText, [this](const QString &t) { posts << t; });
    QObject::connect(&voice, &TRoomVoice::alertWanted, [this](const QString &a) { alerts << a; });
    QObject::connect(&voice, &TRoomVoice::micLevel, [this](int level) { micLevels << level; });
  }

  // Rights with a voice server, the connection, the welcome and the list.
  void Active(const QByteArray &users = "Alice\xC0\x80"
                                        "Bob") {
    // Setting the server opens a socket; accepting it and receiving the welcome and the user list
    // make voice active.
    voice.SetVoiceServer("127.0.0.1", "6103");
    fake->AcceptConnection();
    fake->Receive(Frame(0x10) + Frame(0x21, users));
    // Drops the sign-in bytes and the connection lines, so tests see only their own.
    fake->TakeSent();
    lines.clear();
  }
  // The types of everything sent since the last call; the socket's record is emptied.
  QList<int> Sent() { return SentTypes(fake->TakeSent()); }

  TVirtualClock clock;
  TFakeAudioDevices devices;
  TFakeClientSocket *fake = nullptr;
  int sockets = 0;
  TRoomVoice voice;
  bool chatUp = true;
  bool foreground = true;
  bool hotKeyFree = true;
  QString room = QStringLiteral("Lobby");
  QStringList banned;
  QStringList members{"Alice", "Bob"};
  QStringList lines, posts, alerts;
  QList<int> micLevels;
};

TEST_F(RoomVoiceTest, VoiceOnNeedsARoomAndTheChatConnection) {
  room.clear();
  // Without a room, the button does nothing, not even a line.
  voice.VoiceButton(true);
  EXPECT_FALSE(voice.VoiceIsOn());
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_EQ(sockets, 0);
  room = "Lobby";
  chatUp = false;
  // Without the chat connection, it only says why.
  voice.VoiceButton(true);
  EXPECT_FALSE(voice.VoiceIsOn());
  EXPECT_EQ(lines, QStringList{"You are not logged into the room. Voice is currently unavailable "
                               "to you."});
  EXPECT_EQ(sockets, 0);
}

TEST_F(RoomVoiceTest, RightsConnectAndTheEventsShow) {
  // The main room's port is the client's setting (0: none given), whatever
  // the rights name.
  struct TCase {
    QString room, port;
    quint16 mainRoomPort;
    QString connectedPort;
  };
  // The rights' port is used for other rooms, 6103 when it is empty. The main room, named in any
  // case, uses 6102 or the client setting, and other rooms ignore that setting.
  const TCase cases[] = {{"Lobby", "6200", 0, "6200"},       {"Lobby", "", 0, "6103"},
                         {"kivora", "", 0, "6102"},          {"Kivora", "6200", 0, "6102"},
                         {"Kivora", "6200", 40123, "40123"}, {"Lobby", "6200", 40123, "6200"}};
  for (const TCase &c : cases) {
    room = c.room;
    // Cleared for each case, so an earlier setting does not carry over.
    voice.MainRoomVoicePort = nullptr;
    if (c.mainRoomPort != 0)
      voice.MainRoomVoicePort = [port = c.mainRoomPort] { return port; };
    voice.SetVoiceServer("voice.host", c.port);
    EXPECT_EQ(fake->Host(), "voice.host");
    EXPECT_EQ(fake->Port(), c.connectedPort) << c.room.toStdString();
    // Every SetVoiceServer makes a fresh socket and shows connecting again.
    EXPECT_EQ(voice.SpeakerText(), "(Connecting)");
  }
  fake->AcceptConnection();
  fake->Receive(Frame(0x10) + Frame(0x21, "Alice\xC0\x80"
                                          "BOB"));
  EXPECT_EQ(lines.first(), "Voice: Connected. Please Wait.");
  EXPECT_EQ(lines[1], "Voice: Active.");
  EXPECT_EQ(lines.last(), "Voice: You may need to calibrate your audio settings to ensure "
                          "microphone is not too quiet or too loud. <a href=\"acalib:mic\" "
                          "class=\"hlink\">Launch Audio Calibration Wizard</a>");
  EXPECT_EQ(voice.SpeakerText(), "User");
  // Names are kept lower-cased.
  EXPECT_EQ(voice.VoiceList(), (QStringList{"alice", "bob"}));
  EXPECT_EQ(voice.VoiceCounterText(), "Voice: 2");
  fake->Receive(Frame(0x14, "Carol") + Frame(0x15, "bob"));
  // The leave of "bob" removes "BOB", so the count stays at 2 after Carol joins.
  EXPECT_EQ(voice.VoiceCounterText(), "Voice: 2");
  EXPECT_EQ(voice.VoiceList(), (QStringList{"alice", "carol"}));
}

TEST_F(RoomVoiceTest, TheThresholdCommandSetsTheChunksPerPacket) {
  devices.signal = Ramp(800, 1000);
  Active();
  // Threshold 3 means three 320-byte chunks per packet: 960 bytes.
  voice.SetThreshold(3);
  voice.LockClicked();
  clock.Advance(120);
  // Six chunks of 320 bytes: two packets of 960 audio bytes each.
  QByteArray sent;
  for (const QByteArray &bytes : fake->TakeSent())
    sent += bytes;
  QList<QByteArray> lengths;
  // Scans for each marker and reads the masked length prefix of the audio frames (type 0x13).
  for (qsizetype at = sent.indexOf("MVV9P2"); at >= 0; at = sent.indexOf("MVV9P2", at + 1)) {
    if (static_cast<unsigned char>(sent[at + 8]) != 0x13)
      continue;
    // Five bytes hold a three-digit length and its dot.
    QByteArray payload = sent.mid(at + 9, 5);
    for (char &c : payload)
      c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
    lengths << payload.left(payload.indexOf('.'));
  }
  EXPECT_EQ(lengths, (QList<QByteArray>{"960", "960"}));
  // Voice on again takes the latency choice.
  voice.VoiceButton(false);
  voice.VoiceButton(true);
  EXPECT_EQ(voice.Client()->ChunksPerPacket(), 2);
}

TEST_F(RoomVoiceTest, TheMemberListShowsWhoTalksUntilTheFloorEnds) {
  Active("Alice\xC0\x80"
         "Bob\xC0\x80"
         "Carol");
  int repaints = 0;
  // Each step must raise memberListChanged at least once, so the list repaints.
  QObject::connect(&voice, &TRoomVoice::memberListChanged, [&] { ++repaints; });
  struct TStep {
    const char *what;
    std::function<void()> act;
    bool bob, carol;
  };
  const TStep steps[] = {
      {"Bob takes the floor", [&] { fake->Receive(Frame(0x11, "Bob\xC0\x80H")); }, true, false},
      {"Carol takes it over", [&] { fake->Receive(Frame(0x11, "Carol\xC0\x80H")); }, false, true},
      {"Carol stops", [&] { fake->Receive(Frame(0x12, "Carol")); }, false, false},
      {"Bob again", [&] { fake->Receive(Frame(0x11, "Bob\xC0\x80H")); }, true, false},
      {"voice off", [&] { voice.VoiceButton(false); }, false, false},
  };
  for (const TStep &step : steps) {
    repaints = 0;
    step.act();
    // Names are matched without case.
    EXPECT_EQ(voice.ShowsTalking("BOB"), step.bob) << step.what;
    EXPECT_EQ(voice.ShowsTalking("carol"), step.carol) << step.what;
    EXPECT_GT(repaints, 0) << step.what;
  }
  EXPECT_FALSE(voice.UserTalkActive());
}

TEST_F(RoomVoiceTest, ReleasingAndPressingWithin180MsKeysOffOnly) {
  devices.signal = Ramp(800, 1000);
  Active();
  voice.TalkPressed(false);
  // The release starts a 180 ms wait before the key-off.
  voice.TalkReleased(false);
  clock.Advance(100);
  voice.TalkPressed(false); // the key-off is pending: nothing
  clock.Advance(80);
  // Eight chunks went out in four packets before the key went off.
  EXPECT_EQ(Sent(), (QList<int>{0x11, 0x13, 0x13, 0x13, 0x13, 0x12}));
  EXPECT_FALSE(voice.Client()->Talking());
  clock.Advance(1000);
  // The second press did not key up again.
  EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(RoomVoiceTest, RightClickLocksAndTheNextPressUnlocks) {
  Active();
  // Runs twice: the unlocking press is left the first time, right the second.
  for (bool right : {false, true}) {
    voice.TalkPressed(true);
    EXPECT_EQ(voice.LockText(), "Unlock");
    voice.TalkReleased(true); // the right button's release keeps the lock
    clock.Advance(500);
    EXPECT_TRUE(voice.Client()->Talking());
    voice.TalkPressed(right);
    EXPECT_EQ(voice.LockText(), "Lock");
    clock.Advance(180);
    EXPECT_FALSE(voice.Client()->Talking()) << right;
    // devices.signal is empty here, so no audio frames come between key-up and key-off.
    EXPECT_EQ(Sent(), (QList<int>{0x11, 0x12}));
  }
}

TEST_F(RoomVoiceTest, NoListenersShowsOncePerKeyUp) {
  Active();
  voice.LockClicked();
  // Two zero counts within one key-up give one line and unlock.
  fake->Receive(Frame(0x19, "0") + Frame(0x19, "0"));
  EXPECT_EQ(lines, QStringList{"Voice: You have no listeners."});
  EXPECT_EQ(voice.LockText(), "Lock");
  voice.LockClicked();
  fake->Receive(Frame(0x19, "0"));
  // A new key-up can show the line again.
  EXPECT_EQ(lines.size(), 2);
}

TEST_F(RoomVoiceTest, TheVoiceBannedNeverKeyUp) {
  Active();
  banned << "alice";
  // The press, the lock button and the hot key are each refused with a line, and no key-up is
  // sent.
  voice.TalkPressed(false);
  voice.LockClicked();
  voice.HotKeyPressed();
  const QString refusal = "Unable to key up. You are blocked from keying up in this room.";
  EXPECT_EQ(lines, (QStringList{refusal, refusal, refusal}));
  EXPECT_FALSE(Sent().contains(0x11));
  EXPECT_FALSE(voice.MyTalkActive());
}

TEST_F(RoomVoiceTest, F2LocksWithSoundsWhenInTheBackground) {
  TFakeHotKey f2;
  f2.OnPressed = [this] { voice.HotKeyPressed(); };
  // Turning off unregisters; turning on registers only if the fake key is available.
  voice.RegisterHotKey = [&](bool on) {
    if (!on)
      f2.Unregister();
    return on && f2.Register();
  };
  QTemporaryDir dir;
  voice.LoadSettings(dir.path()); // registers F2 without a line
  ASSERT_TRUE(f2.Registered());
  Active();
  // In the background, each accepted press raises an alert.
  foreground = false;
  f2.Press();
  f2.Press(); // within 300 ms: ignored
  EXPECT_EQ(voice.LockText(), "Unlock");
  clock.Advance(300);
  f2.Press();
  EXPECT_EQ(voice.LockText(), "Lock");
  EXPECT_EQ(alerts, (QStringList{"Mic Lock Shortcut", "Mic Unlock Shortcut"}));
  clock.Advance(180);
  // No audio: only the key-up and, 180 ms after the unlock, the key-off.
  EXPECT_EQ(Sent(), (QList<int>{0x11, 0x12}));

  // Ticking the menu item says what became of the key.
  voice.SetMicLockToggle(false);
  EXPECT_FALSE(f2.Registered());
  // The key can no longer be had, so turning on reports a failure.
  f2.available = false;
  voice.SetMicLockToggle(true);
  voice.SetMicLockToggle(false);
  EXPECT_EQ(lines, (QStringList{"Voice: F2 Lock Toggle Disabled.",
                                "Voice: F2 Lock Toggle Registration Failed.",
                                "Voice: F2 Lock Toggle Disabled."}));
}

TEST_F(RoomVoiceTest, TalkingTimesCountAndPost) {
  Active();
  voice.LockClicked();
  // 3725000 ms is 1 h 2 min 5 s: 01:02:05.
  clock.Advance(3725000);
  EXPECT_EQ(voice.MyTalkTimeText(), "Talking Time: 01:02:05");
  // Posted while still keyed up.
  voice.MyTalkTimeDoubleClicked();
  fake->Receive(Frame(0x11, "Bob\xC0\x80H"));
  clock.Advance(61000);
  EXPECT_EQ(voice.UserTalkTimeText(), "User Talking Time: 00:01:01");
  voice.UserTalkTimeDoubleClicked();
  fake->Receive(Frame(0x12, "Bob"));
  // After Bob stops, his time is kept and posted as keyed off.
  voice.UserTalkTimeDoubleClicked();
  EXPECT_EQ(posts, (QStringList{"My Talking Time: 01:02:05 ¦¦ Keyed: Up.",
                                "Bob Talking Time: 00:01:01 ¦¦ Keyed: Up.",
                                "Bob Talking Time: 00:01:01 ¦¦ Keyed: Off."}));
}

TEST_F(RoomVoiceTest, AFinalDisconnectPutsVoiceOffAndVoiceOffMayRepeat) {
  Active();
  // A close, then two failed retries four seconds apart, then no more attempts: voice turns off.
  fake->PeerClose();
  clock.Advance(4000);
  fake->FailConnection();
  clock.Advance(4000);
  fake->FailConnection();
  clock.Advance(4000);
  EXPECT_FALSE(voice.VoiceIsOn());
  EXPECT_FALSE(voice.PanelsVisible());
  EXPECT_EQ(lines.last(), "Voice: Disconnected.");
  EXPECT_EQ(lines.filter("Automatically reconnecting").size(), 2);
  EXPECT_EQ(voice.VoiceCounterText(), "Voice: 0");
  voice.VoiceOff();
  // Turning voice off a second time is accepted.
  voice.VoiceOff();
  EXPECT_FALSE(voice.VoiceIsOn());

  // Turned off by the user: the connection ends, no retry follows.
  lines.clear();
  Active();
  voice.VoiceButton(false);
  RunPostedEvents();
  // Twenty seconds pass without any retry line.
  clock.Advance(20000);
  EXPECT_EQ(lines, QStringList{"Voice: Disconnected."});
  EXPECT_FALSE(voice.PanelsVisible());
}

TEST_F(RoomVoiceTest, VolumesAndMuteSurviveAReconnectAndSpeakersAreRemembered) {
  Active();
  voice.SoundMuteToggled(true);
  voice.MicVolumeMoved(100);
  fake->Receive(Frame(0x11, "Bob\xC0\x80H"));
  voice.SoundVolumeMoved(500); // Bob talks: his volume
  fake->Receive(Frame(0x12, "Bob"));
  // Once Bob stops, the slider shows the general volume again, 250.
  EXPECT_EQ(voice.SoundSlider(), 250);
  fake->Receive(Frame(0x11, "Carol\xC0\x80H"));
  voice.SoundVolumeMoved(125);
  // Lower-case "bob" finds Bob's 500, so the lookup ignores case.
  fake->Receive(Frame(0x12, "Carol") + Frame(0x11, "bob\xC0\x80H"));
  EXPECT_EQ(voice.SoundSlider(), 500);
  fake->PeerClose();
  clock.Advance(4000);
  fake->AcceptConnection();
  fake->Receive(Frame(0x10));
  // After the reconnect, mute still holds and mic volume 100 is gain 0.5.
  EXPECT_EQ(devices.LastPlayback()->Gain(), 0.0);
  EXPECT_EQ(devices.LastCapture()->Gain(), 0.5);
  voice.SoundMuteToggled(false);
  // Unmuted with no one talking, the general 250 gives gain 1.0.
  EXPECT_EQ(devices.LastPlayback()->Gain(), 1.0);

  // Only the contact's volume goes to the file, numbered without gaps.
  QTemporaryDir dir;
  ASSERT_TRUE(voice.SaveSettings(dir.path()));
  const TIniFile file(dir.filePath("VoiceVolumes.ini"));
  // Carol's 125 is not saved because she is not a contact; Bob is Item0.
  EXPECT_EQ(file.ReadSections(), (QStringList{"Load", "Item0"}));
  EXPECT_EQ(file.ReadString("Load", "Count", ""), "1");
  EXPECT_EQ(file.ReadString("Item0", "User", ""), "Bob");
  EXPECT_EQ(file.ReadString("Item0", "Volume", ""), "500");
}

TEST_F(RoomVoiceTest, LoudMicrophoneOncePerConnection) {
  // Near full scale: logarithmic value 297.
  devices.signal = Ramp(30000, 5000);
  Active();
  voice.LockClicked();
  clock.Advance(400);
  // The loud signal lowers the mic slider to 180 within 400 ms; 180 / 200 is gain 0.9.
  EXPECT_EQ(voice.MicSlider(), 180);
  EXPECT_EQ(devices.LastCapture()->Gain(), 0.9);
  clock.Advance(1000);
  EXPECT_EQ(lines.filter("seems to be very loud").size(), 1);
  // The user's own choice afterwards stands, and the warning does not repeat.
  voice.MicVolumeMoved(200);
  clock.Advance(2000);
  EXPECT_EQ(voice.MicSlider(), 200);
  EXPECT_EQ(lines.filter("seems to be very loud").size(), 1);
  EXPECT_FALSE(micLevels.isEmpty());
}

TEST_F(RoomVoiceTest, ListenersUnderlinedWhenTheRoomDisagrees) {
  Active();
  voice.LockClicked();
  fake->Receive(Frame(0x19, "1"));
  // One listener with two room members gives "1 / 1".
  EXPECT_EQ(voice.ListenersText(), "1 / 1");
  EXPECT_FALSE(voice.ListenersUnderlined());
  // The room now lists only Alice while voice still has two, so the text is underlined.
  members = {"Alice"};
  fake->Receive(Frame(0x19, "1"));
  EXPECT_TRUE(voice.ListenersUnderlined());
}

TEST_F(RoomVoiceTest, StatisticsAndLagTime) {
  // Before any connection, the statistics post says inactive.
  voice.Statistics();
  Active();
  // A reply before any test of ours posts nothing.
  fake->Receive(Frame(0x22));
  voice.LagTime();
  EXPECT_EQ(Sent(), QList<int>{0x22});
  // The reply 1234 ms after the test reads 1.234 seconds.
  clock.Advance(1234);
  fake->Receive(Frame(0x22));
  // Nor does a second reply to the one test.
  clock.Advance(1000);
  fake->Receive(Frame(0x22));
  voice.Statistics();
  ASSERT_EQ(posts.size(), 3);
  EXPECT_EQ(posts[0], "Voice Chat Statistics: Connection Inactive");
  EXPECT_EQ(posts[1], "Voice Chat Lag Time: 1.234 seconds");
  // In kilobytes of 1024 bytes, 55 and 40 bytes show as 0.05 and 0.04.
  EXPECT_TRUE(posts[2].startsWith("Voice Chat Statistics: Connection Active (MVP) ¦¦ Uptime: "));
  // 55 bytes in (welcome, list, three lag replies), 40 out (hello, join, lag test).
  EXPECT_TRUE(posts[2].endsWith(" ¦¦ Data Rcvd: 0.05 KB ¦¦ Data Sent: 0.04 KB"));
}

TEST(VoiceBarColours, OnlyThreeColoursOfSevenCharacters) {
  // Exactly three groups of "#" and six hex digits, 21 characters in all.
  const auto three = ParseVoiceBarColours(u"#FF0000#00FF00#0000FF");
  ASSERT_TRUE(three);
  EXPECT_EQ((*three)[0], QColor(0xFF, 0, 0));
  EXPECT_EQ((*three)[1], QColor(0, 0xFF, 0));
  EXPECT_EQ((*three)[2], QColor(0, 0, 0xFF));
  // A group with non-hex digits still parses, as black.
  const auto odd = ParseVoiceBarColours(u"#FF0000#00GG00#0000FF");
  ASSERT_TRUE(odd);
  EXPECT_EQ((*odd)[1], QColor(0, 0, 0));
  // Wrong lengths, two groups, or a "#" out of place fail.
  for (const QString &text : {"#FF0000#00FF00#0000F", "#FF0000#00FF00#0000FFF", "#FF0000#00FF00",
                              "#FF0000#00FF00#00#0FF", "FF0000#00FF00#0000FF#"})
    EXPECT_FALSE(ParseVoiceBarColours(text)) << text.toStdString();
}

TEST(VoiceVolumesFile, GapsAndSectionsWithoutAUser) {
  QTemporaryDir dir;
  const QString path = dir.filePath("VoiceVolumes.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Count 4, with Item1 missing, Item2 without a Volume and Item3 without a User.
  file.write("[Load]\nCount=4\n[Item0]\nUser=Bob\nVolume=300\n[Item2]\nUser=Carol\n"
             "[Item3]\nVolume=90\n");
  file.close();
  TUserVolumeCollection volumes;
  volumes.Load(path);
  // The entry without a user is dropped; the one without a volume is kept.
  ASSERT_EQ(volumes.Items().size(), 2);
  EXPECT_EQ(volumes.VolumeFor("BOB", 1), 300);
  // Names match without case; a missing volume reads 0, and an unknown name gets the default.
  EXPECT_EQ(volumes.VolumeFor("carol", 1), 0);
  EXPECT_EQ(volumes.VolumeFor("dan", 7), 7);
  // Passing false keeps Dan out of the saved file: after reloading he gets the default.
  volumes.SetVolume("Dan", 40, false);
  ASSERT_TRUE(volumes.Save(path));
  TUserVolumeCollection again;
  again.Load(path);
  EXPECT_EQ(again.Items().size(), 2);
  EXPECT_EQ(again.VolumeFor("Carol", 1), 0);
  EXPECT_EQ(again.VolumeFor("Dan", 1), 1);
}

// A file written with the list's numbering: Count is the size of the list when
// saved, a stranger's entry (not kept) leaves its number out. Every volume
// written is read back.
TEST(VoiceVolumesFile, AFileNumberedByTheWholeListLoadsEveryVolume) {
  QTemporaryDir dir;
  const QString path = dir.filePath("VoiceVolumes.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // CRLF line ends, and only Item1 below Count 2.
  file.write("[Load]\r\nCount=2\r\n[Item1]\r\nUser=Bob\r\nVolume=300\r\n");
  file.close();
  TUserVolumeCollection volumes;
  volumes.Load(path);
  ASSERT_EQ(volumes.Items().size(), 1);
  EXPECT_EQ(volumes.VolumeFor("bob", 1), 300);

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Gaps at 1 and 3 below Count 5; every number present loads.
  file.write("[Load]\nCount=5\n[Item0]\nUser=Ann\nVolume=10\n[Item2]\nUser=Cy\nVolume=20\n"
             "[Item4]\nUser=Di\nVolume=30\n");
  file.close();
  volumes.Load(path);
  EXPECT_EQ(volumes.Items().size(), 3);
  EXPECT_EQ(volumes.VolumeFor("Ann", 1), 10);
  EXPECT_EQ(volumes.VolumeFor("Cy", 1), 20);
  EXPECT_EQ(volumes.VolumeFor("Di", 1), 30);
}

TEST(VoiceOptions, TheMenuSurvivesChatIni) {
  QTemporaryDir dir;
  TVoiceOptions options;
  options.autoMute = true;
  options.effect = 3;
  options.latencyOptimal = false;
  options.bandwidth = 1;
  options.soundVolume = 400;
  options.ownBar = {QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9)};
  options.useOwnBar = true;
  {
    TIniFile ini(dir.filePath("Chat.ini"));
    options.Save(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const TIniFile ini(dir.filePath("Chat.ini"));
  // Effect 3 is stored as one flag per effect: Eff3 set and EffNone cleared.
  EXPECT_EQ(ini.ReadString("voice", "Eff3", ""), "1");
  EXPECT_EQ(ini.ReadString("voice", "EffNone", ""), "0");
  // Colour keys start at 1, so the second colour (4, 5, 6) is VCBarColour2, written as #RRGGBB.
  EXPECT_EQ(ini.ReadString("voice", "VCBarColour2", ""), "#040506");
  TVoiceOptions read;
  read.Load(ini);
  // Every option read back equals what was saved.
  EXPECT_EQ(read, options);
}

} // namespace
