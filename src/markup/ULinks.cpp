#include "markup/ULinks.h"

#include "markup/UMarkup.h"

#include <QSet>

namespace {

constexpr QStringView kSchemes[] = {u"http://", u"https://", u"ftp://", u"www."};

// Length of the link prefix that starts at pos, or 0.
qsizetype SchemeAt(QStringView text, qsizetype pos) {
  const char16_t c = text[pos].unicode() | 0x20;
  if (c != u'h' && c != u'f' && c != u'w')
    return 0;
  for (const QStringView scheme : kSchemes)
    if (StartsWithNoCase(text.mid(pos), scheme))
      return scheme.size();
  return 0;
}

QString WithoutUrlTags(QStringView text) {
  QString out = text.toString();
  // Removing one tag can join its neighbours into another, so repeat until none is left.
  for (;;) {
    const bool opened = ReplaceNoCase(out, u"<url>", u"");
    const bool closed = ReplaceNoCase(out, u"</url>", u"");
    if (!opened && !closed)
      return out;
  }
}

} // namespace

namespace {

// The link that starts at start: to the next space, without "</u>", cut at the
// first "<"; a "www." needs something other than "." after it.
std::optional<TFoundLink> LinkAt(QStringView text, qsizetype start) {
  qsizetype end = text.indexOf(u' ', start);
  if (end < 0)
    end = text.size(); // the text counts as ending in a space
  QString link = text.mid(start, end - start).toString();
  ReplaceNoCase(link, u"</u>", u"");
  if (StartsWithNoCase(link, u"www.") && (link.size() < 5 || link[4] == u'.'))
    return std::nullopt;
  const qsizetype cut = link.indexOf(u'<', 1);
  if (cut >= 0)
    link.truncate(cut);
  return TFoundLink{link, start, end};
}

} // namespace

std::optional<TFoundLink> FindLink(QStringView text) {
  for (const QStringView scheme : kSchemes)
    if (const qsizetype start = IndexOfNoCase(text, scheme); start >= 0)
      return LinkAt(text, start);
  return std::nullopt;
}

QStringList FindLinks(QStringView text) {
  QStringList links;
  QSet<QString> seen;
  QString work = text.toString();
  // Each round removes the span the link was found in (at least its scheme), so
  // the working copy shrinks until no link is left. Removing only the link's
  // own text would never end when "</u>" or a "<" made it differ from the span.
  //
  // first[s] is where scheme s first occurs in the working copy (-1: nowhere).
  // A removal changes nothing before it, and can only make a new occurrence
  // across the join, so each round looks again only from there.
  constexpr int kCount = sizeof(kSchemes) / sizeof(kSchemes[0]);
  qsizetype first[kCount];
  for (int s = 0; s < kCount; ++s)
    first[s] = IndexOfNoCase(work, kSchemes[s]);
  for (;;) {
    int scheme = 0;
    while (scheme < kCount && first[scheme] < 0)
      ++scheme;
    if (scheme == kCount)
      break;
    const auto found = LinkAt(work, first[scheme]);
    if (!found)
      break;
    if (!seen.contains(found->link)) {
      seen.insert(found->link);
      links.append(found->link);
    }
    const qsizetype at = found->start;
    work.remove(at, found->end - at);
    for (int s = 0; s < kCount; ++s) {
      const qsizetype window = std::max<qsizetype>(0, at - kSchemes[s].size() + 1);
      if (first[s] >= 0 && first[s] < window)
        continue; // before the removed span: still the first
      if (first[s] >= 0) {
        first[s] = IndexOfNoCase(work, kSchemes[s], window);
      } else {
        const qsizetype span = at - window + kSchemes[s].size() - 1;
        const qsizetype joined = IndexOfNoCase(QStringView(work).mid(window, span), kSchemes[s]);
        first[s] = joined < 0 ? -1 : window + joined;
      }
    }
  }
  return links;
}

QString MarkLinks(QStringView text) {
  const QString plain = WithoutUrlTags(text);
  const QStringList links = FindLinks(plain);
  if (links.isEmpty())
    return plain;
  const QSet<QString> wanted(links.begin(), links.end());
  QString out;
  out.reserve(plain.size() + links.size() * 16);
  const QStringView view(plain);
  qsizetype i = 0;
  while (i < view.size()) {
    if (SchemeAt(view, i) > 0) {
      qsizetype end = i;
      while (end < view.size() && view[end] != u' ' && view[end] != u'<')
        ++end;
      const QStringView candidate = view.mid(i, end - i);
      if (wanted.contains(candidate.toString())) {
        out += u"<url>";
        out += candidate;
        out += u"</url>";
        i = end;
        continue;
      }
    }
    out += view[i++];
  }
  return out;
}

bool IsWebLink(QStringView address) {
  for (const QStringView scheme : kSchemes)
    if (StartsWithNoCase(address, scheme))
      return true;
  return false;
}

std::optional<QUrl> ExternalLinkUrl(QStringView address) {
  QString text = address.trimmed().toString();
  if (StartsWithNoCase(text, u"www."))
    text.prepend(QStringLiteral("http://"));
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != u"http" && scheme != u"https" && scheme != u"ftp"))
    return std::nullopt;
  return url;
}
