// The direct HTTP client against small loopback servers: the ways an answer
// ends, what goes on the wire, redirections, limits, abort, the number of
// connections a server gets at once, and what it leaves to the general client.

#include "platform/CDirectHttpClient.h"
#include "support/CFakeHttpClient.h"
#include "support/CTestWebServers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// success stays empty until OnFinished runs, which tells a request that never ended from one that
// failed.
struct TOutcome {
  std::optional<bool> success;
  int status = 0;
  QByteArray body;
  QStringList headers;
};

// Hooks the callbacks, runs the event loop for up to five seconds until the end is reported, then
// reads status and body from the request, which is destroyed on return.
TOutcome Outcome(std::unique_ptr<THttpRequest> request) {
  TOutcome outcome;
  // Each batch of header lines is appended.
  request->OnHeaders = [&](const QStringList &lines) { outcome.headers += lines; };
  request->OnFinished = [&](bool ok) { outcome.success = ok; };
  if (!QTest::qWaitFor([&] { return outcome.success.has_value(); }, 5000))
    ADD_FAILURE() << "no end";
  outcome.status = request->StatusCode();
  outcome.body = request->Body();
  return outcome;
}

// A status outside 2xx fails but keeps its body; a reply cut short keeps what arrived and its
// status; a status line never finished or no HTTP at all, or a Content-Length that is no number,
// leaves status 0 and an empty body. Chunks of 4 and 6 bytes join into "hola amigo", skipping the
// extension and trailer, and a chunk longer than its size keeps only its 2 stated bytes.
TEST(DirectHttpClient, EveryWayAnAnswerEnds) {
  const struct {
    const char *name;
    const char *answer;
    bool success;
    int status;
    const char *body;
  } cases[] = {
      {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, "hello"},
      {"bytes past the length are not body",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello, and more", true, 200, "hello"},
      {"empty", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", true, 204, ""},
      {"chunked with an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhola\r\n6;ext=1\r\n "
       "amigo\r\n0\r\nX-Trailer: 1\r\n\r\n",
       true, 200, "hola amigo"},
      {"until the server closes", "HTTP/1.1 200 OK\r\n\r\nuntil close", true, 200, "until close"},
      {"an interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 200,
       "ok"},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false, 404, "nope"},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", false, 200, "abc"},
      {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false,
       200, "ab"},
      {"chunk size not hexadecimal",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", false, 200,
       ""},
      {"chunk data longer than its size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", false, 200,
       "ab"},
      {"headers never end", "HTTP/1.1 200 OK\r\nContent-Length: 5", false, 0, ""},
      {"no HTTP at all", "SSH-2.0-server\r\n\r\n", false, 0, ""},
      {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nabc", false, 0,
       ""},
  };
  // Each case gets a fresh server and client, and none may go to the general client, as all are
  // plain http.
  for (const auto &c : cases) {
    TinyWebServer web(c.answer);
    TFakeHttpClient general;
    TDirectHttpClient http(general);
    const TOutcome outcome = Outcome(http.Get(web.Url("/a")));
    EXPECT_EQ(outcome.success, c.success) << c.name;
    EXPECT_EQ(outcome.status, c.status) << c.name;
    EXPECT_EQ(outcome.body, QByteArray(c.body)) << c.name;
    EXPECT_TRUE(general.Requested().isEmpty()) << c.name;
  }
}

TEST(DirectHttpClient, WhatGoesOnTheWire) {
  TinyWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Thing: 1\r\n\r\nok");
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  // The percent escapes in the query reach the request line as given.
  const TOutcome get = Outcome(http.Get(web.Url("/home/auto_translate?s=a%20b%26c&t=es")));
  // Header lines come without line ends and without the blank line that ends them, status line
  // first.
  EXPECT_EQ(get.headers, (QStringList{"HTTP/1.1 200 OK", "Content-Length: 2", "X-Thing: 1"}));
  EXPECT_TRUE(web.Request().startsWith("GET /home/auto_translate?s=a%20b%26c&t=es HTTP/1.1\r\n"))
      << web.Request().toStdString();
  EXPECT_TRUE(web.Request().contains("\r\nHost: 127.0.0.1:"));
  EXPECT_TRUE(web.Request().contains("\r\nConnection: keep-alive\r\n"));

  const TOutcome post =
      Outcome(http.Post(web.Url("/translate"), "application/json", R"({"q":"hola"})"));
  EXPECT_EQ(post.success, true);
  // The server's Request holds everything received, the GET before it, so the POST is cut from its
  // start.
  const QByteArray sent = web.Request().mid(web.Request().indexOf("POST "));
  EXPECT_TRUE(sent.startsWith("POST /translate HTTP/1.1\r\n"));
  EXPECT_TRUE(sent.contains("\r\nContent-Type: application/json\r\n"));
  // The JSON body is 12 bytes long.
  EXPECT_TRUE(sent.contains("\r\nContent-Length: 12\r\n"));
  EXPECT_TRUE(sent.endsWith("\r\n\r\n{\"q\":\"hola\"}")) << sent.toStdString();
}

TEST(DirectHttpClient, ARedirectionIsFollowedAndTheFinalReplyCounts) {
  TinyWebServer web(QMap<QByteArray, QByteArray>{
      {"/old", "HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved"},
      {"/new", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\npicture"},
      {"/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"},
      {"/secure",
       "HTTP/1.1 301 Moved\r\nLocation: https://elsewhere/\r\nContent-Length: 0\r\n\r\n"}});
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  const TOutcome moved = Outcome(http.Get(web.Url("/old")));
  EXPECT_EQ(moved.success, true);
  EXPECT_EQ(moved.body, "picture");
  // Only the final reply's headers are reported; the 302's Location line is not among them.
  EXPECT_EQ(moved.headers.value(0), "HTTP/1.1 200 OK");
  EXPECT_FALSE(moved.headers.contains("Location: /new"));
  // A POST moved by 302 goes on as a GET.
  const TOutcome posted = Outcome(http.Post(web.Url("/old"), "text/plain", "x"));
  EXPECT_EQ(posted.body, "picture");
  EXPECT_TRUE(web.Request().endsWith("GET /new HTTP/1.1\r\nHost: " + web.Url("").mid(7).toLatin1() +
                                     "\r\nConnection: keep-alive\r\n\r\n"))
      << web.Request().toStdString();
  // Endless redirections, and one away from plain http, end there.
  const TOutcome loop = Outcome(http.Get(web.Url("/loop")));
  // A redirection to itself is given up, reporting the last 302 as a failure.
  EXPECT_EQ(loop.success, false);
  EXPECT_EQ(loop.status, 302);
  const TOutcome secure = Outcome(http.Get(web.Url("/secure")));
  // A Location leading to https is not followed; the 301 ends the request as a failure.
  EXPECT_EQ(secure.success, false);
  EXPECT_EQ(secure.status, 301);
}

TEST(DirectHttpClient, AnAnswerPastTheSizeLimitEndsAtOnce) {
  EndlessWebServer web;
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  auto request = http.Get(web.Url());
  // A 64 KiB limit against a server that never stops sending.
  request->SetSizeLimit(64 * 1024);
  std::optional<bool> result;
  request->OnFinished = [&](bool ok) { result = ok; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
  EXPECT_FALSE(*result);
  EXPECT_LE(request->Body().size(), 64 * 1024);
  // The client closes the connection rather than reading on, well before the server has written 20
  // MiB.
  EXPECT_TRUE(QTest::qWaitFor([&] { return web.PeerGone(); }, 5000));
  EXPECT_LT(web.BodyBytesWritten(), 20 * 1024 * 1024);
}

// Takes connections and answers none until told to.
class THoldingServer {
public:
  // Counts open connections and keeps their peak; each socket stays held, unanswered, until
  // AnswerAll.
  THoldingServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      // Sockets from nextPendingConnection are children of the server and are deleted with it.
      while (QTcpSocket *socket = server_.nextPendingConnection()) {
        held_.append(socket);
        ++open_;
        peak_ = std::max(peak_, open_);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { --open_; });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/t").arg(server_.serverPort()); }
  // Answers every connection held so far.
  void AnswerAll() {
    // std::exchange empties held_, so Held afterwards counts only connections that arrive later.
    for (QTcpSocket *socket : std::exchange(held_, {})) {
      socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
      // disconnectFromHost sends the pending answer before closing.
      socket->disconnectFromHost();
    }
  }
  int Held() const { return int(held_.size()); }
  // The most connections open at once, read by the test.
  int peak_ = 0;

private:
  QTcpServer server_;
  QList<QTcpSocket *> held_;
  int open_ = 0;
};

TEST(DirectHttpClient, AServerGetsAFewConnectionsAtOnceAndTheRestWaitInOrder) {
  THoldingServer server;
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  constexpr int kRequests = 20;
  std::vector<std::unique_ptr<THttpRequest>> requests;
  QList<int> finished;
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(http.Get(server.Url()));
    requests.back()->OnFinished = [&finished, i](bool ok) {
      if (ok)
        finished.append(i);
    };
  }
  // All twenty are started, yet only sixteen reach the server, and 50 ms more brings no
  // seventeenth.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Held() == 16; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(server.Held(), 16);
  // One given up while waiting never reaches the server.
  requests[17].reset();
  server.AnswerAll();
  // Answering the sixteen frees their places; the three still waiting, 16, 18 and 19, connect.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Held() == 3; }, 5000));
  server.AnswerAll();
  // Nineteen succeed: twenty less the one given up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == kRequests - 1; }, 5000));
  EXPECT_LE(server.peak_, 16);
  // The first sixteen went at once; the waiting ones after them.
  QList<int> first = finished.mid(0, 16);
  QList<int> later = finished.mid(16);
  // Within each group the order is not checked, only which requests belong to it.
  std::sort(first.begin(), first.end());
  std::sort(later.begin(), later.end());
  EXPECT_EQ(first, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(later, (QList<int>{16, 18, 19}));
}

TEST(DirectHttpClient, AbortEndsLaterAndARequestMayBeDeletedFromItsEnd) {
  THoldingServer server;
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  auto request = http.Get(server.Url());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Held() == 1; }, 5000));
  std::optional<bool> result;
  request->OnFinished = [&](bool ok) {
    result = ok;
    request.reset(); // the translator lets a request go from its own end
  };
  request->Abort();
  EXPECT_FALSE(result.has_value()) << "told from the event loop, not from inside Abort";
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
  EXPECT_FALSE(*result);
  // Resetting the owner from inside OnFinished leaves it null, and nothing touches the request
  // afterwards.
  EXPECT_EQ(request, nullptr);
}

