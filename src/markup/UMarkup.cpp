/*
 * Splits chat markup into tokens and provides the matching and colour helpers the renderers rely
 * on. TTokenizer walks the text once, cutting it into pieces at each escape byte and each "<".
 * Classify then makes each piece text, literal, escape or tag tokens, and "<code>" switches on a
 * literal mode in which tags and escapes are kept as shown text until "</code>". The
 * case-insensitive helpers fold only ASCII letters. RewriteEscapes maps numbered colour and style
 * escapes to colour escapes and B/I/U tags, FadeTable and FadeIndex build a 128-step gradient and
 * pick a step for a position, and AppendHtmlEscaped writes text as HTML.
 */
#include "markup/UMarkup.h"

#include "common/UColour.h"

#include <QStringList>

namespace {

struct TColourWord {
  const char16_t *word;
  QRgb rgb;
};

constexpr TColourWord kColourWords[] = {
    {u"black", 0x000000},  {u"blue", 0x0000FF},   {u"teal", 0x008080},  {u"cyan", 0x008080},
    {u"grey", 0x808080},   {u"gray", 0x808080},   {u"green", 0x008000}, {u"pink", 0xFF0080},
    {u"purple", 0x800080}, {u"orange", 0xFF8000}, {u"red", 0xFF0000},   {u"olive", 0x808000},
    {u"yellow", 0xFFFF00},
};

// Numbered escape colours 0 to 9.
constexpr const char16_t *kEscapeDigitColours[10] = {u"#000000", u"#0000FF", u"#008080", u"#808080",
                                                     u"#008000", u"#FF0080", u"#800080", u"#FF8000",
                                                     u"#FF0000", u"#808000"};

bool IsHex(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool IsM(QChar c) {
  return c == u'm' || c == u'M';
}

bool AllHex(QStringView text) {
  for (const QChar c : text)
    if (!IsHex(c))
      return false;
  return true;
}

// Equal length plus a prefix match amounts to whole-string equality with ASCII letter case
// ignored.
bool Is(QStringView a, QStringView b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// "<word>" or "</word>" for a colour word.
bool IsColourWordTag(QStringView tag, bool closing) {
  // open is the length of "<" or "</"; at least one character must lie between it and ">".
  const qsizetype open = closing ? 2 : 1;
  if (tag.size() < open + 2 || !tag.endsWith(u'>'))
    return false;
  // An opening check rejects "</red>" and a closing check requires the slash; the word between is
  // looked up with ColourWord, so "<Red>" counts.
  if (closing ? !tag.startsWith(u"</") : tag.startsWith(u"</"))
    return false;
  return ColourWord(tag.mid(open, tag.size() - open - 1)).has_value();
}

// "<#RRGGBB>" or "</#RRGGBB>".
bool IsColourValueTag(QStringView tag, bool closing) {
  const QStringView head = closing ? QStringView(u"</#") : QStringView(u"<#");
  // Exactly six hexadecimal digits, then ">": "<#FF00AA>" has 9 characters, the 2 of "<#" plus 7.
  return tag.size() == head.size() + 7 && tag.startsWith(head) && tag.endsWith(u'>') &&
         AllHex(tag.mid(head.size(), 6));
}

// Removes every escape sequence (1B "[" up to the next "m", or to the end).
QString RemoveEscapeSequences(QStringView text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == kEscapeByte && i + 1 < text.size() && text[i + 1] == u'[') {
      // A sequence without a closing "m" runs to the end, so j reaches the size and the rest of
      // the text is dropped; an escape byte not followed by "[" is kept.
      qsizetype j = i + 2;
      while (j < text.size() && !IsM(text[j]))
        ++j;
      i = j + 1;
      continue;
    }
    out.append(text[i]);
    ++i;
  }
  return out;
}

bool HasEscapeSequence(QStringView text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i] == kEscapeByte && text[i + 1] == u'[')
      return true;
  return false;
}

// Literal text shows the escape byte as the three letters "ESC".
QString ShowEscapes(QStringView text) {
  QString out = text.toString();
  out.replace(QChar(kEscapeByte), QStringLiteral("ESC"));
  return out;
}

class TTokenizer {
public:
  explicit TTokenizer(QStringView text) : s_(text) {}

