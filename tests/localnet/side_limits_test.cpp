// The limits the voice, video and file servers hold every connection to: sign
// in in time, never fall silent (unless watching a room's cams), only so many
// connections from one address.
#include "RawClient.h"
#include "protocol/USideFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SideLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    f.options.voicePort = f.options.videoPort = f.options.filePort = 0;
    clock = &f.UseVirtualClock();
    ASSERT_TRUE(f.started);
  }
  std::unique_ptr<QTcpSocket> Open(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(socket->waitForConnected(3000));
    return socket;
  }
  // Moves the network's clock on in steps of a second, letting it work.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 1000) {
      clock->Advance(1000);
      QTest::qWait(2);
    }
    QTest::qWait(50);
  }
  static bool Closed(QTcpSocket &socket, int ms = 3000) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
  }
  static int OpenCount(const std::vector<std::unique_ptr<QTcpSocket>> &sockets) {
    int open = 0;
    for (const auto &socket : sockets)
      open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
  }

  TLocalNetFixture f;
  TVirtualClock *clock = nullptr;
};

// Twenty silent connections on each server: open at 14 s, all gone by 16 s.
TEST_F(SideLimitsTest, ConnectionsThatDoNotSignInAreDroppedAfter15Seconds) {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (quint16 port : {f.net->VoicePort(), f.net->VideoPort(), f.net->FilePort()})
    for (int i = 0; i < 20; ++i)
      sockets.push_back(Open(port));
  QTest::qWait(200); // all accepted before the clock moves
  Run(14000);
  EXPECT_EQ(OpenCount(sockets), 60);
  Run(2000);
  for (const auto &socket : sockets)
    EXPECT_TRUE(Closed(*socket));
}

// Signed in on the video server: one sits in the room (a viewer may watch in
// silence for as long as he likes), one never joins and says nothing more.
TEST_F(SideLimitsTest, ASilentVideoConnectionOutsideARoomIsDropped) {
  f.net->JoinRoomAs("alice", "Lobby");
  auto inRoom = Open(f.net->VideoPort());
  inRoom->write(*BuildSideFrame("MVV9P2", 0x10, JoinFields({"alice", "alice-pw"}), 0xA5) +
                *BuildSideFrame("MVV9P2", 0x17, JoinFields({"Lobby", "nav"}), 0xA5));
  auto outside = Open(f.net->VideoPort());
  outside->write(*BuildSideFrame("MVV9P2", 0x10, JoinFields({"bob", "bob-pw"}), 0xA5));
  // Both welcomed; the one in the room also hears its lists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside->bytesAvailable() > 0; }, 3000));
  Run(170000);
  EXPECT_EQ(outside->state(), QAbstractSocket::ConnectedState);
  Run(12000);
  EXPECT_TRUE(Closed(*outside));
  Run(600000);
  EXPECT_EQ(inRoom->state(), QAbstractSocket::ConnectedState);
}

TEST_F(SideLimitsTest, OneAddressHoldsOnlySoManyConnections) {
  f.options.maxSideConnectionsPerAddress = 3;
  f.Restart();
  ASSERT_TRUE(f.started);
  for (quint16 port : {f.net->VoicePort(), f.net->VideoPort(), f.net->FilePort()}) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 3; ++i)
      sockets.push_back(Open(port));
    auto fourth = Open(port);
    EXPECT_TRUE(Closed(*fourth)) << port;
    EXPECT_EQ(OpenCount(sockets), 3) << port;
    // One goes: a new one may come.
    sockets.front()->abort();
    QTest::qWait(50);
    auto next = Open(port);
    QTest::qWait(100);
    EXPECT_EQ(next->state(), QAbstractSocket::ConnectedState) << port;
  }
}

} // namespace
