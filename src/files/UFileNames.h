#pragma once
// The check on the name a partner gives a file he sends (the size is checked
// where the chat connection reads it: ParseOfferedSize).

#include <QString>

// The name a received file may be saved under: the last path component of the
// offered name (either slash separates), refused (empty) when it is empty, "."
// or "..", or holds a control character.
QString SafeReceivedName(const QString &offered);
