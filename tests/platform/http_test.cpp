/*
 * Tests the HTTP client against small local servers and against the test fake. A request from Get
 * reports its header lines through OnHeaders and its outcome through OnFinished, both delivered
 * while the event loop runs, while GetAndWait blocks and returns everything at once as a
 * THttpResult. Given a file path, the body is written only for a complete, successful reply;
 * failed, cut-short and over-limit replies leave no file behind. The last two tests use a server
 * that never stops sending, to show that a size limit or deleting the request ends the transfer
 * early.
 */
#include "platform/CHttpClient.h"
#include "support/CFakeHttpClient.h"
#include "support/CTestWebServers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

TEST(HttpClient, GetIntoMemoryReportsHeadersAndBody) {
  // The server answers with this fixed reply and keeps the request it received, which Request
  // returns for the checks below.
  TinyWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Thing: 1\r\n\r\nhello");
  auto http = CreateHttpClient();
  auto request = http->Get(web.Url("/downloads/vora.dat"));
  QStringList headers;
  std::optional<bool> result;
  request->OnHeaders = [&](const QStringList &lines) { headers += lines; };
  request->OnFinished = [&](bool ok) { result = ok; };
  // qWaitFor keeps the event loop running for up to 5000 ms, and the callbacks can only fire while
  // it runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
  EXPECT_TRUE(*result);
  EXPECT_EQ(request->StatusCode(), 200);
  EXPECT_EQ(request->Body(), "hello");
  // The first header line is the status line, kept exactly as the server sent it.
  EXPECT_EQ(headers.value(0), "HTTP/1.1 200 OK");
  EXPECT_TRUE(headers.contains("Content-Length: 5"));
  EXPECT_TRUE(web.Request().startsWith("GET /downloads/vora.dat HTTP/1.1"));
}

TEST(HttpClient, FilesAppearOnlyWhenCompleteAndNotFoundFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath("KVCurVer.dat");
  {
    TinyWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n1.2");
    // With a path, the body goes into that file rather than staying in memory.
    const THttpResult result = CreateHttpClient()->GetAndWait(web.Url("/v"), path);
    EXPECT_TRUE(result.success);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "1.2");
  }
  {
    TinyWebServer web("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope");
    const QString missing = dir.filePath("missing.dat");
    // A 404 counts as a failure, but the status code and the header lines are still reported.
    const THttpResult result = CreateHttpClient()->GetAndWait(web.Url("/x"), missing);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.statusCode, 404);
    EXPECT_TRUE(result.headerLines.value(0).contains("404"));
    EXPECT_FALSE(QFile::exists(missing));
  }
  {
    // Cut short: promised 100 bytes, sent 3.
    TinyWebServer web("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    const QString partial = dir.filePath("partial.dat");
    // The body has 3 bytes where Content-Length promises 100, so the reply counts as a failure and
    // the file is not created.
    EXPECT_FALSE(CreateHttpClient()->GetAndWait(web.Url("/p"), partial).success);
    EXPECT_FALSE(QFile::exists(partial));
  }
}

TEST(HttpClient, FakeAnswersWhenTheTestSays) {
  // The fake sends nothing over the network; each request stays pending until the test answers it.
  TFakeHttpClient http;
  auto request = http.Get("http://web/a");
  std::optional<bool> result;
  request->OnFinished = [&](bool ok) { result = ok; };
  // Nothing is pending for "b", so Answer returns false and the request for "a" is left alone.
  EXPECT_FALSE(http.Answer("http://web/b", 200, "x"));
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(http.Answer("http://web/a", 200, "body"));
  EXPECT_EQ(result, true);
  EXPECT_EQ(request->Body(), "body");
  // SetAnswer stores a reply in advance, and a later GetAndWait for that URL receives it.
  http.SetAnswer("http://web/c", 404, "");
  EXPECT_EQ(http.GetAndWait("http://web/c").statusCode, 404);
  EXPECT_FALSE(http.GetAndWait("http://web/unknown").success);
  // Requested lists, in order, the URLs that were actually requested, including the unknown one;
  // the URL passed only to Answer is not listed.
  EXPECT_EQ(http.Requested(), (QStringList{"http://web/a", "http://web/c", "http://web/unknown"}));
}

TEST(HttpClient, ARedirectionIsFollowedAndTheFinalReplyCounts) {
  TinyWebServer web(QMap<QByteArray, QByteArray>{
      {"/old", "HTTP/1.1 302 Found\r\nLocation: /new\r\nContent-Length: 5\r\n\r\nmoved"},
      {"/new", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\npicture"}});
  const THttpResult result = CreateHttpClient()->GetAndWait(web.Url("/old"));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.statusCode, 200);
  EXPECT_EQ(result.body, "picture");
  EXPECT_EQ(result.headerLines.value(0), "HTTP/1.1 200 OK");
  // Only the headers of the final reply are reported; the Location line from the 302 is not among
  // them.
  EXPECT_FALSE(result.headerLines.contains("Location: /new"));
  EXPECT_TRUE(web.Request().contains("GET /new HTTP/1.1"));

  // Into a file: only the final body lands there.
  QTemporaryDir dir;
  const QString path = dir.filePath("moved.png");
  EXPECT_TRUE(CreateHttpClient()->GetAndWait(web.Url("/old"), path).success);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "picture");
}

TEST(HttpClient, AnAnswerPastTheSizeLimitEndsAtOnce) {
  EndlessWebServer web;
  QTemporaryDir dir;
  const QString path = dir.filePath("big.png");
  auto http = CreateHttpClient();
  auto request = http->Get(web.Url(), path);
  // The limit is 2 * 1024 * 1024 = 2097152 bytes, while the endless server keeps sending.
  request->SetSizeLimit(2 * 1024 * 1024);
  std::optional<bool> result;
  request->OnFinished = [&](bool ok) { result = ok; };
  // If the wait times out, the message shows how far the server got.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000)) << web.BodyBytesWritten();
  EXPECT_FALSE(*result);
  EXPECT_FALSE(QFile::exists(path));
  // The server was cut off long before its 50 MB were out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return web.PeerGone(); }, 5000));
  EXPECT_LT(web.BodyBytesWritten(), 20 * 1024 * 1024);
}

TEST(HttpClient, DeletingARequestStopsTheTransfer) {
  EndlessWebServer web;
  auto http = CreateHttpClient();
  auto request = http->Get(web.Url());
  ASSERT_TRUE(QTest::qWaitFor([&] { return web.BodyBytesWritten() > 0; }, 5000));
  // Destroying the request is the only step taken to stop the transfer.
  request.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return web.PeerGone(); }, 5000));
  EXPECT_LT(web.BodyBytesWritten(), 20 * 1024 * 1024);
}
