// The private-message archive of a heavy user: 100 partners over 365 days, 20
// lines a day (36,500 files). Measures what opening the archive window and a
// conversation's "View Recent" cost together: the catalogue read from the
// folder, then the newest day of one partner deciphered. Compared with a bare
// listing of the folder's file names in the same run. Target: the ratio stays
// at or below 2.
//
// The archive is written before the measurements and left alone for a few
// seconds, as an archive is between two conversations; a folder changed within
// the file system's clock grain is always read again.

#include "common/UText.h"
#include "conversations/CMessageArchive.h"
#include "conversations/UArchiveFiles.h"
#include "platform/CClock.h"
#include "settings/CSettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kPartners = 100;
constexpr int kDays = 365;
constexpr int kLinesPerDay = 20;
constexpr int kFirstDay = 45000;

struct TArchiveFolder {
  QTemporaryDir dir;
  QString folder;
  QString partner; // the one whose newest day is read

  TArchiveFolder() {
    folder = dir.filePath(QStringLiteral("Archives"));
    QDir().mkdir(folder);
    // Lines as the archive writes them, from a pool of enciphered entries.
    QRandomGenerator rng(15);
    QList<QByteArray> pool;
    for (int i = 0; i < 400; ++i) {
      const QString text =
          QStringLiteral("message %1 with some words in it").arg(rng.bounded(100000));
      pool << EncipherArchiveLine(ArchiveEntry(QTime(12, i % 60), QStringLiteral("sender"), text),
                                  kBuiltInArchiveKey) +
                  "\r\n";
    }
    for (int p = 0; p < kPartners; ++p) {
      const QString name = QStringLiteral("Partner_%1").arg(p);
      const QString hex = EncodeArchivePartner(name);
      for (int d = 0; d < kDays; ++d) {
        QByteArray content;
        for (int l = 0; l < kLinesPerDay; ++l)
          content += pool[int(rng.bounded(pool.size()))];
        QFile file(folder + u'/' + hex + QStringLiteral("--") + QString::number(kFirstDay + d) +
                   QStringLiteral(".txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
          qFatal("could not write the archive");
      }
    }
    partner = QStringLiteral("partner_57");
    QThread::msleep(2500);
  }
};

TArchiveFolder &Archive() {
  static TArchiveFolder archive;
  return archive;
}

std::map<std::string, double> nsPerRun;

template <typename Work> void Measure(benchmark::State &state, const char *name, Work work) {
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  for (auto _ : state) {
    const auto start = Clock::now();
    work();
    spent += Clock::now() - start;
  }
  nsPerRun[name] =
      std::chrono::duration<double, std::nano>(spent).count() / double(state.iterations());
}

void BM_BareListing(benchmark::State &state) {
  const QString folder = Archive().folder;
  Measure(state, "listing", [&] {
    QStringList names;
    QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
      it.next();
      names << it.fileName();
    }
    if (names.size() != kPartners * kDays)
      qFatal("the listing is incomplete");
    benchmark::DoNotOptimize(names);
  });
}
BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);

void BM_Catalogue(benchmark::State &state) {
  TArchiveFolder &a = Archive();
  Measure(state, "catalogue", [&] {
    TMessageArchive archive(a.folder, {}, SystemClock());
    if (archive.Refresh().size() != size_t(kPartners))
      qFatal("the catalogue is incomplete");
  });
}
BENCHMARK(BM_Catalogue)->Unit(benchmark::kMillisecond);

void BM_CatalogueAndRecentLines(benchmark::State &state) {
  TArchiveFolder &a = Archive();
  Measure(state, "catalogue+recent", [&] {
    TMessageArchive archive(a.folder, {}, SystemClock());
    archive.Refresh();
    QString day;
    const QStringList lines = archive.RecentLines(a.partner, &day);
    if (lines.size() != kLinesPerDay || !lines.front().startsWith(u'['))
      qFatal("the newest day was not read");
    benchmark::DoNotOptimize(lines);
  });
}
BENCHMARK(BM_CatalogueAndRecentLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Archive(); // written before any measurement
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (nsPerRun.count("listing") && nsPerRun.count("catalogue+recent")) {
    const double listing = nsPerRun["listing"];
    const double both = nsPerRun["catalogue+recent"];
    std::printf("archive of %d files: listing %.2f ms, catalogue %.2f ms, catalogue and newest "
                "day %.2f ms; ratio %.2f (target <= 2): %s\n",
                kPartners * kDays, listing / 1e6, nsPerRun["catalogue"] / 1e6, both / 1e6,
                both / listing, both / listing <= 2.0 ? "met" : "MISSED");
  }
  return 0;
}
