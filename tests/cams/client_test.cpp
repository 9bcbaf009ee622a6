// The cam client against a scripted video server: sign-in bytes, the shrink
// of captured frames, pacing, acknowledgements and the reconnect rules.
#include "cam_fixture.h"

#include <QImage>

namespace {

// Connect gives the socket the host and port, and the hello frame goes out once the connection is
// accepted. The payload is 5 + 2 + 2 = 9 bytes, and each byte is XORed with A5, so "a" (61)
// becomes C4.
TEST_F(CamClientTest, SignsInWithHelloWhenTheConnectionOpens) {
  client->Connect("alice", "pw", "7067", "127.0.0.1");
  EXPECT_EQ(socket->Host(), "127.0.0.1");
  EXPECT_EQ(socket->Port(), "7067");
  socket->AcceptConnection();
  // "alice" C0 80 "pw", masked with A5, behind "MVV9P2", length 9, type 10.
  EXPECT_EQ(socket->TakeSent(), QList<QByteArray>{QByteArray::fromHex("4d5656395032"
                                                                      "0009"
                                                                      "10"
                                                                      "c4c9ccc6c06525d5d2")});
}

// Frames wider than high scale to 240 wide, and all others, squares included, to 220 high, keeping
// the ratio. For example, 640 x 480 gives 240 x 180, and 480 x 640 gives 480 x 220 / 640 = 165 x
// 220. Small frames are scaled up, so 100 x 50 becomes 240 x 120. A side that would round to 0
// stays 1. A frame with a zero side gives an invalid size and a null image.
TEST(CamShrinkTest, LandscapeTo240WideOtherwise220High) {
  struct TCase {
    QSize source, shrunk;
  };
  const TCase cases[] = {{{640, 480}, {240, 180}},
                         {{480, 640}, {165, 220}},
                         {{300, 300}, {220, 220}},
                         {{1920, 1080}, {240, 135}},
                         {{240, 180}, {240, 180}},
                         {{100, 50}, {240, 120}},
                         // Extreme ratios keep at least one pixel.
                         {{10000, 1}, {240, 1}},
                         {{1, 10000}, {1, 220}},
                         {{241, 1}, {240, 1}},
                         // Nothing to shrink.
                         {{0, 0}, {}},
                         {{0, 480}, {}}};
  for (const TCase &c : cases) {
    EXPECT_EQ(ShrunkFrameSize(c.source), c.shrunk) << c.source.width() << "x" << c.source.height();
    const QImage source(c.source, QImage::Format_RGB32);
    if (c.shrunk.isValid())
      EXPECT_EQ(ShrinkFrame(source).size(), c.shrunk);
    else
      EXPECT_TRUE(ShrinkFrame(source).isNull());
  }
}

TEST_F(CamClientTest, BroadcastsOneFrameInFiveAtRateTwoAs240By180Jpeg) {
  SignIn();
  // At rate 2 a frame goes every 500 ms; the camera reports every 100 ms, so one report in five is
  // sent.
  client->SetDevice(1);
  client->SetFrameRate(2);
  client->StartBroadcast();
  EXPECT_EQ(camera->Opened(), 1);
  const QList<TSent> start = TakeSent();
  ASSERT_EQ(start.size(), 1);
  EXPECT_EQ(start[0].type, 0x11);
  // The start frame carries the user name, the C0 80 separator and "0".
  EXPECT_EQ(start[0].payload, QByteArray("alice\xC0\x80"
                                         "0"));
  // The camera reports a frame every 100 ms; a frame goes when 500 ms have
  // passed since the last one sent (the client's creation at 0 counts).
  QList<std::int64_t> sentAt;
  for (int step = 0; step < 20; ++step) {
    clock.Advance(100);
    for (const TSent &sent : TakeSent()) {
      ASSERT_EQ(sent.type, 0x16);
      const QImage picture = QImage::fromData(sent.payload, "JPG");
      EXPECT_EQ(picture.size(), QSize(240, 180));
      sentAt.append(clock.TickCount());
    }
  }
  // Twenty 100 ms steps reach 2000 ms, giving four frames.
  EXPECT_EQ(sentAt, (QList<std::int64_t>{500, 1000, 1500, 2000}));

  // Stopping closes the camera and sends one stop frame of type 15; no picture frames follow in
  // the next 1000 ms.
  client->StopBroadcast();
  EXPECT_EQ(camera->Opened(), 0);
  clock.Advance(1000);
  const QList<TSent> after = TakeSent();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].type, 0x15);
}