  // Every branch advances end by at least one, so the loop always ends.
  std::vector<TMarkupToken> Run() {
    qsizetype i = 0;
    while (i < s_.size()) {
      const QChar c = s_[i];
      qsizetype end; // one past the piece
      if (c == kEscapeByte) {
        const qsizetype m = NextM(i);
        // An escape piece runs to the next "m" anywhere after it, even past a "<"; without one it
        // is the lone escape byte.
        end = m < 0 ? i + 1 : m + 1;
      } else if (c == u'<') {
        const qsizetype gt = NextGt(i);
        // Without a later ">" the "<" becomes a one-character piece, later classified as plain
        // text.
        end = gt < 0 ? i + 1 : gt + 1;
      } else {
        end = i + 1;
        while (end < s_.size() && s_[end] != kEscapeByte && s_[end] != u'<')
          ++end;
      }
      Classify(s_.mid(i, end - i));
      i = end;
    }
    return std::move(tokens_);
  }

private:
  // The next "m" or "M" at or after from, remembered so that a long run of
  // escape bytes without one is not searched again for each byte.
  qsizetype NextM(qsizetype from) {
    // from only grows across calls, so a remembered position at or after from is still the next
    // one and -1 stays right once none is left; together the searches cover the text about once.
    if (nextM_ == -2 || (nextM_ >= 0 && nextM_ < from)) {
      nextM_ = -1;
      for (qsizetype k = from; k < s_.size(); ++k)
        if (IsM(s_[k])) {
          nextM_ = k;
          break;
        }
    }
    return nextM_;
  }
  qsizetype NextGt(qsizetype from) {
    if (nextGt_ == -2 || (nextGt_ >= 0 && nextGt_ < from)) {
      const qsizetype k = s_.indexOf(u'>', from);
      nextGt_ = k;
    }
    return nextGt_;
  }

  void AddText(QStringView text, bool literal) {
    if (text.isEmpty())
      return;
    const TTokenKind kind = literal ? TTokenKind::Literal : TTokenKind::Text;
    // Adjacent text of the same kind is merged into one token.
    if (!tokens_.empty() && tokens_.back().kind == kind)
      tokens_.back().text += text;
    else
      tokens_.push_back({kind, text.toString()});
  }

  void AddEscape(QStringView escape) {
    if (literal_)
      AddText(ShowEscapes(escape), true);
    else
      tokens_.push_back({TTokenKind::Escape, escape.toString()});
  }

  void Classify(QStringView piece) {
    if (piece.front() == kEscapeByte) {
      qsizetype k = 0;
      // A run of escape bytes counts as one: only the last byte before "[" is kept with the
      // sequence, and a run not followed by "[" is discarded.
      while (k < piece.size() && piece[k] == kEscapeByte)
        ++k;
      if (k >= piece.size() || piece[k] != u'[')
        return; // a stray escape byte: dropped with its piece
      piece = piece.mid(k - 1);
      // Example: escape byte + "[1m" has 4 characters ending in "m" and becomes an escape; a piece
      // that reached the end of the text without an "m" stays text, escape byte included.
      if (piece.size() >= 3 && IsM(piece.back())) {
        AddEscape(piece);
        return;
      }
      AddText(piece, literal_);
      return;
    }
    if (piece.front() != u'<' || piece.back() != u'>') {
      AddText(piece, literal_);
      return;
    }
    const qsizetype last = piece.lastIndexOf(u'<');
    // A piece ends at its first ">", so an earlier "<" inside it is text: "<3 <b>" gives text "<3
    // " and the tag "<b>".
    if (last > 0) {
      AddText(piece.first(last), literal_);
      piece = piece.mid(last);
    }
    if (Is(piece, u"<code>") || Is(piece, u"</code>")) {
      // "<code>" has 6 characters and opens literal mode; "</code>" has 7 and closes it. The tag
      // itself is always kept as literal text.
      literal_ = piece.size() == 6;
      AddText(piece, true);
      return;
    }
    // In literal mode a known tag is shown as written instead of taking effect.
    if (IsKnownTag(piece)) {
      if (literal_)
        AddText(piece, true);
      else
        tokens_.push_back({TTokenKind::Tag, piece.toString()});
      return;
    }
    // "<" 1B "[#RRGGBBm>": a colour escape in angle brackets.
    if (piece.size() == 12 && piece[1] == kEscapeByte && piece[2] == u'[' && piece[3] == u'#' &&
        IsM(piece[10])) {
      // Keeps characters 1 to 10, the escape byte through "m", and drops the brackets.
      AddEscape(piece.mid(1, 10));
      return;
    }
    if (HasEscapeSequence(piece)) {
      // A tag-like piece over 600 characters is cut to its first 500 before its escapes are
      // removed.
      if (piece.size() > 600)
        piece = piece.first(500);
      AddText(RemoveEscapeSequences(piece), literal_);
      return;
    }
    AddText(piece, literal_);
  }

  QStringView s_;
  std::vector<TMarkupToken> tokens_;
  bool literal_ = false;
  qsizetype nextM_ = -2; // -2: not searched yet; -1: none left
  qsizetype nextGt_ = -2;
};

} // namespace

namespace {
inline char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}
} // namespace

