// A large download from kivora-localnet (a separate process) through
// TMarroDownload, against a bare QNetworkAccessManager GET written into a
// file, in the same run, alternating, twice each. Prints the throughput of
// each, their ratio (target: at least 0.9) and how far the client's resident
// memory rose during each download (target: flat, far below the file size).
// TMarroDownload's file is flushed to the disk before it takes its name, so
// a second ratio is against the bare GET that flushes its file the same way.
//   bench_download [--mib N] [--server PROGRAM]

#include "platform/CHttpClient.h"
#include "shell/CUpdates.h"
#include "support/CLocalNetProcess.h"

#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <iostream>
#include <unistd.h>

namespace {

// Resident memory in KiB.
long ResidentKib() {
  return static_cast<long>(ProcessStatusKiB(QCoreApplication::applicationPid(), "VmRSS"));
}

struct TRun {
  double seconds = 0;
  long rssRiseKib = 0;
  bool ok = false;
};

// Runs events until done() or the time is up, sampling the resident memory.
TRun Measure(const std::function<void(std::function<void(bool)>)> &start) {
  TRun run;
  const long before = ResidentKib();
  long peak = before;
  QEventLoop loop;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, &loop, [&] { peak = std::max(peak, ResidentKib()); });
  sample.start(20);
  QElapsedTimer timer;
  timer.start();
  start([&](bool ok) {
    run.ok = ok;
    run.seconds = timer.nsecsElapsed() / 1e9;
    loop.quit();
  });
  QTimer::singleShot(600000, &loop, &QEventLoop::quit);
  loop.exec();
  run.rssRiseKib = std::max(peak, ResidentKib()) - before;
  return run;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype mibArg = args.indexOf(QStringLiteral("--mib"));
  const int mib = mibArg >= 0 ? args.value(mibArg + 1).toInt() : 256;
  const qsizetype serverArg = args.indexOf(QStringLiteral("--server"));
  const QString program =
      serverArg >= 0 ? args.value(serverArg + 1) : QStringLiteral(KIVORA_LOCALNET_PROGRAM);

  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("downloads"));
  {
    QFile accounts(dir.filePath(QStringLiteral("accounts.ini")));
    QFile big(dir.filePath(QStringLiteral("downloads/big.bin")));
    if (!accounts.open(QIODevice::WriteOnly) || !big.open(QIODevice::WriteOnly))
      return 1;
    accounts.write("[bench]\nPassword=pw\n");
    const QByteArray chunk(1 << 20, 'k');
    for (int i = 0; i < mib; ++i)
      big.write(chunk);
  }
  TLocalNetProcess server;
  if (!server.Start(program, dir.path(), TLocalNetProcess::AnyPortOptions())) {
    std::cerr << "could not start " << program.toStdString() << "\n" << server.Log().toStdString();
    return 1;
  }
  const QString webPort = QString::number(server.Port(QStringLiteral("web")));
  const QString url = QStringLiteral("http://127.0.0.1:%1/downloads/big.bin").arg(webPort);
  const QString target = dir.filePath(QStringLiteral("copy.bin"));

  std::unique_ptr<THttpClient> http = CreateHttpClient();
  QNetworkAccessManager manager;
  auto marro = [&] {
    TMarroDownload download(*http);
    return Measure([&](std::function<void(bool)> done) {
      download.OnDone = [done] { done(true); };
      download.OnFailed = [done] { done(false); };
      download.OnNotFound = [done] { done(false); };
      download.Download(url, target);
    });
  };
  QFile bareFile(target);
  auto bare = [&](bool flushToDisk) {
    return Measure([&, flushToDisk](std::function<void(bool)> done) {
      bareFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
      QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
      QObject::connect(reply, &QNetworkReply::readyRead, reply,
                       [&bareFile, reply] { bareFile.write(reply->readAll()); });
      QObject::connect(reply, &QNetworkReply::finished, reply,
                       [&bareFile, reply, done, flushToDisk] {
                         bareFile.write(reply->readAll());
                         bareFile.flush();
                         if (flushToDisk)
                           ::fsync(bareFile.handle());
                         bareFile.close();
                         reply->deleteLater();
                         done(reply->error() == QNetworkReply::NoError);
                       });
    });
  };

  const double bytes = double(mib) * 1048576.0;
  double marroSeconds = 0, bareSeconds = 0, syncedSeconds = 0;
  for (int round = 1; round <= 2; ++round) {
    const TRun m = marro();
    QFile::remove(target);
    const TRun b = bare(false);
    QFile::remove(target);
    const TRun s = bare(true);
    QFile::remove(target);
    if (!m.ok || !b.ok || !s.ok) {
      std::cerr << "a download failed\n";
      return 1;
    }
    marroSeconds += m.seconds;
    bareSeconds += b.seconds;
    syncedSeconds += s.seconds;
    std::cout << "round " << round << ": TMarroDownload " << bytes / m.seconds / 1048576.0
              << " MiB/s (resident memory +" << m.rssRiseKib / 1024 << " MiB), bare GET "
              << bytes / b.seconds / 1048576.0 << " MiB/s (+" << b.rssRiseKib / 1024
              << " MiB), bare GET flushed to disk " << bytes / s.seconds / 1048576.0 << " MiB/s (+"
              << s.rssRiseKib / 1024 << " MiB)\n";
  }
  std::cout << "ratio (throughput of TMarroDownload / bare GET): " << bareSeconds / marroSeconds
            << " (target: at least 0.9); against the bare GET flushed to disk: "
            << syncedSeconds / marroSeconds << "; file " << mib << " MiB\n";
  return 0;
}
