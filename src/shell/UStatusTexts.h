#pragma once
// Status texts with a meaning of their own, for the user's own status and for
// contacts alike.

#include <QString>

inline const QString kStatusIdle = QStringLiteral("Idle");
inline const QString kStatusBusy = QStringLiteral("Busy");
inline const QString kStatusAvailable = QStringLiteral("Available");
// The status Game Mode shows.
inline const QString kStatusGaming = QStringLiteral("Gaming. Do Not Disturb.");