// Characters other than A to Z are compared exactly, so letters beyond ASCII keep their case.
bool StartsWithNoCase(QStringView text, QStringView prefix) {
  if (text.size() < prefix.size())
    return false;
  for (qsizetype i = 0; i < prefix.size(); ++i)
    if (FoldAscii(text[i].unicode()) != FoldAscii(prefix[i].unicode()))
      return false;
  return true;
}

qsizetype IndexOfNoCase(QStringView text, QStringView needle, qsizetype from) {
  if (needle.isEmpty())
    return from <= text.size() ? from : -1;
  from = std::max<qsizetype>(from, 0);
  // Negative when the needle is longer than the text; both searches below then find nothing.
  const qsizetype last = text.size() - needle.size();
  // The needle's first character that is not an ASCII letter matches only
  // itself, so the library's fast search for it finds every candidate.
  qsizetype k = 0;
  while (k < needle.size() && FoldAscii(needle[k].unicode()) >= u'a' &&
         FoldAscii(needle[k].unicode()) <= u'z')
    ++k;
  if (k < needle.size()) {
    const QChar anchor = needle[k];
    for (qsizetype at = text.indexOf(anchor, from + k); at >= 0 && at - k <= last;
         at = text.indexOf(anchor, at + 1))
      if (StartsWithNoCase(text.mid(at - k), needle))
        return at - k;
    return -1;
  }
  // A needle made only of letters, such as "red", is tried at every position whose folded
  // character equals its first.
  const char16_t first = FoldAscii(needle[0].unicode());
  for (qsizetype i = from; i <= last; ++i)
    if (FoldAscii(text[i].unicode()) == first && StartsWithNoCase(text.mid(i), needle))
      return i;
  return -1;
}

bool ReplaceNoCase(QString &text, QStringView needle, QStringView replacement) {
  qsizetype at = IndexOfNoCase(text, needle);
  if (at < 0)
    return false;
  QString out;
  out.reserve(text.size());
  qsizetype done = 0;
  // Each search resumes after the previous match in the original text, so inserted replacements
  // are never searched again; a tag formed across a join is left for another pass by the caller.
  while (at >= 0) {
    out += QStringView(text).mid(done, at - done);
    out += replacement;
    done = at + needle.size();
    at = IndexOfNoCase(text, needle, done);
  }
  out += QStringView(text).mid(done);
  text = std::move(out);
  return true;
}

std::optional<QColor> ColourWord(QStringView word) {
  for (const auto &entry : kColourWords)
    if (Is(word, QStringView(entry.word)))
      return QColor::fromRgb(entry.rgb);
  return std::nullopt;
}

bool IsKnownTag(QStringView tag) {
  static constexpr const char16_t *kExact[] = {u"<b>",    u"</b>",    u"<i>",           u"</i>",
                                               u"<u>",    u"</u>",    u"<e>",           u"<url>",
                                               u"</url>", u"<code>",  u"</code>",       u"</fade>",
                                               u"</alt>", u"</font>", u"</font tattoo>"};
  // Matched whole with letter case ignored: "<B>" counts, "<b >" does not.
  for (const char16_t *known : kExact)
    if (Is(tag, QStringView(known)))
      return true;
  // Any tag starting with one of these heads counts, whatever follows.
  if (StartsWithNoCase(tag, u"<font ") || StartsWithNoCase(tag, u"<fade #") ||
      StartsWithNoCase(tag, u"<alt #"))
    return true;
  return IsColourWordTag(tag, false) || IsColourWordTag(tag, true) ||
         IsColourValueTag(tag, false) || IsColourValueTag(tag, true);
}

QString RewriteEscapes(QStringView text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] != kEscapeByte || i + 1 >= text.size() || text[i + 1] != u'[') {
      out.append(text[i++]);
      continue;
    }
    const QStringView rest = text.mid(i + 2);
    // Numbered colour: "3" + digit + "m".
    if (rest.size() >= 3 && rest[0] == u'3' && rest[1].isDigit() && rest[1].unicode() < 128 &&
        IsM(rest[2])) {
      // Example: escape byte + "[34m" becomes escape byte + "[" + kEscapeDigitColours[4] + "m"; i
      // += 5 consumes the escape byte, "[", "3", the digit and "m". The ASCII check keeps the
      // index within 0 to 9.
      out += QChar(kEscapeByte);
      out += u'[';
      out += QStringView(kEscapeDigitColours[rest[1].unicode() - '0']);
      out += u'm';
      i += 5;
      continue;
    }
    struct TStyle {
      const char16_t *code;
      const char16_t *tag;
    };
    static constexpr TStyle kStyles[] = {{u"x1", u"</b>"}, {u"x2", u"</i>"}, {u"x4", u"</u>"},
                                         {u"1", u"<b>"},   {u"2", u"<i>"},   {u"4", u"<u>"}};
    bool done = false;
    for (const auto &style : kStyles) {
      const QStringView code(style.code);
      // Example: escape byte + "[x2m" becomes "</i>" and i advances 2 + 2 + 1 = 5; rest must be
      // longer than the code so that the "m" after it exists.
      if (rest.size() > code.size() && StartsWithNoCase(rest, code) && IsM(rest[code.size()])) {
        out += QStringView(style.tag);
        i += 2 + code.size() + 1;
        done = true;
        break;
      }
    }
    // An unrecognised sequence keeps its escape byte, and scanning resumes at "[".
    if (!done)
      out.append(text[i++]);
  }
  return out;
}

