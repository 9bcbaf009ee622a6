#pragma once
// The pieces of the chat markup that every renderer of it shares: the rewriting
// of escape sequences into tags, the tokenizer with its literal mode, the colour
// words, the colour lists of fades and alternating sections, the 128-entry fade
// table and the HTML escaper that remembers the last byte it wrote.

#include <QColor>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

// The escape byte that starts the escape sequences of the markup.
inline constexpr char16_t kEscapeByte = 0x1B;

enum class TTokenKind {
  Text,    // ordinary text: smileys and links apply
  Tag,     // a known tag, "<" to ">"
  Escape,  // byte 1B, "[", anything, "m"
  Literal, // text inside a "<code>" section (and the two code tags themselves)
};

struct TMarkupToken {
  TTokenKind kind;
  QString text;
  bool operator==(const TMarkupToken &) const = default;
};

// Case-insensitive search and replacement for the markup's ASCII tag texts:
// ASCII letters match either case, every other character only itself.
qsizetype IndexOfNoCase(QStringView text, QStringView needle, qsizetype from = 0);
bool StartsWithNoCase(QStringView text, QStringView prefix);
// Replaces every occurrence; returns whether anything was replaced.
bool ReplaceNoCase(QString &text, QStringView needle, QStringView replacement);

// Rewrites each numbered escape colour (1B "[3" digit "m") into an escape colour
// with the colour of the digit, and each escape style (1B "[" code "m", codes
// 1/x1, 2/x2, 4/x4) into the matching bold, italic or underline tag.
QString RewriteEscapes(QStringView text);

// Cuts markup into tokens. Stray escape bytes are dropped; unknown or unfinished
// tags become text; between "<code>" and "</code>" everything is literal text.
std::vector<TMarkupToken> TokenizeMarkup(QStringView text);

// The colour of a colour word ("red", "grey", ...), letter case ignored.
std::optional<QColor> ColourWord(QStringView word);

// Whether a tag (with its angle brackets) is a markup element the renderers know.
bool IsKnownTag(QStringView tag);

// The colours of a fade or alt tag: the comma-separated list after the tag name,
// each read as a colour text (a bad one gives black).
std::vector<QColor> TagColourList(QStringView tag);

// The 128 colours of a fade over the given list (at least two colours): entry i
// lies at i * (k - 1) / 128 along the list, each channel interpolated with the
// fraction cut off.
std::array<QRgb, 128> FadeTable(const std::vector<QColor> &colours);

// Entry of the fade table for the p-th coloured character (from 1) of n: the
// position min(p, n - 1) * 127 / (n - 1) rounded half to even. Other clients
// colour the same posts this way, first character included. No entry (nullopt)
// when n < 2.
std::optional<int> FadeIndex(int p, int n);

// HTML escaping as the chat display expects it: a no-break space (A0) counts as
// a space; ASCII letters and digits stay; a space stays unless the character
// escaped just before it (kept in lastChar, across calls) was a space, when it
// becomes "&nbsp;"; every other character becomes "&#" + its code + ";".
void AppendHtmlEscaped(QString &out, QStringView text, char16_t &lastChar);
