/*
 * Reads and reshapes private-message texts. PlainCopy strips the tattoo, colour escapes and tags,
 * so FilterPlainCopy and CountSmileys judge only the visible words. EncodeBody and DecodeBody move
 * a body to and from wire text that holds one UTF-8 byte per character. SplitIntoPieces measures
 * each character in UTF-8 bytes as Utf8Length counts them. TBurstFilter keeps the time of the last
 * message between calls, so Admit must see every incoming message in order.
 */
#include "compose/UPMText.h"

#include "common/UText.h"
#include "markup/CSmileys.h"
#include "markup/UMarkup.h"

#include <QByteArray>

namespace {

const QChar kEsc = QChar(0x1B);

// Removes every tag that starts with one of the openings up to its next ">".
void RemoveTagsStartingWith(QString &text, QStringView opening) {
  // The search restarts where the tag was removed, so tags that sit side by side are all caught;
  // an opening with no later ">" ends the whole pass and stays in the text.
  qsizetype at = 0;
  while ((at = IndexOfNoCase(text, opening, at)) >= 0) {
    const qsizetype close = text.indexOf(u'>', at + opening.size());
    if (close < 0)
      return;
    text.remove(at, close - at + 1);
  }
}

qsizetype FindTattoo(const QString &text, qsizetype from, qsizetype *end) {
  qsizetype at = from;
  // A "<font face=" tag without "tattoo>" is passed over by resuming at its ">"; a missing ">" or
  // a missing "</font> " means no tattoo at all.
  while ((at = IndexOfNoCase(text, u"<font face=", at)) >= 0) {
    const qsizetype close = text.indexOf(u'>', at);
    if (close < 0)
      return -1;
    const QStringView tag = QStringView(text).mid(at, close - at + 1);
    if (IndexOfNoCase(tag, u"tattoo>") >= 0) {
      // The end lies past the eight characters of "</font> ", its trailing blank included.
      const qsizetype closing = IndexOfNoCase(text, u"</font> ", close);
      if (closing < 0)
        return -1;
      *end = closing + 8;
      return at;
    }
    at = close;
  }
  return -1;
}

// Gives the UTF-8 byte count of c and, through units, how many UTF-16 units it spans: a surrogate
// pair is one four-byte character over two units, a unit below 0x80 takes 1 byte, one below 0x800
// takes 2, and any other takes 3.
int Utf8Length(QChar c, QChar next, int *units) {
  *units = 1;
  const char16_t u = c.unicode();
  if (u < 0x80)
    return 1;
  if (u < 0x800)
    return 2;
  if (c.isHighSurrogate() && next.isLowSurrogate()) {
    *units = 2;
    return 4;
  }
  return 3;
}

} // namespace

std::optional<QString> TakeLeadingTattoo(QString &text) {
  qsizetype end = 0;
  // Only a tattoo found at position 0 counts; one further in leaves the text untouched.
  if (FindTattoo(text, 0, &end) != 0)
    return std::nullopt;
  QString tattoo = text.left(end);
  text.remove(0, end);
  return tattoo;
}

QString PlainCopy(const QString &text) {
  QString plain = text;
  qsizetype end = 0;
  // Unlike TakeLeadingTattoo, this removes the first tattoo found anywhere in the text.
  const qsizetype tattoo = FindTattoo(plain, 0, &end);
  if (tattoo >= 0)
    plain.remove(tattoo, end - tattoo);
  // A 700-character text keeps 500 characters, while one of exactly 600 stays whole.
  if (plain.size() > 600)
    plain.truncate(500);
  // Colour escapes: ESC "[" up to the next "m" or "M".
  qsizetype at = 0;
  while ((at = plain.indexOf(kEsc, at)) >= 0) {
    // An ESC that is not followed by "[" is kept and stepped over.
    if (at + 1 >= plain.size() || plain[at + 1] != u'[') {
      ++at;
      continue;
    }
    qsizetype close = at + 2;
    while (close < plain.size() && plain[close] != u'm' && plain[close] != u'M')
      ++close;
    // An escape with no closing "m" or "M" ends the pass, so it and any later escapes stay.
    if (close >= plain.size())
      break;
    plain.remove(at, close - at + 1);
  }
  for (QStringView opening :
       {u"<font", u"</font", u"<fade", u"</fade", u"<alt", u"</alt", u"<#", u"</#"})
    RemoveTagsStartingWith(plain, opening);
  for (QStringView tag : {u"<b>", u"</b>", u"<i>", u"</i>", u"<u>", u"</u>", u"<black>", u"<blue>",
                          u"<red>", u"<green>", u"<pink>", u"<cyan>", u"<purple>"})
    ReplaceNoCase(plain, tag, u"");
  return plain;
}

int CountSmileys(const QString &text, const TSmileys &smileys) {
  int count = 0;
  // Each match consumes its whole length, so overlapping codes are never counted twice; a miss
  // advances one character.
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = smileys.MatchAt(text, i);
    if (length > 0) {
      ++count;
      i += length;
    } else {
      ++i;
    }
  }
  return count;
}

