/*
 * Converts colours to and from "#RRGGBB" text and maps the level digits "1" to "8" to a fixed
 * table of colours.
 */
#include "common/UColour.h"

namespace {
int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9')
    return u - '0';
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  if (u >= 'A' && u <= 'F')
    return u - 'A' + 10;
  return -1;
}
} // namespace

QString ColourToText(const QColor &colour) {
  // The mask drops alpha and the padding keeps six digits: QColor(1, 2, 255) gives "#0102FF".
  return QStringLiteral("#%1").arg(colour.rgb() & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
}

QColor TextToColour(QStringView text) {
  if (text.startsWith(u'#'))
    text = text.mid(1);
  if (text.startsWith(u'$'))
    text = text.mid(1);
  if (text.size() != 6)
    return QColor(0, 0, 0);
  QRgb rgb = 0;
  for (const QChar c : text) {
    const int digit = HexDigit(c);
    if (digit < 0)
      return QColor(0, 0, 0);
    // Each digit shifts the value by four bits, so "FF8000" builds 0xFF8000; fromRgb() then makes
    // the colour opaque.
    rgb = rgb * 16 + QRgb(digit);
  }
  return QColor::fromRgb(rgb);
}

std::optional<QColor> LevelColour(QStringView level) {
  static const QRgb kLevels[8] = {0x800080, 0xFF8000, 0x018BFF, 0xFF01B4,
                                  0x008000, 0x8080FF, 0x000080, 0x000000};
  if (level.size() != 1 || level[0] < u'1' || level[0] > u'8')
    return std::nullopt;
  // Level "1" picks the first entry and "8" the last.
  return QColor::fromRgb(kLevels[level[0].unicode() - '1']);
}
