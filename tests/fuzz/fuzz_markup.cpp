// Fuzz target of the markup renderer: any 8-bit post, any switches. Besides
// crashes and hangs it checks that, with escaping on, the only raw HTML in a
// line is the renderer's own elements and every link is a web address.

#include "common/UText.h"
#include "markup/CQenAdvRC.h"
#include "markup/ULinks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

TSmileys &Catalogue() {
  static TSmileys smileys = [] {
    TSmileys s;
    s.SetProgramFolder(QStringLiteral("/nonexistent/kivora"));
    for (const char *code : {":)", ":))", ":D", ";-)", "<3", ">:P<", "(y)", ":'("})
      s.AddSmiley(QString::fromLatin1(code), QStringLiteral("{path}\\Smileys\\x.rtf"), false);
    return s;
  }();
  return smileys;
}

void Require(bool condition) {
  if (!condition)
    std::abort();
}

// Every "<" starts one of the renderer's own elements.
void CheckOwnElementsOnly(const QString &html) {
  static const QStringView kAllowed[] = {u"<font ",        u"</font>",    u"<B>", u"</B>",
                                         u"<I>",           u"</I>",       u"<U>", u"</U>",
                                         u"<img title=\"", u"<a href=\"", u"</a>"};
  for (qsizetype i = html.indexOf(u'<'); i >= 0; i = html.indexOf(u'<', i + 1)) {
    const QStringView rest = QStringView(html).mid(i);
    bool known = false;
    for (const QStringView allowed : kAllowed)
      known = known || rest.startsWith(allowed);
    Require(known);
    if (rest.startsWith(u"<a href=\"")) {
      const QStringView target = rest.mid(9);
      Require(target.startsWith(u" usertext:a_") || StartsWithNoCase(target, u"http&#58;") ||
              StartsWithNoCase(target, u"https&#58;") || StartsWithNoCase(target, u"ftp&#58;") ||
              StartsWithNoCase(target, u"www&#46;"));
    }
  }
}

// The link finder's rounds done the plain way: search the whole working copy
// each time. The finder must find the same links in the same order.
QStringList LinksOneByOne(QString work) {
  QStringList links;
  while (const auto found = FindLink(work)) {
    if (!links.contains(found->link))
      links.append(found->link);
    work.remove(found->start, found->end - found->start);
  }
  return links;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2)
    return 0;
  const std::uint8_t bits = data[0];
  const std::uint8_t more = data[1];
  const QString post = FromWire(QByteArrayView(data + 2, static_cast<qsizetype>(size - 2)));

  Require(FindLinks(post) == LinksOneByOne(post));

  TSmileys &smileys = Catalogue();
  smileys.SetAdultFilter(more & 1);
  TQenAdvRC rc;
  rc.Smileys = &smileys;
  rc.LinkDetection = more & 2;
  rc.Background = (more & 4) ? QColor(0, 0, 0) : QColor(255, 255, 255);
  rc.IsFontInstalled = [](const QString &family) { return family.size() % 2 == 0; };

  TRenderCall call;
  call.switches.smileys = bits & 1;
  call.switches.colours = bits & 2;
  call.switches.styles = bits & 4;
  call.switches.faces = bits & 8;
  call.switches.sizes = bits & 16;
  call.switches.fades = bits & 32;
  call.switches.alts = bits & 64;
  call.switches.tattoos = bits & 128;
  call.adjustColours = more & 8;
  call.userLink = more & 16;
  call.linkName = post.left(8);
  call.minSize = (more >> 5) + 5;
  call.maxSize = 17 - (more >> 6);
  call.returnHtml = true;

  CheckOwnElementsOnly(rc.RenderMessage(post, call));
  // A second line through the display hand-over, after the first has set the
  // escaper's memory.
  QString flushed;
  rc.OnRenderLine = [&](const QString &html, const QString &) { flushed = html; };
  call.returnHtml = false;
  call.flush = true;
  rc.RenderMessage(post, call);
  CheckOwnElementsOnly(flushed);
  return 0;
}
