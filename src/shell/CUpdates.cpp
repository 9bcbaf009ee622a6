/*
 * Parses and formats what the release check and the release download need, and runs both over the
 * shared HTTP client. TUpdateCheck fetches the version file under a timer that aborts a request
 * that runs too long. Its Finished parses the body, then calls OnNewRelease, or calls OnCurrent
 * for a check the user asked for. TMarroDownload streams one request into a file, passes the
 * length and progress on from the request's callbacks, and ends in at most one of OnDone,
 * OnNotFound or OnFailed. Both keep a finished request in retired_ until the next start, because
 * the request finishes from inside its own callback.
 */
#include "shell/CUpdates.h"

#include "platform/CClock.h"
#include "platform/CHttpClient.h"
#include "settings/ULanguage.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Lines are split on LF and a trailing CR is dropped, so LF and CRLF files read alike. Example:
// "133\r\nspring\r\n1\r\n" gives number 133, date "spring" and flag true. "0\nspring\n" and
// "12a\nspring\n" give nothing.
std::optional<TReleaseInfo> ParseVersionFile(const QByteArray &data) {
  // The request is already capped by SetSizeLimit; this check turns away larger input from any
  // other caller too.
  if (data.size() > TUpdateCheck::kMaxVersionFileBytes)
    return std::nullopt;
  QStringList lines = QString::fromLatin1(data).split(u'\n');
  for (QString &line : lines)
    if (line.endsWith(u'\r'))
      line.chop(1);
  // A file that ends in a newline leaves one empty element after the split. For "133\nspring\n"
  // the split gives three elements, and dropping the last leaves the two real lines.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast(); // the end of the last line
  if (lines.size() < 2)
    return std::nullopt;
  const QString first = lines[0].trimmed();
  // At most nine ASCII digits, with no sign or spaces inside, so toInt cannot overflow an int
  // (999,999,999 is below 2^31).
  if (first.isEmpty() || first.size() > 9 ||
      !std::all_of(first.begin(), first.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  TReleaseInfo release;
  release.number = first.toInt();
  // "0" or "000" passes the digit test but is no release.
  if (release.number <= 0)
    return std::nullopt;
  release.date = lines[1].trimmed();
  // The flag is true only when a third line exists and trims to exactly "1"; "2", "yes" or a
  // missing line give false.
  release.flag = lines.size() > 2 && lines[2].trimmed() == u"1";
  return release;
}

// Example: 1024 gives "1024 bytes" and 1536 gives "1.5 KB". 1049600 bytes give 1025.0 KB, which
// reaches the megabyte step: 1.0009765625, cut to "1.00 MB".
QString DownloadSizeText(qint64 bytes, const QString &bytesWord) {
  if (bytes <= 1024)
    return QString::number(bytes) + u' ' + bytesWord;
  double value = double(bytes) / 1024.0;
  QString unit = QStringLiteral(" KB");
  // The test is on the floor, so any value from 1024.0 up to just below 1025 stays in kilobytes,
  // for example "1024.99 KB".
  if (std::floor(value) >= 1025) {
    value /= 1024.0;
    unit = QStringLiteral(" MB");
  }
  // FloatingPointShortest writes the fewest digits that read back to the same value, so 1.5 prints
  // as "1.5" and not "1.500000".
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  const qsizetype point = text.indexOf(u'.');
  // Keeps the point and at most two digits after it, with no rounding; a shorter text such as
  // "1.5" is left as it is.
  if (point >= 0)
    text.truncate(point + 3);
  return text + unit;
}

QString ReleaseFileName(int number) {
  return QStringLiteral("kvupd%1.deb").arg(number);
}

QString DownloadsAddress(const THostPort &host, const QString &fileName) {
  return QStringLiteral("http://") + host.ToText() + QStringLiteral("/downloads/") + fileName;
}

// Each piece of text is looked up by its LangText key, with the English text passed alongside;
// each line is followed by a blank line.
QString UpdateWindowText(const TReleaseInfo &release) {
  return LangText(u"txt_upd_check_line_one", QStringLiteral("Your Version: Release ")) +
         QString::number(kOwnRelease) + QStringLiteral("\n\n") +
         LangText(u"txt_upd_check_line_two", QStringLiteral("Latest Version: Release ")) +
         QString::number(release.number) + QStringLiteral("\n\n") +
         LangText(u"txt_upd_check_line_three", QStringLiteral("Date of Release: ")) + release.date +
         QStringLiteral("\n\n") +
         LangText(u"txt_upd_check_line_four",
                  QStringLiteral("To update, press get latest version below! (recommended)"));
}

std::optional<QUrl> WebAddressToOpen(QString address) {
  address = address.trimmed();
  if (address.startsWith(QLatin1String("about:"), Qt::CaseInsensitive))
    address.remove(0, 6);
  // StrictMode makes a malformed address invalid instead of quietly corrected, so the validity
  // test below catches it.
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
    return std::nullopt;
  return url;
}

std::optional<QUrl> HelpTopicAddress(const THostPort &webServer, const QString &topic) {
  if (topic.isEmpty() || topic.size() > 9 ||
      !std::all_of(topic.begin(), topic.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  return QUrl(QStringLiteral("http://") + webServer.ToText() +
              QStringLiteral("/forums/view-post/1/") + topic + QStringLiteral("?nas=1"));
}

// Only the exact text "autoscroll" scrolls. "link,ADDR" fills open only when WebAddressToOpen
// accepts ADDR. Any other message leaves both fields at their defaults.
TNewsPageRequest ParseNewsConsoleMessage(const QString &message) {
  TNewsPageRequest request;
  if (message == u"autoscroll")
    request.scrollToEnd = true;
  else if (message.startsWith(QLatin1String("link,")))
    request.open = WebAddressToOpen(message.mid(5));
  return request;
}

QString DownloadFolder() {
  // The home folder is used when Qt knows no download location.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty())
    folder = QDir::homePath();
  QDir().mkpath(folder);
  return folder;
}

// The timeout switches itself off, so it fires once per check, and it aborts the request still
// running, if there is one.
TUpdateCheck::TUpdateCheck(THttpClient &http, TClock &clock)
    : http_(http), timeout_(clock.CreateTimer(kTimeoutMs, [this] {
        timeout_->SetEnabled(false);
        if (request_)
          request_->Abort();
      })) {}

TUpdateCheck::~TUpdateCheck() {
  // The callback is cleared so that the request, destroyed with the members after this body,
  // cannot call Finished on a half-destroyed check.
  if (request_)
    request_->OnFinished = nullptr;
}

void TUpdateCheck::Check(bool reportCurrent) {
  // The report flag adds up: a user check made during the silent start-up check makes the running
  // check report too. Finished clears it.
  reportCurrent_ = reportCurrent_ || reportCurrent;
  if (request_)
    return;
  // The request that finished last time is freed here, well outside its own callback.
  retired_.reset();
  request_ = http_.Get(QStringLiteral("http://") + host_.ToText() +
                       QStringLiteral("/downloads/KVCurVer.dat"));
  request_->SetSizeLimit(kMaxVersionFileBytes);
  request_->OnFinished = [this](bool success) { Finished(success); };
  // The timeout counts from the moment the request is sent.
  timeout_->SetEnabled(true);
}

void TUpdateCheck::Finished(bool success) {
  timeout_->SetEnabled(false);
  // Finished runs inside the request's own OnFinished, so the request is parked in retired_ rather
  // than destroyed while its callback is still on the stack.
  request_->OnFinished = nullptr;
  retired_ = std::move(request_); // still reporting: freed with the next check
  // The flag is read and cleared before any handler runs, so the next check starts without it.
  const bool report = reportCurrent_;
  reportCurrent_ = false;
  // A failure or "not found" says nothing.
  const std::optional<TReleaseInfo> release =
      success ? ParseVersionFile(retired_->Body()) : std::nullopt;
  if (!release)
    return;
  // Only a strictly higher number is new. An equal or lower number calls OnCurrent only for a
  // check that asked to report. A failed check or an unreadable file calls neither.
  if (release->number > kOwnRelease) {
    if (OnNewRelease)
      OnNewRelease(*release);
  } else if (report && OnCurrent) {
    OnCurrent();
  }
}

TMarroDownload::TMarroDownload(THttpClient &http) : http_(http) {}

TMarroDownload::~TMarroDownload() {
  // Cancel clears the request's callbacks before the request goes, so nothing reports into the
  // dying object.
  Cancel();
}

void TMarroDownload::Download(const QString &url, const QString &filePath) {
  // Any running download is dropped without a report, and the counters start again: length_ -1
  // means the length is not known.
  Cancel();
  retired_.reset();
  received_ = 0;
  length_ = -1;
  notFound_ = false;
  request_ = http_.Get(url, filePath);
  request_->OnHeaders = [this](const QStringList &lines) {
    // The first header line is the status line, so an answer such as "HTTP/1.1 404 Not Found"
    // marks the download as not found.
    if (!lines.isEmpty() && lines.first().contains(QLatin1String("404")))
      notFound_ = true;
    for (const QString &line : lines) {
      // The header name is matched without regard to case; mid(15) skips the 15 characters of
      // "Content-Length:".
      if (!line.startsWith(QLatin1String("Content-Length:"), Qt::CaseInsensitive))
        continue;
      bool ok = false;
      const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
      // A value that does not parse, or a negative one, leaves length_ as it was, -1 when unknown;
      // each valid header is reported.
      if (ok && length >= 0) {
        length_ = length;
        if (OnContentLength)
          OnContentLength(length);
      }
    }
  };
  request_->OnProgress = [this](qint64 received) {
    // received is the running total of bytes so far, not the size of this piece.
    received_ = received;
    if (OnProgress)
      OnProgress(received);
  };
  request_->OnFinished = [this](bool success) { Finished(success); };
}

void TMarroDownload::Cancel() {
  if (!request_)
    return;
  // The callbacks are cleared before the reset, so the abort reports nothing.
  request_->OnFinished = nullptr;
  request_->OnHeaders = nullptr;
  request_->OnProgress = nullptr;
  request_.reset(); // aborts; the temporary file goes
}

void TMarroDownload::Finished(bool success) {
  request_->OnFinished = nullptr;
  request_->OnHeaders = nullptr;
  request_->OnProgress = nullptr;
  // The request is parked in retired_ because this runs inside its own callback; the next Download
  // frees it.
  retired_ = std::move(request_);
  // The handler is copied out of the member, so a handler that replaces the callbacks does not
  // destroy itself while it runs. Success gives OnDone, a failure after a 404 status gives
  // OnNotFound, and any other failure gives OnFailed.
  const auto handler = success ? OnDone : notFound_ ? OnNotFound : OnFailed;
  if (handler)
    handler();
}