TEST_F(CamClientTest, StartingWithoutADeviceOnlyTellsTheOwner) {
  SignIn();
  int noDevice = 0;
  client->OnCamNoDevice = [&] { ++noDevice; };
  // With no device chosen, starting calls OnCamNoDevice, opens nothing, sends nothing and does not
  // start broadcasting.
  client->SetDevice(-1);
  client->StartBroadcast();
  EXPECT_EQ(noDevice, 1);
  EXPECT_FALSE(client->Broadcasting());
  EXPECT_EQ(camera->OpenCalls(), 0);
  EXPECT_TRUE(socket->Sent().isEmpty());
}

TEST_F(CamClientTest, AcknowledgesEveryFrameOfASenderButTheFirstUntilTheNextWelcome) {
  SignIn();
  QStringList frames;
  client->OnCamFrame = [&](const QString &sender, const QByteArray &jpeg) {
    frames << sender + u'=' + QString::fromLatin1(jpeg);
  };
  const auto frameFrom = [](const QByteArray &sender) {
    return ServerFrame(0x16, sender + "\xC0\x80" + "JPEG");
  };
  QStringList acks;
  const auto takeAcks = [&] {
    for (const TSent &sent : TakeSent())
      acks << QString::number(sent.type, 16) + u':' + QString::fromLatin1(sent.payload);
  };
  // The first frame from each sender is not acknowledged; later ones get a type-26 frame carrying
  // the name as it came. Names compare without regard to case, so "ALICE" after "alice" is
  // acknowledged. Every frame still reaches OnCamFrame.
  socket->Receive(frameFrom("alice") + frameFrom("Bob"));
  takeAcks();
  EXPECT_TRUE(acks.isEmpty());
  socket->Receive(frameFrom("ALICE"));
  socket->Receive(frameFrom("alice"));
  takeAcks();
  EXPECT_EQ(acks, (QStringList{"26:ALICE", "26:alice"}));
  EXPECT_EQ(frames, (QStringList{"alice=JPEG", "Bob=JPEG", "ALICE=JPEG", "alice=JPEG"}));

  // A new sign-in starts every count again.
  acks.clear();
  // A welcome clears the counts: "alice", "bob", "alice" then gives one acknowledgement, for the
  // second "alice".
  socket->Receive(ServerFrame(0x10, "Welcome"));
  socket->Receive(frameFrom("alice"));
  socket->Receive(frameFrom("bob"));
  socket->Receive(frameFrom("alice"));
  takeAcks();
  EXPECT_EQ(acks, (QStringList{"26:alice"}));
}

TEST_F(CamClientTest, IgnoresAFrameWithoutSeparatorAndAReadWithTheGreeting) {
  SignIn();
  int frames = 0, lagReplies = 0;
  client->OnCamFrame = [&](const QString &, const QByteArray &) { ++frames; };
  client->OnCamLagReply = [&] { ++lagReplies; };
  // A frame without the C0 80 separator is not delivered.
  socket->Receive(ServerFrame(0x16, "aliceJPEG"));
  EXPECT_EQ(frames, 0);
  // A read that starts with the greeting text is dropped whole, so the lag reply frame appended to
  // it is lost; the same frame arriving alone is handled.
  socket->Receive(QByteArray("Welcome to ICS\r\n") + ServerFrame(0x25));
  EXPECT_EQ(lagReplies, 0);
  socket->Receive(ServerFrame(0x25));
  EXPECT_EQ(lagReplies, 1);
}

