// The direct call of one conversation over fake sockets, a fake listener and
// fake audio devices on the virtual clock: placing, ringing, answering and
// ending, the one connection the caller takes, ping and rates, the send and
// playback queues, the speed test both ways and push-to-talk.
#include "conversations/CCallAudio.h"
#include "conversations/CConversationManager.h"
#include "conversations/CDirectCall.h"
#include "support/CFakeAudio.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The mask each TSide's call is built with; Frame and Frames XOR every payload byte with it, and
// because XOR applied twice restores a byte, Frames recovers exactly what Frame masked.
constexpr std::uint8_t kMask = 0x5A;

// A frame as the call link carries it: "MCP431", the big-endian length, the
// type and the payload combined with the mask.
QByteArray Frame(int type, const QByteArray &payload = {}) {
  // The header is 9 bytes in all: the six marker bytes, two length bytes and one type byte. Frames
  // reads the same layout back.
  QByteArray frame("MCP431");
  // High byte of the payload size, then the low byte. A 5-byte payload gives 0x00 and 0x05, and
  // 300 bytes gives 0x01 and 0x2C.
  frame += char(payload.size() >> 8);
  frame += char(payload.size() & 0xFF);
  frame += char(type);
  for (char c : payload)
    frame += char(c ^ kMask);
  return frame;
}

// An audio packet's payload before masking.
QByteArray Packet(const QByteArray &head, const QByteArray &audio) {
  // The byte 0xC0 separates the text head from the audio. Packet("2.340", "a1") gives
  // "2.340\xC0a1", and the cases below read the head as audio length, '.', a one-character code
  // and the level.
  return head + '\xC0' + audio;
}

// The frames in what was sent, as (type, unmasked payload).
QList<QPair<int, QByteArray>> Frames(const QList<QByteArray> &sent) {
  // Everything sent is joined first, because a frame may be split over several writes.
  QByteArray all;
  for (const QByteArray &s : sent)
    all += s;
  QList<QPair<int, QByteArray>> frames;
  qsizetype at = 0;
  // Parsing stops once fewer than 9 bytes remain, so a trailing partial header is ignored. A
  // length that runs past the end yields a shorter payload through mid.
  while (at + 9 <= all.size()) {
    // A wrong marker fails the test, but parsing still goes on at the same offset.
    EXPECT_EQ(all.mid(at, 6), "MCP431");
    const int length = (quint8(all[at + 6]) << 8) | quint8(all[at + 7]);
    QByteArray payload = all.mid(at + 9, length);
    for (char &c : payload)
      c = char(c ^ kMask);
    // The type byte sits at offset 8, after the marker and the two length bytes.
    frames.append({quint8(all[at + 8]), payload});
    at += 9 + length;
  }
  return frames;
}

// Keeps only the frame types, so the tests can compare the order of frames without their payloads.
QList<int> Types(const QList<QPair<int, QByteArray>> &frames) {
  QList<int> types;
  for (const auto &f : frames)
    types << f.first;
  return types;
}

// Records every device call as text in log, so tests can check both which calls happened and in
// what order. Play keeps the buffers it is given in played.
class TFakeCallAudio : public TCallAudio {
public:
  void OpenPlayback(int rate) override { log << QStringLiteral("playback %1").arg(rate); }
  void SetPlaybackRate(int rate) override { log << QStringLiteral("playback rate %1").arg(rate); }
  void Play(const QByteArray &pcm) override { played << pcm; }
  void ClosePlayback() override { log << QStringLiteral("playback closed"); }
  void OpenCapture(int rate) override {
    capturing = true;
    log << QStringLiteral("capture %1").arg(rate);
  }
  void SetCaptureRate(int rate) override { log << QStringLiteral("capture rate %1").arg(rate); }
  void CloseCapture() override {
    capturing = false;
    log << QStringLiteral("capture closed");
  }
  void SetPlaybackVolume(int) override {}
  void SetCaptureVolume(int) override {}
  // The device delivers a chunk that passed its gate.
  void Deliver(const QByteArray &chunk, double rms = 1000) {
    // A chunk reaches OnChunk only while capture is open, which matches a closed device delivering
    // nothing.
    if (capturing && OnChunk)
      OnChunk(chunk, rms);
  }
  bool capturing = false;
  QStringList log;
  QList<QByteArray> played;
};

