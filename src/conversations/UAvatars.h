#pragma once
// Avatars: the small pictures of the network's catalogue that members put in
// front of their names. An avatar is named by its file, a positive whole
// number and ".png". Here: which names are avatars, the markup of an avatar
// in front of a name, the addresses of the catalogue and its pictures, and
// what the catalogue view may load.

#include <QHash>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

class TBlockList;

// A name with none of " % * / : < > ? \ | that is a whole number above 0
// once ".png" is taken out.
bool IsAvatarName(QStringView name);

// "http://host:port/avatars/" for the web server's base address.
QString AvatarFolderAddress(const QString &webServer);
// The catalogue page for the sign-in's web token ("/1" after it for the
// embedded Chromium view). The address holds the token: never log it.
QString AvatarCatalogueAddress(const QString &webServer, const QString &webToken, bool chromium);

// The markup put before a member's name: a link "aban:" + name around the
// picture, of class "avatar_prefix" so the page can hide and show it. Empty
// for a name that is no avatar or is on the avatar block list.
QString AvatarMarkup(const QString &name, const QString &folderAddress, const TBlockList &blocked);

// The avatar markup of every avatar name met, built once for the folder
// address (a new address starts afresh); the block list is asked each time,
// so a block or an unblock counts from the next line on. Every shown post
// asks for its sender's avatar.
class TAvatarMarkups {
public:
  static constexpr int kMaxKept = 4096;
  QString Markup(const QString &name, const QString &folderAddress, const TBlockList &blocked);

private:
  QString folder_;
  QHash<QString, QString> markup_; // name -> markup, empty for no avatar
};

// A catalogue link "av:" + digits: the avatar name (digits + ".png").
// Nothing for anything else.
std::optional<QString> AvatarOfCatalogueLink(QStringView address);
// An "aban:" link of a display: the avatar name, when it is one.
std::optional<QString> AvatarOfDisplayLink(QStringView address);

// Whether the catalogue view may load an address: "about:blank", or http
// and https on the web server's own host.
bool CatalogueMayLoad(const QUrl &url, const QString &webServerHost);
