/*
 * Turns page calls into script text and writes the few HTML fragments the display builds itself.
 * String arguments become JSON literals through ScriptLiterals, integers become plain digits, and
 * ScriptCall joins them behind the function name. RenderCall passes a line through RenderText,
 * which undoes the renderer's script-string escapes and marks continuation lines, into a call of
 * the page's Render function. VideoId and VideoHtml together turn a video address into an embed
 * line whose player address is built from the checked id alone.
 */
#include "markup/display/UDisplayScript.h"

#include "common/UColour.h"
#include "platform/htmlview/CHtmlView.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

QString ScriptString(QStringView text) {
  return ScriptLiterals(QJsonArray{text.toString()});
}

TScriptArg::TScriptArg(const QString &text) : literal_(ScriptString(text)) {}
TScriptArg::TScriptArg(int number) : literal_(QString::number(number)) {}
TScriptArg::TScriptArg(qint64 number) : literal_(QString::number(number)) {}

// Arguments are joined with commas and no spaces, so the string "a" and the number 5 give
// Render("a",5); and no arguments give Render();.
QString ScriptCall(QStringView function, std::initializer_list<TScriptArg> args) {
  QString call = function.toString();
  call += QLatin1Char('(');
  bool first = true;
  for (const TScriptArg &arg : args) {
    if (!first)
      call += QLatin1Char(',');
    call += arg.Literal();
    first = false;
  }
  call += QLatin1String(");");
  return call;
}

// Each recognised escape pair is consumed whole, so face=\'Arial\' becomes face='Arial' and two
// backslashes become one. A backslash before any other character, or at the very end, is kept.
QString PageMarkup(QStringView scriptStringMarkup) {
  QString markup;
  markup.reserve(scriptStringMarkup.size());
  const qsizetype n = scriptStringMarkup.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = scriptStringMarkup[i];
    if (c == u'\\' && i + 1 < n) {
      const QChar next = scriptStringMarkup[i + 1];
      if (next == u'\'' || next == u'"' || next == u'\\') {
        markup += next;
        ++i;
        continue;
      }
    }
    markup += c;
  }
  return markup;
}

QString RenderText(const QString &html) {
  // The escapes are undone before CR LF pairs are replaced: a CR LF between a and b gives
  // a<BR>&nbsp;&nbsp;b, while a lone CR or LF is left as it is.
  QString text = PageMarkup(html);
  text.replace(QLatin1String("\r\n"), QLatin1String("<BR>&nbsp;&nbsp;"));
  return text;
}

QString RenderCall(const QString &html, const QString &user, int lineLimit) {
  return ScriptCall(u"Render", {RenderText(html), user, lineLimit});
}

// The prefixes are matched with letter case, and the address is everything after the first comma,
// further commas included. Any other message gives None with an empty address.
TPageEvent ParsePageEvent(const QString &message) {
  static const QLatin1String link("link,"), rightClick("linkrightclick,");
  if (message.startsWith(link))
    return {TPageEvent::LinkClick, message.mid(link.size())};
  if (message.startsWith(rightClick))
    return {TPageEvent::LinkRightClick, message.mid(rightClick.size())};
  if (message == QLatin1String("autoscroll"))
    return {TPageEvent::AutoScroll, {}};
  return {};
}

std::optional<QString> VideoId(QStringView address) {
  static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
  for (QChar c : address)
    if (c == u'<' || c == u'>' || c == u'(' || c == u')' || c == u';')
      return std::nullopt;
  QString text = address.trimmed().toString();
  if (!text.contains(QLatin1String("://")))
    text.prepend(QLatin1String("http://"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    return std::nullopt;
  const QString host = url.host().toLower();
  const QString path = url.path();
  QString id;
  if (host == QLatin1String("youtu.be")) {
    id = path.mid(1);
  } else if (host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com") ||
             host == QLatin1String("m.youtube.com")) {
    if (path == QLatin1String("/watch"))
      id = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    else if (path.startsWith(QLatin1String("/v/")))
      id = path.mid(3);
    else if (path.startsWith(QLatin1String("/embed/")))
      id = path.mid(7);
  }
  if (!idForm.match(id).hasMatch())
    return std::nullopt;
  return id;
}

QString VideoHtml(const QString &id, bool withHeader, const QString &hideName,
                  const QString &iconUrl, const QString &site) {
  // The id is eleven safe characters; the names and addresses here are the
  // program's own, escaped all the same.
  const QString watch = QStringLiteral("https://www.youtube.com/watch?v=") + id;
  QString html;
  if (withHeader) {
    if (!iconUrl.isEmpty())
      html += QStringLiteral("<img src=\"%1\" border=\"0\"> ").arg(iconUrl.toHtmlEscaped());
    html += QStringLiteral("<a href=\"%1\" class=\"hlink\">%1</a> ").arg(watch.toHtmlEscaped());
    html += QStringLiteral("<a href=\"youtube:%1\" class=\"hlink\">Hide</a><br>")
                .arg(hideName.toHtmlEscaped());
  }
  // The query separator is written as &amp; because it sits inside an HTML attribute.
  html += QStringLiteral("<iframe width=\"425\" height=\"344\" src=\"%1/embed/%2"
                         "?hl=en_US&amp;fs=1\" frameborder=\"0\" allowfullscreen></iframe>")
              .arg(site.toHtmlEscaped(), id);
  return html;
}

// The fragment goes in unchanged, so callers pass it as HTML already. Because it is filled in by
// the same arg call as the colour, a percent marker inside it is not replaced again.
QString NoticeHtml(const QString &html, int height, const QColor &background) {
  return QStringLiteral(
             "<table cellspacing=\"0\" cellpadding=\"0\" style=\"width: 100%; height: %1px; "
             "background-color: %2; border-top: 1px solid #e0e0e0; border-bottom: 1px solid "
             "#e0e0e0; "
             "opacity: 0.8;\"><tr><td style=\"font-family: 'Comic Sans MS'; font-size: 10pt; "
             "color: #000000;\">%3</td></tr></table>")
      .arg(height < 1 ? 25 : height)
      .arg(ColourToText(background), html);
}
