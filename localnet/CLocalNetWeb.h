#pragma once
// kivora-localnet's web server role: the locator and gatekeeper answers, the
// web procedures (the contact list), display pictures, the picture upload
// page and the site's other pages. The room directory's feeds and the
// extras' pages come from their owners through hooks.

#include "CLocalNetContext.h"
#include "CLocalWebServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TLocalNetWeb {
public:
  explicit TLocalNetWeb(TLocalNetContext &context);

  // ---- what the owner provides
  // Pages served before these (the extras' GET and POST pages).
  std::function<std::optional<THttpReply>(const QByteArray &target)> ExtraPage;
  std::function<THttpReply(const QByteArray &target, const QByteArray &body)> ExtraPost;
  // The room directory's feeds; nothing for other targets.
  std::function<std::optional<THttpReply>(const QByteArray &target)> DirectoryFeed;
  // Whether an account is shown online to its contacts.
  std::function<bool(const QString &account)> ShownOnline;

  bool Begin(QString *error);
  void Shut() { server_.Close(); }
  quint16 ServerPort() const { return server_.Port(); }

  // An account's name, picture address and picture type (".png"), or its
  // name and "-", "-" when it shows none.
  QStringList PictureFields(const QString &name) const;

private:
  THttpReply Request(const QByteArray &target);
  THttpReply ContactListReply(const QString &credential);
  THttpReply PictureReply(const QString &name);
  // The web site's pages and files: the update host's downloads, the news
  // page, forum topics and stand-in game profiles; nothing for other paths.
  std::optional<THttpReply> SiteReply(const QByteArray &path);
  QString PictureUrl(const TLocalAccount &account) const;
  // The picture upload page (CLocalNetUpload.cpp).
  static bool IsUploadTarget(const QByteArray &target);
  static qint64 UploadBodyLimit();
  // The signed-in account whose web credential the target ends with.
  const TLocalAccount *UploadAccount(const QByteArray &target) const;
  THttpReply UploadPage(const QByteArray &target);
  THttpReply UploadPicture(const QByteArray &target, const QByteArray &contentType,
                           const QByteArray &body);

  TLocalNetContext &net_;
  TLocalWebServer server_;
};
