// The video server with real cam clients over loopback: the demo account's
// test pattern, views, blocks, stops, the sign-in checks and the pacing of a
// viewer by its acknowledgements.
#include "RawClient.h"
#include "cams/CMarroCamClient.h"
#include "cams/CRoomCams.h"
#include "protocol/UFrame.h"
#include "protocol/USideFrame.h"
#include "support/CFakeCamera.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A cam client over a real socket with what it heard.
struct TCamSeat {
  TCamSeat(TClock &clock, const QString &name, const QString &password, quint16 port) : name(name) {
    auto cameraOwned = std::make_unique<TFakeCamera>(clock, QStringList{"Test Pattern"}, 100);
    camera = cameraOwned.get();
    client = std::make_unique<TMarroCamClient>(clock, CreateTcpSocket(), std::move(cameraOwned));
    client->OnCamWelcome = [this](const QString &) {
      ++welcomes;
      client->JoinVideoRoom(room);
    };
    client->OnCamBroadcasters = [this](const QStringList &names) { lists << names.join(u','); };
    client->OnCamFrame = [this](const QString &sender, const QByteArray &jpeg) {
      frames << sender;
      pictures << QImage::fromData(jpeg, "JPG");
    };
    const auto note = [this](const char *what) {
      return [this, what](const QString &who) { events << QString::fromLatin1(what) + who; };
    };
    client->OnCamBroadcastStarted = note("started:");
    client->OnCamBroadcastStopped = note("stopped:");
    client->OnCamBlocked = note("blocked:");
    client->OnCamUnblocked = note("unblocked:");
    client->OnCamViewEnded = note("ended:");
    client->OnCamViewStopped = note("stopped viewing:");
    client->OnCamAuthFailed = [this] { events << "auth failed"; };
    client->OnCamLoggedInElsewhere = [this] { events << "elsewhere"; };
    client->OnCamMaxViewing = [this] { events << "max viewing"; };
    client->OnCamDisconnect = [this] { events << "disconnect"; };
    client->Connect(name, password, QString::number(port), "127.0.0.1");
  }
  bool Ready() {
    return QTest::qWaitFor([this] { return !lists.isEmpty(); }, 5000);
  }
  QString name;
  QString room = "Lobby";
  TFakeCamera *camera = nullptr;
  std::unique_ptr<TMarroCamClient> client;
  int welcomes = 0;
  QStringList lists, frames, events;
  QList<QImage> pictures;
};

class VideoServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    f.options.videoPort = 0;
    clock = &f.UseVirtualClock();
    ASSERT_TRUE(f.started);
    ASSERT_NE(f.net->VideoPort(), 0);
    for (const char *name : {"alice", "bob", "carol"})
      f.net->JoinRoomAs(name, "Lobby");
  }
  std::unique_ptr<TCamSeat> Seat(const QString &name) {
    return std::make_unique<TCamSeat>(*clock, name, name + "-pw", f.net->VideoPort());
  }
  // Frames keep coming to the seat (within 5 s of moving the clock).
  bool FramesArrive(TCamSeat &seat, qsizetype count = 1) {
    QTest::qWait(20);
    return QTest::qWaitFor(
        [&] {
          Run(500);
          return seat.frames.size() >= count;
        },
        5000);
  }
  // The seat heard this event within 3 s.
  static bool Heard(const TCamSeat &seat, const QString &event) {
    return QTest::qWaitFor([&] { return seat.events.contains(event); }, 3000);
  }
  // No frame reaches the seat while the clock moves on this far.
  bool NoFramesFor(TCamSeat &seat, int ms) {
    seat.frames.clear();
    Run(ms);
    return seat.frames.isEmpty();
  }
  // Moves the clocks on in steps, letting the sockets deliver.
  void Run(int ms, int step = 100) {
    for (int t = 0; t < ms; t += step) {
      clock->Advance(step);
      QTest::qWait(5);
    }
  }

  TLocalNetFixture f;
  TVirtualClock *clock = nullptr;
};

TEST_F(VideoServerTest, TheDemoAccountsTestPatternArrivesAs240By180Jpegs) {
  auto alice = Seat("alice");
  ASSERT_TRUE(alice->Ready());
  EXPECT_EQ(alice->lists, QStringList{"Kivi"});
  alice->client->ViewCam("Kivi");
  ASSERT_TRUE(FramesArrive(*alice, 3));
  for (const QImage &picture : alice->pictures)
    EXPECT_EQ(picture.size(), QSize(240, 180));
  EXPECT_EQ(alice->frames.first(), "Kivi");
}

