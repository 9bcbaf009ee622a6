// The chat server's brokering of direct calls between two signed-in
// accounts, and the demo account's echo of a call.
#include "RawClient.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

class CallBrokerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(f.started);
    alice = f.Chat("alice", "alice-pw");
    bob = f.Chat("bob", "bob-pw");
    carol = f.Chat("carol", "carol-pw");
    ASSERT_TRUE(alice && bob && carol);
  }
  // alice rings bob on port 33000; bob hears it.
  void Ring() {
    alice->Send(0x72, {"bob", "33000"});
    const auto ring = bob->WaitFor(0x72);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->fields, QStringList{"alice"});
  }

  TLocalNetFixture f;
  std::unique_ptr<TRawClient> alice, bob, carol;
};

TEST_F(CallBrokerTest, AnAnswerTellsTheCallerAndGivesTheCalleeTheCallersAddress) {
  Ring();
  // Only the one rung answers.
  carol->Send(0x73, {"alice"});
  EXPECT_FALSE(carol->Got(0x76));
  EXPECT_FALSE(alice->Got(0x73, 0));

  bob->Send(0x73, {"alice"});
  const auto answered = alice->WaitFor(0x73);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->fields, QStringList{"bob"});
  const auto info = bob->WaitFor(0x76);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fields, (QStringList{"alice", "127.0.0.1", "33000"}));
  // A second answer brings nothing more.
  bob->Send(0x73, {"alice"});
  QTest::qWait(200);
  EXPECT_EQ(bob->Count(0x76), 1);
}

TEST_F(CallBrokerTest, DeclinesAndHangUpsReachOnlyTheOtherEnd) {
  Ring();
  carol->Send(0x74, {"alice"}); // carol was not rung
  bob->Send(0x74, {"alice"});
  const auto declined = alice->WaitFor(0x74);
  ASSERT_TRUE(declined);
  EXPECT_EQ(declined->fields, QStringList{"bob"});
  EXPECT_EQ(alice->Count(0x74), 1);

  Ring();
  carol->Send(0x75, {"alice"});
  alice->Send(0x75, {"bob"});
  const auto ended = bob->WaitFor(0x75);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->fields, QStringList{"alice"});
  EXPECT_FALSE(alice->Got(0x75));
  // The call is over: an answer now does nothing.
  bob->Send(0x73, {"alice"});
  EXPECT_FALSE(bob->Got(0x76));
}

TEST_F(CallBrokerTest, OfflinePartnersAndBadPorts) {
  carol.reset(); // carol signs off
  QTest::qWait(100);
  alice->Send(0x72, {"carol", "33000"});
  const auto failed = alice->WaitFor(0x77);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->fields, (QStringList{"carol", "1"}));

  for (const char *port : {"", "x", "0", "65536"})
    alice->Send(0x72, {"bob", port});
  EXPECT_FALSE(bob->Got(0x72));

  // A partner who leaves mid-call fails it as offline.
  Ring();
  bob.reset();
  const auto gone = alice->WaitFor(0x77);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->fields, (QStringList{"bob", "1"}));
}

// A frame of the call link with an empty payload.
QByteArray Empty(char type) {
  return QByteArray("MCP431\0\0", 8) + type;
}

TEST_F(CallBrokerTest, TheDemoAccountAnswersAndEchoes) {
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  alice->Send(0x72, {"Kivi", QString::number(listener.serverPort())});
  const auto answered = alice->WaitFor(0x73);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->fields, QStringList{"Kivi"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 3000));
  QTcpSocket *link = listener.nextPendingConnection();
  QByteArray heard;
  QObject::connect(link, &QTcpSocket::readyRead, [&] { heard += link->readAll(); });

  // An audio frame comes back as it went; a ping is answered; the speed
  // test's first step is answered with the go.
  const QByteArray audio = QByteArray("MCP431\0\x05\x20", 9) + "\x91\x8b\x96\x65\xd1";
  link->write(audio + Empty(0x28) + Empty(0x22));
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() >= audio.size() + 18; }, 3000));
  EXPECT_EQ(heard, audio + Empty(0x29) + Empty(0x26));

  // Hanging up ends the echo's link.
  alice->Send(0x75, {"Kivi"});
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return link->state() != QAbstractSocket::ConnectedState; }, 3000));
}

} // namespace
