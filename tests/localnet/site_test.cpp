// The web site's pages and files: the update host, the news page, forum
// topics and the stand-in game profiles; and the client's release check and
// download against them through the real HTTP adapter.

#include "RawClient.h"
#include "platform/CHttpClient.h"
#include "shell/CUpdates.h"
#include "sysinfo/CSteamNowPlaying.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Parent folders are created first, so nested names such as "downloads/x" work. An ASSERT in a
// void helper returns only from the helper, and the test goes on. The file is written and closed
// before the helper returns.
void WriteData(TLocalNetFixture &f, const QString &name, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(f.dir.filePath(name)).path());
  QFile file(f.dir.filePath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Runs events until done() or 5 s have passed.
void RunUntil(const std::function<bool()> &done) {
  // done() is checked only when the 5 ms timer fires, and the loop stops after 5 s whether or not
  // it is true, so callers check their condition again afterwards.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done())
      loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(LocalNetSite, DownloadsOnlyPlainNamesOfTheDownloadsFolder) {
  TLocalNetFixture f;
  WriteData(f, QStringLiteral("downloads/notes_1.txt"), "release notes\n");
  WriteData(f, QStringLiteral("downloads/.hidden"), "secret");
  EXPECT_EQ(ReplyBody(f.Get("/downloads/notes_1.txt")), "release notes\n");
  // Each of these is answered 404: a dot file, a parent step written plainly and percent-encoded,
  // the folder itself, and a missing file.
  for (const QByteArray &target :
       {QByteArray("/downloads/.hidden"), QByteArray("/downloads/../accounts.ini"),
        QByteArray("/downloads/%2e%2e%2faccounts.ini"), QByteArray("/downloads/"),
        QByteArray("/downloads/missing.deb")})
    EXPECT_TRUE(f.Get(target).startsWith("HTTP/1.1 404")) << target.constData();
}

TEST(LocalNetSite, NewsForumTopicsAndProfiles) {
  TLocalNetFixture f;
  EXPECT_TRUE(ReplyBody(f.Get("/whats-new")).contains("What's New"));
  // The file is written while the network runs, and the next request already serves it. The title
  // is escaped as HTML, as the check below shows.
  WriteData(f, QStringLiteral("tutorials.txt"), "7|Rooms <and> you\n");
  const QByteArray topic = f.Get("/forums/view-post/1/7?nas=1");
  // The query string does not stop the topic from being found.
  EXPECT_TRUE(topic.startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(ReplyBody(topic).contains("<h1>Rooms &lt;and&gt; you</h1>"));
  EXPECT_TRUE(f.Get("/forums/view-post/1/8").startsWith("HTTP/1.1 404"));
  // Neither an unknown number nor one followed by letters finds a topic.
  EXPECT_TRUE(f.Get("/forums/view-post/1/7x").startsWith("HTTP/1.1 404"));

  WriteData(f, QStringLiteral("profiles.txt"), "gamer one|Portal 2\n");
  // A name with a blank is found through its percent-encoded form in the path.
  EXPECT_EQ(ParseSteamProfile(QString::fromUtf8(ReplyBody(f.Get("/id/gamer%20one")))),
            QStringLiteral("Currently In-Game Portal 2"));
  EXPECT_EQ(ParseSteamProfile(QString::fromUtf8(ReplyBody(f.Get("/id/nobody")))), QString());
}

// By default the update host announces the client's own release, whatever
// an older data folder holds: a client finds itself current and offers
// nothing.
TEST(LocalNetSite, TheClientsOwnReleaseIsAnnouncedByDefault) {
  TLocalNetFixture f;
  // The data folder announces 133, yet the host serves kOwnRelease in its place.
  WriteData(f, QStringLiteral("downloads/KVCurVer.dat"), "133\n13 December\n");
  const QByteArray announced = ReplyBody(f.Get("/downloads/KVCurVer.dat"));
  EXPECT_TRUE(announced.startsWith(QByteArray::number(kOwnRelease) + '\n')) << announced.data();
  // The real HTTP adapter talks to the local web port.
  std::unique_ptr<THttpClient> http = CreateHttpClient();
  TUpdateCheck check(*http, SystemClock());
  check.SetHost({QStringLiteral("127.0.0.1"), f.net->WebPort()});
  int offered = 0;
  bool current = false;
  check.OnNewRelease = [&](const TReleaseInfo &release) { offered = release.number; };
  check.OnCurrent = [&] { current = true; };
  check.Check(true);
  // The loop stops on whichever callback fires first; only OnCurrent may have fired.
  RunUntil([&] { return current || offered != 0; });
  EXPECT_TRUE(current);
  EXPECT_EQ(offered, 0);
}

TEST(LocalNetSite, CheckAndDownloadThroughTheHttpAdapter) {
  TLocalNetFixture f;
  // Setting announcedRelease and restarting makes the host announce 133 in place of the client's
  // own release.
  f.options.announcedRelease = 133;
  f.Restart();
  ASSERT_TRUE(f.started);
  EXPECT_TRUE(ReplyBody(f.Get("/downloads/KVCurVer.dat")).startsWith("133\n"));
  const QByteArray package(300000, 'p');
  WriteData(f, QStringLiteral("downloads/kvupd133.deb"), package);
  std::unique_ptr<THttpClient> http = CreateHttpClient();

  TUpdateCheck check(*http, SystemClock());
  check.SetHost({QStringLiteral("127.0.0.1"), f.net->WebPort()});
  int offered = 0;
  check.OnNewRelease = [&](const TReleaseInfo &release) { offered = release.number; };
  check.Check(false);
  RunUntil([&] { return offered != 0; });
  EXPECT_EQ(offered, 133);

  QTemporaryDir folder;
  // The file written at "downloads/kvupd133.deb" is found by the second download only if
  // ReleaseFileName(133) gives that same name.
  const QString target = folder.filePath(ReleaseFileName(133));
  TMarroDownload download(*http);
  qint64 length = -1, last = 0;
  bool done = false, notFound = false;
  download.OnContentLength = [&](qint64 bytes) { length = bytes; };
  download.OnProgress = [&](qint64 bytes) { last = bytes; };
  download.OnDone = [&] { done = true; };
  download.OnNotFound = [&] { notFound = true; };
  // No 134 package exists, so OnNotFound fires and nothing is left at the target path.
  download.Download(
      QStringLiteral("http://127.0.0.1:%1/downloads/kvupd134.deb").arg(f.net->WebPort()), target);
  RunUntil([&] { return notFound; });
  EXPECT_TRUE(notFound);
  EXPECT_FALSE(QFile::exists(target));

  download.Download(QStringLiteral("http://127.0.0.1:%1/downloads/%2")
                        .arg(f.net->WebPort())
                        .arg(ReleaseFileName(133)),
                    target);
  RunUntil([&] { return done; });
  ASSERT_TRUE(done);
  // Both the announced length and the last progress value equal the 300000 bytes served.
  EXPECT_EQ(length, package.size());
  EXPECT_EQ(last, package.size());
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), package);
  // The downloaded file has no execute bit for owner, group or others.
  EXPECT_FALSE(file.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  // Nothing but the finished file is left in the folder.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{ReleaseFileName(133)});
}

} // namespace
