/*
 * Converts between server day counts and QDateTime through one fixed UTC epoch, in whole
 * milliseconds.
 */
#include "common/UServerTime.h"

#include <cmath>

namespace {
const QDateTime &Epoch() {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  return epoch;
}
constexpr double kMsPerDay = 86400000.0;
} // namespace

QDateTime ServerDaysToLocal(double days) {
  // Counts that are not finite or lie beyond 3.0e6 days fall back to day 0, the epoch, which
  // IsRealServerTime() rejects.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
    days = 0;
  // A count of 1.5 days gives 31 December 1899, 12:00 UTC, returned in local time.
  return Epoch().addMSecs(static_cast<qint64>(std::llround(days * kMsPerDay))).toLocalTime();
}

QDateTime ServerDaysToLocal(QStringView days) {
  bool ok = false;
  const double value = days.trimmed().toDouble(&ok);
  return ServerDaysToLocal(ok ? value : 0.0);
}

double DateTimeToServerDays(const QDateTime &moment) {
  return static_cast<double>(Epoch().msecsTo(moment)) / kMsPerDay;
}

bool IsRealServerTime(const QDateTime &moment) {
  static const QDateTime first(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
  return moment.isValid() && moment >= first;
}
