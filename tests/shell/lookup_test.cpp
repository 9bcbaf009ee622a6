// The server locator and gatekeeper requests and answers.

#include "shell/UDebugLog.h"
#include "shell/UServerLookup.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// This is a minimal HTTP/1.0 status line and header ending in the blank line. Each answer case
// appends its body after it, so the parsers must find the body after the first CRLF CRLF.
const QByteArray kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The expected bytes show each request is HTTP/1.0 with Connection: Close, and the Host header
// carries only the given host with no port added.
TEST(ServerLookup, RequestsCarryTheBareHostAndNothingElse) {
  EXPECT_EQ(LocatorRequest(QStringLiteral("web.example")),
            QByteArray("GET /downloads/vora.dat HTTP/1.0\r\nConnection: Close\r\n"
                       "Host: web.example\r\n\r\n"));
  EXPECT_EQ(GatekeeperRequest(QStringLiteral("127.0.0.1"), QStringLiteral("contact")),
            QByteArray("GET /gate-keeper?type=contact HTTP/1.0\r\nConnection: Close\r\n"
                       "Host: 127.0.0.1\r\n\r\n"));
}

// Each case pairs a raw server reply with the address the locator parser must return, or nullopt
// when the reply must be rejected, such as error text, an empty body or a missing blank line.
TEST(ServerLookup, LocatorAnswers) {
  struct Case {
    QByteArray answer;
    std::optional<QString> address;
  } cases[] = {
      {kHead + "chat.example\r\n", QStringLiteral("chat.example")},
      {kHead + "127.0.0.1:7065", QStringLiteral("127.0.0.1:7065")},
      {kHead + "10.0.\r\n0.1\n", QStringLiteral("10.0.0.1")}, // every CR and LF goes
      {kHead + "Database ERROR", std::nullopt},
      {kHead + "error", std::nullopt},
      {kHead + "\r\n", std::nullopt},
      {kHead, std::nullopt},
      {"HTTP/1.0 200 OK\r\nchat.example", std::nullopt}, // no blank line
      {QByteArray(), std::nullopt},
      // Only the first blank line ends the headers.
      {"HTTP/1.0 200 OK\r\n\r\nhost\r\n\r\nmore", QStringLiteral("hostmore")},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LocatorAddress(c.answer), c.address) << c.answer.toStdString();
}

// A gatekeeper body must be a host, a comma, a port and then "#". Anything after the first "#" is
// ignored, and the port must be numeric and in range, since 70000 is rejected.
TEST(ServerLookup, GatekeeperAnswers) {
  using A = TGatekeeperAnswer;
  struct Case {
    QByteArray answer;
    std::optional<A> address;
  } cases[] = {
      {kHead + "cm.example,7064#", A{QStringLiteral("cm.example"), QStringLiteral("7064")}},
      {kHead + "10.1.2.3,7100#anything, more#",
       A{QStringLiteral("10.1.2.3"), QStringLiteral("7100")}},
      {kHead + "cm.example,7064", std::nullopt},  // no "#"
      {kHead + "cm.example,#", std::nullopt},     // no port
      {kHead + ",7064#", std::nullopt},           // no host
      {kHead + "cm.example#7064", std::nullopt},  // no ","
      {kHead + "cm#x,7064#", std::nullopt},       // "#" before ","
      {kHead + "cm.example,port#", std::nullopt}, // not a port number
      {kHead + "cm.example,70000#", std::nullopt},
      {kHead, std::nullopt},
      {"HTTP/1.0 200 OK\r\ncm.example,7064#", std::nullopt},
  };
  // Printing the raw answer with each failure shows which case broke.
  for (const Case &c : cases)
    EXPECT_EQ(GatekeeperAddress(c.answer), c.address) << c.answer.toStdString();
}

// Two writes to a file in a temporary directory must each append one "[time] message" line ending
// in a newline. Splitting on '\n' therefore gives the two lines and a trailing empty piece.
TEST(DebugLog, AppendsOneDatedLinePerCall) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("DebugLog.txt"));
  // The second call uses this time plus one second, so the two lines differ only in 12:34:56
  // against 12:34:57.
  const QDateTime time(QDate(2024, 1, 15), QTime(12, 34, 56));
  WriteDebugLog(file, time, QStringLiteral("Connected"));
  WriteDebugLog(file, time.addSecs(1), QStringLiteral("Disconnected"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith('[') && lines[0].endsWith("] Connected")) << lines[0].constData();
  EXPECT_TRUE(lines[0].contains("12:34:56"));
  EXPECT_TRUE(lines[1].contains("12:34:57") && lines[1].endsWith("] Disconnected"));
  EXPECT_TRUE(lines[2].isEmpty());
}

} // namespace
