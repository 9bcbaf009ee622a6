#pragma once
// The link finder of the chat markup, shared by every renderer and by the
// windows that collect links: which addresses in a post are links, and the
// post with each of them enclosed in "<url>" and "</url>".

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

struct TFoundLink {
  QString link;    // the address as it will be shown
  qsizetype start; // where it was found
  qsizetype end;   // one past the end of the span it was found in (up to the space)
};

// The next link of a text: the first "http://" (letter case ignored), else the
// first "https://", else "ftp://", else "www.", running to the next space, with
// "</u>" removed and cut at the first "<". "www." must be followed by something
// other than "."; otherwise there is no link.
std::optional<TFoundLink> FindLink(QStringView text);

// Every link of a text, in the order the finder meets them, each once. After a
// link is found its whole span leaves the working copy, so the search always
// ends, whatever the text holds.
QStringList FindLinks(QStringView text);

// Drops every "<url>" and "</url>" the sender wrote (letter case ignored) and
// encloses each occurrence of a found link in "<url>" and "</url>". An
// occurrence counts only where the address ends (at a space, a "<" or the end),
// so a link that is the start of a longer one leaves the longer one whole.
QString MarkLinks(QStringView text);

// Whether an address may become a link: it starts with "http://", "https://",
// "ftp://" or "www." (letter case ignored). Nothing else is ever made a link.
bool IsWebLink(QStringView address);

// The address of a clicked link as it may be opened outside the program: an
// http, https or ftp address with a host (a "www." address taken as http),
// read strictly. Nothing for every other address (the program's own schemes,
// file:, javascript: and anything unknown), which never opens outside.
std::optional<QUrl> ExternalLinkUrl(QStringView address);
