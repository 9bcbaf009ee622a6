/*
 * Reads and writes the style header that leads a message, a "<font inf ...>" tag made of KEY:VALUE
 * items. For incoming text, TakeStyleHeader cuts the tag off and ParseStyleHeader splits it into
 * key and value lists that Value searches. BlendTagFromIDC, TextShadowTag and NameShadowStyle then
 * turn single items into markup or CSS. For outgoing text, WriteStyleHeader and
 * WriteRoomStyleHeader build the items through HeaderItems, while FormatPrefix and FormattedText
 * wrap a body in its tattoo, font, style and colour markup. BlueFirst writes an IDC value blue
 * first, and BlendTagFromIDC reads it back in that byte order.
 */
#include "compose/UStyleHeader.h"

#include "common/UColour.h"
#include "markup/CSmileys.h"
#include "settings/UColourEffects.h"

namespace {

const QChar kEsc = QChar(0x1B);

QString ColourEscape(const QColor &colour) {
  // This ESC "[" colour "m" form is the one PlainCopy strips.
  return QString(kEsc) + u'[' + ColourToText(colour) + u'm';
}

bool IsHex(QStringView text) {
  // An empty text passes.
  for (QChar c : text)
    if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
      return false;
  return true;
}

// Blue-first six digits.
QString BlueFirst(const QColor &colour) {
  // The digits run blue, green, red, so pure red (255, 0, 0) gives "0000FF".
  return QStringLiteral("%1%2%3")
      .arg(colour.blue(), 2, 16, QLatin1Char('0'))
      .arg(colour.green(), 2, 16, QLatin1Char('0'))
      .arg(colour.red(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

struct TShadow {
  int kind = -1; // 0 standard, 1 letterpress, 2 heavy
  QString rgb;   // "R,G,B"
};

TShadow ReadShadow(QStringView value) {
  // A value reads "style,colour"; with no comma, or with an unknown style, kind stays -1 and the
  // shadow writers give nothing. An empty style counts as Standard.
  const qsizetype comma = value.indexOf(u',');
  if (comma < 0)
    return {};
  const QStringView style = value.left(comma);
  TShadow shadow;
  if (style.isEmpty() || style.compare(u"Standard", Qt::CaseInsensitive) == 0)
    shadow.kind = 0;
  else if (style.compare(u"Letterpress", Qt::CaseInsensitive) == 0)
    shadow.kind = 1;
  else if (style.compare(u"Heavy", Qt::CaseInsensitive) == 0)
    shadow.kind = 2;
  else
    return {};
  // The trimmed colour text after the comma becomes decimal "R,G,B" for the rgba() values below.
  const QColor colour = TextToColour(value.mid(comma + 1).trimmed());
  shadow.rgb = QStringLiteral("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
  return shadow;
}

QString ShadowValue(const TShadow &s) {
  // Each value ends in ";" so it can close a CSS declaration as it stands.
  switch (s.kind) {
  case 0:
    return QStringLiteral("1px 1px 1px rgba(") + s.rgb + QStringLiteral(",0.8);");
  case 1:
    return QStringLiteral("2px 2px 3px rgba(") + s.rgb + QStringLiteral(",0.4);");
  case 2:
    return QStringLiteral("0px 4px 3px rgba(") + s.rgb +
           QStringLiteral(",0.4), 0px 8px 13px rgba(") + s.rgb +
           QStringLiteral(",0.1), 0px 18px 23px rgba(") + s.rgb + QStringLiteral(",0.1);");
  default:
    return {};
  }
}

} // namespace

std::optional<QString> TStyleHeader::Value(QStringView key) const {
  // Keys compare without case, and the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (keys[i].compare(key, Qt::CaseInsensitive) == 0)
      return values[i];
  return std::nullopt;
}

TStyleHeader ParseStyleHeader(const QString &header) {
  TStyleHeader result;
  QString text = header;
  text.replace(u'"', u'[');
  // A text under 11 characters, or one without "font inf " in any case, yields the single pair
  // "error" and "e-caused", so Value(u"error") marks a failed parse.
  if (text.size() < 11 || !text.toLower().contains(QLatin1String("font inf "))) {
    result.keys << QStringLiteral("error");
    result.values << QStringLiteral("e-caused");
    return result;
  }
  // Dropping the first and last characters removes "<" and ">", and the next nine remove "font inf
  // ": "<font INF ID:KVM VER:132 IBG:5>" leaves "ID:KVM VER:132 IBG:5".
  text = text.mid(1, text.size() - 2).mid(9);
  const QStringList items = text.split(u' ', Qt::SkipEmptyParts);
  for (const QString &item : items) {
    // An item splits at its first colon, and an item without a colon is ignored.
    const qsizetype colon = item.indexOf(u':');
    if (colon < 0)
      continue;
    const QString key = item.left(colon);
    QString value = item.mid(colon + 1);
    // version and identity are set before the duplicate check, so they follow the last such item,
    // while the pair list keeps the first.
    if (key.compare(QLatin1String("ver"), Qt::CaseInsensitive) == 0)
      result.version = value.toInt();
    else if (key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
      result.identity = value;
    else if (key.compare(QLatin1String("yf"), Qt::CaseInsensitive) == 0)
      result.identity = QStringLiteral("YahFilter");
    // A value that began with a quote, now "[", loses that "[" and is wrapped in quotes.
    if (value.size() > 1 && value.startsWith(u'['))
      value = u'"' + value.mid(1) + u'"';
    // Repeated keys, in any case, and pairs past kMaxPairs are left out.
    if (result.Value(key) || result.Count() >= TStyleHeader::kMaxPairs)
      continue;
    result.keys << key;
    result.values << value;
  }
  return result;
}

std::optional<QString> TakeStyleHeader(QString &text) {
  const qsizetype close = text.indexOf(u'>');
  // The prefix "<font inf " is matched without case; the header runs to the first ">" and is
  // removed from the text along with it.
  if (close < 0 || !text.left(10).startsWith(QLatin1String("<font inf "), Qt::CaseInsensitive))
    return std::nullopt;
  QString header = text.left(close + 1);
  text.remove(0, close + 1);
  return header;
}

std::optional<QString> BlendTagFromIDC(QStringView value) {
  // The value must have the 14 characters of "$BBGGRR$BBGGRR"; the characters at 0 and 7 are not
  // checked, only that the twelve others are hex.
  if (value.size() != 14)
    return std::nullopt;
  const QString digits = value.mid(1, 6).toString() + value.mid(8, 6).toString();
  if (!IsHex(digits))
    return std::nullopt;
  auto pair = [&](int n) { return digits.mid((n - 1) * 2, 2); };
  auto shown = [](QString colour) {
    colour = colour.toUpper();
    return colour == u"FFFFFF" ? QStringLiteral("C0C0C0") : colour;
  };
  // Each colour is read in reverse pair order, so blue-first digits come back red first:
  // "$0000FF$FF0000" gives "<fade #FF0000,#0000FF>". White shows as C0C0C0.
  const QString first = shown(pair(3) + pair(2) + pair(1));
  const QString second = shown(pair(6) + pair(5) + pair(4));
  return QStringLiteral("<fade #") + first + QStringLiteral(",#") + second + u'>';
}

QString TextShadowTag(QStringView value) {
  const QString shadow = ShadowValue(ReadShadow(value));
  // An unreadable value gives an empty string, so nothing is added for it.
  return shadow.isEmpty()
             ? QString()
             : QStringLiteral("<font style=\"text-shadow: ") + shadow + QStringLiteral("\">");
}

QString NameShadowStyle(QStringView value) {
  const QString shadow = ShadowValue(ReadShadow(value));
  // The same shadow as a style fragment with a blank on each side, for joining into a style
  // attribute.
  return shadow.isEmpty() ? QString() : QStringLiteral(" text-shadow: ") + shadow + u' ';
}

namespace {

// The items after the version, in the order receivers expect them; voiceItem
// (the room's " V:" item) follows the blend.
QString HeaderItems(const TOutgoingStyle &style, const QString &voiceItem) {
  QString items;
  // The blend comes first, then the voice item, the background, the two shadows and the avatar; a
  // background outside 1..24 writes no IBG.
  if (style.nameBlend)
    items +=
        QStringLiteral(" IDC:$") + BlueFirst(style.blendFrom) + u'$' + BlueFirst(style.blendTo);
  items += voiceItem;
  if (style.nameBackground >= 1 && style.nameBackground <= 24)
    items += QStringLiteral(" IBG:") + QString::number(style.nameBackground);
  if (style.textShadow)
    items += QStringLiteral(" TS:") + style.textShadowStyle + u',' +
             ColourToText(style.textShadowColour);
  if (style.nameShadow)
    items += QStringLiteral(" US:") + style.nameShadowStyle + u',' +
             ColourToText(style.nameShadowColour);
  if (!style.avatar.isEmpty())
    items += QStringLiteral(" AV:") + style.avatar;
  return items;
}

} // namespace

QString WriteStyleHeader(const TOutgoingStyle &style) {
  const bool background = style.nameBackground >= 1 && style.nameBackground <= 24;
  // Without a name blend or a background no header is written at all, so shadows and an avatar are
  // never sent alone.
  if (!style.nameBlend && !background)
    return {};
  return QStringLiteral("<font INF ID:KVM VER:132") + HeaderItems(style, {}) + u'>';
}

QString WriteRoomStyleHeader(const TOutgoingStyle &style, const QStringList &voiceBarColours) {
  QString voice = QStringLiteral(" V:");
  // With no voice colours the item is "V:K"; colours are joined with no separator. The room header
  // is always written, even when HeaderItems adds nothing.
  if (voiceBarColours.isEmpty())
    voice += u'K';
  for (const QString &colour : voiceBarColours)
    voice += colour;
  return QStringLiteral("<font INF ID:KVM Ver:132") + HeaderItems(style, voice) + u'>';
}

QString FormatPrefix(const TOutgoingFormat &format) {
  QString prefix;
  // The tattoo opens with a "<font face=" tag ending in "tattoo>" and closes with "</font> ", the
  // form FindTattoo looks for. Its style tags are closed inside it, while the body's tags after
  // the second font tag are left open.
  if (format.tattoo) {
    prefix += QStringLiteral("<font face=\"") + format.tattooFace + QStringLiteral("\" size=\"") +
              QString::number(format.tattooSize) + QStringLiteral("\" tattoo>");
    if (format.tattooBold)
      prefix += QStringLiteral("<b>");
    if (format.tattooItalic)
      prefix += QStringLiteral("<i>");
    if (format.tattooUnderline)
      prefix += QStringLiteral("<u>");
    prefix += ColourEscape(format.tattooColour) + format.tattooText;
    if (format.tattooBold)
      prefix += QStringLiteral("</b>");
    if (format.tattooItalic)
      prefix += QStringLiteral("</i>");
    if (format.tattooUnderline)
      prefix += QStringLiteral("</u>");
    prefix += QStringLiteral("</font> ");
  }
  prefix += QStringLiteral("<font face=\"") + format.face + QStringLiteral("\" size=\"") +
            QString::number(format.size) + QStringLiteral("\">");
  if (format.bold)
    prefix += QStringLiteral("<b>");
  if (format.italic)
    prefix += QStringLiteral("<i>");
  if (format.underline)
    prefix += QStringLiteral("<u>");
  return prefix;
}

QString FormattedText(const TOutgoingFormat &format, const QString &body) {
  const QString prefix = FormatPrefix(format);
  switch (format.effect) {
  case TColourEffect::Blend:
    return prefix + QStringLiteral("<fade ") + format.colourList + u'>' + body +
           QStringLiteral("</fade>");
  case TColourEffect::Alternate:
    return prefix + QStringLiteral("<alt ") + format.colourList + u'>' + body +
           QStringLiteral("</alt>");
  case TColourEffect::Chunky:
    // The chunky effect colours the body itself through ChunkyColour with the shared smileys, and
    // adds no closing tag.
    return prefix + ChunkyColour(body, format.colourList, SharedSmileys());
  case TColourEffect::None:
    break;
  }
  // With no effect, the single colour goes in as a colour escape ahead of the body.
  return prefix + ColourEscape(format.colour) + body;
}
