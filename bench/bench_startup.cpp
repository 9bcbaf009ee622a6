// Start-up of the client beside a bare Qt Widgets program that shows one
// label: the time from process start to the main window shown (first
// painted; the time until every long-lived window is made is printed too),
// and the
// memory (proportional set size) of the whole process tree once the client is
// signed in with the contact connection up. Both run on the offscreen
// platform; the client signs in to kivora-localnet in this process.
//
// Counters: shown_ms and tree_kb of each, and their ratios (client / bare);
// the target is a ratio of at most 1.25 on both.
//
// When HexChat is installed, the first window of each program is also timed on
// a private X server (Xvfb), from the start of the process to the first
// top-level window the server maps: the client's at most 1.5 times HexChat's.
// HexChat runs with its own settings folder, its network list skipped, and,
// when this runs as root, as the user "nobody" (it opens a warning first for
// root). Without HexChat that comparison is skipped with a message.
//
// Each measurement is taken in --rounds N interleaved rounds (default 3) and
// the medians are compared.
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
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

// After Qt: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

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
  double startedMs = -1;
  qint64 treeKb = -1;
};

// Rounds of each measurement (--rounds N); the medians are compared.
int rounds = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of each figure over the rounds.
TRun MedianRun(const std::vector<TRun> &runs) {
  std::vector<double> shown, started, tree;
  for (const TRun &run : runs) {
    shown.push_back(run.shownMs);
    started.push_back(run.startedMs);
    tree.push_back(double(run.treeKb));
  }
  return {Median(shown), Median(started), qint64(Median(tree))};
}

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
  if (seen("started"))
    run.startedMs = double(timer.nsecsElapsed()) / 1e6;
  if (seen("ready")) {
    QTest::qWait(300); // let the contact list settle
    run.treeKb = TreePssKb(process.processId());
  }
  process.kill();
  process.waitForFinished(5000);
  return run;
}

// A private X server on a free display, for as long as the object lives.
class TXServer {
public:
  bool Start() {
    process_.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    QByteArray number;
    const bool up = QTest::qWaitFor(
        [&] {
          number += process_.readAllStandardOutput();
          return number.contains('\n') || process_.state() == QProcess::NotRunning;
        },
        10000);
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return up && number.contains('\n');
  }
  ~TXServer() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  const QString &Display() const { return display_; }

private:
  QProcess process_;
  QString display_;
};

// Milliseconds from starting the program to the first top-level window that
// the X server maps for it (a window that is not a pop-up); -1 when none
// comes within 30 s. The event loop keeps running meanwhile (the local
// network lives in this process).
double FirstWindowMs(const QString &display, const QString &program, const QStringList &args,
                     const QProcessEnvironment &extra) {
  Display *x = XOpenDisplay(display.toLocal8Bit().constData());
  if (!x)
    return -1;
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Neither program may start a session bus of its own.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
  env.insert(extra);
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  double shown = -1;
  QElapsedTimer timer;
  QSocketNotifier notifier(ConnectionNumber(x), QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
    while (XPending(x)) {
      XEvent event;
      XNextEvent(x, &event);
      if (shown < 0 && event.type == MapNotify && !event.xmap.override_redirect)
        shown = double(timer.nsecsElapsed()) / 1e6;
    }
  });
  timer.start();
  process.start(program, args);
  (void)QTest::qWaitFor([&] { return shown >= 0 || process.state() == QProcess::NotRunning; },
                        30000);
  process.kill();
  process.waitForFinished(5000);
  XCloseDisplay(x);
  return shown;
}

