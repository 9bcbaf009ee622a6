// kivora-localnet's web pages: the locator and gatekeeper answers, the web
// procedures (the contact list), display pictures and the site's other pages.

#include "CLocalNetWeb.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/CKivoraRPC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The success prefix, then the body scrambled as the web procedures read it.
THttpReply ProcedureReply(const QByteArray &body) {
  // Each answer, including the "0" and "-1" of the callers, is sent after a "1" line; only the
  // bytes after that line go through ComplementBytes.
  return {200, "text/plain; charset=windows-1252", "1\r\n" + ComplementBytes(body)};
}

} // namespace

TLocalNetWeb::TLocalNetWeb(TLocalNetContext &context) : net_(context), server_(context.clock) {
  server_.OnRequest = [this](const QByteArray &target) { return Request(target); };
  // Every target that starts with the upload address goes to UploadPicture; any other POST goes to
  // the owner's ExtraPost hook, which must be set.
  server_.OnPost = [this](const QByteArray &target, const QByteArray &contentType,
                          const QByteArray &body) {
    return IsUploadTarget(target) ? UploadPicture(target, contentType, body)
                                  : ExtraPost(target, body);
  };
  // Only a signed-in account's upload page takes a picture-sized body.
  server_.MaxBodyBytes = [this](const QByteArray &target) {
    // A limit of 0 means the web server takes only bodies that fit within its own request limit.
    return IsUploadTarget(target) && UploadAccount(target) ? UploadBodyLimit() : 0;
  };
}

bool TLocalNetWeb::Begin(QString *error) {
  return server_.Listen(net_.options.address, net_.options.webPort, error);
}

THttpReply TLocalNetWeb::Request(const QByteArray &target) {
  const QByteArray path = TargetPath(target);
  // The extras are asked first, so their pages can shadow any path below.
  if (std::optional<THttpReply> reply = ExtraPage(target))
    return *reply;
  if (path == "/downloads/vora.dat") {
    // The chat server's address; the port only when it is not the usual one.
    const quint16 chatPort = net_.chat.Port();
    QString address = net_.ClientHost();
    if (chatPort != 7065)
      address += u':' + QString::number(chatPort);
    return {200, "text/plain", ToWire(address)};
  }
  if (path == "/gate-keeper") {
    // Any other type, or a missing one, gets a 404.
    if (QueryValue(target, "type") != "contact")
      return {404, "text/plain", "unknown type"};
    return {200, "text/plain",
            ToWire(net_.ClientHost() + u',' + QString::number(net_.contact.Port()) + u'#')};
  }
  if (std::optional<THttpReply> feed = DirectoryFeed(target))
    return *feed;
  if (IsUploadTarget(target))
    return UploadPage(target);
  // mid(23) removes "/rpcn/get_contact_list/" and leaves the web credential, which is not
  // percent-decoded, unlike a display-pics name.
  if (path.startsWith("/rpcn/get_contact_list/"))
    return ContactListReply(FromWire(path.mid(23)));
  if (path == "/rpcn/get_tutorial_feed") {
    QStringList lines;
    QFile file(QDir(net_.store.DataDir()).filePath(QStringLiteral("tutorials.txt")));
    if (file.open(QIODevice::ReadOnly)) {
      for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = FromWire(raw).trimmed();
        const qsizetype bar = line.indexOf(u'|');
        // Each "number|title" line becomes number, separator, title, so "12 | Getting started"
        // becomes "12", the field separator and "Getting started". Lines with no bar, or with a
        // bar at the start, are skipped.
        if (bar > 0)
          lines.append(line.left(bar).trimmed() + FromWire(kFieldSeparator) +
                       line.mid(bar + 1).trimmed());
      }
    }
    // A missing or empty file answers "0" rather than an empty list.
    return ProcedureReply(lines.isEmpty() ? QByteArray("0") : ToWire(lines.join(u"\r\n")));
  }
  if (path == "/view-pic" || path == "/view-pic-visual") {
    // Without a picture the site answers its error page, which clients take
    // for "no display picture" (an HTTP error would be a failed download).
    THttpReply reply = PictureReply(FromWire(QueryValue(target, "username")));
    if (reply.status == 404)
      reply = {200, "text/html; charset=windows-1252",
               "<html><body><p>An error has occurred: this user has no display picture."
               "</p></body></html>"};
    return reply;
  }
  if (path.startsWith("/display-pics/"))
    return PictureReply(FromWire(QByteArray::fromPercentEncoding(path.mid(14))));
  if (std::optional<THttpReply> reply = SiteReply(path))
    return *reply;
  return {404, "text/plain", "not found"};
}

