// The kivora-localnet program itself: its options and what it prints.
#include "protocol/USideFrame.h"
#include "support/CLocalNetProcess.h"

#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The path to the program comes from a compile-time macro, so each test starts the build's own
// binary.
const QString kProgram = QStringLiteral(KIVORA_LOCALNET_PROGRAM);
// These are the names passed to Address and Port; all seven must resolve in both instances, to
// seven distinct ports each.
const QStringList kServers = {"web", "chat", "contact", "file", "voice", "main-voice", "video"};

// Both with the same options, on the same address.
TEST(LocalNetProgram, TwoInstancesWithEveryPortZeroRunSideBySide) {
  // Each instance gets its own temporary data folder, passed to Start.
  QTemporaryDir firstDir, secondDir;
  TLocalNetProcess first, second;
  ASSERT_TRUE(first.Start(kProgram, firstDir.path(), TLocalNetProcess::AnyPortOptions()))
      << first.Log().toStdString();
  ASSERT_TRUE(second.Start(kProgram, secondDir.path(), TLocalNetProcess::AnyPortOptions()))
      << second.Log().toStdString();
  // One set spans both instances, so a port reused by one server in the same instance, or across
  // the two instances, fails the check below.
  QSet<quint16> ports;
  for (const TLocalNetProcess *program : {&first, &second})
    for (const QString &server : kServers) {
      // Tags each failure below with the server it came from.
      SCOPED_TRACE(server.toStdString());
      EXPECT_TRUE(program->Address(server).startsWith(QStringLiteral("127.0.0.1:")));
      const quint16 port = program->Port(server);
      // A zero here would mean the printed address still holds the requested port and not the one
      // actually bound.
      EXPECT_NE(port, 0);
      EXPECT_FALSE(ports.contains(port)) << port;
      ports.insert(port);
    }
}

// The main room's voice port is the voice server's: a voice sign-in of
// somebody who is not on the chat server is told not to come back.
TEST(LocalNetProgram, TheMainRoomsVoicePortIsServedByTheVoiceServer) {
  QTemporaryDir dir;
  TLocalNetProcess program;
  ASSERT_TRUE(program.Start(kProgram, dir.path(), TLocalNetProcess::AnyPortOptions()));
  for (const QString &server : {QStringLiteral("voice"), QStringLiteral("main-voice")}) {
    SCOPED_TRACE(server.toStdString());
    QTcpSocket socket;
    // The same sign-in is sent to both ports; getting the same reply from each is what ties
    // main-voice to the voice server.
    socket.connectToHost(QStringLiteral("127.0.0.1"), program.Port(server));
    ASSERT_TRUE(socket.waitForConnected(3000));
    // The sign-in string is split into two literals because "\x80" followed directly by '1' would
    // be read as one longer hex escape.
    socket.write(*BuildSideFrame("MVV9P2", 0x10,
                                 "nobody\xC0\x80"
                                 "1",
                                 kDefaultSideMask));
    QByteArray reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Data may arrive in pieces, so the reply is built up until at least the nine bytes
          // compared below are in.
          reply += socket.readAll();
          return reply.size() >= 9;
        },
        3000));
    // The expected bytes contain zeros, so the length is given explicitly; without it the
    // QByteArray constructor would stop at the first zero byte.
    EXPECT_EQ(reply.left(9), QByteArray("MVV9P2\x00\x00\x20", 9));
  }
}

TEST(LocalNetProgram, AFixedPortInUseStopsTheSecondInstanceWithAMessage) {
  QTemporaryDir firstDir, secondDir;
  TLocalNetProcess first, second;
  ASSERT_TRUE(first.Start(kProgram, firstDir.path(), TLocalNetProcess::AnyPortOptions()));
  QStringList options = TLocalNetProcess::AnyPortOptions();
  // This relies on AnyPortOptions holding "--main-voice-port" with its value right after it; that
  // value is replaced with a port the first instance already holds.
  options[options.indexOf(QStringLiteral("--main-voice-port")) + 1] =
      QString::number(first.Port(QStringLiteral("main-voice")));
  EXPECT_FALSE(second.Start(kProgram, secondDir.path(), options));
  // The failed instance is given time to exit before its log is read.
  second.Process().waitForFinished(3000);
  // The message names the voice server even though the clash is on main-voice, as the previous
  // test leads one to expect.
  EXPECT_TRUE(second.Log().contains("voice server port"));
}

} // namespace