// One side of a call with everything it talks to recorded.
struct TSide {
  // The call gets the shared clock, the partner's name and kMask, so its frames match what Frame
  // and Frames build and read.
  TSide(TVirtualClock &clock, const QString &partner) : call(clock, partner, kMask) {
    call.RequestCall = [this](const QString &p, int port) {
      chat << QStringLiteral("RequestCall(%1|%2)").arg(p).arg(port);
    };
    call.AnswerCall = [this](const QString &p) { chat << "AnswerCall(" + p + ")"; };
    call.DeclineCall = [this](const QString &p) { chat << "DeclineCall(" + p + ")"; };
    call.EndCall = [this](const QString &p) { chat << "EndCall(" + p + ")"; };
    call.CallsAllowed = [this] { return allowed; };
    call.OtherCallActive = [this] { return otherCall; };
    call.SetInCall = [this](const QString &p) { inCall = p; };
    // A fixed port of 33000, which the RequestCall text and the binding error message both show.
    call.ListenPort = [] { return std::uint16_t(33000); };
    call.CreateListener = [this] {
      auto l = std::make_unique<TFakeListenSocket>();
      // The fake listener gets the taken set, so that setting taken to {33000} makes binding fail.
      l->takenPorts = taken;
      // A raw pointer to the listener kept for the tests; the call owns the object through the
      // returned unique_ptr.
      listener = l.get();
      return l;
    };
    call.CreateSocket = [this] {
      auto s = std::make_unique<TFakeClientSocket>();
      socket = s.get();
      return s;
    };
    // Read on each call, so a test can set threshold before connecting and the call uses it.
    call.Threshold = [this] { return threshold; };
    call.SetAudio(&audio);
    QObject::connect(&call, &TDirectCall::line, [this](const QString &html, const QString &icon) {
      // A line with an icon is recorded as "icon|html", for example "Call.png|Calling..". A line
      // without an icon is recorded as the html alone.
      lines << (icon.isEmpty() ? html : icon + "|" + html);
    });
    QObject::connect(&call, &TDirectCall::messageBox, [this](const QString &t) { boxes << t; });
    QObject::connect(&call, &TDirectCall::buttonChanged, [this](bool down, const QString &c) {
      button = (down ? "down " : "up ") + c;
    });
    QObject::connect(&call, &TDirectCall::ringStarted,
                     [this](int event) { sounds << QStringLiteral("ring %1").arg(event); });
    QObject::connect(&call, &TDirectCall::ringStopped, [this] { sounds << "ring stopped"; });
    QObject::connect(&call, &TDirectCall::alert,
                     [this](int event) { sounds << QStringLiteral("alert %1").arg(event); });
    QObject::connect(&call, &TDirectCall::elapsedText, [this](const QString &t) { elapsed = t; });
    QObject::connect(&call, &TDirectCall::partnerLevel, [this](int l) { partnerLevels << l; });
  }

  TDirectCall call;
  TFakeCallAudio audio;
  TFakeListenSocket *listener = nullptr;
  TFakeClientSocket *socket = nullptr;
  QSet<std::uint16_t> taken;
  bool allowed = true, otherCall = false;
  int threshold = 1;
  QString inCall;
  QStringList chat, lines, boxes, sounds;
  QString button, elapsed;
  QList<int> partnerLevels;
};

// The ping boundaries fall at 280 and 500 ms. Below 280 gives "3", 280 to 499 gives "2", and 500
// or more gives "1". Code "3" maps to 16000 and "2" to 8000; any other code, even "x", maps to
// 6000. 3725 s is 1 h 2 min 5 s, shown as 01:02:05.
TEST(CallTexts, QualityCodesRatesAndElapsedTime) {
  const struct {
    std::int64_t ms;
    const char *code;
  } pings[] = {{0, "3"}, {279, "3"}, {280, "2"}, {300, "2"}, {499, "2"}, {500, "1"}, {600, "1"}};
  for (const auto &p : pings)
    EXPECT_EQ(QualityForPing(p.ms), p.code) << p.ms;
  EXPECT_EQ(QualityRate("3"), 16000);
  EXPECT_EQ(QualityRate("2"), 8000);
  EXPECT_EQ(QualityRate("1"), 6000);
  EXPECT_EQ(QualityRate("x"), 6000);
  const struct {
    std::int64_t seconds;
    const char *text;
  } times[] = {{0, "00:00:00"}, {59, "00:00:59"}, {60, "00:01:00"}, {3725, "01:02:05"}};
  for (const auto &t : times)
    EXPECT_EQ(CallElapsedText(t.seconds), t.text) << t.seconds;
}

TEST(CallTexts, LevelFromTheDeviceReading) {
  // log value 100*log10(rms/32) (0 below 32, 300 above 32767), halved, +30 below 60, 1..99.
  const struct {
    double rms;
    int level;
  } cases[] = {{0, 30}, {31, 30}, {320, 80}, {1012, 75}, {3200, 99}, {40000, 99}};
  for (const auto &c : cases)
    EXPECT_EQ(CallLevel(c.rms), c.level) << c.rms;
}

TEST(CallTexts, PortOfTheRun) {
  const struct {
    bool fixed;
    const char *callPort, *ftPort;
    int random;
    int port;
  } cases[] = {{true, "9515", "9517", 32100, 9515},
               {true, "abc", "9517", 32100, 34213},
               {false, "9515", "9517", 32100, 32100},
               {false, "9515", "32100", 32100, 32101},
               {true, "9517", "9517", 32100, 9518}};
  // A fixed, numeric call port is used as given, and a port that is not a number gives 34213.
  // Without fixed, the random port is used. A chosen port equal to the file-transfer port moves up
  // by one: 32100 becomes 32101, and 9517 becomes 9518.
  for (const auto &c : cases)
    EXPECT_EQ(ChooseCallPort(c.fixed, c.callPort, c.ftPort, c.random), c.port)
        << c.callPort << " " << c.random;
}