TPMFilterVerdict FilterPlainCopy(const QString &plain, const TSmileys &smileys) {
  if (CountSmileys(plain, smileys) > kMaxSmileysPerMessage)
    return TPMFilterVerdict::TooManySmileys;
  // A text that is empty or only blanks after PlainCopy is Blank, but only once the smiley count
  // has passed.
  if (plain.trimmed().isEmpty())
    return TPMFilterVerdict::Blank;
  return TPMFilterVerdict::Pass;
}

QString EncodeBody(const QString &body) {
  return FromWire(body.toUtf8());
}

QString DecodeBody(const QString &wireText) {
  // ToWire gives back the bytes; they are decoded here by hand so that only well-formed sequences
  // become characters.
  const QByteArray bytes = ToWire(wireText);
  QString out;
  out.reserve(bytes.size());
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      out += QChar(c);
      ++i;
      continue;
    }
    // The length and the least code point of a sequence led by c.
    int length = 0;
    char32_t least = 0;
    // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes 80 to BF, leave length at 0 and
    // fall to the single-byte handling below.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      least = 0x10000;
    }
    bool valid = length > 0 && i + length <= n;
    // The lead keeps its low 7 - length bits: 5 for a two-byte lead, 4 for three, 3 for four. For
    // C3 A9 that gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = valid ? char32_t(c & (0xFF >> (length + 1))) : 0;
    for (int k = 1; valid && k < length; ++k) {
      if ((b[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        code = (code << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms (below least), values above 0x10FFFF and surrogate code points are rejected
    // even when their bytes are well formed.
    if (valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
      out += QString::fromUcs4(&code, 1);
      i += length;
      continue;
    }
    // A rejected sequence gives up only its first byte; each byte after it is tried again as the
    // start of a sequence.
    if (c == 0x80)
      out += QStringLiteral("<e>");
    else
      out += FromWire(QByteArrayView(bytes.constData() + i, 1));
    ++i;
  }
  return out;
}

int WireLength(const QString &text) {
  return int(text.toUtf8().size());
}

TPieces SplitIntoPieces(const QString &text, int room, int maxPieces) {
  TPieces result;
  room = std::max(room, 4); // a four-byte character always fits
  qsizetype pos = 0;
  // Cutting stops at maxPieces even when text remains; that remainder goes to rest.
  while (pos < text.size() && result.pieces.size() < maxPieces) {
    // The longest run from pos within room bytes, on character boundaries.
    qsizetype end = pos;
    int bytes = 0;
    qsizetype lastBlankEnd = -1;
    while (end < text.size()) {
      int units = 1;
      const QChar next = end + 1 < text.size() ? text[end + 1] : QChar();
      const int length = Utf8Length(text[end], next, &units);
      if (bytes + length > room)
        break;
      bytes += length;
      if (text[end] == u' ')
        lastBlankEnd = end + 1;
      end += units;
    }
    // When text goes on past this piece and a blank was seen, the piece ends right after the last
    // blank: "hello world foo" with room 8 gives "hello ", "world " and "foo".
    if (end < text.size() && lastBlankEnd > pos)
      end = lastBlankEnd;
    result.pieces << text.mid(pos, end - pos);
    pos = end;
  }
  result.rest = text.mid(pos);
  return result;
}

int PieceRoom(int headerAndPrefixLength) {
  // A 450-byte header and prefix leaves 500 - 450 = 50, which is raised to 100.
  return std::max(kMessageLimit - headerAndPrefixLength, kMinPieceRoom);
}

bool TBurstFilter::Admit(std::int64_t tick) {
  // A tick within kWindowMs of the previous message, dropped ones included, extends the burst, and
  // a longer gap restarts at 0. Ticks 0, 100, 200 and 300 admit the first two and drop the rest,
  // because after a drop count_ falls back to 1 and the next close message reaches 2 again.
  if (last_ && tick - *last_ < kWindowMs)
    ++count_;
  else
    count_ = 0;
  last_ = tick;
  if (count_ >= 2) {
    count_ = 1;
    return false;
  }
  return true;
}

int ThresholdFromCommand(const QString &text) {
  bool ok = false;
  // The first four characters, "/th " in the command, are skipped; a number outside 1..6 is held
  // to the nearer bound, so 9 gives 6.
  const int value = text.mid(4).trimmed().toInt(&ok);
  if (!ok)
    return 1;
  return std::clamp(value, 1, 6);
}

QString WithoutTimeStamps(const QString &text) {
  QStringList lines = text.split(u'\n');
  for (QString &line : lines) {
    if (!line.startsWith(u'['))
      continue;
    // A line that starts with "[" but has no "] " is left whole.
    const qsizetype end = line.indexOf(QLatin1String("] "));
    if (end >= 0)
      line.remove(0, end + 2);
  }
  return lines.join(u'\n');
}
