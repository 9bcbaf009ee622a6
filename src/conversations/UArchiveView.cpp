/*
 * Turns deciphered archive lines into the HTML of the archive view and sets how many lines it may
 * show. An entry gets its escaped stamp, a bold user link in the partner's or the own colour, and
 * its message passed through the renderer. Any other line is shown escaped, as plain text.
 */
#include "conversations/UArchiveView.h"

#include "common/UText.h"
#include "conversations/UArchiveFiles.h"
#include "settings/USettingValues.h"

namespace {

// Safe in text and in quoted attributes alike.
QString Escaped(const QString &text) {
  QString out = text.toHtmlEscaped();
  // toHtmlEscaped leaves single quotes as they are, so they are encoded here as well.
  out.replace(u'\'', QLatin1String("&#39;"));
  return out;
}

} // namespace

int ArchiveLineLimit(const TPreferences &preferences) {
  const int limit = NumberOr(preferences.limit, 0);
  // A limit that does not come out above 0 gives the 1000-line default.
  return limit > 0 ? limit : 1000;
}

QString ArchiveLineHtml(const QString &line, const QString &partner, TQenAdvRC &renderer,
                        const TRenderCall &call) {
  const TArchiveLineParts parts = SplitArchiveLine(line);
  if (!parts.isEntry)
    return Escaped(line);
  // Lines whose name matches the partner by SameName take the partner colour; every other line,
  // the user's own included, takes the own colour.
  const QString colour =
      QLatin1String(SameName(parts.name, partner) ? kArchivePartnerColour : kArchiveOwnColour);
  // Escaped once, then used in the title, the user: link and the visible text.
  const QString name = Escaped(parts.name);
  TRenderCall body = call;
  body.escapeText = true; // the message is another user's text
  body.returnHtml = true;
  body.flush = false;
  body.userLink = false;
  return Escaped(parts.stamp) + QStringLiteral("<font face=\"Arial\" size=\"10\"><font color=\"") +
         colour + QStringLiteral("\"><b><a title=\"User: ") + name +
         QStringLiteral("\" style=\"FONT-WEIGHT: bold; FONT-SIZE: 10pt; COLOR: ") + colour +
         QStringLiteral("; FONT-FAMILY: Arial; TEXT-DECORATION: none; WORD-WRAP: break-word\" "
                        "href=\"user:a") +
         name + QStringLiteral("\" class=\"hlink\">") + name + QStringLiteral("</a></b></font>: ") +
         renderer.RenderMessage(parts.message, body) + QStringLiteral("</font>");
}
