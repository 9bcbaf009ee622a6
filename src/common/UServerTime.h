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

// Whether a converted server time is a real moment. A time the server did not
// send arrives as day 0 (30 December 1899); no message of the network is older
// than 1900, so anything before 1 January 1900 UTC, or an invalid time, is none.
bool IsRealServerTime(const QDateTime &moment);
