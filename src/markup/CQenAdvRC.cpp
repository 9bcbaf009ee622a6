#include "markup/CQenAdvRC.h"

#include "common/UColour.h"
#include "markup/ULinks.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool Is(QStringView a, QStringView b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

bool IsFadeOpen(QStringView tag) { return StartsWithNoCase(tag, u"<fade #"); }
bool IsAltOpen(QStringView tag) { return StartsWithNoCase(tag, u"<alt #"); }

bool IsSectionTag(QStringView tag) {
  return IsFadeOpen(tag) || IsAltOpen(tag) || Is(tag, u"</fade>") || Is(tag, u"</alt>");
}

// Index of the first tag token at or after from that closes a section, or size.
std::size_t FindClosing(const std::vector<TMarkupToken> &tokens, std::size_t from,
                        QStringView closing) {
  for (std::size_t k = from; k < tokens.size(); ++k)
    if (tokens[k].kind == TTokenKind::Tag && Is(tokens[k].text, closing))
      return k;
  return tokens.size();
}

// Length of the character at i: two for a surrogate pair.
qsizetype CharLength(QStringView text, qsizetype i) {
  return (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                              : 1;
}

int CountNonSpace(QStringView text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); i += CharLength(text, i))
    if (text[i] != u' ')
      ++n;
  return n;
}

struct THsl {
  double h, s, l;
};

THsl ToHsl(const QColor &c) {
  const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  if (mx == mn)
    return {0, 0, l};
  const double d = mx - mn;
  const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h;
  if (mx == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  return {h / 6, s, l};
}

double HueToRgb(double p, double q, double t) {
  if (t < 0)
    t += 1;
  if (t > 1)
    t -= 1;
  if (t < 1.0 / 6)
    return p + (q - p) * 6 * t;
  if (t < 1.0 / 2)
    return q;
  if (t < 2.0 / 3)
    return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

QColor FromHsl(const THsl &hsl) {
  double r, g, b;
  if (hsl.s == 0) {
    r = g = b = hsl.l;
  } else {
    const double q = hsl.l < 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
    const double p = 2 * hsl.l - q;
    r = HueToRgb(p, q, hsl.h + 1.0 / 3);
    g = HueToRgb(p, q, hsl.h);
    b = HueToRgb(p, q, hsl.h - 1.0 / 3);
  }
  auto channel = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
  return QColor(channel(r), channel(g), channel(b));
}

// Reads one attribute of a font tag: name="value", the name preceded by a space.
std::optional<QString> FontAttribute(QStringView tag, QStringView name) {
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = IndexOfNoCase(tag, name, from);
    if (at < 0)
      return std::nullopt;
    from = at + 1;
    const qsizetype eq = at + name.size();
    if (at == 0 || !tag[at - 1].isSpace() || eq + 1 >= tag.size() || tag[eq] != u'=' ||
        tag[eq + 1] != u'"')
      continue;
    qsizetype close = tag.indexOf(u'"', eq + 2);
    if (close < 0)
      close = tag.endsWith(u'>') ? tag.size() - 1 : tag.size();
    return tag.mid(eq + 2, close - eq - 2).toString();
  }
}

} // namespace

QColor TQenAdvRC::ParseHtmlColour(QStringView text) { return TextToColour(text); }

QString TQenAdvRC::HtmlColour(const QColor &colour) { return ColourToText(colour); }

