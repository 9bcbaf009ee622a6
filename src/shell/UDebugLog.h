#pragma once
// "DebugLog.txt": dated lines about the life of the chat connection, appended
// to the file in the program folder. Each line is one open, write and close;
// the program never truncates or rotates the file. Never log a password.

#include <QDateTime>
#include <QString>

// "[" + the date in the short and the time in the long format of the system's
// locale + "] " + text.
QString DebugLogLine(const QDateTime &time, const QString &text);

// Appends DebugLogLine(time, text) and a line break to the file, creating it
// when missing. Failures are ignored.
void WriteDebugLog(const QString &fileName, const QDateTime &time, const QString &text);