TEST_F(VideoServerTest, BroadcastsAreAnnouncedAndRelayedWithTheEcho) {
  auto alice = Seat("alice");
  auto bob = Seat("bob");
  ASSERT_TRUE(alice->Ready() && bob->Ready());
  bob->client->SetDevice(1);
  bob->client->SetFrameRate(2);
  bob->client->StartBroadcast();
  ASSERT_TRUE(Heard(*alice, "started:bob"));
  EXPECT_TRUE(Heard(*bob, "started:bob"));
  alice->client->ViewCam("BOB");
  bob->client->ViewCam("bob"); // the own echo
  ASSERT_TRUE(FramesArrive(*alice, 3) && FramesArrive(*bob, 3));
  EXPECT_EQ(alice->frames.first(), "bob");
  EXPECT_EQ(alice->pictures.first().size(), QSize(240, 180));
  EXPECT_EQ(f.net->CamBroadcasters("Lobby"), (QStringList{"Kivi", "bob"}));

  // Stopping ends the views and is announced.
  bob->client->StopBroadcast();
  ASSERT_TRUE(Heard(*alice, "stopped:bob"));
  EXPECT_TRUE(alice->events.contains("ended:bob"));
  EXPECT_TRUE(NoFramesFor(*alice, 2000));
}

TEST_F(VideoServerTest, BlockUnblockAndStopViewing) {
  auto alice = Seat("alice");
  auto bob = Seat("bob");
  ASSERT_TRUE(alice->Ready() && bob->Ready());
  bob->client->SetDevice(1);
  bob->client->StartBroadcast();
  ASSERT_TRUE(Heard(*alice, "started:bob"));
  alice->client->ViewCam("bob");
  ASSERT_TRUE(FramesArrive(*alice));

  bob->client->BlockViewer("alice");
  ASSERT_TRUE(Heard(*alice, "blocked:bob"));
  EXPECT_TRUE(NoFramesFor(*alice, 2000));
  // A blocked viewer asking again is told so and gets nothing.
  alice->events.clear();
  alice->client->ViewCam("bob");
  ASSERT_TRUE(Heard(*alice, "blocked:bob"));
  EXPECT_TRUE(NoFramesFor(*alice, 1000));

  bob->client->UnblockViewer("Alice");
  ASSERT_TRUE(Heard(*alice, "unblocked:bob"));
  alice->client->ViewCam("bob");
  ASSERT_TRUE(FramesArrive(*alice));

  alice->client->StopViewing("bob");
  ASSERT_TRUE(Heard(*alice, "stopped viewing:bob"));
  EXPECT_TRUE(NoFramesFor(*alice, 2000));
}

TEST_F(VideoServerTest, RefusesAWrongPasswordAndEndsAnOlderSignIn) {
  TCamSeat wrong(*clock, "alice", "nope", f.net->VideoPort());
  ASSERT_TRUE(Heard(wrong, "disconnect"));
  EXPECT_EQ(wrong.events, (QStringList{"auth failed", "disconnect"}));
  EXPECT_EQ(wrong.welcomes, 0);

  auto first = Seat("bob");
  ASSERT_TRUE(first->Ready());
  TCamSeat second(*clock, "BOB", "bob-pw", f.net->VideoPort());
  ASSERT_TRUE(second.Ready());
  ASSERT_TRUE(Heard(*first, "disconnect"));
  EXPECT_EQ(first->events, (QStringList{"elsewhere", "disconnect"}));
  Run(12000, 1000);
  EXPECT_EQ(first->welcomes, 1); // never tried again
}

