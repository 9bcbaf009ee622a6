// Twenty conversation windows, each ready with one message, beside twenty bare
// web views loading the same display page with the same line, in the same run
// (each side in a process of its own, so that its memory is its own). It prints
// the time until all twenty show their line and the process tree's resident
// memory then (this process and its web-engine processes), and both ratios of
// the medians over interleaved rounds. Target: at most 1.25 on both.
//
//   [--windows 20] [--rounds 5]

#include "conversations/CConversationManager.h"
#include "conversations/ui/FPM.h"
#include "markup/display/CChatDisplay.h"
#include "platform/CClock.h"
#include "platform/htmlview/CHtmlView.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"

#include "bench_windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString kMessage = QStringLiteral("<font INF ID:KVM Ver:132 IDC:$FF0000$0000FF>"
                                        "<font face=\"Arial\" size=\"10\"><b>hello</b> there :)");

// Whether the view's page shows at least one line (asked without waiting; the
// answer comes with a later turn of the event loop).
struct TLineWatch {
  THtmlView *view;
  bool ready = false;
  bool asking = false;
  void Ask() {
    if (ready || asking || !view->PageCallsUp())
      return;
    asking = true;
    view->RunScript(QStringLiteral("document.getElementById('display') ? "
                                   "document.getElementById('display').children.length : 0"),
                    [this](const QVariant &lines) {
                      asking = false;
                      ready = lines.toInt() > 0;
                    });
  }
};

// Waits until every view shows its line; tick runs between the questions.
bool WaitReady(std::vector<TLineWatch> &watches, const std::function<void()> &tick = {}) {
  return bench::RunUntil(
      [&] {
        return std::all_of(watches.begin(), watches.end(),
                           [](const TLineWatch &w) { return w.ready; });
      },
      300000,
      [&] {
        if (tick)
          tick();
        for (TLineWatch &w : watches)
          w.Ask();
      });
}

// The conversations: twenty windows opened by twenty incoming messages.
int RunWindows(int count) {
  QTemporaryDir folder;
  SetProgramFolder(folder.path());
  // The program's own clock: the windows' timers (tiInit among them) run on
  // the wall clock as they do in the client.
  TClock &clock = SystemClock();
  TPreferences prefs;
  prefs.pms = TWhoRule::Anyone;
  TConversationManager manager(clock);
  manager.SetPreferences(&prefs);
  manager.SetProgramFolder(folder.path());
  manager.OwnName = [] { return QStringLiteral("me"); };
  TConversationWindows windows(manager);
  QElapsedTimer timer;
  timer.start();
  std::vector<TLineWatch> watches;
  for (int i = 0; i < count; ++i) {
    const QString partner = QStringLiteral("friend%1").arg(i);
    manager.Open(partner, kMessage);
    TfrmPM *window = windows.WindowOf(partner);
    if (!window)
      return 1;
    window->show();
    watches.push_back({window->findChild<THtmlView *>(QStringLiteral("wbDisplay"))});
  }
  const bool ready = WaitReady(watches);
  std::printf("%lld %lld\n", static_cast<long long>(timer.elapsed()),
              static_cast<long long>(bench::TreeMemoryKiB()));
  manager.CloseAll();
  return ready ? 0 : 1;
}

// The bare side: twenty views loading the same page with the same line.
int RunBare(int count) {
  QTemporaryDir folder;
  QElapsedTimer timer;
  timer.start();
  std::vector<std::unique_ptr<THtmlView>> views;
  std::vector<std::unique_ptr<TChatDisplay>> displays;
  std::vector<TLineWatch> watches;
  for (int i = 0; i < count; ++i) {
    views.push_back(std::make_unique<THtmlView>());
    views.back()->resize(400, 300);
    displays.push_back(std::make_unique<TChatDisplay>(views.back().get(), folder.path()));
    displays.back()->LoadDisplayPage(false, false);
    displays.back()->RenderLine(QStringLiteral("friend: <b>hello</b> there"),
                                QStringLiteral("friend"));
    views.back()->show();
    watches.push_back({views.back().get()});
  }
  const bool ready = WaitReady(watches);
  std::printf("%lld %lld\n", static_cast<long long>(timer.elapsed()),
              static_cast<long long>(bench::TreeMemoryKiB()));
  return ready ? 0 : 1;
}

// Runs one side in a process of its own: milliseconds to ready and KiB.
std::pair<double, double> Side(const QString &self, const QString &side, int count) {
  QProcess process;
  process.start(
      self, {QStringLiteral("--side"), side, QStringLiteral("--windows"), QString::number(count)});
  process.waitForFinished(600000);
  const QList<QByteArray> numbers =
      process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
  if (process.exitCode() != 0 || numbers.size() != 2)
    return {0, 0};
  return {numbers[0].toDouble(), numbers[1].toDouble()};
}

} // namespace

int main(int argc, char *argv[]) {
  bench::PrepareOffscreenWebEngine();
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype countArg = args.indexOf(QStringLiteral("--windows"));
  const int count = countArg >= 0 && countArg + 1 < args.size()
                        ? std::clamp(args[countArg + 1].toInt(), 1, 100)
                        : 20;
  const qsizetype sideArg = args.indexOf(QStringLiteral("--side"));
  if (sideArg >= 0 && sideArg + 1 < args.size())
    return args[sideArg + 1] == QLatin1String("windows") ? RunWindows(count) : RunBare(count);

  const qsizetype roundsArg = args.indexOf(QStringLiteral("--rounds"));
  const int rounds = roundsArg >= 0 && roundsArg + 1 < args.size()
                         ? std::clamp(args[roundsArg + 1].toInt(), 1, 21)
                         : 5;
  // Interleaved rounds, each side first in every other one, so that a busy
  // spell of the machine falls on both sides alike; the medians are compared.
  std::vector<double> bareTimes, bareMemory, windowTimes, windowMemory;
  for (int round = 0; round < rounds; ++round) {
    std::pair<double, double> bare, windows;
    if (round % 2 == 0) {
      bare = Side(args[0], QStringLiteral("bare"), count);
      windows = Side(args[0], QStringLiteral("windows"), count);
    } else {
      windows = Side(args[0], QStringLiteral("windows"), count);
      bare = Side(args[0], QStringLiteral("bare"), count);
    }
    if (bare.first <= 0 || windows.first <= 0) {
      std::fprintf(stderr, "bench_conversations: a side did not get ready\n");
      return 1;
    }
    std::printf("round %d: windows %.0f ms, %.0f MiB; bare %.0f ms, %.0f MiB\n", round + 1,
                windows.first, windows.second / 1024, bare.first, bare.second / 1024);
    bareTimes.push_back(bare.first);
    bareMemory.push_back(bare.second);
    windowTimes.push_back(windows.first);
    windowMemory.push_back(windows.second);
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  };
  const double timeRatio = median(windowTimes) / median(bareTimes);
  const double memoryRatio = median(windowMemory) / median(bareMemory);
  std::printf("%d conversation windows ready in %.0f ms, %.0f MiB; %d bare views %.0f ms, %.0f MiB "
              "(medians of %d rounds)\n",
              count, median(windowTimes), median(windowMemory) / 1024, count, median(bareTimes),
              median(bareMemory) / 1024, rounds);
  std::printf("time ratio %.3f, memory ratio %.3f (target <= 1.25 on both: %s)\n", timeRatio,
              memoryRatio, timeRatio <= 1.25 && memoryRatio <= 1.25 ? "met" : "MISSED");
  return 0;
}
