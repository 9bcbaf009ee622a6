/*
 * Builds the HTML page of a room's display pictures and reads back the member links on it.
 * DisplayPicturesPage puts each name into a picture address through DisplayPictureAddress, into an
 * "apm:u" link through FullyEncoded, and into titles and captions HTML-escaped. NameOfPictureLink
 * undoes the link's encoding, so a name clicked on the page comes back as the same string. The
 * fallback picture's address enters the page's script as a string literal that cannot close the
 * script element.
 */
#include "rooms/UDisplayPictures.h"

#include "common/UText.h"
#include "compose/UPostLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Percent-encodes the name's UTF-8 bytes, including "-", ".", "_" and "~", so only ASCII letters
// and digits stay literal; the link then holds no quote, space or colon of its own, and
// NameOfPictureLink decodes it back.
QString FullyEncoded(const QString &name) {
  return QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArray(), "-._~"));
}

// A JavaScript string literal that cannot end the script element.
QString ScriptStringLiteral(const QString &text) {
  QString literal =
      QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  literal = literal.mid(1, literal.size() - 2);
  literal.replace(u'<', QLatin1String("\\u003c"));
  return literal;
}

} // namespace

QString DisplayPictureAddress(const QString &webServer, const QString &name) {
  return webServer + QStringLiteral("/view-pic-visual?username=") + FormEncode(name);
}

QString DisplayPicturesPage(const QString &webServer, const QString &room,
                            const QStringList &names) {
  QString page = QStringLiteral(
      "<html><HEAD> <STYLE type=text/css>  body   { TOP: 0px;   LEFT: 0px;   WORD-WRAP: "
      "break-word;   FONT-SIZE: 10pt; FONT-FAMILY: Comic Sans MS;   MARGIN-TOP: 1px;   "
      "MARGIN-RIGHT: 0px;   BORDER: solid;   BORDER-WIDTH: 1px; BORDER-COLOR: #808080; } img { "
      "max-width: 96px; max-height: 96px; } </STYLE></HEAD><body bgcolor=\"#F4F4F4\">");
  // Dropping files on the page does nothing; a picture that does not load
  // shows the default one (the name "0").
  page += QStringLiteral("<script>document.addEventListener('dragover', function(e) { "
                         "e.preventDefault(); }); document.addEventListener('drop', "
                         "function(e) { e.preventDefault(); }); function imgError(img) { "
                         "img.onerror = null; img.src = ") +
          ScriptStringLiteral(DisplayPictureAddress(webServer, QStringLiteral("0"))) +
          QStringLiteral("; }</script>");
  page += QStringLiteral("<font color=#186a69 face=\"arial\" style=\"font-size:9pt\"><b>Display "
                         "Pictures for ") +
          HtmlEscaped(room) + QStringLiteral("</b></font><br>");
  // The loop index goes into each picture's "sm" attribute, so pictures are numbered from 0 in
  // list order.
  for (qsizetype n = 0; n < names.size(); ++n) {
    const QString &name = names[n];
    // A name longer than 64 characters is captioned by its first eight and "..", e.g. a
    // 70-character name shows 10 characters; the title and link keep the full name.
    const QString caption = name.size() > 64 ? name.left(8) + QStringLiteral("..") : name;
    page += QStringLiteral("<table style=\"display: inline;\" border=0><TR><TD><a href=\"apm:u") +
            FullyEncoded(name) + QStringLiteral("\" class=\"hlink\"><img title=\"Click to Send ") +
            HtmlEscaped(name) + QStringLiteral(" A Private Message\" sm=\"") + QString::number(n) +
            QStringLiteral("\" src=\"") + HtmlEscaped(DisplayPictureAddress(webServer, name)) +
            QStringLiteral("\" border=\"0\" onerror=\"imgError(this);\"></a></TD></TR><TR><TD "
                           "style=\"text-align: center;\"><FONT color=#186a69 face=\"arial\" "
                           "style=\"font-size:8pt\"><B>") +
            HtmlEscaped(caption) + QStringLiteral("</B></FONT></TD></TR></TABLE>");
  }
  page += QStringLiteral("</body></html>");
  return page;
}

std::optional<QString> NameOfPictureLink(const QString &address) {
  if (!address.startsWith(QLatin1String("apm:u")))
    return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The five characters of "apm:u" are cut; what FullyEncoded built is plain ASCII, so toLatin1
  // keeps it intact, and the bytes are decoded as the UTF-8 they were encoded from.
  const QString name = utf8(QByteArray::fromPercentEncoding(address.mid(5).toLatin1()));
  // Broken UTF-8, a bare "apm:u" and, below, any character under 32 or DEL make the link yield
  // nothing.
  if (utf8.hasError() || name.isEmpty())
    return std::nullopt;
  for (const QChar c : name)
    if (c.unicode() < 32 || c.unicode() == 127)
      return std::nullopt;
  return name;
}