// Answers every request on a connection with its number and keeps the
// connection open; CloseAll ends every connection as an idle server would.
class TKeepingServer {
public:
  // Each socket gets its own heap buffer, freed when the socket is destroyed.
  TKeepingServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket *socket = server_.nextPendingConnection()) {
        ++connections;
        open_.append(socket);
        auto *received = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
          *received += socket->readAll();
          // Every complete header block, ended by a blank line, is answered with the running
          // request count; a request body would be read as the start of the next request.
          while (received->contains("\r\n\r\n")) {
            received->remove(0, received->indexOf("\r\n\r\n") + 4);
            const QByteArray body = QByteArray::number(++requests);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\n\r\n" + body);
          }
        });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/t").arg(server_.serverPort()); }
  void CloseAll() {
    // std::exchange empties open_, so a later CloseAll touches only newer connections.
    for (QTcpSocket *socket : std::exchange(open_, {}))
      socket->disconnectFromHost();
  }
  int connections = 0;
  int requests = 0;

private:
  QTcpServer server_;
  QList<QTcpSocket *> open_;
};

TEST(DirectHttpClient, AKeptConnectionServesTheNextRequestAndACloseIsRetriedOnce) {
  TKeepingServer server;
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  // Three GETs in a row come back as 1, 2 and 3 over a single connection.
  for (const char *expected : {"1", "2", "3"})
    EXPECT_EQ(Outcome(http.Get(server.Url())).body, QByteArray(expected));
  EXPECT_EQ(server.connections, 1);
  // The server lets the kept connection go; the next request still gets its
  // answer, over a new connection.
  server.CloseAll();
  // The kept connection was closed by the server, yet the request succeeds with body 4 over a
  // second connection, the server having answered only three before.
  const TOutcome after = Outcome(http.Get(server.Url()));
  EXPECT_EQ(after.success, true);
  EXPECT_EQ(after.body, "4");
  EXPECT_EQ(server.connections, 2);
}

TEST(DirectHttpClient, HttpsAndFilesGoToTheGeneralClient) {
  TFakeHttpClient general;
  TDirectHttpClient http(general);
  auto secure =
      http.Post(QStringLiteral("https://translate.example/translate"), "application/json", "{}");
  // A Get given a local path as a second argument also goes to the general client, even over plain
  // http.
  auto file = http.Get(QStringLiteral("http://web.example/a.png"), QStringLiteral("/tmp/a.png"));
  // The general client records each URL handed to it, in order.
  EXPECT_EQ(general.Requested(),
            (QStringList{"https://translate.example/translate", "http://web.example/a.png"}));
}

} // namespace
