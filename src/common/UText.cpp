/*
 * Converts between QString and 8-bit bytes through one table for the bytes 0x80 to 0x9F, every
 * other byte mapping to the code point of the same value. URL encoding, form encoding, name keys,
 * flag text and duration text are built on top of it.
 */
#include "common/UText.h"

#include <QStringList>

#include <array>

namespace {

// Code points of the bytes 0x80..0x9F. The undefined bytes map to themselves.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char EncodeChar(char16_t c) {
  // Code points below 0x80 and from 0xA0 to 0xFF are their own byte; a code point found in the
  // table gets the byte of its position, and anything else becomes "?".
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighTable.size(); ++i)
    if (kHighTable[i] == c)
      return static_cast<char>(0x80 + i);
  return '?';
}

} // namespace

QString FromWire(QByteArrayView bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  QChar *dst = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighTable[b - 0x80]) : QChar(b);
  }
  return out;
}

QByteArray ToWire(QStringView text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // A surrogate pair is one character outside the code page, so it becomes a single "?" rather
    // than two.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.append('?');
      ++i;
      continue;
    }
    out.append(EncodeChar(c));
  }
  return out;
}

bool SameName(QStringView a, QStringView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString NameKey(QStringView name) {
  return name.toString().toLower();
}

bool ReadFlag(QStringView text) {
  return text == u"1";
}

QString FlagText(bool value) {
  return value ? QStringLiteral("1") : QStringLiteral("0");
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(QString &out, unsigned char b) {
  out.append(QChar('%'));
  out.append(QChar(kHex[b >> 4]));
  out.append(QChar(kHex[b & 15]));
}
} // namespace

QString UrlEncode(QStringView text) {
  const QByteArray bytes = ToWire(text);
  QString out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // For example, "a b" gives "a%20b".
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
      out.append(QChar(b));
    } else {
      AppendEscaped(out, b);
    }
  }
  return out;
}

QString FormEncode(QStringView text) {
  const QByteArray bytes = ToWire(text);
  QString out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // For example, "a b#" gives "a+b%23".
    if (b == ' ')
      out.append(QChar('+'));
    else if (b >= 128 || b == '#' || b == '%' || b == '*' || b == '<' || b == '>')
      AppendEscaped(out, b);
    else
      out.append(QChar(b));
  }
  return out;
}

QString DurationText(std::int64_t seconds) {
  if (seconds <= 0)
    return {};
  // A count of 7505 seconds splits into 0 days, 2 hours, 5 minutes and 5 seconds; zero parts are
  // left out.
  const std::int64_t parts[4] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60,
                                 seconds % 60};
  static constexpr char kUnits[4] = {'d', 'h', 'm', 's'};
  QStringList texts;
  for (int i = 0; i < 4; ++i)
    if (parts[i] != 0)
      texts.append(QString::number(parts[i]) + QChar(kUnits[i]));
  // texts is never empty here, because a positive count has at least one non-zero part.
  QString out = texts.first();
  // The last part gets ", and " even when there are only two parts: 185 seconds give "3m, and 5s".
  for (qsizetype i = 1; i < texts.size(); ++i)
    out += (i + 1 == texts.size() ? QStringLiteral(", and ") : QStringLiteral(", ")) + texts[i];
  return out;
}
