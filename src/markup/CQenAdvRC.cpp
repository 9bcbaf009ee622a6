/*
 * Renders chat markup to HTML on top of TMarkupWalker. RenderMessage sets up walk_ for one call,
 * rewrites the text, walks it into out_ and wraps the result. Each line goes into body_ until a
 * call either flushes it to OnRenderLine or returns it. WriteStyle adds to closing_ the closing
 * tags that RenderMessage appends after each line. Readable moves a sender's colour away from the
 * background in HSL lightness.
 */
#include "markup/CQenAdvRC.h"

#include "common/UColour.h"
#include "markup/ULinks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

struct THsl {
  double h, s, l;
};

// Standard RGB to HSL conversion with every part in 0..1; pure red gives h 0, s 1, l 0.5.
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
  // t wraps into 0..1, so the hue offsets of plus and minus 1/3 used in FromHsl stay in range.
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
  auto channel = [](double v) {
    return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255);
  };
  return QColor(channel(r), channel(g), channel(b));
}

} // namespace

QColor TQenAdvRC::ParseHtmlColour(QStringView text) {
  return TextToColour(text);
}

QString TQenAdvRC::HtmlColour(const QColor &colour) {
  return ColourToText(colour);
}

QString TQenAdvRC::RenderMessage(const QString &text, const TRenderCall &call) {
  // The count rises on every call, nested ones included, and numbers the user link's href and id.
  ++messageCount_;
  // A handler of OnLink may render a line of its own; the line being built
  // here is set aside meanwhile and taken up again afterwards.
  const TRenderCall *outerCall = std::exchange(call_, &call);
  QString outerOut = std::exchange(out_, QString());
  // The new walk takes the call's switches and size limits and keeps the colour written last.
  const TWalk outerWalk =
      std::exchange(walk_, TWalk{&call.switches, call.minSize, call.maxSize, walk_.current});

  WriteDefaultFont();

  QString markup = text;
  // A space goes between these prefixes and a tag that follows them.
  ReplaceNoCase(markup, u"www.<", u"www. <");
  ReplaceNoCase(markup, u"http://<", u"http:// <");
  markup += QStringLiteral("</u> ");
  if (LinkDetection)
    markup = MarkLinks(markup);
  // Fade and alt tags without colours become a black colour tag.
  for (const QStringView bare : {u"<fade >", u"<fade>", u"<alt >", u"<alt>"})
    ReplaceNoCase(markup, bare, u"<black>");
  Walk(markup);

  if (call.userLink) {
    QString name = Escaped(call.linkName);
    // Quotes are removed because the name sits inside the quoted href.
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
  // Only call_, out_ and walk_ are set aside; body_ and closing_ are shared with a nested call.
  call_ = outerCall;
  out_ = std::move(outerOut);
  walk_ = outerWalk;

  if (call.flush) {
    const QString line = std::exchange(body_, QString());
    // closing_ starts over only when a line leaves here, by flush or by return; until then styles
    // keep adding to it.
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

void TQenAdvRC::WriteLink(QStringView link) {
  out_ += QStringLiteral("<a href=\"");
  out_ += Escaped(link);
  out_ += QStringLiteral("\" class=\"hlink\">");
  out_ += Escaped(link);
  out_ += QStringLiteral("</a>");
  if (OnLink)
    OnLink(*this, link.toString());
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
  const int smiley = Smileys->FindSmiley(code);
  out_ += Smileys->PictureAddress(smiley);
  // The srcset attribute is written only when a double-size picture exists.
  if (const QString twice = Smileys->TwiceSizeAddress(smiley); !twice.isEmpty()) {
    out_ += QStringLiteral("\" srcset=\"");
    out_ += twice;
    out_ += QStringLiteral(" 2x");
  }
  out_ += QStringLiteral("\" sm=\"");
  out_ += QString::number(code.size());
  out_ += QStringLiteral("\">");
}

QColor TQenAdvRC::Readable(const QColor &colour) const {
  const THsl c = ToHsl(colour);
  const double background = ToHsl(Background).l;
  const double t = ReadabilityThreshold;
  // Example with a white background (l 1) and a threshold of 0.6: a colour of lightness 0.5 is 0.5
  // away, which is too close, so it becomes 0.4. Black on black gives 0 - 0.6, which is below
  // range, so it becomes 0.6.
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

QColor TQenAdvRC::WriteColour(const QColor &colour, bool fromMarkup) {
  // Only sender-chosen colours are adjusted, and only when the call asks for it. The colour
  // returned is the one written, so walk_.current matches the output.
  const QColor written = (fromMarkup && call_->adjustColours) ? Readable(colour) : colour;
  // The colour text is written digit by digit: a line of a fade writes one per
  // character.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const QRgb rgb = written.rgb();
  char16_t text[] = u"<font color=#000000>";
  // Index 13 is the first digit after "<font color=#". The shift walks the six nibbles of the RGB
  // from the top, so 0xFF8000 writes FF8000, and the alpha bits fall outside the mask.
  for (int i = 0; i < 6; ++i)
    text[13 + i] = kHex[(rgb >> (20 - 4 * i)) & 15];
  out_.append(reinterpret_cast<const QChar *>(text), 20);
  return written;
}

void TQenAdvRC::WriteFace(const QString &face) {
  // A face that is not installed writes nothing, and the face already open stays in force.
  if (!KnownFont(face))
    return;
  // The backslashes belong to the output: the line travels inside a
  // single-quoted script string.
  out_ += QStringLiteral("<font style=\"font-family: \\'");
  out_ += Escaped(face);
  out_ += QStringLiteral("\\', Arial;\">");
}

void TQenAdvRC::WriteSizePoints(int points) {
  out_ += QStringLiteral("<font style=\"FONT-SIZE: ");
  out_ += QString::number(points);
  out_ += QStringLiteral("pt\">");
}

void TQenAdvRC::WriteStyle(char16_t style, bool on) {
  const QChar element = QChar(style).toUpper();
  if (!on) {
    out_ += QStringLiteral("</") + element + u'>';
    return;
  }
  out_ += u'<';
  out_ += element;
  out_ += u'>';
  // The line closes every style it opened.
  const QString closing = QStringLiteral("</") + element + u'>';
  // Each style's closing tag is added once, however often the style opens.
  if (!closing_.contains(closing))
    closing_ += closing;
}

bool TQenAdvRC::KnownFont(const QString &family) {
  // With a hook set, or an empty name, the answer is not cached; otherwise each family is looked
  // up once and kept in fonts_.
  if (family.isEmpty() || IsFontInstalled)
    return FontInstalled(family);
  const auto known = fonts_.constFind(family);
  if (known != fonts_.constEnd())
    return *known;
  const bool installed = FontInstalled(family);
  fonts_.insert(family, installed);
  return installed;
}

QString TQenAdvRC::Escaped(QStringView text) {
  QString out;
  AppendHtmlEscaped(out, text, lastEscaped_);
  return out;
}