std::vector<TMarkupToken> TokenizeMarkup(QStringView text) {
  if (text.isEmpty())
    return {};
  return TTokenizer(text).Run();
}

std::vector<QColor> TagColourList(QStringView tag) {
  // The list follows the tag name and its space: "<fade #FF0000,#0000FF>".
  const qsizetype space = tag.indexOf(u' ');
  QStringView list = space < 0 ? QStringView() : tag.mid(space + 1);
  if (list.endsWith(u'>'))
    list.chop(1);
  std::vector<QColor> colours;
  // Each comma-separated item adds one colour, so "<fade #FF0000,#0000FF>" gives two.
  for (const QStringView item : list.split(u','))
    colours.push_back(TextToColour(item.trimmed()));
  return colours;
}

std::array<QRgb, 128> FadeTable(const std::vector<QColor> &colours) {
  std::array<QRgb, 128> table{};
  const int k = static_cast<int>(colours.size());
  for (int i = 0; i < 128; ++i) {
    // With fewer than two colours there is nothing to blend: one colour fills every step, none
    // gives black.
    if (k < 2) {
      table[i] = k == 1 ? colours[0].rgb() : qRgb(0, 0, 0);
      continue;
    }
    // x = i * (k - 1) / 128 in exact integer parts: whole j and fraction f / 128.
    const int scaled = i * (k - 1);
    // Example: 3 colours, i = 100: scaled 200, j 1, f 72, so the step is 56/128 of the second
    // colour and 72/128 of the third. scaled is at most 127 * (k - 1), so j never exceeds k - 2
    // and colours[j + 1] is in range.
    const int j = scaled / 128;
    const int f = scaled % 128;
    const QColor &a = colours[j];
    const QColor &b = colours[j + 1];
    auto mix = [f](int x, int y) { return (x * (128 - f) + y * f) / 128; };
    table[i] = qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  }
  return table;
}

std::optional<int> FadeIndex(int p, int n) {
  if (n < 2)
    return std::nullopt;
  // Maps position p of n onto steps 0 to 127, rounding halves to the even step. Example: n = 3, p
  // = 1: a = 127, d = 2, q = 63, r2 = 2 equals d and q is odd, so 64; p = 2 gives 127. A p past
  // the end counts as the last position.
  const long long d = n - 1;
  const long long a = static_cast<long long>(std::min(p, n - 1)) * 127;
  long long q = a / d;
  const long long r2 = (a % d) * 2;
  if (r2 > d || (r2 == d && (q & 1)))
    ++q;
  return static_cast<int>(q);
}

void AppendHtmlEscaped(QString &out, QStringView text, char16_t &lastChar) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char16_t c = text[i].unicode();
    // A no-break space counts as an ordinary space and joins the rule for runs of spaces.
    if (c == 0xA0)
      c = u' ';
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      out.append(QChar(c));
    } else if (c == u' ') {
      // lastChar carries across calls, so a run of spaces split between two calls still gets
      // "&nbsp;" after its first space.
      if (lastChar == u' ')
        out.append(u"&nbsp;");
      else
        out.append(QChar(u' '));
    } else {
      // A character outside the code page may be a surrogate pair: one reference
      // for the pair, and the replacement character for a lone half.
      char32_t code = c;
      if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        ++i;
      } else if (QChar::isSurrogate(c)) {
        code = 0xFFFD;
      }
      // Every other character becomes a decimal reference: "<" gives "&#60;" and the pair for
      // U+1F600 gives "&#128512;". The 16 slots hold "&#", up to 10 digits and ";".
      char16_t buffer[16];
      int len = 0;
      buffer[len++] = u'&';
      buffer[len++] = u'#';
      char16_t digits[10];
      int d = 0;
      do {
        digits[d++] = static_cast<char16_t>(u'0' + code % 10);
        code /= 10;
      } while (code != 0);
      while (d > 0)
        buffer[len++] = digits[--d];
      buffer[len++] = u';';
      out.append(reinterpret_cast<const QChar *>(buffer), len);
    }
    lastChar = c;
  }
}
