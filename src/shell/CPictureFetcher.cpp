/*
 * Downloads a picture over HTTP or HTTPS into a per-run private temporary folder, and loads PNG
 * files from disk scaled to fit a box, with limits on bytes and sides. TPictureFetcher runs one
 * request at a time. Download cancels any earlier request, and a timeout timer guards the new one.
 * Finished or TimedOut passes the outcome to the done callback once, clearing it first. The
 * finished request is moved to retired_, so it is not destroyed inside its own OnFinished call.
 */
#include "shell/CPictureFetcher.h"

#include "platform/CClock.h"
#include "platform/CHttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>

namespace {
// The folder lives in a function-local static, created on first use and deleted by
// RemovePrivateTempFolder.
std::unique_ptr<QTemporaryDir> &TempDir() {
  // Removed with its files when the program ends normally.
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}
} // namespace

QString PrivateTempFolder() {
  auto &dir = TempDir();
  if (!dir) {
    // mkdtemp: a fresh folder readable and writable by the owner only.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivora-XXXXXX"));
    // If the folder cannot be created, the system temporary folder is returned instead.
    if (!dir->isValid())
      return QDir::tempPath();
    QFile::setPermissions(dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return dir->path();
}

void RemovePrivateTempFolder() {
  TempDir().reset();
}

QImage LoadPictureFitted(const QString &path, const QSize &box) {
  const QFileInfo info(path);
  // Empty files and files over kMaxPictureBytes are refused before any decoding.
  if (!info.isFile() || info.size() <= 0 || info.size() > kMaxPictureBytes)
    return {};
  QImageReader reader(path, "png");
  // The PNG reader is forced, so a file in another format fails to read instead of being decoded
  // as that format.
  reader.setDecideFormatFromContent(false);
  // The size comes from the header, so oversized dimensions are refused before any pixels are
  // read.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
    return {};
  QImage picture = reader.read();
  if (picture.isNull())
    return {};
  return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool LooksLikeErrorPage(const QString &path) {
  QFile file(path);
  // A file that cannot be opened counts as an error page; otherwise only its first
  // kMaxPictureBytes bytes are searched, lower-cased.
  if (!file.open(QIODevice::ReadOnly))
    return true;
  return file.read(kMaxPictureBytes).toLower().contains("error has occ");
}

TPictureFetcher::TPictureFetcher(THttpClient &http, TClock &clock)
    : http_(http), timeout_(clock.CreateTimer(kTimeoutMs, [this] { TimedOut(); })) {}

TPictureFetcher::~TPictureFetcher() {
  Cancel();
}

bool TPictureFetcher::Download(const QString &url, const QString &fileName, TDone done) {
  Cancel();
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      parsed.host().isEmpty())
    return false;
  // Only the name part of fileName is kept, so a name that carries folders still lands inside the
  // private folder.
  path_ = QDir(PrivateTempFolder()).filePath(QFileInfo(fileName).fileName());
  QFile::remove(path_);
  done_ = std::move(done);
  current_ = http_.Get(parsed.toString(QUrl::FullyEncoded), path_);
  THttpRequest *request = current_.get();
  // An answer larger than any picture ends as soon as it passes the limit,
  // announced or not, instead of being read whole.
  request->SetSizeLimit(kMaxPictureBytes);
  request->OnFinished = [this](bool success) { Finished(success); };
  timeout_->Restart();
  return true;
}

void TPictureFetcher::Cancel() {
  timeout_->SetEnabled(false);
  if (current_) {
    current_->OnFinished = nullptr;
    current_.reset(); // aborts without notifications
    QFile::remove(path_);
  }
  done_ = nullptr;
}

void TPictureFetcher::Finished(bool success) {
  timeout_->SetEnabled(false);
  if (!current_)
    return;
  const int status = current_->StatusCode();
  // A non-2xx status is an answer too; a 2xx one counts only when complete.
  lastStatus_ = (success || (status != 0 && (status < 200 || status >= 300))) ? status : 0;
  current_->OnFinished = nullptr;
  retired_ = std::move(current_);
  // Only a complete 200 answer within the size limit that does not look like an error page
  // succeeds; any other outcome deletes the file.
  success = success && status == 200 && QFileInfo(path_).size() <= kMaxPictureBytes &&
            !LooksLikeErrorPage(path_);
  if (!success)
    QFile::remove(path_);
  // done_ is cleared before the call, so a callback that starts a new Download keeps its own
  // callback.
  TDone done = std::move(done_);
  done_ = nullptr;
  if (done)
    done(success, path_);
}

void TPictureFetcher::TimedOut() {
  timeout_->SetEnabled(false);
  if (!current_)
    return;
  lastStatus_ = 0;
  // The callback is taken before Cancel clears it, so the caller still hears of the timeout, with
  // a path whose file Cancel has removed.
  TDone done = std::move(done_);
  const QString path = path_;
  Cancel();
  if (done)
    done(false, path);
}