TEST_F(CamClientTest, KeepsTheBroadcastersInLowerCase) {
  SignIn();
  QStringList events;
  client->OnCamBroadcasters = [&](const QStringList &names) { events << names.join(u','); };
  client->OnCamBroadcastStarted = [&](const QString &name) { events << u'+' + name; };
  client->OnCamBroadcastStopped = [&](const QString &name) { events << u'-' + name; };
  // The list is stored lower-cased, while the event gets the names as sent. Type 22 removes Bob
  // and type 21 adds Carol; a second "carol" adds no duplicate but still raises the event.
  socket->Receive(ServerFrame(0x17, "Alice\xC0\x80"
                                    "BOB"));
  EXPECT_EQ(client->Broadcasters(), (QStringList{"alice", "bob"}));
  EXPECT_TRUE(client->IsBroadcaster("ALICE"));
  socket->Receive(ServerFrame(0x22, "Bob"));
  socket->Receive(ServerFrame(0x21, "Carol"));
  socket->Receive(ServerFrame(0x21, "carol"));
  EXPECT_EQ(client->Broadcasters(), (QStringList{"alice", "carol"}));
  // A list without a line changes nothing.
  socket->Receive(ServerFrame(0x17));
  EXPECT_EQ(client->Broadcasters(), (QStringList{"alice", "carol"}));
  EXPECT_EQ(events, (QStringList{"Alice,BOB", "-Bob", "+Carol", "+carol"}));
  // A closed connection forgets them.
  socket->PeerClose();
  EXPECT_TRUE(client->Broadcasters().isEmpty());
}

TEST_F(CamClientTest, BlockedViewersAreKeptUntilTheNextConnection) {
  SignIn();
  // Block and unblock send types 19 and 20 with the name as given, and a block is checked without
  // regard to case.
  client->BlockViewer("Bob");
  EXPECT_TRUE(client->IsBlocked("bob"));
  client->UnblockViewer("BOB");
  EXPECT_FALSE(client->IsBlocked("bob"));
  client->BlockViewer("carol");
  const QList<TSent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0].type, 0x19);
  EXPECT_EQ(sent[1].type, 0x20);
  EXPECT_EQ(sent[1].payload, "BOB");
  // After the lost connection, the reconnect 4000 ms later starts with no blocks kept.
  socket->PeerClose();
  clock.Advance(4000);
  socket->AcceptConnection();
  EXPECT_FALSE(client->IsBlocked("carol")); // the room sends its blocks again
}