// A member who floods the room with cam starts and stops and never reads
// what he is sent: his queue fills, he is dropped, and the others go on.
// A flooder who does not read is either dropped when his queue fills, or held
// back: the server stops taking his bytes while it cannot send him his own
// (which one comes first depends on the machine's timing). Either way the
// server's memory stays bounded and the others go on.
TEST_F(VideoServerTest, AFlooderWhoDoesNotReadIsDroppedOrHeldBackAndTheOthersGoOn) {
  QStringList log;
  f.net->OnLog = [&log](const QString &line) { log << line; };
  // Small queues, so that a flood of small messages fills one soon.
  f.net->Video()->Limits().sendBuffer = 16 * 1024;
  f.net->Video()->Limits().maxPendingWrite = 256 * 1024;
  const quint16 port = f.net->VideoPort();
  const auto frame = [](std::uint8_t type, const QStringList &fields) {
    return *BuildSideFrame("MVV9P2", type, JoinFields(fields), 0xA5);
  };

  // Bob, in the room, reads on a thread of his own as fast as the bytes come.
  std::atomic<bool> bobIn{false}, bobClosed{false}, stop{false};
  std::atomic<qint64> bobBytes{0};
  std::unique_ptr<QThread> reader(QThread::create([&] {
    QTcpSocket bob;
    bob.connectToHost("127.0.0.1", port);
    if (!bob.waitForConnected(3000))
      return;
    bob.write(frame(0x10, {"bob", "bob-pw"}) + frame(0x17, {"Lobby", "nav"}));
    bobIn = true;
    while (!stop && bob.state() == QAbstractSocket::ConnectedState)
      if (bob.waitForReadyRead(20))
        bobBytes += bob.readAll().size();
    bobClosed = bob.state() != QAbstractSocket::ConnectedState;
  }));
  reader->start();
  const auto stopReader = qScopeGuard([&] {
    stop = true;
    reader->wait();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobIn && bobBytes > 0; }, 3000));

  QTcpSocket alice;
  alice.setReadBufferSize(1);
  alice.connectToHost("127.0.0.1", port);
  ASSERT_TRUE(alice.waitForConnected(3000));
  alice.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  alice.write(frame(0x10, {"alice", "alice-pw"}) + frame(0x17, {"Lobby", "nav"}));
  // Welcomed (the first byte of it, all she takes in) before the flood.
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice.bytesAvailable() > 0; }, 3000));
  QByteArray toggles;
  for (int i = 0; i < 1000; ++i)
    toggles += frame(0x11, {"alice", "0"}) + frame(0x15, {});
  // A thousand toggles at a time, as fast as the server takes them, until
  // the server closes the connection or takes nothing more of hers for 3 s
  // (at most 400,000 toggles).
  int batches = 0;
  QElapsedTimer timer, still;
  timer.start();
  still.start();
  qint64 unsent = -1;
  bool heldBack = false;
  while (alice.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 30000) {
    if (alice.bytesToWrite() < toggles.size() && batches < 400) {
      alice.write(toggles);
      ++batches;
    }
    if (alice.bytesToWrite() != unsent) {
      unsent = alice.bytesToWrite();
      still.restart();
    } else if (unsent > 0 && still.elapsed() > 3000) {
      heldBack = true;
      break;
    }
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(heldBack || alice.state() != QAbstractSocket::ConnectedState)
      << batches << " thousand toggles";
  if (!heldBack) {
    EXPECT_EQ(log.filter("alice does not read what he is sent").size(), 1)
        << log.join('\n').toStdString();
  }
  EXPECT_TRUE(log.filter("bob does not read").isEmpty()) << log.join('\n').toStdString();
  // Bob heard the flood and is still there; the server still serves.
  EXPECT_GT(bobBytes, 100 * 1000);
  auto carol = Seat("carol");
  EXPECT_TRUE(carol->Ready());
  EXPECT_FALSE(bobClosed);
}

TEST_F(VideoServerTest, OnlyTheAccountsOwnRoomCanBeJoined) {
  TCamSeat elsewhere(*clock, "alice", "alice-pw", f.net->VideoPort());
  elsewhere.room = "Secret Room";
  ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.welcomes == 1; }, 3000));
  QTest::qWait(200);
  EXPECT_TRUE(elsewhere.lists.isEmpty());
}

TEST_F(VideoServerTest, ALimitOfViewsAnswersMaxViewing) {
  f.options.maxCamViews = 1;
  f.net.reset();
  f.Start();
  for (const char *name : {"alice", "bob"})
    f.net->JoinRoomAs(name, "Lobby");
  auto alice = Seat("alice");
  auto bob = Seat("bob");
  ASSERT_TRUE(alice->Ready() && bob->Ready());
  bob->client->SetDevice(1);
  bob->client->StartBroadcast();
  ASSERT_TRUE(Heard(*alice, "started:bob"));
  alice->client->ViewCam("Kivi");
  alice->client->ViewCam("bob");
  ASSERT_TRUE(Heard(*alice, "max viewing"));
}

