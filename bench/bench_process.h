#pragma once
// A figure of a process's status in /proc, for the benchmarks that measure
// memory: "VmRSS" (resident now) or "VmHWM" (the peak), in KiB.

#include <QByteArray>
#include <QFile>
#include <QString>

inline qint64 ProcessStatusKiB(qint64 pid, const char *field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
  return 0;
}