TEST(CallTexts, AudioPackets) {
  // The head "6.315" is made of 6 audio bytes, code 3 and level 15.
  EXPECT_EQ(BuildAudioPacket("abcdef", "3", 15), QByteArray("6.315\xC0"
                                                            "abcdef"));
  const struct {
    QByteArray payload;
    bool kept;
    const char *code;
    int level;
  } cases[] = {
      {Packet("4.250", "abcd"), true, "2", 50},
      {Packet("5.240", "abcd"), false, "", 0}, // the length says 5, 4 follow
      {Packet("x.1", "a"), true, "1", 0},      // a length that is no number counts as 1
      {Packet("x.1", "abcd"), false, "", 0},
      {Packet("0.3", "abcd"), true, "3", 0}, // 0: not checked
      {Packet(".3", "ab"), true, "3", 0},    // no length: not checked
      {Packet("2.3zz", "ab"), true, "3", 0}, // a level that is no number is 0
      {QByteArray("2.350ab"), false, "", 0}, // no C0
  };
  for (const auto &c : cases) {
    const auto packet = ParseAudioPacket(c.payload);
    // ASSERT stops at the first case with the wrong outcome, so the checks below never read an
    // empty optional.
    ASSERT_EQ(packet.has_value(), c.kept) << c.payload.toStdString();
    if (packet) {
      EXPECT_EQ(packet->code, c.code);
      EXPECT_EQ(packet->level, c.level);
    }
  }
}

class CallTest : public ::testing::Test {
protected:
  // The caller rings bob and bob answers; the link is the listener's connection.
  TFakeClientSocket *ConnectCaller(TSide &side) {
    // Press the button, have the server report the answer, then let a peer connect. Since the
    // answer comes first, the connection is taken at once, as AnEarlyConnectionIsHeldOnlyBriefly
    // shows.
    side.call.CallButton(true);
    side.call.Answered();
    // The fake peer's Sent holds what alice writes, and its Receive feeds alice.
    TFakeClientSocket *peer = side.listener->Incoming();
    return peer;
  }

  TVirtualClock clock;
  // Alice's partner is bob, which is the name her chat callbacks record.
  TSide alice{clock, QStringLiteral("bob")};
};

TEST_F(CallTest, PlacingACallListensRingsAndAsks) {
  // The expectations below: a listening socket, a RequestCall with port 33000, ring event 8, the
  // button held down and the elapsed text reset.
  alice.call.CallButton(true);
  ASSERT_NE(alice.listener, nullptr);
  EXPECT_TRUE(alice.listener->IsListening());
  EXPECT_EQ(alice.chat, QStringList{"RequestCall(bob|33000)"});
  EXPECT_EQ(alice.lines, QStringList{"Call.png|Calling.."});
  EXPECT_EQ(alice.sounds, QStringList{"ring 8"});
  EXPECT_EQ(alice.button, "down Calling..");
  EXPECT_EQ(alice.elapsed, "00:00");

  alice.call.Answered();
  EXPECT_EQ(alice.sounds.last(), "ring stopped");
  EXPECT_EQ(alice.lines.last(), "Call answered. Establishing connection..");
}

TEST_F(CallTest, CallsThatCannotStart) {
  // The privacy rule, another call, a port already taken.
  alice.allowed = false;
  alice.call.CallButton(true);
  // Only the first 43 characters of the message are compared.
  EXPECT_EQ(alice.boxes.value(0).left(43), "Your privacy preferences prevent you from c");
  EXPECT_EQ(alice.listener, nullptr);

  alice.allowed = true;
  alice.otherCall = true;
  alice.call.CallButton(true);
  EXPECT_EQ(alice.lines, QStringList{"Mic.png|Error: You are already in another call."});
  EXPECT_EQ(alice.button, "up Call");
  EXPECT_EQ(alice.listener, nullptr);

  alice.otherCall = false;
  alice.taken = {33000};
  // Waits out the button's rest, which the earlier presses started; a press within the rest would
  // be ignored.
  clock.Advance(TDirectCall::kCallButtonMs);
  alice.call.CallButton(true);
  ASSERT_EQ(alice.boxes.size(), 2);
  EXPECT_EQ(alice.boxes[1],
            "Error binding call server. Please ensure you have UPnP enabled on your network "
            "setup (router equipment), Kivora Messenger is allowed via your firewall(s), and/or "
            "port 33000 is open.");
  // None of the three attempts sent RequestCall.
  EXPECT_TRUE(alice.chat.isEmpty());
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Idle);
}

TEST_F(CallTest, TheCallButtonRestsTwoSecondsAfterEveryPress) {
  bool enabled = true;
  QObject::connect(&alice.call, &TDirectCall::buttonEnabled, [&](bool e) { enabled = e; });
  alice.call.CallButton(true);
  EXPECT_FALSE(enabled);
  // The button stays disabled through 1999 ms and comes back at exactly 2000 ms.
  clock.Advance(1999);
  EXPECT_FALSE(enabled);
  clock.Advance(1);
  EXPECT_TRUE(enabled);
}

