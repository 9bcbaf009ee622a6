/*
 * Builds the address of the picture-upload page from a web server and a credential, and sorts each
 * address the upload window reaches into done, follow, outside or nothing.
 */
#include "shell/UPictureUpload.h"

namespace {

int PortOf(const QUrl &url) {
  return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                         : 80);
}

bool IsWebScheme(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QUrl PictureUploadAddress(const QString &webServer, const QString &credential) {
  if (webServer.trimmed().isEmpty() || credential.isEmpty())
    return {};
  const QUrl url(QStringLiteral("http://") + webServer.trimmed() +
                     QStringLiteral("/users/software_d_pic/") + credential,
                 QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty())
    return {};
  return url;
}

TUploadStep UploadNavigation(const QUrl &address, const QUrl &home) {
  // Checked first: "doneyes" anywhere in the encoded address means Done, even on another server or
  // scheme.
  if (address.toString(QUrl::FullyEncoded).contains(QLatin1String("doneyes"), Qt::CaseInsensitive))
    return TUploadStep::Done;
  if (!address.isValid() || !IsWebScheme(address) || address.host().isEmpty())
    return TUploadStep::Nothing;
  // The same server: scheme, host and port as the page the window opened.
  if (address.scheme().compare(home.scheme(), Qt::CaseInsensitive) == 0 &&
      address.host().compare(home.host(), Qt::CaseInsensitive) == 0 &&
      PortOf(address) == PortOf(home))
    return TUploadStep::Follow;
  // A valid http or https address on another scheme, host or port.
  return TUploadStep::Outside;
}
