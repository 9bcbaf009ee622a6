// The room directory with a feed of 5,000 rooms (official and users', every
// level and rating, some names twice): the time from the feed's body to both
// room lists filled and painted in the directory window (offscreen), and, in
// the same run, the time to split the same body into lines and fields.
// Prints the ratio of their medians over five runs each, in processor time
// (this machine is shared, so wall time also counts the others' work).
// Target: at most 3.

#include "rooms/CRoomDirectory.h"
#include "rooms/ui/FRoomList.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <map>
#include <random>

namespace {

constexpr int kRooms = 5000;

QString Feed() {
  std::mt19937 random(5000);
  QStringList lines;
  for (int i = 0; i < kRooms; ++i) {
    const bool official = i % 5 == 0;
    // Every tenth name repeats an earlier one.
    const int id = i % 10 == 9 ? int(random() % std::max(1, i)) : i;
    lines.append(QStringLiteral("%1 Room %2|%3|%4|%5|%6|%7|%8")
                     .arg(official ? QStringLiteral("Official") : QStringLiteral("Chat"))
                     .arg(id)
                     .arg(official ? random() % 40 : 1 + random() % 40)
                     .arg(random() % 4 == 0 ? 1 : 0)
                     .arg(random() % 9)
                     .arg(official ? 1 : 0)
                     .arg(random() % 8)
                     .arg(random() % 3 == 0 ? QStringLiteral("adult") : QStringLiteral("general")));
  }
  return lines.join(QStringLiteral("\r\n"));
}

const QString &Body() {
  static const QString body = Feed();
  return body;
}

// The baseline: the body cut into lines and every line into its fields.
void BM_SplitLinesAndFields(benchmark::State &state) {
  const QString &body = Body();
  for (auto _ : state) {
    qsizetype fields = 0;
    for (QStringView line : QStringView(body).split(u'\n'))
      fields += line.split(u'|').size();
    benchmark::DoNotOptimize(fields);
  }
  state.SetItemsProcessed(state.iterations() * kRooms);
}

// The feed handed to the directory, both lists painted.
void BM_DirectoryFilledAndPainted(benchmark::State &state) {
  QTemporaryDir folder;
  TVirtualClock clock;
  TFakeHttpClient http;
  TRoomDirectory directory(
      http, clock, [] { return QStringLiteral("dir"); }, [] { return QStringLiteral("web"); });
  TfrmRoomList window(directory, folder.path());
  window.resize(800, 600);
  window.show();
  QApplication::processEvents();
  directory.tiShow->SetEnabled(false); // no fetch: the body is handed over below
  const QString &body = Body();
  for (auto _ : state) {
    directory.ClearCache();
    directory.RoomsReceived(body);
    window.vstRooms->viewport()->repaint();
    window.vstUserRooms->viewport()->repaint();
  }
  state.counters["rooms"] = directory.Rooms().rowCount();
  state.counters["userRooms"] = directory.UserRooms().rowCount();
  state.SetItemsProcessed(state.iterations() * kRooms);
}

// Five runs each, compared by their medians: this machine is shared.
BENCHMARK(BM_SplitLinesAndFields)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectoryFilledAndPainted)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the median time per run of each benchmark, to print their ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto split = times_.find("BM_SplitLinesAndFields");
    const auto filled = times_.find("BM_DirectoryFilledAndPainted");
    if (split != times_.end() && filled != times_.end() && split->second > 0)
      std::printf("directory / split, processor time: %.2f (target at most 3)\n",
                  filled->second / split->second);
  }

private:
  std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