// HexChat's first window, or -1; the reason for a skip goes to why.
double HexChatFirstWindowMs(const QString &display, QString *why) {
  const QString hexchat = QStandardPaths::findExecutable(QStringLiteral("hexchat"));
  if (hexchat.isEmpty()) {
    *why = QStringLiteral("HexChat is not installed");
    return -1;
  }
  QTemporaryDir home;
  {
    QFile conf(QDir(home.path()).filePath(QStringLiteral("hexchat.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write("gui_slist_skip = 1\n"); // straight to its main window
  }
  QString program = hexchat;
  QStringList args{QStringLiteral("-d"), home.path(), QStringLiteral("-a"), QStringLiteral("-n")};
  if (geteuid() == 0) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
      *why = QStringLiteral("running as root without setpriv");
      return -1;
    }
    QProcess::execute(QStringLiteral("chown"),
                      {QStringLiteral("-R"), QStringLiteral("nobody"), home.path()});
    args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), hexchat} +
           args;
    program = setpriv;
  }
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), home.path());
  const double ms = FirstWindowMs(display, program, args, env);
  if (ms < 0)
    *why = QStringLiteral("HexChat showed no window");
  return ms;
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

  // Interleaved rounds, each program first in every other one, so that a busy
  // spell of the shared machine falls on both alike; the medians are compared.
  std::vector<TRun> bareRuns, clientRuns;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const auto measureBare = [&] {
        bareRuns.push_back(Measure(selfPath, {QStringLiteral("--bare")}));
      };
      const auto measureClient = [&] {
        clientRuns.push_back(Measure(
            QStringLiteral(KIVORA_APP_PATH),
            {QStringLiteral("--data-dir"), clientDir.path(), QStringLiteral("--report-startup")}));
      };
      if (round % 2 == 0) {
        measureBare();
        measureClient();
      } else {
        measureClient();
        measureBare();
      }
      const TRun &b = bareRuns.back(), &c = clientRuns.back();
      if (b.shownMs < 0 || c.shownMs < 0 || c.treeKb < 0) {
        state.SkipWithError("a program did not come up");
        return;
      }
      std::printf("round %d: client shown in %.0f ms, %.1f MiB; bare Qt %.0f ms, %.1f MiB\n",
                  round + 1, c.shownMs, c.treeKb / 1024.0, b.shownMs, b.treeKb / 1024.0);
    }
  }
  const TRun bare = MedianRun(bareRuns), client = MedianRun(clientRuns);
  state.counters["bare_shown_ms"] = bare.shownMs;
  state.counters["client_shown_ms"] = client.shownMs;
  state.counters["bare_tree_kb"] = double(bare.treeKb);
  state.counters["client_tree_kb"] = double(client.treeKb);
  const double shownRatio = client.shownMs / bare.shownMs;
  const double memoryRatio = double(client.treeKb) / double(bare.treeKb);
  state.counters["shown_ratio"] = shownRatio;
  state.counters["memory_ratio"] = memoryRatio;
  std::printf("start-up (medians of %d rounds): client shown in %.0f ms (every window made in "
              "%.0f ms), %.1f MiB; bare Qt %.0f ms, %.1f MiB\n",
              rounds, client.shownMs, client.startedMs, client.treeKb / 1024.0, bare.shownMs,
              bare.treeKb / 1024.0);
  std::printf("shown ratio %.3f, memory ratio %.3f (target <= 1.25 on both: %s)\n", shownRatio,
              memoryRatio, shownRatio <= 1.25 && memoryRatio <= 1.25 ? "met" : "MISSED");

  // The first window beside HexChat's, on a private X server.
  TXServer server;
  QString why;
  double hexchatMs = -1, clientMs = -1;
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || !server.Start()) {
    why = QStringLiteral("no X server (Xvfb) to show the windows on");
  } else {
    std::vector<double> hexchatTimes, clientTimes;
    for (int round = 0; round < rounds && why.isEmpty(); ++round) {
      const auto hexchat = [&] {
        hexchatTimes.push_back(HexChatFirstWindowMs(server.Display(), &why));
      };
      const auto kivora = [&] {
        clientTimes.push_back(FirstWindowMs(server.Display(), QStringLiteral(KIVORA_APP_PATH),
                                            {QStringLiteral("--data-dir"), clientDir.path()}, {}));
        if (clientTimes.back() < 0)
          why = QStringLiteral("the client showed no window");
      };
      if (round % 2 == 0) {
        hexchat();
        if (why.isEmpty())
          kivora();
      } else {
        kivora();
        if (why.isEmpty())
          hexchat();
      }
    }
    if (why.isEmpty()) {
      hexchatMs = Median(hexchatTimes);
      clientMs = Median(clientTimes);
    }
  }
  if (hexchatMs < 0 || clientMs < 0) {
    std::printf("first window beside HexChat: skipped (%s)\n", qPrintable(why));
    return;
  }
  const double windowRatio = clientMs / hexchatMs;
  state.counters["client_first_window_ms"] = clientMs;
  state.counters["hexchat_first_window_ms"] = hexchatMs;
  state.counters["first_window_ratio"] = windowRatio;
  std::printf("first window: client %.0f ms, HexChat %.0f ms, ratio %.3f (target <= 1.5: %s)\n",
              clientMs, hexchatMs, windowRatio, windowRatio <= 1.5 ? "met" : "MISSED");
}
BENCHMARK(BM_Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bare program: one label, shown.
int Bare(int argc, char **argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Kivora"));
  label.show();
  QTimer::singleShot(0, &label, [] {
    std::puts("shown");
    std::puts("started");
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
  const QStringList args = QCoreApplication::arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
      at >= 0 && at + 1 < args.size())
    rounds = std::clamp(args[at + 1].toInt(), 1, 21);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