std::optional<THttpReply> TLocalNetWeb::SiteReply(const QByteArray &path) {
  const QDir data(net_.store.DataDir());
  const THttpReply notFound{404, "text/plain", "not found"};
  // The English locale keeps the month's name the same on every machine.
  if (path == "/downloads/KVCurVer.dat") {
    // The latest release and its date (the day the network started).
    return THttpReply{200, "text/plain",
                      QByteArray::number(net_.options.announcedRelease) + '\n' +
                          QLocale(QLocale::English)
                              .toString(net_.startDate, QStringLiteral("d MMMM yyyy"))
                              .toLatin1() +
                          '\n'};
  }
  if (path.startsWith("/downloads/")) {
    // Only plain file names of the downloads folder: no folders, no dot files.
    const QByteArray name = path.mid(11);
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    // Both the first-character rule and the missing '/' in the pattern keep "..", hidden files and
    // subfolders out.
    if (!kPlainName.match(QString::fromLatin1(name)).hasMatch())
      return notFound;
    QFile file(data.filePath(QStringLiteral("downloads/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
      return notFound;
    return THttpReply{200, "application/octet-stream", file.readAll()};
  }
  if (path == "/whats-new") {
    QFile file(data.filePath(QStringLiteral("whats-new.html")));
    // A missing news file gives a built-in page, not a 404.
    const QByteArray page =
        file.open(QIODevice::ReadOnly)
            ? file.readAll()
            : QByteArray("<html><body><h1>What's New</h1><p>Nothing new yet.</p></body></html>");
    return THttpReply{200, "text/html; charset=windows-1252", page};
  }
  if (path.startsWith("/forums/view-post/1/")) {
    // A help topic's page: its title from the tutorial feed's file.
    const QByteArray number = path.mid(20);
    // Only digits are accepted, and the number is compared as text, so "07" does not find topic
    // "7".
    if (number.isEmpty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return notFound;
    QFile file(data.filePath(QStringLiteral("tutorials.txt")));
    if (!file.open(QIODevice::ReadOnly))
      return notFound;
    for (const QByteArray &raw : file.readAll().split('\n')) {
      const QString line = FromWire(raw).trimmed();
      const qsizetype bar = line.indexOf(u'|');
      // The first line with this number wins.
      if (bar <= 0 || line.left(bar).trimmed() != QString::fromLatin1(number))
        continue;
      const QString title = line.mid(bar + 1).trimmed().toHtmlEscaped();
      return THttpReply{
          200, "text/html; charset=windows-1252",
          ToWire(QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1>"
                                "<p>Help topic %2 of the local network.</p></body></html>")
                     .arg(title, QString::fromLatin1(number)))};
    }
    return notFound;
  }
  if (path.startsWith("/id/")) {
    // A stand-in public game profile: "profiles.txt" holds "id|game" lines;
    // an id without a game is offline.
    const QString id = FromWire(QByteArray::fromPercentEncoding(path.mid(4)));
    QString game;
    QFile file(data.filePath(QStringLiteral("profiles.txt")));
    if (file.open(QIODevice::ReadOnly))
      for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = FromWire(raw).trimmed();
        const qsizetype bar = line.indexOf(u'|');
        if (bar > 0 && line.left(bar).trimmed().compare(id, Qt::CaseInsensitive) == 0)
          game = line.mid(bar + 1).trimmed();
      }
    const QString body =
        game.isEmpty()
            ? QStringLiteral("<div class=\"profile_in_game_header\">Currently Offline</div>\n")
            : QStringLiteral("<div class=\"profile_in_game_header\">Currently In-Game</div>\n"
                             "<div class=\"profile_in_game_name\">%1</div>\n")
                  .arg(game.toHtmlEscaped());
    return THttpReply{200, "text/html; charset=utf-8",
                      QStringLiteral("<html><body>\n%1</body></html>\n").arg(body).toUtf8()};
  }
  return std::nullopt;
}

THttpReply TLocalNetWeb::ContactListReply(const QString &credential) {
  const TLocalAccount *account = net_.store.FindByWebCredential(credential);
  // An unknown credential answers "-1"; a known account with no contacts answers "0".
  if (!account)
    return ProcedureReply("-1");
  QStringList lines;
  const QString sep = FromWire(kFieldSeparator);
  for (const QString &name : net_.store.Contacts(account->name)) {
    const TLocalAccount *contact = net_.store.Find(name);
    // Names on the list that no longer have an account are skipped.
    if (!contact)
      continue;
    const bool shown = net_.store.Mutual(account->name, contact->name);
    // A contact that is not mutual shows "-", is offline and gets day count 0, whatever its real
    // state.
    const bool online = shown && ShownOnline(contact->name);
    const auto lastOnline = net_.store.LastOnline(contact->name);
    QStringList fields{
        contact->name, online ? net_.store.Status(contact->name) : QStringLiteral("-"),
        FlagText(online),
        // An empty last field at the end of a line would be cut
        // off with the line end: a contact never seen online gets
        // the day count 0.
        shown && lastOnline ? TLocalNetContext::DaysText(*lastOnline) : QStringLiteral("0")};
    if (online)
      fields += PictureFields(contact->name).mid(1);
    lines.append(fields.join(sep));
  }
  return ProcedureReply(lines.isEmpty() ? QByteArray("0") : ToWire(lines.join(u"\r\n")));
}

THttpReply TLocalNetWeb::PictureReply(const QString &name) {
  const TLocalAccount *account = net_.store.Find(name);
  if (!account || account->picture.isEmpty())
    return {404, "text/plain", "no picture"};
  QFile file(net_.store.PicturePath(*account));
  // Files larger than kMaxLocalPictureBytes are answered as if there were no picture, the same
  // limit the upload checks.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLocalPictureBytes)
    return {404, "text/plain", "no picture"};
  return {200, "image/png", file.readAll()};
}

QString TLocalNetWeb::PictureUrl(const TLocalAccount &account) const {
  const QFileInfo info(net_.store.PicturePath(account));
  // v is the file's modification time in milliseconds, so the address changes each time the stored
  // file changes.
  return QStringLiteral("http://%1:%2/display-pics/%3?v=%4")
      .arg(net_.ClientHost())
      .arg(ServerPort())
      .arg(UrlEncode(account.name))
      .arg(info.lastModified().toMSecsSinceEpoch());
}

QStringList TLocalNetWeb::PictureFields(const QString &name) const {
  const TLocalAccount *account = net_.store.Find(name);
  // The file must also exist; a recorded picture whose file is gone shows as none.
  if (account && !account->picture.isEmpty() && QFileInfo::exists(net_.store.PicturePath(*account)))
    return {account->name, PictureUrl(*account), QStringLiteral(".png")};
  // For an unknown name, the given name is returned as it was passed in.
  return {account ? account->name : name, QStringLiteral("-"), QStringLiteral("-")};
}