QString TQenAdvRC::RenderMessage(const QString &text, const TRenderCall &call) {
  ++messageCount_;
  // A handler of OnLink may render a line of its own; the line being built
  // here is set aside meanwhile and taken up again afterwards.
  const TRenderCall *outerCall = std::exchange(call_, &call);
  QString outerOut = std::exchange(out_, QString());
  const QColor outerColour = current_;
  const bool outerLinkMode = std::exchange(linkMode_, false);
  const bool outerDrop = std::exchange(dropNextText_, false);

  // The default font opens the line; its size keeps to 7..17 points whatever
  // the call's own limits are.
  WriteSizePoints(std::clamp(DefaultFont.size, 7, 17));
  WriteFace(DefaultFont.face);
  WriteColour(DefaultFont.colour, false);
  if (DefaultFont.bold)
    WriteStyle(u'B');
  if (DefaultFont.italic)
    WriteStyle(u'I');
  if (DefaultFont.underline)
    WriteStyle(u'U');

  QString markup = text;
  ReplaceNoCase(markup, u"www.<", u"www. <");
  ReplaceNoCase(markup, u"http://<", u"http:// <");
  markup += QStringLiteral("</u> ");
  if (LinkDetection)
    markup = MarkLinks(markup);
  for (const QStringView bare : {u"<fade >", u"<fade>", u"<alt >", u"<alt>"})
    ReplaceNoCase(markup, bare, u"<black>");
  Process(TokenizeMarkup(RewriteEscapes(markup)));

  if (call.userLink) {
    QString name = Escaped(call.linkName);
    name.remove(u'"');
    name.remove(u'\'');
    const QString number = QString::number(messageCount_);
    out_ = QStringLiteral("<a href=\" usertext:a_") + number + u'_' + name +
           QStringLiteral("\" style=\"TEXT-DECORATION: none;\" id=\"text_") + number +
           QStringLiteral("\" class=\"hlink\">") + out_ + QStringLiteral("</a>");
  }
  out_ += closing_;
  if (call.highlight)
    out_ = QStringLiteral("<font style=\"BACKGROUND-COLOR: ") + HtmlColour(call.highlightColour) +
           QStringLiteral("\">") + out_ + QStringLiteral("</font>");
  out_ += call.suffix;
  body_ += out_;
  call_ = outerCall;
  out_ = std::move(outerOut);
  current_ = outerColour;
  linkMode_ = outerLinkMode;
  dropNextText_ = outerDrop;

  if (call.flush) {
    const QString line = std::exchange(body_, QString());
    closing_ = QStringLiteral("</font>");
    if (OnRenderLine)
      OnRenderLine(line, call.userName);
    return {};
  }
  if (call.returnHtml) {
    closing_ = QStringLiteral("</font>");
    return std::exchange(body_, QString());
  }
  return {};
}