TEST_F(CallTest, AnEarlyConnectionWaitsForTheAnswerAndASecondIsRefused) {
  alice.call.CallButton(true);
  TFakeClientSocket *early = alice.listener->Incoming();
  TFakeClientSocket *second = alice.listener->Incoming();
  // Only one early connection is held; a second one is closed at once.
  EXPECT_TRUE(second->IsClosing());
  // What the early peer sends waits unread.
  early->Receive(Frame(0x28));
  EXPECT_TRUE(early->Sent().isEmpty());
  EXPECT_TRUE(alice.inCall.isEmpty());

  alice.call.Answered();
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Connected);
  EXPECT_EQ(alice.inCall, "bob");
  EXPECT_FALSE(alice.listener->IsListening());
  EXPECT_TRUE(alice.lines.contains("Connection established."));
  // The visible ping, then the answer to the waiting ping.
  EXPECT_EQ(Types(Frames(early->Sent())), (QList<int>{0x28, 0x29}));
}

TEST_F(CallTest, AnEarlyConnectionThatSendsTooMuchIsDropped) {
  alice.call.CallButton(true);
  TFakeClientSocket *early = alice.listener->Incoming();
  // Exactly twice 65544 bytes, which is twice the largest frame that the 9-byte header and 16-bit
  // length allow, is buffered. The next byte closes the connection.
  early->Receive(QByteArray(2 * 65544, 'x'));
  EXPECT_FALSE(early->IsClosing());
  early->Receive("x");
  EXPECT_TRUE(early->IsClosing());
  alice.call.Answered();
  // With the early connection dropped there is no link to use, so the answer leaves the call in
  // Calling.
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Calling);
}

TEST_F(CallTest, AnEarlyConnectionIsHeldOnlyBriefly) {
  alice.call.CallButton(true);
  TFakeClientSocket *early = alice.listener->Incoming();
  // After kEarlyHoldMs an early connection is closed. A connection that arrives after the answer
  // is taken at once and gets only the visible ping.
  clock.Advance(TDirectCall::kEarlyHoldMs);
  EXPECT_TRUE(early->IsClosing());
  alice.call.Answered();
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Calling);
  TFakeClientSocket *peer = alice.listener->Incoming();
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Connected);
  EXPECT_EQ(Types(Frames(peer->Sent())), QList<int>{0x28});
  // Nobody else joins the call.
  EXPECT_EQ(alice.listener->Incoming(), nullptr);
}

TEST_F(CallTest, TheCalleeConnectsOnlyForACallItAnswered) {
  TSide bob(clock, QStringLiteral("alice"));
  // ConnectInfo creates no socket unless the call was both rung (event 5) and answered. The host
  // and port it then uses are the ones the last ConnectInfo passed.
  bob.call.ConnectInfo("127.0.0.1", "33000"); // nothing rang
  EXPECT_EQ(bob.socket, nullptr);
  bob.call.Requested();
  EXPECT_EQ(bob.lines, QStringList{"Call.png|Incoming Call.."});
  EXPECT_EQ(bob.button, "down Incoming");
  EXPECT_EQ(bob.sounds, QStringList{"ring 5"});
  bob.call.ConnectInfo("127.0.0.1", "33000"); // ringing, not answered
  EXPECT_EQ(bob.socket, nullptr);

  bob.call.Answer();
  EXPECT_EQ(bob.chat, QStringList{"AnswerCall(alice)"});
  EXPECT_EQ(bob.lines.last(), "Establishing connection, please wait.");
  bob.call.ConnectInfo("127.0.0.9", "33001");
  ASSERT_NE(bob.socket, nullptr);
  EXPECT_EQ(bob.socket->Host(), "127.0.0.9");
  EXPECT_EQ(bob.socket->Port(), "33001");
  bob.socket->AcceptConnection();
  EXPECT_EQ(bob.inCall, "alice");
  EXPECT_EQ(bob.lines.last(), "Connection established.");
}

TEST_F(CallTest, DecliningAndFailedConnections) {
  TSide bob(clock, QStringLiteral("alice"));
  bob.call.Requested();
  bob.call.Decline();
  EXPECT_EQ(bob.chat, QStringList{"DeclineCall(alice)"});
  EXPECT_EQ(bob.lines.last(), "You have declined this call.");
  EXPECT_EQ(bob.sounds, (QStringList{"ring 5", "ring stopped", "alert 4"}));
  EXPECT_EQ(bob.button, "up Call");

  // An answered call whose connection fails ends with its duration.
  bob.call.Requested();
  bob.call.Answer();
  bob.call.ConnectInfo("127.0.0.1", "1");
  bob.socket->FailConnection();
  // A connection that fails after the answer ends with a duration; here no time has passed, so it
  // is 00:00:00.
  EXPECT_EQ(bob.lines.last(), "Call Ended. Duration: 00:00:00");
  EXPECT_EQ(bob.call.State(), TDirectCall::TState::Idle);
}

