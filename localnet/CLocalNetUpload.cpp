// kivora-localnet's picture upload page: "/users/software_d_pic/" followed by
// a signed-in account's web credential shows a form that posts one PNG
// picture back to the same address. A picture that passes the checks becomes
// the account's display picture and the browser is sent on to the "doneyes"
// page; the client then asks the contact server to announce it.

#include "CLocalNetWeb.h"

#include "common/UText.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

namespace {

const QByteArray kUploadPath = "/users/software_d_pic/";
const QByteArray kDonePage = "doneyes";
// Room for the form's boundaries and part headers around the picture.
constexpr qint64 kFormOverheadBytes = 16 * 1024;

THttpReply HtmlReply(int status, const QString &body) {
  return {status, "text/html; charset=utf-8",
          QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                         "<title>Change Display Picture</title></head>\n<body>\n%1</body></html>\n")
              .arg(body)
              .toUtf8()};
}

// The form; it posts to the address it was served from.
THttpReply FormPage(int status, const QString &notice) {
  QString body = QStringLiteral("<h1>Change Display Picture</h1>\n");
  if (!notice.isEmpty())
    body += QStringLiteral("<p id=\"notice\">%1</p>\n").arg(notice.toHtmlEscaped());
  body += QStringLiteral("<p>Choose a PNG picture of at most %1 KB.</p>\n"
                         "<form method=\"post\" enctype=\"multipart/form-data\">\n"
                         "<input type=\"file\" name=\"picture\" accept=\"image/png\">\n"
                         "<input type=\"submit\" value=\"Upload\">\n</form>\n")
              .arg(kMaxLocalPictureBytes / 1024);
  return HtmlReply(status, body);
}

// The value of one parameter of a header value ("multipart/form-data;
// boundary=x"), quotes removed; empty when it is missing.
QByteArray HeaderParameter(const QByteArray &value, const QByteArray &name) {
  for (const QByteArray &piece : value.split(';')) {
    const QByteArray part = piece.trimmed();
    const qsizetype eq = part.indexOf('=');
    if (eq <= 0 || part.left(eq).trimmed().toLower() != name)
      continue;
    QByteArray text = part.mid(eq + 1).trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
      text = text.mid(1, text.size() - 2);
    return text;
  }
  return {};
}

// The content of the multipart/form-data field of that name; none when the
// body is not such a form or has no such field.
std::optional<QByteArray> FormField(const QByteArray &contentType, const QByteArray &body,
                                    const QByteArray &field) {
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
    return std::nullopt;
  const QByteArray boundary = HeaderParameter(contentType, "boundary");
  if (boundary.isEmpty() || boundary.size() > 70)
    return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  static const QRegularExpression kName(QStringLiteral("(^|[;\\s])name=\"?([^\";]*)\"?"),
                                        QRegularExpression::CaseInsensitiveOption);
  qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
  if (at < 0)
    return std::nullopt;
  if (at > 0)
    at += 2;
  for (;;) {
    at += delimiter.size();
    if (body.mid(at, 2) != "\r\n")
      return std::nullopt; // the closing "--", or not a form
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", at + 2);
    if (headersEnd < 0)
      return std::nullopt;
    const qsizetype contentStart = headersEnd + 4;
    const qsizetype next = body.indexOf("\r\n" + delimiter, contentStart);
    if (next < 0)
      return std::nullopt;
    for (const QByteArray &header : body.mid(at + 2, headersEnd - at - 2).split('\n')) {
      const qsizetype colon = header.indexOf(':');
      if (colon <= 0 || header.left(colon).trimmed().toLower() != "content-disposition")
        continue;
      const QRegularExpressionMatch name =
          kName.match(QString::fromLatin1(header.mid(colon + 1).trimmed()));
      if (name.hasMatch() && name.captured(2).toLatin1() == field)
        return body.mid(contentStart, next - contentStart);
    }
    at = next + 2;
  }
}

// Why the bytes are not a picture this network stores; empty when they are.
QString PictureFault(const QByteArray &bytes) {
  static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.isEmpty())
    return QStringLiteral("Please choose a picture.");
  if (bytes.size() > kMaxLocalPictureBytes)
    return QStringLiteral("The picture is too large.");
  if (!bytes.startsWith(kPngSignature))
    return QStringLiteral("Only PNG pictures can be used.");
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  // The dimensions are checked before anything is decoded.
  if (!size.isValid() || size.width() > kMaxLocalPictureSide ||
      size.height() > kMaxLocalPictureSide || reader.read().isNull())
    return QStringLiteral("The picture could not be read.");
  return {};
}

} // namespace

bool TLocalNetWeb::IsUploadTarget(const QByteArray &target) {
  return TargetPath(target).startsWith(kUploadPath);
}

qint64 TLocalNetWeb::UploadBodyLimit() {
  return kMaxLocalPictureBytes + kFormOverheadBytes;
}

const TLocalAccount *TLocalNetWeb::UploadAccount(const QByteArray &target) const {
  const QByteArray credential = TargetPath(target).mid(kUploadPath.size());
  const TLocalAccount *account = net_.store.FindByWebCredential(FromWire(credential));
  // Only a session that is signed in may change its picture.
  if (!account || (net_.chat.ConnectionsOf(account->name).empty() &&
                   net_.contact.ConnectionsOf(account->name).empty()))
    return nullptr;
  return account;
}

THttpReply TLocalNetWeb::UploadPage(const QByteArray &target) {
  if (TargetPath(target) == kUploadPath + kDonePage)
    return HtmlReply(200, QStringLiteral("<h1>Change Display Picture</h1>\n"
                                         "<p>Your display picture was changed.</p>\n"));
  if (!UploadAccount(target))
    return HtmlReply(403, QStringLiteral("<p>Please sign in first.</p>\n"));
  return FormPage(200, {});
}

THttpReply TLocalNetWeb::UploadPicture(const QByteArray &target, const QByteArray &contentType,
                                       const QByteArray &body) {
  const TLocalAccount *account = UploadAccount(target);
  if (!account)
    return HtmlReply(403, QStringLiteral("<p>Please sign in first.</p>\n"));
  const std::optional<QByteArray> picture = FormField(contentType, body, "picture");
  if (!picture)
    return FormPage(400, QStringLiteral("Please choose a picture."));
  if (const QString fault = PictureFault(*picture); !fault.isEmpty())
    return FormPage(400, fault);
  const QString name = account->name;
  if (!net_.store.SetPicture(name, *picture))
    return FormPage(500, QStringLiteral("The picture could not be stored."));
  net_.SaveState();
  net_.Log(QStringLiteral("%1 uploaded a display picture").arg(name));
  THttpReply done{303, "text/plain", "done"};
  done.location = kUploadPath + kDonePage;
  return done;
}
