// Display-picture downloads over the real HTTP client against a loopback server.

#include "platform/CHttpClient.h"
#include "shell/CPictureFetcher.h"
#include "support/CTestWebServers.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

TEST(PictureFetcher, AnEndlessAnswerIsCutOffAtTheSizeLimit) {
  EndlessWebServer web;
  TVirtualClock clock; // the time-out never fires here: only the size ends it
  auto http = CreateHttpClient();
  TPictureFetcher fetcher(*http, clock);
  std::optional<bool> result;
  QString path;
  ASSERT_TRUE(fetcher.Download(web.Url(), "KVDI_big.png", [&](bool success, const QString &file) {
    result = success;
    path = file;
  }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
  EXPECT_FALSE(*result);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QTest::qWaitFor([&] { return web.PeerGone(); }, 5000));
  EXPECT_LT(web.BodyBytesWritten(), 20 * 1024 * 1024) << "of 50 MB";
}