TEST_F(CallTest, TheServersAnswersEndTheCallWithALine) {
  const struct {
    std::function<void(TDirectCall &)> event;
    const char *line;
  } cases[] = {
      {[](TDirectCall &c) { c.Declined(); }, "&lt;b&gt;x declined this call."},
      {[](TDirectCall &c) { c.Ended(); }, "&lt;b&gt;x ended this call. Duration: 00:00:03"},
      {[](TDirectCall &c) { c.Failed(true); }, "Call failed. Reason: User offline."},
      {[](TDirectCall &c) { c.Failed(false); }, "Call failed. Reason: "},
  };
  for (const auto &c : cases) {
    // Each case uses a fresh side, so lines.last, the state and the sounds all come from that
    // case's event alone. The partner name "<b>x" appears escaped as &lt;b&gt;x.
    TSide side(clock, QStringLiteral("<b>x"));
    side.call.CallButton(true);
    // These 3000 ms appear as the 00:00:03 duration in the Ended line.
    clock.Advance(3000);
    c.event(side.call);
    EXPECT_EQ(side.lines.last(), c.line);
    EXPECT_EQ(side.call.State(), TDirectCall::TState::Idle);
    EXPECT_EQ(side.button, "up Call");
    EXPECT_EQ(side.call.ListeningPort(), 0);
    EXPECT_EQ(side.sounds.last(), "ring stopped");
  }
}

TEST_F(CallTest, HangingUpAndADroppedLink) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  clock.Advance(3725 * 1000);
  EXPECT_EQ(alice.elapsed, "01:02:05");
  // Hanging up locally sends EndCall, writes "Total Duration" and closes the peer. When the
  // partner closes, the line says only "Duration".
  alice.call.CallButton(false);
  EXPECT_EQ(alice.chat.last(), "EndCall(bob)");
  EXPECT_EQ(alice.lines.last(), "Call Ended. Total Duration: 01:02:05");
  EXPECT_TRUE(alice.inCall.isEmpty());
  EXPECT_TRUE(peer->IsClosing());

  // The partner's end closes the link.
  clock.Advance(TDirectCall::kCallButtonMs);
  peer = ConnectCaller(alice);
  clock.Advance(2000);
  peer->PeerClose();
  EXPECT_EQ(alice.lines.last(), "Call Ended. Duration: 00:00:02");
  EXPECT_TRUE(alice.inCall.isEmpty());
  EXPECT_EQ(alice.call.State(), TDirectCall::TState::Idle);
}

TEST_F(CallTest, PingSetsTheQualityAtMostOnceInFourSeconds) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  // The ping sent on connecting is answered 600 ms later, which gives code "1" (500 ms or more)
  // and a capture rate of 6000. The rate is set before capture opens, so "capture 6000" comes last
  // in the log.
  clock.Advance(600);
  peer->Receive(Frame(0x29));
  EXPECT_EQ(alice.lines.last(), "Call.png|Ping Time: 0.600 seconds.");
  EXPECT_EQ(alice.call.OwnCode(), "1");
  EXPECT_TRUE(alice.audio.log.contains("capture rate 6000"));
  // The first pong starts streaming at that rate.
  EXPECT_EQ(alice.audio.log.last(), "capture 6000");

  // A quick pong within the limiter changes nothing; after it, it does.
  alice.call.VisiblePing();
  clock.Advance(100);
  // 100 ms would give code "3", but it falls within kChangeLimitMs of the last change. The line
  // shows the time, while the code stays "1".
  peer->Receive(Frame(0x29));
  EXPECT_EQ(alice.lines.last(), "Call.png|Ping Time: 0.100 seconds.");
  EXPECT_EQ(alice.call.OwnCode(), "1");
  clock.Advance(TDirectCall::kChangeLimitMs);
  alice.call.VisiblePing();
  clock.Advance(300);
  // Past the limiter, a 300 ms pong gives code "2", and the capture rate changes to 8000.
  peer->Receive(Frame(0x29));
  EXPECT_EQ(alice.call.OwnCode(), "2");
  EXPECT_EQ(alice.audio.log.last(), "capture rate 8000");

  // The periodic ping is silent; a pong nobody waits for is ignored.
  const int lines = alice.lines.size();
  peer->TakeSent();
  // The periodic ping after kPingMs sends 0x28 but writes no line. Neither of the two pongs that
  // follow adds a line.
  clock.Advance(TDirectCall::kPingMs);
  EXPECT_EQ(Types(Frames(peer->TakeSent())), QList<int>{0x28});
  peer->Receive(Frame(0x29));
  peer->Receive(Frame(0x29));
  EXPECT_EQ(alice.lines.size(), lines);
}

