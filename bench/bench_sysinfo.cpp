// Building every system text once (operating system, processor, memory,
// display devices, monitors, board, sound devices, battery, a drive and the
// drives) as a ratio to the bare reads of the files and figures those texts
// use, timed in the same run. Target: the ratio stays at or below 1.5.

#include "platform/USystemFacts.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"
#include "sysinfo/CSystemInfo.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <fcntl.h>

namespace {

QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ReadEach(const QString &folder, const QStringList &names, const QStringList &files,
              qsizetype &bytes) {
  const QDir dir(folder);
  for (const QString &entry :
       dir.entryList(names, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
    for (const QString &file : files)
      bytes += ReadAll(dir.filePath(entry + u'/' + file)).size();
}

// The files and figures the texts read, read plainly.
qsizetype BareReads() {
  qsizetype bytes = 0;
  for (const char *path :
       {"/proc/meminfo", "/proc/cpuinfo", "/etc/os-release", "/proc/asound/cards",
        "/proc/self/mounts", "/sys/class/dmi/id/board_vendor", "/sys/class/dmi/id/board_name",
        "/sys/firmware/dmi/entries/4-0/raw"})
    bytes += ReadAll(QString::fromLatin1(path)).size();
  ReadEach(QStringLiteral("/sys/firmware/dmi/entries"), {QStringLiteral("17-*")},
           {QStringLiteral("raw")}, bytes);
  ReadEach(QStringLiteral("/sys/bus/pci/devices"), {},
           {QStringLiteral("class"), QStringLiteral("vendor"), QStringLiteral("device")}, bytes);
  ReadEach(QStringLiteral("/sys/class/power_supply"), {}, {QStringLiteral("type")}, bytes);
  ReadEach(QStringLiteral("/sys/block"), {}, {QStringLiteral("device/model")}, bytes);
  for (const char *folder : {"/usr/lib/udev/hwdb.d", "/etc/udev/hwdb.d"}) {
    const QDir dir(QString::fromLatin1(folder));
    for (const QString &name : dir.entryList({QStringLiteral("*.hwdb")}, QDir::Files))
      bytes += ReadAll(dir.filePath(name)).size();
  }
  struct statvfs fs {};
  statvfs("/", &fs);
  struct statx info {};
  statx(AT_FDCWD, "/", 0, STATX_BTIME, &info);
  for (const QScreen *screen : QGuiApplication::screens())
    bytes += screen->size().width() + int(screen->refreshRate());
  return bytes + qsizetype(fs.f_blocks) % 2 + qsizetype(info.stx_mask) % 2;
}

struct TSetup {
  TLinuxSystemFacts facts;
  TFakeHttpClient http;
  TVirtualClock clock;
  TSystemInfo info{facts, http, clock};
  void AllTexts() {
    for (const QString &text :
         {info.OperatingSystem(), info.Processor(), info.Memory(), info.DisplayDevices(),
          info.Monitors(), info.Motherboard(), info.SoundDevices(), info.Battery(),
          info.Drive(QStringLiteral("C")), info.Drives()})
      benchmark::DoNotOptimize(text);
  }
};

void BM_AllSystemTexts(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.AllTexts();
}
BENCHMARK(BM_AllSystemTexts);

void BM_BareReads(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(BareReads());
}
BENCHMARK(BM_BareReads);

// Both timed side by side; "ratio" is the texts' time over the bare reads'.
void BM_TextsToReadsRatio(benchmark::State &state) {
  TSetup s;
  using Clock = std::chrono::steady_clock;
  Clock::duration texts{}, reads{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.AllTexts();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(BareReads());
    texts += t1 - t0;
    reads += Clock::now() - t1;
  }
  state.counters["ratio"] = reads.count() > 0 ? double(texts.count()) / double(reads.count()) : 0;
  state.counters["target"] = 1.5;
  state.SetLabel("ratio = time of every system text / time of the bare reads they use");
}
BENCHMARK(BM_TextsToReadsRatio);

} // namespace

int main(int argc, char **argv) {
  // The monitors come from the desktop's screens.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
