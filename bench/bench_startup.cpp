// Start-up of the client beside a bare Qt Widgets program that shows one
// label: the time from process start to the main window shown, and the
// memory (proportional set size) of the whole process tree once the client is
// signed in with the contact connection up. Both run on the offscreen
// platform; the client signs in to kivora-localnet in this process.
//
// Counters: shown_ms and tree_kb of each, and their ratios (client / bare);
// the target is a ratio of at most 2 on both.
//
// The same binary is the bare program when started with "--bare".

#include "CLocalNet.h"
#include "protocol/CAccounts.h"
#include "settings/CSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <cstring>

namespace {

QString selfPath;

// Proportional set size in kB of a process and all its descendants.
qint64 TreePssKb(qint64 pid) {
  qint64 total = 0;
  QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (rollup.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : rollup.readAll().split('\n'))
      if (line.startsWith("Pss:"))
        total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
  }
  const QStringList tasks =
      QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &task : tasks) {
    QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
    if (children.open(QIODevice::ReadOnly))
      for (const QByteArray &child : children.readAll().split(' '))
        if (!child.trimmed().isEmpty())
          total += TreePssKb(child.trimmed().toLongLong());
  }
  return total;
}

struct TRun {
  double shownMs = -1;
  qint64 treeKb = -1;
};

// Starts the program, waits for "shown" and then "ready" on its output.
TRun Measure(const QString &program, const QStringList &args) {
  TRun run;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  QByteArray output;
  QElapsedTimer timer;
  timer.start();
  process.start(program, args);
  auto seen = [&](const char *word) {
    return QTest::qWaitFor(
               [&] {
                 output += process.readAllStandardOutput();
                 return output.contains(word) || process.state() == QProcess::NotRunning;
               },
               30000) &&
           output.contains(word);
  };
  if (seen("shown"))
    run.shownMs = double(timer.nsecsElapsed()) / 1e6;
  if (seen("ready")) {
    QTest::qWait(300); // let the contact list settle
    run.treeKb = TreePssKb(process.processId());
  }
  process.kill();
  process.waitForFinished(5000);
  return run;
}

void BM_Startup(benchmark::State &state) {
  QTemporaryDir netDir, clientDir;
  {
    QFile accounts(netDir.filePath(QStringLiteral("accounts.ini")));
    accounts.open(QIODevice::WriteOnly);
    accounts.write("[alice]\nPassword=alice\n[Kivi]\nBot=1\nStatus=Here to show you around\n");
  }
  TLocalNetOptions options;
  options.dataDir = netDir.path();
  options.webPort = options.chatPort = options.contactPort = 0;
  TLocalNet net(options);
  QString error;
  if (!net.Start(&error)) {
    state.SkipWithError(qPrintable(error));
    return;
  }
  // The client's folder: remembered alice, automatic sign-in, the network's ports.
  {
    QProcess remember;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    remember.setProcessEnvironment(env);
    remember.start(QStringLiteral(KIVORA_APP_PATH),
                   {QStringLiteral("--data-dir"), clientDir.path(),
                    QStringLiteral("--remember-account"), QStringLiteral("alice")});
    remember.write("alice\n");
    remember.closeWriteChannel();
    remember.waitForFinished(10000);
    TSettings settings;
    const QString file = clientDir.filePath(QStringLiteral("Settings.ini"));
    settings.Load(file);
    const THostPort web{QStringLiteral("127.0.0.1"), net.WebPort()};
    TNetworkSettings &n = settings.network;
    n.locatorPrimary = n.locatorAlternate = n.gatekeeperPrimary = n.gatekeeperAlternate =
        n.webServer = n.feedServer = n.updateHost = web;
    n.fallbackChatServer = {QStringLiteral("127.0.0.1"), net.ChatPort()};
    if (!settings.Save(file)) {
      state.SkipWithError("cannot write the client's Settings.ini");
      return;
    }
  }

  TRun bare, client;
  for (auto _ : state) {
    bare = Measure(selfPath, {QStringLiteral("--bare")});
    client =
        Measure(QStringLiteral(KIVORA_APP_PATH), {QStringLiteral("--data-dir"), clientDir.path(),
                                                  QStringLiteral("--report-startup")});
  }
  if (bare.shownMs < 0 || client.shownMs < 0 || client.treeKb < 0) {
    state.SkipWithError("a program did not come up");
    return;
  }
  state.counters["bare_shown_ms"] = bare.shownMs;
  state.counters["client_shown_ms"] = client.shownMs;
  state.counters["bare_tree_kb"] = double(bare.treeKb);
  state.counters["client_tree_kb"] = double(client.treeKb);
  state.counters["shown_ratio"] = client.shownMs / bare.shownMs;
  state.counters["memory_ratio"] = double(client.treeKb) / double(bare.treeKb);
}
BENCHMARK(BM_Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bare program: one label, shown.
int Bare(int argc, char **argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Kivora"));
  label.show();
  QTimer::singleShot(0, &label, [] {
    std::puts("shown");
    std::puts("ready");
    std::fflush(stdout);
  });
  return app.exec();
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
    return Bare(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv); // the network and the waits need an event loop
  selfPath = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
