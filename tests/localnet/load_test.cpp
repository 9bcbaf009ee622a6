// Load: a busy room sheds posts where they start, and a member who reads is
// never taken for one who does not.

#include "RawClient.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr std::uint8_t kJoinRoom = 0x17, kRoomJoined = 0x14, kPost = 0x15, kPing = 0x52;

// Puts the members in the room "Busy".
void JoinBusy(const std::vector<TRawClient *> &members) {
  for (TRawClient *member : members) {
    member->Send(kJoinRoom, {QStringLiteral("Busy")});
    ASSERT_TRUE(member->WaitFor(kRoomJoined));
  }
}

// Everything the members sent before a ping's reply was handled before it.
void Settle(const std::vector<TRawClient *> &members) {
  for (TRawClient *member : members) {
    member->Send(kPing, {});
    ASSERT_TRUE(member->WaitFor(kPing));
  }
}

TEST(LocalNetLoad, ARoomPassesPostsOnAtItsRate) {
  TLocalNetFixture f;
  f.options.roomBytesPerSecond = 1000;
  f.options.roomByteBurst = 1000;
  TVirtualClock &clock = f.UseVirtualClock();
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(alice && bob);
  JoinBusy({alice.get(), bob.get()});

  // Each post costs (5 + 95) bytes times 2 members = 200 of the allowance; a
  // post passes while the allowance is above zero (alice's own share, 500 a
  // second, is below zero by then).
  const QString text(95, u'p');
  const struct {
    int advanceMs;
    int posts;
    int passed;
  } steps[] = {
      {0, 8, 5},    // 1000 -> 0, the sixth finds 0
      {1000, 8, 5}, // refilled to 1000
      {500, 8, 3},  // 500 -> 300 -> 100 -> -100
      {250, 2, 1},  // -100 + 250 = 150 -> -50
      {5000, 0, 0}, // refills no further than 1000
      {0, 6, 5},
  };
  int received = 0;
  for (const auto &step : steps) {
    SCOPED_TRACE(step.advanceMs);
    clock.Advance(step.advanceMs);
    for (int i = 0; i < step.posts; ++i)
      alice->Send(kPost, {text});
    Settle({alice.get(), bob.get()});
    received += step.passed;
    EXPECT_EQ(bob->Count(kPost), received);
    EXPECT_EQ(alice->Count(kPost), received);
  }
}

// One member floods the room past its rate: his posts stop, but the others
// still speak within their share (the rate and burst over three members).
TEST(LocalNetLoad, OneMembersFloodDoesNotSilenceTheOthers) {
  TLocalNetFixture f;
  f.options.roomBytesPerSecond = 3000;
  f.options.roomByteBurst = 3000;
  TVirtualClock &clock = f.UseVirtualClock();
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(alice && bob && carol);
  const std::vector<TRawClient *> all = {alice.get(), bob.get(), carol.get()};
  JoinBusy(all);
  // Each post costs (5 + 95) or (3 + 97) bytes times 3 members = 300. The
  // room's 3000 and alice's share of 1000 go in ten posts; the other ten of
  // her flood are dropped.
  for (int i = 0; i < 20; ++i)
    alice->Send(kPost, {QString(95, u'a')});
  Settle(all);
  EXPECT_EQ(carol->Count(kPost), 10);
  // Bob and carol still speak, each within his share: four posts of 300
  // from 1000, the fifth dropped.
  for (int i = 0; i < 5; ++i) {
    bob->Send(kPost, {QString(97, u'b')});
    carol->Send(kPost, {QString(95, u'c')});
  }
  Settle(all);
  EXPECT_EQ(alice->Count(kPost), 10 + 8);
  // A second later the room has 600 again (-2400 + 3000), which alice's
  // flood takes in two posts; the rest of it is dropped (her share is
  // below zero), and bob still speaks on his share (-200 + 1000).
  clock.Advance(1000);
  for (int i = 0; i < 5; ++i)
    alice->Send(kPost, {QString(95, u'a')});
  Settle(all);
  bob->Send(kPost, {QString(97, u'b')});
  Settle(all);
  EXPECT_EQ(carol->Count(kPost), 10 + 8 + 2 + 1);
}

