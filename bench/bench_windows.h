#pragma once
// Pieces the window benchmarks share: the web engine's environment for an
// offscreen run, an event-loop wait that sleeps between events (a spinning
// wait would count as the client's processor time), and the processor time
// and resident memory of this process with every process below it (the web
// engine's among them).

#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTimer>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

// Before the application object: the web engine without its sandbox and GPU,
// offscreen unless a platform is chosen.
inline void PrepareOffscreenWebEngine() {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Runs the event loop until done() or ms have passed; tick runs every 10 ms.
inline bool RunUntil(const std::function<bool()> &done, qint64 ms,
                     const std::function<void()> &tick = {}) {
  if (done())
    return true;
  QElapsedTimer timer;
  timer.start();
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (tick)
      tick();
    if (done() || timer.elapsed() > ms)
      loop.quit();
  });
  check.start(10);
  loop.exec();
  return done();
}

// The fields of /proc/<pid>/stat after the command name (state first).
inline QList<QByteArray> StatFields(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return {};
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// Every process below this one (the web engine's renderers are its zygote's
// children), but those in skip and everything below them.
inline QList<qint64> Children(const QList<qint64> &skip = {}) {
  QHash<qint64, QList<qint64>> below;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (ok)
      below[StatFields(pid).value(1).toLongLong()].append(pid);
  }
  QList<qint64> found;
  QList<qint64> next = {qint64(getpid())};
  while (!next.isEmpty()) {
    for (qint64 pid : below.value(next.takeFirst()))
      if (!skip.contains(pid)) {
        found.append(pid);
        next.append(pid);
      }
  }
  return found;
}

// Processor seconds of this process and of the processes below it but those
// in skip (with what their own ended children used).
inline double TreeCpuSeconds(const QList<qint64> &skip = {}) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (qint64 pid : Children(skip)) {
    const QList<QByteArray> fields = StatFields(pid);
    seconds += double(fields.value(11).toLongLong() + fields.value(12).toLongLong() +
                      fields.value(13).toLongLong() + fields.value(14).toLongLong()) /
               tick;
  }
  return seconds;
}

// Resident memory (KiB) of this process and of the processes below it but
// those in skip.
inline qint64 TreeMemoryKiB(const QList<qint64> &skip = {}) {
  qint64 total = ProcessStatusKiB(getpid(), "VmRSS");
  for (qint64 pid : Children(skip))
    total += ProcessStatusKiB(pid, "VmRSS");
  return total;
}

} // namespace bench
