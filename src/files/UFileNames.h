#pragma once
// Checks on what a partner sends about a file: its name and its size.

#include <QString>

#include <cstdint>
#include <optional>

// The name a received file may be saved under: the last path component of the
// offered name (either slash separates), refused (empty) when it is empty, "."
// or "..", or holds a control character.
QString SafeReceivedName(const QString &offered);

// An offered size: a decimal number from 0 up that fits 64 bits; nothing otherwise.
std::optional<std::int64_t> ParseOfferedSize(const QString &text);