TEST_F(CallTest, PacketsCarryThresholdChunksAndTheCodeOfTheCaptureRate) {
  // With a threshold of 3, a packet is sent only once three distinct chunks have built up.
  alice.threshold = 3;
  TFakeClientSocket *peer = ConnectCaller(alice);
  clock.Advance(100);
  peer->Receive(Frame(0x29)); // 100 ms: code 3, streaming starts
  peer->TakeSent();
  alice.audio.Deliver("aa", 320);
  // A chunk equal to the one before it is dropped, so the packet holds "aabbcc" rather than
  // "aaaabb".
  alice.audio.Deliver("aa", 320); // the same chunk again is dropped
  alice.audio.Deliver("bb", 320);
  EXPECT_TRUE(peer->Sent().isEmpty());
  alice.audio.Deliver("cc", 320);
  const auto frames = Frames(peer->TakeSent());
  ASSERT_EQ(frames.size(), 1);
  EXPECT_EQ(frames[0].first, 0x20);
  // The head reads 6 audio bytes, code 3 (from the 100 ms ping) and level 80, which matches
  // CallLevel(320) in the earlier test.
  EXPECT_EQ(frames[0].second, QByteArray("6.380\xC0"
                                         "aabbcc"));
}

TEST_F(CallTest, AFourthPacketWhileThreeWaitReplacesThem) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  clock.Advance(300);
  peer->Receive(Frame(0x29));
  RunPostedEvents();
  peer->TakeSent();
  // The first goes out at once and stays unconfirmed; three wait behind it.
  for (const char *chunk : {"p1", "p2", "p3", "p4", "p5"})
    alice.audio.Deliver(chunk);
  auto frames = Frames(peer->TakeSent());
  ASSERT_EQ(frames.size(), 1);
  EXPECT_TRUE(frames[0].second.endsWith("p1"));
  EXPECT_EQ(alice.call.WaitingPackets(), 1);
  RunPostedEvents(); // the first is gone: the next waiting one follows
  frames = Frames(peer->TakeSent());
  ASSERT_EQ(frames.size(), 1);
  EXPECT_TRUE(frames[0].second.endsWith("p5"));
}

TEST_F(CallTest, ReceivedAudioPlaysInPairsAndFollowsTheSendersRate) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  // The two packets play together as "a1a2". Their code 3 sets playback to 16000, and their heads
  // give the partner levels 40 and 41.
  peer->Receive(Frame(0x20, Packet("2.340", "a1")) + Frame(0x20, Packet("2.341", "a2")));
  EXPECT_EQ(alice.audio.played, QList<QByteArray>{"a1a2"});
  EXPECT_TRUE(alice.audio.log.contains("playback rate 16000"));
  EXPECT_EQ(alice.partnerLevels.mid(alice.partnerLevels.size() - 2), (QList<int>{40, 41}));
  // A wrong length is dropped; a frame split across reads and garbage before
  // the marker are handled; the partner's talk-off clears the bar.
  const QByteArray b3 = Frame(0x20, Packet("9.350", "b3"));
  const QByteArray b4 = Frame(0x20, Packet("2.250", "b4"));
  const QByteArray b5 = Frame(0x20, Packet("2.250", "b5"));
  // b3 says 9 bytes but carries 2, so it is dropped. "junk" is skipped up to the next marker. b4
  // is cut after 5 bytes, inside its six-byte marker, and completed by the next read.
  peer->Receive(b3 + "junk" + b4.left(5));
  peer->Receive(b4.mid(5) + b5);
  EXPECT_EQ(alice.audio.played, (QList<QByteArray>{"a1a2", "b4b5"}));
  EXPECT_TRUE(alice.audio.log.contains("playback rate 8000"));
  // 0x31 from the partner drops the reported level to 0.
  peer->Receive(Frame(0x31));
  EXPECT_EQ(alice.partnerLevels.last(), 0);
  // A read with the banner is dropped whole, with the frame in it.
  peer->Receive("Welcome to ICS" + Frame(0x20, Packet("2.250", "c1")) +
                Frame(0x20, Packet("2.250", "c2")));
  // Nothing from the banner read is played, not even the two valid frames that follow it.
  EXPECT_EQ(alice.audio.played.size(), 2);
}

