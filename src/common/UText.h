#pragma once
// Text helpers shared by every subsystem: the one Windows-1252 codec used at the
// boundary to the wire and the data files, name comparison, flag text, URL
// encoding and the short duration text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// Decodes 8-bit Windows-1252 bytes. Lossless: the five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) become the code points of the same value.
QString FromWire(QByteArrayView bytes);

// Encodes to 8-bit Windows-1252. Exactly inverts FromWire; a character outside
// the code page becomes "?".
QByteArray ToWire(QStringView text);

// User and room names compare without regard to letter case everywhere.
bool SameName(QStringView a, QStringView b);
// The lower-cased form kept in look-up lists (moderators, block lists, contacts).
QString NameKey(QStringView name);

// Flag text: "1" is true, anything else false; written as "1" and "0".
bool ReadFlag(QStringView text);
QString FlagText(bool value);

// URL encoding: ASCII letters and digits kept, every other byte of the 8-bit
// text (a space included) as "%" and two upper-case hexadecimal digits.
QString UrlEncode(QStringView text);

// Form encoding of the 8-bit text: a space as "+"; "#", "%", "*", "<", ">" and
// every byte from 128 up as "%" and two upper-case hexadecimal digits; every
// other byte as is.
QString FormEncode(QStringView text);

// Short duration text: "2h, 5m, and 5s", "3m"; zero seconds give "".
QString DurationText(std::int64_t seconds);