// The room's video of a newcomer views the room's broadcasters one a second,
// in the order the server lists them (the order they started in).
TEST_F(VideoServerTest, ANewcomerViewsTheBroadcastersOneASecondInListOrder) {
  QFile accounts(f.dir.filePath("accounts.ini"));
  ASSERT_TRUE(accounts.open(QIODevice::Append));
  for (int i = 1; i <= 4; ++i)
    accounts.write(QStringLiteral("[cam%1]\nPassword=cam%1-pw\n").arg(i).toLatin1());
  accounts.close();
  clock = &f.UseVirtualClock();
  const QStringList casters{"cam3", "cam1", "bob", "cam4", "cam2"};
  std::vector<std::unique_ptr<TCamSeat>> seats;
  for (const QString &name : casters) {
    f.net->JoinRoomAs(name, "Lobby");
    seats.push_back(std::make_unique<TCamSeat>(*clock, name, name + "-pw", f.net->VideoPort()));
    ASSERT_TRUE(seats.back()->Ready());
    seats.back()->client->SetDevice(1);
    seats.back()->client->StartBroadcast();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.net->CamBroadcasters("Lobby").size() == seats.size() + 1; }, 3000));
  }
  f.net->JoinRoomAs("alice", "Lobby");

  auto socket = CreateTcpSocket();
  TMarroCamClient client(*clock, std::move(socket),
                         std::make_unique<TFakeCamera>(*clock, QStringList{"Test Pattern"}));
  TRoomCams cams(*clock, client);
  cams.OwnName = [] { return QStringLiteral("alice"); };
  cams.Password = [] { return QStringLiteral("alice-pw"); };
  cams.RoomName = [] { return QStringLiteral("Lobby"); };
  QStringList order; // senders in the order their first frame came
  QObject::connect(&cams, &TRoomCams::frameShown, [&](const QString &name, const QImage &, bool) {
    if (!order.contains(name))
      order << name;
  });
  cams.SetRights("127.0.0.1", QString::number(f.net->VideoPort()));
  cams.SetVideo(true, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cams.PendingViews().size() == 6; }, 3000));
  EXPECT_EQ(cams.PendingViews(), (QStringList{"Kivi", "cam3", "cam1", "bob", "cam4", "cam2"}));
  // A view goes each whole second; counted half a second later, each second
  // shows one more cam, in that order.
  QList<qsizetype> seen;
  Run(500);
  for (int second = 0; second < 6; ++second) {
    Run(1000);
    seen << order.size();
  }
  EXPECT_EQ(order, (QStringList{"Kivi", "cam3", "cam1", "bob", "cam4", "cam2"}));
  EXPECT_EQ(seen, (QList<qsizetype>{1, 2, 3, 4, 5, 6}));
}

// A viewer that reads but never acknowledges gets the first two frames of a
// view and then nothing, however many the broadcaster sends: no queue builds.
TEST_F(VideoServerTest, AViewerGetsANewFrameOnlyAfterAcknowledgingTheLast) {
  QTcpSocket raw;
  raw.connectToHost("127.0.0.1", f.net->VideoPort());
  ASSERT_TRUE(raw.waitForConnected(3000));
  TSideFrameBuffer buffer(kVideoServerMarker, kDefaultSideMask);
  QList<TSideFrame> got;
  QObject::connect(&raw, &QTcpSocket::readyRead, [&] {
    buffer.AppendReceived(raw.readAll());
    while (auto frame = buffer.ExtractFrame())
      got.append(*frame);
  });
  const auto send = [&](int type, const QStringList &fields) {
    raw.write(*BuildSideFrame(kVideoServerMarker, std::uint8_t(type), JoinFields(fields),
                              kDefaultSideMask));
  };
  const auto framesSeen = [&] {
    return std::count_if(got.begin(), got.end(),
                         [](const TSideFrame &frame) { return frame.type == 0x16; });
  };
  send(0x10, {"carol", "carol-pw"});
  send(0x17, {"Lobby", "nav"});
  send(0x13, {"Kivi"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 3000));
  Run(4000);
  EXPECT_EQ(framesSeen(), 2);
  send(0x26, {"Kivi"});
  QTest::qWait(20);
  Run(1000);
  EXPECT_EQ(framesSeen(), 3);
}

} // namespace