TEST_F(CallTest, TheSpeedTestBothWays) {
  TSide bob(clock, QStringLiteral("alice"));
  // Alice calls bob, bob answers and connects, and carry joins the two fake sockets by moving one
  // side's output into the other side's input.
  TFakeClientSocket *toBob = ConnectCaller(alice);
  bob.call.Requested();
  bob.call.Answer();
  bob.call.ConnectInfo("127.0.0.1", "33000");
  bob.socket->AcceptConnection();
  toBob->TakeSent();
  bob.socket->TakeSent();
  // Carries what one side sent to the other.
  const auto carry = [&](TFakeClientSocket *from, TFakeClientSocket *to) {
    QByteArray bytes;
    for (const QByteArray &s : from->TakeSent())
      bytes += s;
    const auto frames = Frames({bytes});
    to->Receive(bytes);
    return frames;
  };

  alice.call.SpeedTest();
  EXPECT_EQ(alice.lines.last(), "Call.png|Performimg Speed Test. You may experience a brief "
                                "sound pause momentarily.");
  EXPECT_EQ(Types(carry(toBob, bob.socket)), QList<int>{0x22});
  // The 2000 ms pass between bob sending his go and alice's fill reaching him, and that span is
  // the one in bob's result.
  clock.Advance(2000); // bob's go takes 2 s to arrive
  EXPECT_EQ(Types(carry(bob.socket, toBob)), QList<int>{0x26});
  const auto fill = carry(toBob, bob.socket);
  // The fill is three 0x23 frames of 51200 spaces each (153600 bytes, 150 KB), followed by the end
  // frame 0x24.
  ASSERT_EQ(Types(fill), (QList<int>{0x23, 0x23, 0x23, 0x24}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(fill[i].second, QByteArray(51200, ' '));
  // 150 KB in 2 s: 75 KB/s.
  EXPECT_EQ(bob.lines.last(), "Call.png|alice can support upto wideband calls (upto 35 KB/s, "
                              "maximum quality).");

  // Bob asks for the reverse test and sends alice the code it measured.
  auto back = carry(bob.socket, toBob);
  // Bob answers with the reverse request 0x25 and sends the code he measured in a 0x30 frame. Code
  // "3" moves alice to 16000.
  EXPECT_EQ(Types(back), (QList<int>{0x25, 0x30}));
  EXPECT_EQ(back[1].second, "3");
  EXPECT_EQ(alice.lines.last(), "quality change = 16000");
  EXPECT_EQ(alice.call.OwnCode(), "3");
  clock.Advance(5000);
  EXPECT_EQ(Types(carry(toBob, bob.socket)), QList<int>{0x26});
  // This time bob fills and alice measures: 150 KB over the 5000 ms gives 30 KB/s and code "2". No
  // further reverse request follows.
  EXPECT_EQ(Types(carry(bob.socket, toBob)), (QList<int>{0x23, 0x23, 0x23, 0x24}));
  // 150 KB in 5 s: 30 KB/s; no further reverse test.
  EXPECT_EQ(alice.lines.last(), "Call.png|bob can support upto narrowband calls (upto 16 KB/s, "
                                "good quality).");
  back = carry(toBob, bob.socket);
  EXPECT_EQ(Types(back), QList<int>{0x30});
  EXPECT_EQ(back[0].second, "2");

  // Streaming comes back 2500 ms after each side's result.
  clock.Advance(TDirectCall::kStartStreamMs);
  EXPECT_EQ(alice.lines.last(), "start stream timer fire");
  EXPECT_TRUE(alice.call.Streaming());
  EXPECT_TRUE(bob.call.Streaming());
}

TEST_F(CallTest, AGoNobodyAskedForIsNotFilled) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  peer->TakeSent();
  // A go that arrives without a speed test of alice's own gets no fill. After SpeedTest, two goes
  // still produce only one fill.
  peer->Receive(Frame(0x26) + Frame(0x26));
  EXPECT_TRUE(peer->Sent().isEmpty());
  alice.call.SpeedTest();
  peer->Receive(Frame(0x26) + Frame(0x26)); // one test, one fill
  EXPECT_EQ(Types(Frames(peer->TakeSent())), (QList<int>{0x22, 0x23, 0x23, 0x23, 0x24}));
}

TEST_F(CallTest, PushToTalk) {
  TFakeClientSocket *peer = ConnectCaller(alice);
  alice.call.SetPushToTalk(true);
  clock.Advance(100);
  peer->Receive(Frame(0x29));
  // With push-to-talk on, the pong does not start streaming; capture opens only while talking.
  EXPECT_FALSE(alice.call.Streaming());
  alice.call.TalkDown();
  EXPECT_TRUE(alice.audio.capturing);
  peer->TakeSent();
  alice.call.TalkUp();
  EXPECT_FALSE(alice.audio.capturing);
  // Releasing sends 0x31, which the receiving side uses to clear the partner's level bar.
  EXPECT_EQ(Types(Frames(peer->TakeSent())), QList<int>{0x31});

  // A right click locks: releasing the button no longer stops.
  QString caption;
  QObject::connect(&alice.call, &TDirectCall::talkCaption, [&](const QString &c) { caption = c; });
  alice.call.TalkLockClick();
  EXPECT_EQ(caption, "Unlock");
  // While locked, TalkUp leaves capture running. The second lock click unlocks, stops capture and
  // sends 0x31.
  alice.call.TalkUp();
  EXPECT_TRUE(alice.audio.capturing);
  alice.call.TalkLockClick();
  EXPECT_EQ(caption, "Talk");
  EXPECT_FALSE(alice.audio.capturing);
  EXPECT_EQ(Types(Frames(peer->TakeSent())), QList<int>{0x31});

  alice.call.SetPushToTalk(false);
  // Turning push-to-talk off starts capture again on the connected call.
  EXPECT_TRUE(alice.audio.capturing);
}

TEST(CallRegistry, OneCallInTheProgramAndRingsTheRuleRefuses) {
  TVirtualClock clock;
  TPreferences prefs;
  prefs.calls = TWhoRule::Anyone;
  TConversationManager manager(clock);
  manager.SetPreferences(&prefs);
  manager.OwnName = [] { return QStringLiteral("alice"); };
  QStringList chat;
  manager.RequestCall = [&](const QString &p, int) { chat << "RequestCall(" + p + ")"; };
  manager.DeclineCall = [&](const QString &p) { chat << "DeclineCall(" + p + ")"; };
  manager.CallPort = [] { return std::uint16_t(33000); };
  TFakeListenSocket *listener = nullptr;
  manager.CallListener = [&] {
    auto l = std::make_unique<TFakeListenSocket>();
    listener = l.get();
    return l;
  };
  QStringList partners;
  QObject::connect(&manager, &TConversationManager::callPartnerChanged,
                   [&](const QString &p) { partners << p; });

  // A ring the rule accepts opens the conversation and rings there.
  manager.CallRequested(QStringLiteral("bob"));
  TConversation *bob = manager.Find(QStringLiteral("bob"));
  ASSERT_NE(bob, nullptr);
  // A request that the Anyone rule accepts opens bob's conversation, and that conversation's call
  // rings.
  EXPECT_EQ(bob->Call().State(), TDirectCall::TState::Ringing);
  // While it rings, another ring is declined at once and opens nothing, and
  // the user cannot place a second call.
  manager.CallRequested(QStringLiteral("carol"));
  // While one call rings, another request is declined at once. Carol's conversation is not opened,
  // and dave's button leaves his call Idle with no listener.
  EXPECT_EQ(chat, QStringList{"DeclineCall(carol)"});
  EXPECT_EQ(manager.Find(QStringLiteral("carol")), nullptr);
  TConversation *dave = manager.OpenConversation(QStringLiteral("dave"));
  dave->Call().CallButton(true);
  EXPECT_EQ(dave->Call().State(), TDirectCall::TState::Idle);
  EXPECT_EQ(listener, nullptr);

  // Closing the window hangs up; then a call can start.
  manager.Close(QStringLiteral("bob"));
  EXPECT_FALSE(manager.CallBusy());
  // Waits out the button rest that dave's earlier press started.
  clock.Advance(TDirectCall::kCallButtonMs);
  dave->Call().CallButton(true);
  EXPECT_EQ(chat.last(), "RequestCall(dave)");
  // The manager passes the answer to dave's conversation, and its listener then accepts the link.
  manager.CallAnswered(QStringLiteral("dave"));
  ASSERT_NE(listener->Incoming(), nullptr);
  EXPECT_EQ(manager.CallPartner(), "dave");
  manager.Close(QStringLiteral("dave"));
  // callPartnerChanged reported "dave" when the call connected and "" when his window closed.
  EXPECT_EQ(partners, (QStringList{"dave", ""}));

  // The rule refuses: declined, nothing opens.
  prefs.calls = TWhoRule::Nobody;
  manager.CallRequested(QStringLiteral("erin"));
  EXPECT_EQ(chat.last(), "DeclineCall(erin)");
  EXPECT_EQ(manager.Find(QStringLiteral("erin")), nullptr);
}

} // namespace

