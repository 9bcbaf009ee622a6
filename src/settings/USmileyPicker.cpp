/*
 * Builds the smiley picker's HTML page from the catalogue and decodes what the page reports back.
 * SmileyPickerPage writes a fixed style and script head, then one link per distinct picture. The
 * script turns a click into a console message carrying the link's address. PickedLinkOfMessage
 * strips the shared prefix from that message, and PickedSmileyIndex checks the address against the
 * catalogue, so the page and the check must use the same catalogue.
 */
#include "settings/USmileyPicker.h"

#include "markup/CSmileys.h"

#include <QSet>

namespace {

// The script's console message below is built with this prefix, and PickedLinkOfMessage reads it
// back, so one definition keeps both sides the same. Its trailing space separates the prefix from
// the address.
#define KPICK "picked "

// The tooltip's look and behaviour: plain script, no library. The code shown
// is read from the entry's title and set as text.
const char kHead[] =
    "<HTML><HEAD><STYLE TYPE=\"text/css\">\n"
    ".tooltip { display: none; position: absolute; border-radius: 3px;"
    " box-shadow: 0 0 2px rgba(255,255,255,0.4); background-color: #000;"
    " border: 1px solid #F7F7F7; text-shadow: -1px -1px #F4F4F4; color: #FFF;"
    " font: bold italic 14px Tahoma, sans-serif; padding: 6px; opacity: 0;"
    " transition: opacity 0.6s; }\n"
    "img.smile { cursor: pointer; }\n"
    "</STYLE>\n<SCRIPT TYPE=\"text/javascript\">\n"
    "document.addEventListener('dragover', function (e) { e.preventDefault(); });\n"
    "document.addEventListener('drop', function (e) { e.preventDefault(); });\n"
    "document.addEventListener('dragstart', function (e) { e.preventDefault(); });\n"
    "var tip = null;\n"
    "function placeTip(e) {\n"
    "  if (tip) { tip.style.left = (e.pageX + 10) + 'px'; tip.style.top = (e.pageY - 5) + 'px'; }\n"
    "}\n"
    "document.addEventListener('mouseover', function (e) {\n"
    "  var t = e.target;\n"
    "  if (!t.classList || !t.classList.contains('smile')) return;\n"
    "  if (tip) tip.remove();\n"
    "  tip = document.createElement('p');\n"
    "  tip.className = 'tooltip';\n"
    "  tip.textContent = t.getAttribute('title');\n"
    "  document.body.appendChild(tip);\n"
    "  tip.style.display = 'block';\n"
    "  placeTip(e);\n"
    "  requestAnimationFrame(function () { if (tip) tip.style.opacity = '1'; });\n"
    "});\n"
    "document.addEventListener('click', function (e) {\n"
    "  var link = e.target.closest ? e.target.closest('a.hlink') : null;\n"
    "  if (!link) return;\n"
    "  e.preventDefault();\n"
    "  console.log('" KPICK "' + link.getAttribute('href'));\n"
    "});\n"
    "document.addEventListener('mousemove', placeTip);\n"
    "document.addEventListener('mouseout', function (e) {\n"
    "  if (tip && e.target.classList && e.target.classList.contains('smile')) {"
    " tip.remove(); tip = null; }\n"
    "});\n"
    "</SCRIPT></HEAD><BODY BGCOLOR=\"#F4F4F4\">";

} // namespace

QString SmileyPickerPage(const TSmileys &smileys) {
  QString page = QLatin1String(kHead);
  QSet<QString> pictures;
  const std::vector<TSmiley> &entries = smileys.Entries();
  // The loop counts over the whole catalogue, not over the entries shown. The number in each
  // address is therefore the catalogue index that PickedSmileyIndex accepts.
  for (int index = 0; index < int(entries.size()); ++index) {
    const TSmiley &entry = entries[size_t(index)];
    if (entry.syntax.isEmpty() || (smileys.AdultFilter() && TSmileys::IsAdultCode(entry.syntax)))
      continue;
    // A picture file already placed is skipped, so the first code in catalogue order is the one
    // shown. Example: two codes sharing one file give a single entry with the earlier code.
    if (pictures.contains(entry.fileName))
      continue;
    pictures.insert(entry.fileName);
    const QString code = entry.syntax.toHtmlEscaped();
    const QString number = QString::number(index);
    page += QStringLiteral("<a class=\"hlink\" title=\"") + code +
            QStringLiteral("\" href=\"smiley:a") + number + QStringLiteral("\"><img title=\"") +
            code + QStringLiteral("\" class=\"smile\" sm=\"") + number +
            QStringLiteral("\" src=\"") + smileys.PictureAddress(index).toHtmlEscaped() +
            QStringLiteral("\" border=\"0\"></a>&nbsp;&nbsp;&nbsp;&nbsp;");
  }
  return page + QStringLiteral("</BODY></HTML>");
}

QString PickedLinkOfMessage(const QString &message) {
  const QLatin1String prefix(KPICK);
  // Any other console output of the page gives an empty string.
  return message.startsWith(prefix) ? message.mid(prefix.size()) : QString();
}

std::optional<int> PickedSmileyIndex(const QString &address, const TSmileys &smileys) {
  const QString prefix = QStringLiteral("smiley:a");
  if (!address.startsWith(prefix, Qt::CaseInsensitive))
    return std::nullopt;
  bool ok = false;
  // Example: "smiley:a12" leaves "12" and gives 12. "smiley:ax" fails to parse and "smiley:a-1" is
  // below zero, so both give nothing, as does an index at or past the catalogue's size.
  const int index = address.mid(prefix.size()).toInt(&ok);
  if (!ok || index < 0 || index >= int(smileys.Entries().size()))
    return std::nullopt;
  return index;
}