void TQenAdvRC::Process(const std::vector<TMarkupToken> &tokens) {
  const TRenderSwitches &sw = call_->switches;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TMarkupToken &token = tokens[i];
    switch (token.kind) {
    case TTokenKind::Text:
      if (std::exchange(dropNextText_, false))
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

void TQenAdvRC::ProcessTag(const QString &tag) {
  const TRenderSwitches &sw = call_->switches;
  const QString lower = tag.toLower();
  if (lower == u"</url>") {
    linkMode_ = false;
  } else if (lower == u"<url>") {
    linkMode_ = true;
  } else if ((lower.startsWith(u"</") && ColourWord(QStringView(lower).mid(2).chopped(1))) ||
             (lower.size() == 10 && lower.startsWith(u"</#"))) {
    WriteColour(DefaultFont.colour, false);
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
      out_ += QStringLiteral("</") + QChar(lower[2].toUpper()) + u'>';
  } else if (lower.startsWith(u"<font ")) {
    const bool tattoo = lower.contains(u"tattoo");
    if (tattoo && !sw.tattoos) {
      dropNextText_ = true;
      return;
    }
    // A tattoo is the sender's signature style: all of it applies.
    const bool all = tattoo;
    if (all || sw.faces) {
      if (const auto face = FontAttribute(tag, u"face"))
        WriteFace(*face);
      if (const auto name = FontAttribute(tag, u"name"))
        WriteFace(*name);
    }
    if (all || sw.sizes)
      if (const auto size = FontAttribute(tag, u"size"))
        WriteSize(*size);
    if (all || sw.colours) {
      if (const auto colour = FontAttribute(tag, u"color"))
        WriteColour(ParseHtmlColour(*colour), true);
      if (const auto colour = FontAttribute(tag, u"colour"))
        WriteColour(ParseHtmlColour(*colour), true);
    }
  } else if (lower.size() == 9 && lower.startsWith(u"<#")) {
    if (sw.colours)
      WriteColour(ParseHtmlColour(QStringView(tag).mid(1, 7)), true);
  } else if (lower == u"<b>" || lower == u"<i>" || lower == u"<u>") {
    if (sw.styles)
      WriteStyle(lower[1].toUpper().unicode());
  } else if (lower == u"<e>") {
    if (sw.styles)
      WriteText(QString(QChar(0x20AC)), false); // byte 80 of the code page
  } else if (lower.size() > 2 && lower.startsWith(u'<')) {
    if (sw.colours)
      if (const auto colour = ColourWord(QStringView(lower).mid(1).chopped(1)))
        WriteColour(*colour, true);
  }
}

void TQenAdvRC::SectionToken(const TMarkupToken &token) {
  switch (token.kind) {
  case TTokenKind::Escape:
    ApplyEscape(token.text);
    break;
  case TTokenKind::Tag:
    if (!IsSectionTag(token.text))
      ProcessTag(token.text);
    break;
  default:
    break;
  }
}

bool TQenAdvRC::WritesLink(QStringView text) const {
  return linkMode_ && LinkDetection && IsWebLink(text);
}

std::size_t TQenAdvRC::Fade(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</fade>");

  // N: the characters that take a colour, leaving out an alt section inside.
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
    if (colours.size() == 1)
      return colours[0];
    const std::optional<int> index = FadeIndex(p, n);
    return index ? QColor::fromRgb(table[*index]) : QColor(0, 0, 0);
  };

  const QColor before = current_;
  int p = 0;
  for (std::size_t k = open + 1; k < close; ++k) {
    const TMarkupToken &token = tokens[k];
    if (token.kind != TTokenKind::Text) {
      SectionToken(token); // literal text inside a fade is dropped
      continue;
    }
    if (std::exchange(dropNextText_, false))
      continue;
    const QStringView text(token.text);
    if (WritesLink(text)) {
      WriteText(text, false);
      continue;
    }
    if (text.size() == 1) {
      WriteColour(colours[0], false);
      WriteText(text, true);
      continue;
    }
    WriteStepped(text, [&] { return colourAt(++p); });
  }
  WriteColour(before, false);
  return close;
}

std::size_t TQenAdvRC::Alternate(const std::vector<TMarkupToken> &tokens, std::size_t open) {
  const std::vector<QColor> colours = TagColourList(tokens[open].text);
  const std::size_t close = FindClosing(tokens, open + 1, u"</alt>");
  const QColor before = current_;
  if (colours.size() == 1)
    WriteColour(colours[0], false);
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
    if (std::exchange(dropNextText_, false))
      continue;
    const QStringView text(token.text);
    if (colours.size() == 1 || WritesLink(text)) {
      WriteText(text, true);
      continue;
    }
    WriteStepped(text, [&] { return colours[next++ % colours.size()]; });
  }
  WriteColour(before, false);
  return close;
}

void TQenAdvRC::WriteStepped(QStringView text, const std::function<QColor()> &nextColour) {
  const bool smileys = call_->switches.smileys && Smileys;
  qsizetype i = 0;
  while (i < text.size()) {
    if (smileys) {
      if (const qsizetype len = Smileys->MatchAt(text, i)) {
        nextColour(); // a smiley takes the place of one coloured character
        WriteSmiley(text.mid(i, len));
        i += len;
        continue;
      }
    }
    const qsizetype len = CharLength(text, i);
    if (text[i] != u' ')
      WriteColour(nextColour(), false);
    WriteChars(text.mid(i, len));
    i += len;
  }
}

