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

std::optional<TFoundLink> FindLink(QStringView text) {
  qsizetype start = -1;
  for (const QStringView scheme : kSchemes) {
    start = IndexOfNoCase(text, scheme);
    if (start >= 0)
      break;
  }
  if (start < 0)
    return std::nullopt;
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

QStringList FindLinks(QStringView text) {
  QStringList links;
  QSet<QString> seen;
  QString work = text.toString();
  // Each round removes the span the link was found in (at least its scheme), so
  // the working copy shrinks until no link is left. Removing only the link's
  // own text would never end when "</u>" or a "<" made it differ from the span.
  while (const auto found = FindLink(work)) {
    if (!seen.contains(found->link)) {
      seen.insert(found->link);
      links.append(found->link);
    }
    work.remove(found->start, found->end - found->start);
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