TEST(LocalNetLoad, AMemberWhoReadsIsNeverDroppedWhileTheServerIsBusy) {
  TLocalNetFixture f;
  TConnectionLimits limits;
  limits.maxPendingWrite = 64 * 1024;
  limits.sendBuffer = 16 * 1024;
  f.Restart(limits);
  const quint16 port = f.net->ChatPort();

  // bob reads on a thread of his own, as fast as the bytes come.
  std::atomic<bool> bobIn{false}, stop{false};
  std::atomic<qint64> bobBytes{0};
  std::unique_ptr<QThread> reader(QThread::create([&] {
    TRawClient bob;
    if (!bob.Connect(port) || !bob.ChatSignIn(QStringLiteral("bob"), QStringLiteral("bob-pw")))
      return;
    bob.CountOnly();
    bobIn = true;
    while (!stop) {
      bob.Pump(20);
      bobBytes = bob.BytesRead();
    }
  }));
  reader->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobIn.load(); }, 5000));
  // carol signs in and then stops reading.
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(carol);
  carol->StopReading();

  // The server is busy: 400 messages of 1.5 KB each for bob and carol, sent
  // without a turn of its event loop in between.
  const QStringList post{QStringLiteral("alice"), QString(1500, u'x')};
  int toBob = 0, toCarol = 0;
  for (int i = 0; i < 400; ++i) {
    toBob += f.net->SendTo(TServerRole::Chat, QStringLiteral("bob"), kPost, post) ? 1 : 0;
    toCarol += f.net->SendTo(TServerRole::Chat, QStringLiteral("carol"), kPost, post) ? 1 : 0;
  }
  EXPECT_EQ(toBob, 400) << "bob, who reads, was dropped";
  EXPECT_LT(toCarol, 400) << "carol, who does not read, was kept";
  EXPECT_TRUE(QTest::qWaitFor([&] { return bobBytes.load() >= 400 * 1500; }, 10000));
  stop = true;
  reader->wait();
}

TEST(LocalNetLoad, AMemberDroppedDuringAPostLeavesTheOthersTheirCopy) {
  TLocalNetFixture f;
  f.options.roomBytesPerSecond = f.options.roomByteBurst = 100 * 1024 * 1024;
  TConnectionLimits limits;
  limits.frameBurst = 1000;
  limits.byteBurst = 4 * 1024 * 1024;
  limits.maxPendingWrite = 256 * 1024;
  limits.sendBuffer = 4 * 1024;
  f.options.maxRoomPostBytes = 2000; // few, long posts fill carol's writes
  f.Restart(limits);
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(alice && carol);
  for (TRawClient *member : {alice.get(), carol.get()}) {
    member->Send(kJoinRoom, {QStringLiteral("Busy")});
    ASSERT_TRUE(member->WaitFor(kRoomJoined));
  }
  // bob joins last, so carol sits between alice and bob in the room; he reads
  // on a thread of his own, as fast as the bytes come, however busy this
  // thread (and the server in it) is.
  const quint16 port = f.net->ChatPort();
  std::atomic<bool> bobIn{false}, stop{false};
  std::atomic<int> bobPosts{0};
  std::unique_ptr<QThread> reader(QThread::create([&] {
    TRawClient bob;
    if (!bob.Connect(port) || !bob.ChatSignIn(QStringLiteral("bob"), QStringLiteral("bob-pw")))
      return;
    bob.Send(kJoinRoom, {QStringLiteral("Busy")});
    if (!bob.WaitFor(kRoomJoined))
      return;
    bobIn = true;
    while (!stop) {
      bob.Pump(20);
      bobPosts = bob.Count(kPost);
    }
  }));
  reader->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobIn.load(); }, 10000));

  carol->StopReading();
  const QString text(1500, u'p');
  for (int i = 0; i < 500; ++i)
    alice->Send(kPost, {text});
  alice->Send(kPing, {});
  ASSERT_TRUE(alice->WaitFor(kPing, 30000));
  EXPECT_EQ(alice->Count(kPost), 500);
  // Every post reached bob, who came after carol.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bobPosts.load() == 500; }, 30000)) << bobPosts.load();
  EXPECT_FALSE(f.net->RoomMembers(QStringLiteral("Busy")).contains(QStringLiteral("carol")))
      << "carol, who does not read, was kept";
  EXPECT_TRUE(f.net->RoomMembers(QStringLiteral("Busy")).contains(QStringLiteral("bob")));
  stop = true;
  reader->wait();
}

} // namespace