namespace {

TEST(CallAudio, TheGateTheRatesAndTheVolumesOverTheDevices) {
  TVirtualClock clock;
  // At 8000 Hz a 160-sample chunk is 320 bytes. 28 chunks of 20 ms each make the 560 ms advanced
  // below.
  TFakeAudioDevices devices(clock);
  // At 8000 samples per second a chunk is 160 samples: 5 silent chunks, 3
  // loud ones (level 1000), then silence again.
  devices.signal =
      PcmSquare(0, 2, 160 * 5) + PcmSquare(1000, 2, 160 * 3) + PcmSquare(0, 2, 160 * 20);
  TCallAudioDevices audio(devices);
  QList<double> levels;
  audio.OnChunk = [&](const QByteArray &chunk, double rms) {
    EXPECT_EQ(chunk.size(), 320);
    levels << rms;
  };
  audio.OpenCapture(8000);
  clock.Advance(28 * 20);
  // The loud chunks, then those that end within 100 ms after the last of them.
  EXPECT_EQ(levels, (QList<double>{1000, 1000, 1000, 0, 0, 0, 0, 0}));
  audio.SetCaptureRate(16000);
  // Changing the capture rate reopens the device, so it was opened at 8000 and then at 16000.
  EXPECT_EQ(devices.LastCapture()->openedRates, (QList<int>{8000, 16000}));

  audio.SetPlaybackVolume(125); // half the default
  audio.OpenPlayback(8000);
  audio.Play(PcmSamples({1000, -1000}));
  audio.SetPlaybackRate(6000);
  // A volume of 125 halves each sample, so 1000 becomes 500. The playback device was opened at
  // 8000 and reopened at 6000.
  EXPECT_EQ(devices.LastPlayback()->Played(), PcmSamples({500, -500}));
  EXPECT_EQ(devices.LastPlayback()->openedRates, (QList<int>{8000, 6000}));
}

} // namespace
