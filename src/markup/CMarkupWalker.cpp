/*
 * Turns prepared markup into calls on a renderer's output steps. Walk rewrites escapes and
 * tokenizes the markup, then Process passes text, literals and escapes on directly and hands tags
 * to ProcessTag. Fade and alt openers are the exception: Fade and Alternate consume everything up
 * to the closing tag and colour it unit by unit. Every step reads the switches and size limits in
 * walk_ and updates its current colour, its link mode and the flag that drops the text after an
 * ignored tattoo font, so a renderer must fill walk_ before calling Walk.
 */
#include "markup/CMarkupWalker.h"

#include "common/UColour.h"
#include "markup/ULinks.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Equal length plus a case-blind prefix match gives an exact case-blind comparison, so "</FADE>"
// matches "</fade>" but "</fade >" does not.
bool Is(QStringView a, QStringView b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool IsFadeOpen(QStringView tag) {
  return StartsWithNoCase(tag, u"<fade #");
}
bool IsAltOpen(QStringView tag) {
  return StartsWithNoCase(tag, u"<alt #");
}

bool IsSectionTag(QStringView tag) {
  return IsFadeOpen(tag) || IsAltOpen(tag) || Is(tag, u"</fade>") || Is(tag, u"</alt>");
}

// Index of the first tag token at or after from that closes a section, or size.
std::size_t FindClosing(const std::vector<TMarkupToken> &tokens, std::size_t from,
                        QStringView closing) {
  for (std::size_t k = from; k < tokens.size(); ++k)
    if (tokens[k].kind == TTokenKind::Tag && Is(tokens[k].text, closing))
      return k;
  // Without a closing tag the section runs to the end of the tokens.
  return tokens.size();
}

} // namespace

std::optional<QString> TMarkupWalker::FontAttribute(QStringView tag, QStringView name) const {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = FindAttributeName(tag, name, from);
    if (at < 0)
      return std::nullopt;
    from = at + 1;
    const qsizetype eq = at + name.size();
    // A match counts only when a space comes before the name and =" follows it at once. In <font
    // typeface="x" face="Arial"> the first "face" follows an 'e' and is skipped; the second yields
    // Arial.
    if (at == 0 || !tag[at - 1].isSpace() || eq + 1 >= tag.size() || tag[eq] != u'=' ||
        tag[eq + 1] != u'"')
      continue;
    qsizetype close = tag.indexOf(u'"', eq + 2);
    // An unclosed value runs to the tag's end, leaving out a final '>', so <font size="12> gives
    // 12.
    if (close < 0)
      close = tag.endsWith(u'>') ? tag.size() - 1 : tag.size();
    return tag.mid(eq + 2, close - eq - 2).toString();
  }
}

qsizetype TMarkupWalker::FindAttributeName(QStringView tag, QStringView name,
                                           qsizetype from) const {
  return IndexOfNoCase(tag, name, from);
}

void TMarkupWalker::WriteDefaultFont() {
  WriteSizePoints(std::clamp(DefaultFont.size, 7, 17));
  WriteFace(DefaultFont.face);
  SetColour(DefaultFont.colour, false);
  if (DefaultFont.bold)
    WriteStyle(u'b', true);
  if (DefaultFont.italic)
    WriteStyle(u'i', true);
  if (DefaultFont.underline)
    WriteStyle(u'u', true);
}

void TMarkupWalker::Walk(QStringView markup) {
  Process(TokenizeMarkup(RewriteEscapes(markup)));
}

void TMarkupWalker::Process(const std::vector<TMarkupToken> &tokens) {
  const TRenderSwitches &sw = *walk_.switches;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TMarkupToken &token = tokens[i];
    switch (token.kind) {
    case TTokenKind::Text:
      // The flag set by an ignored tattoo font drops only the first text token that follows it.
      if (std::exchange(walk_.dropNextText, false))
        break;
      WriteText(token.text, true);
      break;
    case TTokenKind::Literal:
      WriteText(token.text, false);
      break;
    case TTokenKind::Escape:
      ApplyEscape(token.text);
      break;
    case TTokenKind::Tag:
      // Switched off, fade and alt tags show as the unknown tags they then are.
      if (IsFadeOpen(token.text) || Is(token.text, u"</fade>")) {
        if (!sw.fades)
          WriteText(token.text, true);
        else if (IsFadeOpen(token.text))
          i = Fade(tokens, i);
      } else if (IsAltOpen(token.text) || Is(token.text, u"</alt>")) {
        if (!sw.alts)
          WriteText(token.text, true);
        else if (IsAltOpen(token.text))
          i = Alternate(tokens, i);
      } else {
        ProcessTag(token.text);
      }
      break;
    }
  }
}

