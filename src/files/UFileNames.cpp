/*
 * Cuts an offered name to its last component after either slash and refuses dot names and control
 * characters with an empty result.
 */
#include "files/UFileNames.h"

QString SafeReceivedName(const QString &offered) {
  const qsizetype cut = std::max(offered.lastIndexOf(u'/'), offered.lastIndexOf(u'\\'));
  const QString name = offered.mid(cut + 1);
  if (name.isEmpty() || name == u"." || name == u"..")
    return {};
  for (const QChar c : name)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
      return {};
  return name;
}