void TQenAdvRC::WriteText(QStringView text, bool smileys) {
  if (linkMode_ && LinkDetection) {
    // Only a web address becomes an anchor, so that no post can link to a file,
    // a script or one of the program's own link schemes.
    if (IsWebLink(text)) {
      const QString link = text.toString();
      out_ += QStringLiteral("<a href=\"");
      out_ += Escaped(text);
      out_ += QStringLiteral("\" class=\"hlink\">");
      out_ += Escaped(text);
      out_ += QStringLiteral("</a>");
      if (OnLink)
        OnLink(*this, link);
      return;
    }
    smileys = false;
  }
  if (!smileys || !call_->switches.smileys || !Smileys) {
    WriteChars(text);
    return;
  }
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

void TQenAdvRC::WriteChars(QStringView text) {
  if (call_->escapeText)
    AppendHtmlEscaped(out_, text, lastEscaped_);
  else
    out_ += text;
}

void TQenAdvRC::WriteSmiley(QStringView code) {
  out_ += QStringLiteral("<img title=\"");
  out_ += Escaped(code);
  out_ += QStringLiteral("\" class=\"smile\" src=\"");
  out_ += Smileys->PictureAddress(Smileys->FindSmiley(code));
  out_ += QStringLiteral("\" sm=\"");
  out_ += QString::number(code.size());
  out_ += QStringLiteral("\">");
}

QColor TQenAdvRC::Readable(const QColor &colour) const {
  const THsl c = ToHsl(colour);
  const double background = ToHsl(Background).l;
  const double t = ReadabilityThreshold;
  if (std::abs(c.l - background) >= t)
    return colour;
  // Darker on a lighter background, lighter on a darker one; when that would
  // leave the range (black text on a black background) the other way is the
  // only one that can be read.
  double l = background >= c.l ? background - t : background + t;
  if (l < 0)
    l = background + t;
  else if (l > 1)
    l = background - t;
  return FromHsl({c.h, c.s, std::clamp(l, 0.0, 1.0)});
}

void TQenAdvRC::WriteColour(const QColor &colour, bool fromMarkup) {
  const QColor written = (fromMarkup && call_->adjustColours) ? Readable(colour) : colour;
  // The colour text is written digit by digit: a line of a fade writes one per
  // character.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const QRgb rgb = written.rgb();
  char16_t text[] = u"<font color=#000000>";
  for (int i = 0; i < 6; ++i)
    text[13 + i] = kHex[(rgb >> (20 - 4 * i)) & 15];
  out_.append(reinterpret_cast<const QChar *>(text), 20);
  current_ = written;
}

void TQenAdvRC::WriteFace(const QString &face) {
  if (!FontInstalled(face))
    return;
  // The backslashes belong to the output: the line travels inside a
  // single-quoted script string.
  out_ += QStringLiteral("<font style=\"font-family: \\'");
  out_ += Escaped(face);
  out_ += QStringLiteral("\\', Arial;\">");
}

void TQenAdvRC::WriteSize(const QString &sizeText) {
  bool ok = false;
  int points = sizeText.trimmed().toInt(&ok);
  if (!ok)
    points = 10;
  points = std::max(points, call_->minSize);
  points = std::min(points, call_->maxSize);
  WriteSizePoints(points);
}

void TQenAdvRC::WriteSizePoints(int points) {
  out_ += QStringLiteral("<font style=\"FONT-SIZE: ");
  out_ += QString::number(points);
  out_ += QStringLiteral("pt\">");
}

void TQenAdvRC::WriteStyle(char16_t style) {
  out_ += u'<';
  out_ += QChar(style);
  out_ += u'>';
  const QString closing = QStringLiteral("</") + QChar(style) + u'>';
  if (!closing_.contains(closing))
    closing_ += closing;
}

void TQenAdvRC::ApplyEscape(const QString &escape) {
  // Only the colour form, 1B "[#" RRGGBB "m", has an effect.
  if (escape.size() == 10 && escape.startsWith(QStringView(u"\x1b[#")) && call_->switches.colours)
    WriteColour(ParseHtmlColour(QStringView(escape).mid(2, 7)), true);
}

bool TQenAdvRC::FontInstalled(const QString &family) {
  if (family.isEmpty())
    return false;
  if (IsFontInstalled)
    return IsFontInstalled(family);
  const auto known = fonts_.constFind(family);
  if (known != fonts_.constEnd())
    return *known;
  const bool installed = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr &&
                         QFontDatabase::hasFamily(family);
  fonts_.insert(family, installed);
  return installed;
}

QString TQenAdvRC::Escaped(QStringView text) {
  QString out;
  AppendHtmlEscaped(out, text, lastEscaped_);
  return out;
}
