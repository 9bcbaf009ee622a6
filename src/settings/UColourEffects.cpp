#include "settings/UColourEffects.h"

#include "markup/CSmileys.h"

namespace {

QString ColourEscape(const QString &colour) {
  return QChar(0x1B) + QStringLiteral("[") + colour + u'm';
}

// The prefixes that start a web address, in the order they are looked for.
const QLatin1String kAddressStarts[] = {QLatin1String("http://"), QLatin1String("https://"),
                                        QLatin1String("ftp://"), QLatin1String("www.")};

// Where the address that splits the text off starts, or -1: the first
// occurrence of the first prefix that occurs. The address runs to the next
// blank and is cut before a "<"; "www." alone or followed by "." is none.
qsizetype AddressStart(const QString &text) {
  const QString padded = text + u' ';
  for (const QLatin1String &start : kAddressStarts) {
    const qsizetype at = padded.indexOf(start, 0, Qt::CaseInsensitive);
    if (at < 0)
      continue;
    QStringView address = QStringView(padded).mid(at, padded.indexOf(u' ', at) - at);
    const qsizetype tag = address.indexOf(u'<');
    if (tag >= 0)
      address = address.left(tag);
    if (start == QLatin1String("www.") &&
        (address.size() == start.size() || address[start.size()] == u'.'))
      return -1;
    return at;
  }
  return -1;
}

bool StartsWithAddress(QStringView word) {
  for (const QLatin1String &start : kAddressStarts)
    if (word.startsWith(start, Qt::CaseInsensitive))
      return true;
  return false;
}

} // namespace

QStringList ColourListOf(const QString &commaText) {
  return commaText.split(u',', Qt::SkipEmptyParts);
}

QString ChunkyColour(const QString &text, const QString &colours, const TSmileys &smileys) {
  const qsizetype split = AddressStart(text);
  const QString head = split < 0 ? text : text.left(split);
  const QStringView tail = split < 0 ? QStringView() : QStringView(text).mid(split);
  const QStringList list = ColourListOf(colours);
  const qsizetype n = list.size();
  const qsizetype len = head.size();

  QString out;
  out.reserve(text.size() + n * 12);
  if (n == 0) {
    out = head;
  } else if (n == 1 || len < n) {
    out = ColourEscape(list[0]) + head;
  } else if (n == 2) {
    // The second colour starts before character number len div 2, counting
    // from 1.
    const qsizetype at = len / 2 - 1;
    out = ColourEscape(list[0]) + head.left(at) + ColourEscape(list[1]) + head.mid(at);
  } else {
    const qsizetype run = len / n;
    out += ColourEscape(list[0]);
    qsizetype i = 0;
    qsizetype next = 1; // index of the next colour
    qsizetype pos = 0;
    while (pos < len) {
      const QChar c = head[pos];
      if (c == u'<') {
        const qsizetype close = head.indexOf(u'>', pos);
        const qsizetype end = close < 0 ? len : close + 1;
        out += QStringView(head).mid(pos, end - pos);
        pos = end;
        continue;
      }
      if (c == u'>') {
        out += c;
        ++pos;
        continue;
      }
      // Smiley codes, longest first; after one is copied the shorter lengths
      // are still tried at the new position.
      bool copied = false;
      for (int length = smileys.MaxLength(); length >= 1; --length) {
        if (pos + length > len)
          continue;
        const QStringView code = QStringView(head).mid(pos, length);
        if (smileys.IsSmiley(code)) {
          out += code;
          pos += length;
          copied = true;
        }
      }
      if (copied)
        continue;
      const qsizetype blank = head.indexOf(u' ', pos);
      if (blank >= 0) {
        const QStringView word = QStringView(head).mid(pos, blank - pos);
        if (StartsWithAddress(word)) {
          out += word;
          pos = blank;
          continue;
        }
      }
      if (i == run && next < n) {
        out += ColourEscape(list[next]);
        ++next;
        i = 0;
      } else {
        ++i;
      }
      out += c;
      ++pos;
    }
  }
  out += tail;
  return out;
}
