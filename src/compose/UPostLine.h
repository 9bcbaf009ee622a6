#pragma once
// The HTML of the lines that conversations and the room share: the picture
// prefix of system lines, a system line in the "System Message" style, the
// sender's name link with the styling its style header asks for, and the body
// of a message rendered with the user's display filters. One code path for
// both windows.

#include "compose/UStyleHeader.h"
#include "markup/CQenAdvRC.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

class TPreferences;
class TDisplayStyles;

// What a line is rendered with.
struct TLineContext {
  const TPreferences &prefs;
  const TDisplayStyles &styles;
  const QString &programFolder;
  TQenAdvRC &rc;
};

// Outside text as HTML text.
QString HtmlEscaped(QStringView text);
// "hh:mm:ss" and "yyyy-MM-dd hh:mm:ss".
QString LineTimeText(const QDateTime &time);
QString LineDateTimeText(const QDateTime &time);

// The picture of the "Images" folder as an 18 by 18 image and a blank; empty
// when the file does not exist.
QString IconPrefixHtml(const QString &programFolder, const QString &icon);

// A system line in the "System Message" style; html is the program's own
// markup (outside text in it must be escaped by the caller).
QString SystemLineHtml(const TLineContext &context, const QString &html, const QString &icon = {});

// The sender's name link ("user:a" + the percent-encoded name) with the name
// style of the user or of others, the header's blend, background and name
// shadow, followed by separator. The header's text shadow tag, if any, goes to
// textShadow: it wraps the body.
QString NameLinkHtml(const TLineContext &context, const QString &sender, bool own,
                     const TStyleHeader &header, const QString &fontFamily,
                     const QString &separator, QString *textShadow);

// The enter line (entering) or leave line of a member, without its time
// stamp: the template of the display styles with the "Enters / Leaves "
// style, the name in the entering or leaving style inside its "user:a" link,
// every piece of markup rendered to HTML.
QString MovementLineHtml(const TLineContext &context, bool entering, const QString &name);

// The body of a message (its header already cut off): a leading tattoo goes
// in front of "<black>", the wire text is decoded and rendered with the
// user's display filters; a highlight colour marks an alert. With
// messageNumber the body becomes the text link of the post ("usertext:a_" +
// number + "_" + sender, element "text_" + number) and its number is given
// back, so the post can be found again on the page.
QString BodyHtml(const TLineContext &context, const QString &sender, const QString &body,
                 const std::optional<QColor> &highlight = std::nullopt,
                 int *messageNumber = nullptr);
// Markup of the program's own (a translation, say) rendered with the user's
// display filters under the given sender name.
QString FragmentHtml(const TLineContext &context, const QString &sender, const QString &markup);

// The renderer call of the user's display filters, for conversations and the archive alike:
// smileys, colours, styles, faces, sizes, fades, alternate colours, tattoos, and the font size
// bounds (7 and 17 when not numbers). The line comes back to the caller.
TRenderCall DisplayRenderCall(const TPreferences &preferences);
