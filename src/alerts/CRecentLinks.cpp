/*
 * Holds the recent links capped at kMaxLinks and stores them as a line list. It also decides which
 * links may be handed to the desktop to open.
 */
#include "alerts/CRecentLinks.h"

#include "common/UFiles.h"
#include "settings/USettingValues.h"

namespace {
const QString kLinksFile = QStringLiteral("Links.txt");
}

void TRecentLinks::Add(const QString &link) {
  if (link.isEmpty())
    return;
  links_.append(link);
  // The oldest link is at the front, so trimming from there keeps the newest; a 61st link pushes
  // out the first.
  while (links_.size() > kMaxLinks)
    links_.removeFirst();
}

void TRecentLinks::Remove(int index) {
  if (index >= 0 && index < links_.size())
    links_.removeAt(index);
}

void TRecentLinks::Load(const QString &folder) {
  const QString file = FindExistingFileNoCase(folder, kLinksFile);
  if (file.isEmpty())
    return;
  links_.clear();
  // Going through Add skips blank lines and keeps only the last 60 lines of a longer file.
  for (const QString &line : ReadLineList(file))
    Add(line.trimmed());
}

bool TRecentLinks::Save(const QString &folder) const {
  return WriteLineList(FindFileNoCase(folder, kLinksFile), links_);
}

std::optional<QUrl> LaunchableUrl(const QString &link) {
  QString text = link.trimmed();
  if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
    text.prepend(QLatin1String("http://"));
  const QUrl url(text, QUrl::StrictMode);
  // Strict parsing together with the host check rejects malformed text and addresses that have no
  // host.
  if (!url.isValid() || url.host().isEmpty())
    return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
      scheme != QLatin1String("ftp"))
    return std::nullopt;
  return url;
}
