/*
 * Checks avatar names, builds the avatar link markup and the catalogue addresses, and reads avatar
 * names back out of clicked links. AllDigits is the one number test, so names, catalogue links and
 * display links accept the same whole numbers. TAvatarMarkups caches what AvatarMarkup builds, one
 * table per folder address.
 */
#include "conversations/UAvatars.h"

#include "settings/CBlockList.h"

namespace {

bool AllDigits(QStringView text) {
  // At most nine digits, so toInt can never overflow an int: 999999999 is the largest number
  // accepted.
  if (text.isEmpty() || text.size() > 9)
    return false;
  for (const QChar c : text)
    if (c < u'0' || c > u'9')
      return false;
  return true;
}

} // namespace

bool IsAvatarName(QStringView name) {
  for (const QChar c : name)
    if (QStringView(u"\"%*/:<>?\\|").contains(c))
      return false;
  // Every ".png" is taken out, wherever it stands: "12.png" and "12" both leave "12" and pass,
  // while "0.png" leaves "0" and fails the test above zero.
  QString number = name.toString();
  number.remove(QLatin1String(".png"));
  return AllDigits(number) && number.toInt() > 0;
}

QString AvatarFolderAddress(const QString &webServer) {
  return webServer + QStringLiteral("/avatars/");
}

QString AvatarCatalogueAddress(const QString &webServer, const QString &webToken, bool chromium) {
  // Percent-encoding keeps the token inside one path segment whatever characters it holds.
  return webServer + QStringLiteral("/avatars/sindex/1/") +
         QString::fromLatin1(QUrl::toPercentEncoding(webToken)) +
         (chromium ? QStringLiteral("/1") : QString());
}

QString AvatarMarkup(const QString &name, const QString &folderAddress, const TBlockList &blocked) {
  if (!IsAvatarName(name) || blocked.Contains(name.toLower()))
    return {};
  // The name holds only digits, "." and letters of ".png": nothing to escape.
  return QStringLiteral("<a title=\"Avatar: ") + name + QStringLiteral("\" href=\"aban:") + name +
         QStringLiteral("\" class=\"avatar_prefix hlink\"><img src=\"") + folderAddress + name +
         QStringLiteral(
             "\" border=\"0\" onload=\"window.scrollTo(0,document.body.scrollHeight);\"></a> ");
}

QString TAvatarMarkups::Markup(const QString &name, const QString &folderAddress,
                               const TBlockList &blocked) {
  if (folderAddress != folder_) {
    folder_ = folderAddress;
    markup_.clear();
  }
  auto it = markup_.constFind(name);
  if (it == markup_.constEnd()) {
    if (markup_.size() >= kMaxKept)
      markup_.clear(); // names from the wire: the table stays bounded
    // The markup is built with an empty block list so a kept entry never depends on blocks; the
    // real list is asked below on every call. Names that are no avatar are kept as empty markup
    // and are not checked again.
    it = markup_.insert(name, AvatarMarkup(name, folderAddress, TBlockList()));
  }
  if (it->isEmpty() || blocked.Contains(name.toLower()))
    return {};
  return *it;
}

// "av:42" gives "42.png"; "av:", "av:0" and ten or more digits give nothing.
std::optional<QString> AvatarOfCatalogueLink(QStringView address) {
  if (!address.startsWith(u"av:"))
    return std::nullopt;
  const QStringView digits = address.mid(3);
  if (!AllDigits(digits) || digits.toInt() <= 0)
    return std::nullopt;
  return digits.toString() + QStringLiteral(".png");
}

std::optional<QString> AvatarOfDisplayLink(QStringView address) {
  if (!address.startsWith(u"aban:"))
    return std::nullopt;
  const QStringView name = address.mid(5);
  if (!IsAvatarName(name))
    return std::nullopt;
  return name.toString();
}

// Only the host is compared, not the port; an empty server host refuses everything but
// "about:blank".
bool CatalogueMayLoad(const QUrl &url, const QString &webServerHost) {
  if (url.toString() == u"about:blank")
    return true;
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !webServerHost.isEmpty() &&
         url.host().compare(webServerHost, Qt::CaseInsensitive) == 0;
}
