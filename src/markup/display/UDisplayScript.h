#pragma once
// The script calls into the chat display page, and the small pieces of HTML the
// display writes itself (notices, embedded videos), as pure functions.
//
// Every argument reaches the page as a JSON string literal (or a plain integer),
// so a quote, a backslash or a line break in a post or a name can never change
// what the page runs.

#include <QColor>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

// One argument of a page function: a string, passed as a JSON string literal,
// or an integer.
class TScriptArg {
public:
  TScriptArg(const QString &text);
  TScriptArg(const char *text) : TScriptArg(QString::fromUtf8(text)) {}
  TScriptArg(int number);
  TScriptArg(qint64 number);
  const QString &Literal() const { return literal_; }

private:
  QString literal_;
};

// A JSON string literal of the text, with its double quotes.
QString ScriptString(QStringView text);

// "Name(arg1,arg2,...);"; the function name is the program's own, never outside text.
QString ScriptCall(QStringView function, std::initializer_list<TScriptArg> args = {});

// Markup written to sit inside a single-quoted script string, as the markup
// renderer writes it ("\'" for an apostrophe in a font face), made ready for
// the page: the page takes its calls as data over its channel, where nothing
// reads script-string escapes, so "\'", "\"" and "\\" become the character
// after the backslash. Other backslashes stay as they are. Outside text never
// holds a backslash here: the renderer writes it as "&#92;".
QString PageMarkup(QStringView scriptStringMarkup);

// The HTML of one rendered line as the page shows it: page-ready (PageMarkup),
// and every CR LF a line break followed by two no-break spaces (the
// continuation indent).
QString RenderText(const QString &html);
// The call that appends one rendered line, as script text.
QString RenderCall(const QString &html, const QString &user, int lineLimit);

// What the page reports on its console.
struct TPageEvent {
  enum Kind { None, LinkClick, LinkRightClick, AutoScroll } kind = None;
  QString address;
};
TPageEvent ParsePageEvent(const QString &message);

// The video id of a video page address, or nothing. Accepted: the watch page
// ("watch?v=" and the id, other query items allowed), the "/v/" and "/embed/"
// player addresses and the short "youtu.be/" form, with or without "http://",
// "https://", "www." or "m.". The id must be exactly eleven letters, digits,
// "-" or "_"; an address holding "<", ">", "(", ")" or ";" is always refused.
std::optional<QString> VideoId(QStringView address);

// The video site whose player embeds videos.
inline const QString kVideoSite = QStringLiteral("https://www.youtube.com");
// The line that embeds a video, built from the id alone: the player of the
// site ("/embed/" + id). With a header: the icon (when iconUrl is not empty),
// a link to the watch page and a "Hide" link whose target is "youtube:" +
// hideName.
QString VideoHtml(const QString &id, bool withHeader, const QString &hideName,
                  const QString &iconUrl, const QString &site = kVideoSite);

// The grey notice line around an HTML fragment: one-row table, black 10 point
// text, light top and bottom border, 80 percent opacity, the given height
// (25 when below 1) and background.
QString NoticeHtml(const QString &html, int height, const QColor &background);
