/*
 * Builds the HTML of conversation and room lines from the shared TLineContext. Each builder wraps
 * pieces of markup and hands them to the context's renderer through RenderMessage, with a
 * TRenderCall that is either built by DisplayRenderCall from the user's preferences or set up by
 * hand. NameLinkHtml reads the parsed style header for blends, background pictures and shadows. It
 * passes the text shadow back through its out parameter, so the caller can wrap the body that
 * BodyHtml renders. RenderedName switches the renderer's LinkDetection off for its one render, so
 * the shared renderer is briefly changed during that call.
 */
#include "compose/UPostLine.h"

#include "common/UColour.h"
#include "common/UFiles.h"
#include "compose/UPMText.h"
#include "markup/UMarkup.h"
#include "settings/CDisplayStyles.h"
#include "settings/CPreferences.h"
#include "settings/UDisplayEffects.h"
#include "settings/USettingValues.h"

#include <QUrl>

namespace {

QString FileUrl(const QString &path) {
  // Fully encoded, the URL holds no quote or blank, so it can sit inside quoted attributes and a
  // CSS url().
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The opening of a member's name link: its hover title, the name font and
// any extra style (shadow, background), and the "user:a" address of the
// percent-encoded name.
QString UserLinkOpen(const QString &name, const QString &fontFamily, const QString &extraStyle) {
  // The name is HTML-escaped in the title but percent-encoded in the href, each form suited to
  // where it stands.
  return QStringLiteral("<a title=\"User: ") + HtmlEscaped(name) +
         QStringLiteral("\" style=\"FONT-SIZE: 10pt; FONT-FAMILY: ") + HtmlEscaped(fontFamily) +
         QStringLiteral("; TEXT-DECORATION: none; WORD-WRAP: break-word; ") + extraStyle +
         QStringLiteral("\" href=\"user:a") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
         QStringLiteral("\" class=\"hlink\">");
}

// A name in the style its opening markup sets: the renderer escapes every
// character of it; links and smileys are not looked for in a name, and
// markup characters in it stay text.
QString RenderedName(TQenAdvRC &rc, const QString &open, const QString &name,
                     const QString &close) {
  TRenderCall call;
  call.returnHtml = true;
  call.switches.smileys = false;
  call.minSize = 7;
  call.maxSize = 17;
  QString safeName = name;
  // An ESC would start a colour escape and "<" or ">" a tag; removing the ESC and swapping the
  // angle brackets for single guillemets keeps the name from carrying its own formatting.
  safeName.remove(QChar(0x1B));
  safeName.replace(u'<', QChar(0x2039)).replace(u'>', QChar(0x203A));
  const bool links = rc.LinkDetection;
  // LinkDetection is saved and restored after the render, so later renders on the same renderer
  // see the user's setting.
  rc.LinkDetection = false;
  const QString html = rc.RenderMessage(open + safeName + close, call);
  rc.LinkDetection = links;
  return html;
}

} // namespace

QString HtmlEscaped(QStringView text) {
  QString out;
  // Each call starts from a zero previous character, so the result does not depend on any text
  // escaped before.
  char16_t last = 0;
  AppendHtmlEscaped(out, text, last);
  return out;
}

QString LineTimeText(const QDateTime &time) {
  return time.toString(QStringLiteral("hh:mm:ss"));
}

QString LineDateTimeText(const QDateTime &time) {
  return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString IconPrefixHtml(const QString &programFolder, const QString &icon) {
  if (icon.isEmpty())
    return {};
  // The lookup ignores case in the file name; an empty icon name or a file that is not found gives
  // an empty prefix.
  const QString file = FindExistingFileNoCase(programFolder, QStringLiteral("Images/") + icon);
  if (file.isEmpty())
    return {};
  // A double-size picture, when TwiceSizePicture finds one, is offered to high-density screens
  // through srcset.
  const QString twice = TwiceSizePicture(file);
  const QString twiceSet =
      twice.isEmpty()
          ? QString()
          : QStringLiteral(" srcset=\"") + HtmlEscaped(FileUrl(twice)) + QStringLiteral(" 2x\"");
  return QStringLiteral("<IMG style=\"MARGIN-TOP: -4px; MARGIN-LEFT: -2px\" align=center src=\"") +
         HtmlEscaped(FileUrl(file)) + QStringLiteral("\"") + twiceSet +
         QStringLiteral(" width=\"18\" height=\"18\">&nbsp;");
}

QString SystemLineHtml(const TLineContext &context, const QString &html, const QString &icon) {
  const TDisplayStyle &style = context.styles.Style(TDisplayStyleId::SystemMessage);
  QString text = IconPrefixHtml(context.programFolder, icon) + html;
  // Every single quote in the text, the icon prefix included, becomes its numeric entity.
  text.replace(u'\'', QStringLiteral("&#39;"));
  QString line = QStringLiteral("<font face=\"") + HtmlEscaped(style.face) +
                 QStringLiteral("\"><font style=\"FONT-SIZE: ") + QString::number(style.size) +
                 QStringLiteral("pt\"><font color=") + ColourToText(style.colour) + u'>';
  if (style.bold)
    line += QStringLiteral("<b>");
  if (style.italic)
    line += QStringLiteral("<i>");
  if (style.underline)
    line += QStringLiteral("<u>");
  return line + text + QStringLiteral("</b></i></u></font></font></font>");
}

QString NameLinkHtml(const TLineContext &context, const QString &sender, bool own,
                     const TStyleHeader &header, const QString &fontFamily,
                     const QString &separator, QString *textShadow) {
  const TPreferences &prefs = context.prefs;
  const TDisplayStyles &styles = context.styles;
  const TDisplayStyleId id = own ? TDisplayStyleId::YourUsername : TDisplayStyleId::OtherUsername;
  QString styleTags = styles.StyleTag(id, false);
  std::optional<QString> blend;
  // The blend comes from the header's IDC item only when the user shows name fades; when
  // BlendTagFromIDC rejects the value, the colour tag is used instead.
  if (prefs.userNameFades)
    if (const auto idc = header.Value(u"IDC"))
      blend = BlendTagFromIDC(*idc);
  QString colourTag = u'<' + ColourToText(styles.Style(id).colour) + u'>';
  QString backgroundStyle;
  if (prefs.userNameFBG)
    if (const auto ibg = header.Value(u"IBG")) {
      bool ok = false;
      // A background is used only for a number from 1 to 24 whose picture exists; it then replaces
      // both the colour and any blend, and the name takes the others' name style even when own is
      // true.
      const int n = ibg->toInt(&ok);
      const QString picture =
          ok && n >= 1 && n <= 24
              ? FindExistingFileNoCase(context.programFolder,
                                       QStringLiteral("IDBackgrounds/%1.gif").arg(n))
              : QString();
      if (!picture.isEmpty()) {
        colourTag = u'<' + NameBackgroundColour(n) + u'>';
        blend.reset();
        styleTags = styles.StyleTag(TDisplayStyleId::OtherUsername, false);
        // The address is percent-encoded, so it holds no quote of any kind.
        backgroundStyle = QStringLiteral(" background-image: url(\\'") + FileUrl(picture) +
                          QStringLiteral("\\'); ");
      }
    }
  QString nameShadow;
  // textShadow is cleared first, so a value left from an earlier line never survives when shadows
  // are off or the header has no TS.
  textShadow->clear();
  if (prefs.shadows) {
    if (const auto us = header.Value(u"US"))
      nameShadow = NameShadowStyle(*us);
    if (const auto ts = header.Value(u"TS"))
      *textShadow = TextShadowTag(*ts);
  }

  // The closing tag matches the opening: "</fade>" follows only a blend.
  const QString name = RenderedName(context.rc, styleTags + (blend ? *blend : colourTag), sender,
                                    blend ? QStringLiteral("</fade>") : QString());
  return UserLinkOpen(sender, fontFamily, nameShadow + backgroundStyle) + name +
         QStringLiteral("</a>") + HtmlEscaped(separator);
}

QString MovementLineHtml(const TLineContext &context, bool entering, const QString &name) {
  // The template's own text is the user's markup: rendered with every kind of
  // formatting on, as the user chose it for these lines.
  TRenderCall call;
  call.returnHtml = true;
  QString line;
  for (const TDisplayStyles::TMovementPiece &piece : context.styles.MovementPieces(entering)) {
    // A name piece is rendered with its own markup as the opening and sits in a link with a fixed
    // font; any other piece renders its markup alone.
    if (piece.name)
      line += UserLinkOpen(name, QStringLiteral("Comic Sans MS"), {}) +
              RenderedName(context.rc, piece.markup, name, {}) + QStringLiteral("</a>");
    else
      line += context.rc.RenderMessage(piece.markup, call);
  }
  return line;
}

QString BodyHtml(const TLineContext &context, const QString &sender, const QString &body,
                 const std::optional<QColor> &highlight, int *messageNumber) {
  const TPreferences &prefs = context.prefs;
  QString rest = body;
  // The tattoo is taken off before "<black>" goes in, so it still opens the markup and the default
  // black starts only at the body.
  const std::optional<QString> tattoo = TakeLeadingTattoo(rest);
  // Decoding runs after the joining, so the tattoo goes through DecodeBody too, while the ASCII
  // "<black>" passes unchanged.
  const QString markup = DecodeBody(tattoo.value_or(QString()) + QStringLiteral("<black>") + rest);
  TRenderCall call = DisplayRenderCall(prefs);
  call.userName = sender;
  call.highlight = highlight.has_value();
  call.highlightColour = highlight.value_or(QColor());
  // The text link is asked for only when the caller wants the number, which is read from the
  // renderer's MessageCount after the render.
  call.userLink = messageNumber != nullptr;
  call.linkName = sender;
  const QString html = context.rc.RenderMessage(markup, call);
  if (messageNumber)
    *messageNumber = context.rc.MessageCount();
  return html;
}

QString FragmentHtml(const TLineContext &context, const QString &sender, const QString &markup) {
  // Unlike BodyHtml, the markup is rendered as given, with no decoding, tattoo handling or
  // highlight.
  TRenderCall call = DisplayRenderCall(context.prefs);
  call.userName = sender;
  return context.rc.RenderMessage(markup, call);
}

TRenderCall DisplayRenderCall(const TPreferences &preferences) {
  TRenderCall call;
  call.switches.smileys = preferences.smilies;
  call.switches.colours = preferences.colours;
  call.switches.styles = preferences.styles;
  call.switches.faces = preferences.faces;
  call.switches.sizes = preferences.sizes;
  call.switches.fades = preferences.fades;
  call.switches.alts = preferences.alts;
  call.switches.tattoos = preferences.tattoos;
  // NumberOr gives 7 and 17 when the preferences hold no number, the same bounds that RenderedName
  // sets.
  call.minSize = NumberOr(preferences.minSize, 7);
  call.maxSize = NumberOr(preferences.maxSize, 17);
  call.escapeText = true;
  call.returnHtml = true;
  return call;
}