void TMarkupWalker::ProcessTag(const QString &tag) {
  const TRenderSwitches &sw = *walk_.switches;
  const QString lower = tag.toLower();
  if (lower == u"</url>") {
    walk_.linkMode = false;
  } else if (lower == u"<url>") {
    walk_.linkMode = true;
  } else if ((lower.startsWith(u"</") && ColourWord(QStringView(lower).mid(2).chopped(1))) ||
             (lower.size() == 10 && lower.startsWith(u"</#"))) {
    // Closing a colour, either by word or as the ten-character "</#rrggbb>", goes back to the
    // default colour.
    SetColour(DefaultFont.colour, false);
  } else if (lower == u"</font tattoo>") {
    if (sw.tattoos) {
      WriteFace(DefaultFont.face);
      WriteSize(QString::number(DefaultFont.size));
    }
  } else if (lower == u"</font>") {
    if (sw.tattoos || sw.faces)
      WriteFace(DefaultFont.face);
    if (sw.tattoos || sw.sizes)
      WriteSize(QString::number(DefaultFont.size));
  } else if (lower == u"</b>" || lower == u"</i>" || lower == u"</u>") {
    if (sw.styles)
      WriteStyle(lower[2].unicode(), false);
  } else if (lower.startsWith(u"<font ")) {
    // "tattoo" anywhere in the lowercased tag makes it a tattoo font.
    const bool tattoo = lower.contains(u"tattoo");
    if (tattoo && !sw.tattoos) {
      walk_.dropNextText = true;
      return;
    }
    // A tattoo is the sender's signature style: all of it applies.
    const bool all = tattoo;
    if (all || sw.faces) {
      if (const auto face = FontAttribute(tag, u"face"))
        WriteFace(*face);
      // When a tag has both, name is written after face and so wins; colour likewise wins over
      // color.
      if (const auto name = FontAttribute(tag, u"name"))
        WriteFace(*name);
    }
    if (all || sw.sizes)
      if (const auto size = FontAttribute(tag, u"size"))
        WriteSize(*size);
    if (all || sw.colours) {
      if (const auto colour = FontAttribute(tag, u"color"))
        SetColour(TextToColour(*colour), true);
      if (const auto colour = FontAttribute(tag, u"colour"))
        SetColour(TextToColour(*colour), true);
    }
  } else if (lower.size() == 9 && lower.startsWith(u"<#")) {
    // A nine-character "<#rrggbb>" passes "#rrggbb" to the colour parser.
    if (sw.colours)
      SetColour(TextToColour(QStringView(tag).mid(1, 7)), true);
  } else if (lower == u"<b>" || lower == u"<i>" || lower == u"<u>") {
    if (sw.styles)
      WriteStyle(lower[1].unicode(), true);
  } else if (lower == u"<e>") {
    if (sw.styles)
      WriteText(QString(QChar(0x20AC)), false); // byte 80 of the code page
  } else if (lower.size() > 2 && lower.startsWith(u'<')) {
    // Any other tag either names a colour word or writes nothing.
    if (sw.colours)
      if (const auto colour = ColourWord(QStringView(lower).mid(1).chopped(1)))
        SetColour(*colour, true);
  }
}

void TMarkupWalker::SectionToken(const TMarkupToken &token) {
  switch (token.kind) {
  case TTokenKind::Escape:
    ApplyEscape(token.text);
    break;
  case TTokenKind::Tag:
    if (!IsSectionTag(token.text))
      ProcessTag(token.text);
    break;
  // Text and literal tokens are left to Fade and Alternate themselves.
  default:
    break;
  }
}

bool TMarkupWalker::SectionKeepsWhole(QStringView text) const {
  return walk_.linkMode && DetectsLinks() && IsWebLink(text);
}

qsizetype TMarkupWalker::StepLength(QStringView text, qsizetype i) const {
  return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
}

int TMarkupWalker::CountNonSpace(QStringView text) const {
  int n = 0;
  // Steps by StepLength so that a surrogate pair counts once.
  for (qsizetype i = 0; i < text.size(); i += StepLength(text, i))
    if (text[i] != u' ')
      ++n;
  return n;
}

std::size_t TMarkupWalker::Fade(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</fade>");

  // N: the units that take a colour, leaving out an alt section inside.
  int n = 0;
  bool inAlt = false;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &t = tokens[k];
    if (t.kind == TTokenKind::Tag && IsAltOpen(t.text))
      inAlt = true;
    else if (t.kind == TTokenKind::Tag && Is(t.text, u"</alt>"))
      inAlt = false;
    else if (t.kind == TTokenKind::Text && !inAlt)
      n += CountNonSpace(t.text);
  }

  const std::array<QRgb, 128> table = FadeTable(colours);
  auto colourAt = [&](int p) -> QColor {
    // A single colour paints every unit. Otherwise FadeIndex maps position p of n into the
    // 128-entry table built from the tag's colours, and a position it cannot place comes out
    // black.
    if (colours.size() == 1)
      return colours[0];
    const std::optional<int> index = FadeIndex(p, n);
    return index ? QColor::fromRgb(table[*index]) : QColor(0, 0, 0);
  };

  // The colour in force before the section is restored after it, so the text after the fade keeps
  // it.
  const QColor before = walk_.current;
  int p = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &token = tokens[k];
    if (token.kind != TTokenKind::Text) {
      SectionToken(token); // literal text inside a fade is dropped
      continue;
    }
    if (std::exchange(walk_.dropNextText, false))
      continue;
    const QStringView text(token.text);
    if (SectionKeepsWhole(text)) {
      WriteText(text, false);
      continue;
    }
    // A one-character text takes the first colour directly rather than a step of the gradient.
    if (text.size() == 1) {
      SetColour(colours[0], false);
      WriteText(text, true);
      continue;
    }
    // p is raised before each lookup, so the first coloured unit is position 1.
    WriteStepped(text, [&] { return colourAt(++p); });
  }
  SetColour(before, false);
  return close;
}