// How a connection ends, and what follows: events with their times.
TEST_F(CamClientTest, ReconnectsTwiceUnlessTheEndWasFinal) {
  // Each case runs on its own rig. A lost connection is retried at 4000 and 8000 ms and, when both
  // retries fail, ends at 12000 ms. A type-30 frame before the loss, a refused password (23), a
  // sign-in elsewhere (24) or the user's Disconnect each end the connection at once with no retry.
  struct TCase {
    const char *name;
    std::function<void(TCamRig &)> end;
    QStringList expected;
  };
  const TCase cases[] = {
      {"lost connection, every retry fails",
       [](TCamRig &t) { t.socket->PeerClose(); },
       {"reconnecting@4000", "reconnecting@8000", "disconnect@12000"}},
      {"no-reconnect, then lost",
       [](TCamRig &t) {
         t.socket->Receive(ServerFrame(0x30));
         t.socket->PeerClose();
       },
       {"disconnect@0"}},
      {"refused password",
       [](TCamRig &t) { t.socket->Receive(ServerFrame(0x23)); },
       {"authfailed@0", "disconnect@0"}},
      {"signed in elsewhere",
       [](TCamRig &t) { t.socket->Receive(ServerFrame(0x24)); },
       {"elsewhere@0", "disconnect@0"}},
      {"the user's own close", [](TCamRig &t) { t.client->Disconnect(); }, {"disconnect@0"}},
  };
  for (const TCase &c : cases) {
    TCamRig t;
    t.SignIn();
    QStringList log;
    const std::int64_t start = t.clock.TickCount();
    const auto note = [&](const char *what) {
      log << QString::fromLatin1(what) + u'@' + QString::number(t.clock.TickCount() - start);
    };
    t.client->OnCamReconnecting = [&] { note("reconnecting"); };
    t.client->OnCamDisconnect = [&] { note("disconnect"); };
    t.client->OnCamAuthFailed = [&] { note("authfailed"); };
    t.client->OnCamLoggedInElsewhere = [&] { note("elsewhere"); };
    c.end(t);
    // Runs the events that ending the connection posted before time moves on.
    RunPostedEvents();
    // Five 4000 ms steps cover every retry, and each connection attempt still open is failed.
    for (int i = 0; i < 5; ++i) {
      t.clock.Advance(4000);
      if (t.socket->IsConnecting())
        t.socket->FailConnection();
    }
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST_F(CamClientTest, AWelcomeAfterAReconnectStartsTheAttemptsAgain) {
  SignIn();
  int disconnects = 0, reconnects = 0;
  client->OnCamDisconnect = [&] { ++disconnects; };
  client->OnCamReconnecting = [&] { ++reconnects; };
  // Each round loses the connection, reconnects after 4000 ms and gets a welcome. Three reconnects
  // with no disconnect show that the welcome resets the two-retry limit.
  for (int round = 0; round < 3; ++round) {
    socket->PeerClose();
    clock.Advance(4000);
    socket->AcceptConnection();
    socket->Receive(ServerFrame(0x10, "Welcome"));
  }
  EXPECT_EQ(reconnects, 3);
  EXPECT_EQ(disconnects, 0);
}

TEST(CamByteTextTest, KilobytesUpToOneMebibyteThenMegabytes) {
  // Up to 1048576 bytes inclusive, the count is divided by 1024 and shown with two decimals; above
  // that it is divided by 1048576. So 1536 gives 1.50 KB and 5767168 gives 5.50 MB.
  const std::pair<std::int64_t, const char *> cases[] = {{0, "0.00 KB"},
                                                         {1536, "1.50 KB"},
                                                         {1048576, "1024.00 KB"},
                                                         {1048577, "1.00 MB"},
                                                         {5767168, "5.50 MB"}};
  for (const auto &[bytes, text] : cases)
    EXPECT_EQ(ByteCountText(bytes), QString::fromLatin1(text)) << bytes;
}

} // namespace

namespace {

// The real camera adapter's test pattern, which every machine lists last:
// 640 x 480 pictures that change with the time, broadcast as 240 x 180 frames.
TEST(CamTestPatternTest, TheRealAdapterBroadcastsTheTestPattern) {
  TVirtualClock clock;
  // The real camera factory, used without a fake, must list "Test Pattern" last.
  std::unique_ptr<TCamera> camera = CreateCamera(clock);
  const QStringList devices = camera->Devices();
  ASSERT_FALSE(devices.isEmpty());
  EXPECT_EQ(devices.last(), "Test Pattern");
  TCamera *adapter = camera.get();
  auto socketOwned = std::make_unique<TFakeClientSocket>();
  TFakeClientSocket *socket = socketOwned.get();
  TMarroCamClient client(clock, std::move(socketOwned), std::move(camera));
  client.Connect("alice", "pw", "7067", "127.0.0.1");
  socket->AcceptConnection();
  socket->TakeSent();
  // The device number equal to the list's size selects the last device, the test pattern.
  client.SetDevice(int(devices.size()));
  client.SetFrameRate(2);
  client.StartBroadcast();
  EXPECT_TRUE(adapter->IsOpen());
  socket->TakeSent();

  // At rate 2, frames go at 500, 1000 and 1500 ms, each a 640 x 480 picture shrunk to 240 x 180.
  clock.Advance(500);
  const QImage first = adapter->CurrentFrame();
  EXPECT_EQ(first.size(), QSize(640, 480));
  clock.Advance(1000);
  EXPECT_NE(adapter->CurrentFrame(), first); // the bars move
  QList<QSize> sizes;
  for (const QByteArray &frame : socket->TakeSent()) {
    const TSent sent = Unframe(frame);
    EXPECT_EQ(sent.type, 0x16);
    sizes << QImage::fromData(sent.payload, "JPG").size();
  }
  EXPECT_EQ(sizes, (QList<QSize>{{240, 180}, {240, 180}, {240, 180}}));

  // Stopping closes the real adapter too.
  client.StopBroadcast();
  EXPECT_FALSE(adapter->IsOpen());
}

} // namespace
