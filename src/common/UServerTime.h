#pragma once
// Server times: decimal days since 30 December 1899, 00:00, UTC.

#include <QDateTime>
#include <QStringView>

// Reads a server day count (text that is not a number counts as 0) and gives the
// moment as a local date-time.
QDateTime ServerDaysToLocal(QStringView days);
QDateTime ServerDaysToLocal(double days);

// The day count of a moment, as the servers write it.
double DateTimeToServerDays(const QDateTime &moment);