std::size_t TMarkupWalker::Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</alt>");
  const QColor before = walk_.current;
  // With one colour the section is set once in that colour and its texts are written whole.
  if (colours.size() == 1)
    SetColour(colours[0], false);
  std::size_t next = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &token = tokens[k];
    if (token.kind == TTokenKind::Literal) {
      WriteText(token.text, false);
      continue;
    }
    if (token.kind != TTokenKind::Text) {
      SectionToken(token);
      continue;
    }
    if (std::exchange(walk_.dropNextText, false))
      continue;
    const QStringView text(token.text);
    if (colours.size() == 1 || SectionKeepsWhole(text)) {
      WriteText(text, true);
      continue;
    }
    // next runs on across text tokens and skips spaces. With colours A and B, "hi yo" gives h A, i
    // B, y A, o B, and the space keeps the colour before it.
    WriteStepped(text, [&] { return colours[next++ % colours.size()]; });
  }
  SetColour(before, false);
  return close;
}

void TMarkupWalker::WriteStepped(QStringView text, const std::function<QColor()> &nextColour) {
  const bool smileys = walk_.switches->smileys && Smileys;
  qsizetype i = 0;
  while (i < text.size()) {
    if (smileys) {
      if (const qsizetype len = Smileys->MatchAt(text, i)) {
        nextColour(); // a smiley takes the place of one coloured unit
        WriteSmiley(text.mid(i, len));
        i += len;
        continue;
      }
    }
    const qsizetype len = StepLength(text, i);
    if (text[i] != u' ')
      SetColour(nextColour(), false);
    WriteChars(text.mid(i, len));
    i += len;
  }
}

void TMarkupWalker::WriteText(QStringView text, bool smileys) {
  if (walk_.linkMode && DetectsLinks()) {
    // Only a web address becomes a link, so that no post can link to a file,
    // a script or one of the program's own link schemes.
    if (IsWebLink(text)) {
      WriteLink(text);
      return;
    }
    // Any other text between link marks is written without smileys.
    smileys = false;
  }
  if (!smileys || !walk_.switches->smileys || !Smileys) {
    WriteChars(text);
    return;
  }
  // run marks where the plain characters not yet written begin. If MatchAt reports length 2 at
  // index 1 of "abcd", then "a" is written, then the smiley "bc", then "d" from run 3.
  qsizetype run = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    if (const qsizetype len = Smileys->MatchAt(text, i)) {
      WriteChars(text.mid(run, i - run));
      WriteSmiley(text.mid(i, len));
      i += len;
      run = i;
    } else {
      ++i;
    }
  }
  WriteChars(text.mid(run));
}

void TMarkupWalker::WriteSize(const QString &sizeText) {
  bool ok = false;
  int points = sizeText.trimmed().toInt(&ok);
  if (!ok)
    points = 10;
  // max is applied after min, so limits of 7..17 turn "40" into 17 and "x" into 10.
  points = std::max(points, walk_.minSize);
  points = std::min(points, walk_.maxSize);
  WriteSizePoints(points);
}

void TMarkupWalker::SetColour(const QColor &colour, bool fromMarkup) {
  walk_.current = WriteColour(colour, fromMarkup);
}

// The escape has ten characters: ESC, "[#", six hex digits and "m". mid(2, 7) hands "#RRGGBB" to
// the parser.
void TMarkupWalker::ApplyEscape(const QString &escape) {
  // Only the colour form, 1B "[#" RRGGBB "m", has an effect.
  if (escape.size() == 10 && escape.startsWith(QStringView(u"\x1b[#")) && walk_.switches->colours)
    SetColour(TextToColour(QStringView(escape).mid(2, 7)), true);
}

bool TMarkupWalker::FontInstalled(const QString &family) const {
  if (family.isEmpty())
    return false;
  if (IsFontInstalled)
    return IsFontInstalled(family);
  // QFontDatabase needs a GUI application, so without one every family counts as missing.
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr &&
         QFontDatabase::hasFamily(family);
}
