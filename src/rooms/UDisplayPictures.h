#pragma once
// The page of all members' display pictures: one picture per member in list
// order, each a link "apm:u" + the name that opens the member's menu. Names
// reach the page encoded in every address and HTML-escaped in every attribute
// and text, so no name can change what the page does.

#include <QString>
#include <QStringList>

#include <optional>

// The web server's display picture of a name: "/view-pic-visual?username="
// and the name's Windows-1252 bytes form-encoded (FormEncode), as the web
// server reads them.
QString DisplayPictureAddress(const QString &webServer, const QString &name);
// The whole page for a room's members.
QString DisplayPicturesPage(const QString &webServer, const QString &room,
                            const QStringList &names);
// The name of an "apm:u" link: the rest of the link percent-decoded as UTF-8;
// nothing for another link, an empty name or one with control characters.
std::optional<QString> NameOfPictureLink(const QString &address);
