#include "shell/UDebugLog.h"

#include "common/UText.h"

#include <QFile>
#include <QLocale>

QString DebugLogLine(const QDateTime &time, const QString &text) {
  const QLocale locale = QLocale::system();
  // The long time format of the locale may end in the time-zone name; the log
  // keeps the clock time only.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QLatin1Char('t'));
  timeFormat = timeFormat.trimmed();
  return QLatin1Char('[') + locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(time.time(), timeFormat) + QStringLiteral("] ") + text;
}

void WriteDebugLog(const QString &fileName, const QDateTime &time, const QString &text) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  file.write(ToWire(DebugLogLine(time, text)) + "\n");
}
