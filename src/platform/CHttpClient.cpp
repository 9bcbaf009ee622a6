#include "platform/CHttpClient.h"

#include "platform/CClock.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

THttpResult THttpClient::GetAndWait(const QString &url, const QString &filePath, int abortAfterMs,
                                    TClock *clock) {
  THttpResult result;
  auto request = Get(url, filePath);
  request->OnHeaders = [&result](const QStringList &lines) { result.headerLines += lines; };
  bool finished = false;
  request->OnFinished = [&](bool success) {
    finished = true;
    result.success = success;
  };
  std::unique_ptr<TTimer> limit;
  if (abortAfterMs > 0) {
    limit = (clock ? *clock : SystemClock()).CreateTimer(abortAfterMs, [&request, &limit] {
      limit->SetEnabled(false);
      request->Abort();
    });
    limit->SetEnabled(true);
  }
  if (!request->IsFinished())
    WaitUntilFinished(*request);
  result.statusCode = request->StatusCode();
  result.body = request->Body();
  result.success = result.success && finished;
  return result;
}

void THttpClient::WaitUntilFinished(THttpRequest &request) {
  QEventLoop loop;
  auto previous = request.OnFinished;
  request.OnFinished = [&loop, previous](bool success) {
    if (previous)
      previous(success);
    loop.quit();
  };
  if (!request.IsFinished())
    loop.exec();
  request.OnFinished = previous;
}

namespace {

bool IsSuccessStatus(int status) {
  return status >= 200 && status < 300;
}

constexpr qint64 kFileReadBufferBytes = 4 << 20;

class TQtHttpRequest : public THttpRequest {
public:
  // A GET, or a POST of postBody when contentType is set.
  TQtHttpRequest(QNetworkAccessManager &manager, const QString &url, const QString &filePath,
                 const QByteArray &contentType = {}, const QByteArray &postBody = {}) {
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!contentType.isEmpty())
      request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!filePath.isEmpty()) {
      // QSaveFile writes beside the target and renames only on commit, so a
      // failed download never leaves a partial file under the final name.
      file_ = std::make_unique<QSaveFile>(filePath);
      // Unbuffered: a short write shows in write()'s count instead of
      // slipping through the final flush of the commit.
      if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fileFailed_ = true;
    }
    reply_ = contentType.isEmpty() ? manager.get(request) : manager.post(request, postBody);
    // Into a file: the network waits while the disk catches up, instead of
    // the whole answer piling up in memory.
    if (file_)
      reply_->setReadBufferSize(kFileReadBufferBytes);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, &context_,
                     [this] { Headers(false); });
    QObject::connect(reply_, &QNetworkReply::readyRead, &context_, [this] {
      Data();
      if (tooLarge_)
        End(false);
    });
    QObject::connect(reply_, &QNetworkReply::finished, &context_, [this] { Finished(); });
  }

  ~TQtHttpRequest() override {
    if (reply_)
      Drop();
    if (file_)
      file_->cancelWriting();
  }

  void Abort() override {
    if (!finished_ && reply_)
      reply_->abort(); // "finished" follows with an error
  }
  bool IsFinished() const override { return finished_; }
  int StatusCode() const override { return status_; }
  QByteArray Body() const override { return body_; }

private:
  // The reply so far is a redirection that the manager goes on to follow: its
  // status, headers and body are not the answer.
  bool FollowingRedirection() const {
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return !reply_->isFinished() && status >= 300 && status < 400 &&
           reply_->hasRawHeader("Location");
  }

  // Reports the status line and headers once, those of the final reply.
  void Headers(bool final) {
    if (headersSent_ || (!final && FollowingRedirection()))
      return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
      return;
    headersSent_ = true;
    status_ = status.toInt();
    QStringList lines;
    lines << QStringLiteral("HTTP/1.1 %1 %2")
                 .arg(status_)
                 .arg(QString::fromLatin1(
                     reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
    for (const auto &pair : reply_->rawHeaderPairs())
      lines << QString::fromLatin1(pair.first) + QStringLiteral(": ") +
                   QString::fromLatin1(pair.second);
    if (OnHeaders)
      OnHeaders(lines);
  }

  void Data() {
    if (tooLarge_)
      return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty() || FollowingRedirection())
      return;
    Headers(false);
    received_ += chunk.size();
    if (SizeLimit() >= 0 && received_ > SizeLimit()) {
      tooLarge_ = true; // the rest is never read
      return;
    }
    if (file_) {
      if (!fileFailed_ && file_->write(chunk) != chunk.size())
        fileFailed_ = true;
    } else {
      body_.append(chunk);
    }
    if (OnProgress)
      OnProgress(received_);
  }

  void Finished() {
    if (finished_)
      return;
    Data();
    Headers(true);
    End(!tooLarge_ && reply_->error() == QNetworkReply::NoError && IsSuccessStatus(status_));
  }

  // Completes the request; the handler comes last, as it may delete this.
  void End(bool success) {
    finished_ = true;
    Drop(); // nothing more is read of an answer that ends early
    if (file_) {
      success = success && !fileFailed_ && file_->commit();
      if (!success)
        file_->cancelWriting();
    }
    if (auto handler = OnFinished)
      handler(success);
  }

  // Stops the transfer and lets the reply go. Only this request's own
  // connections are cut: the reply's signals also carry the abort to the
  // manager's network thread, which would otherwise go on reading.
  void Drop() {
    QObject::disconnect(reply_, nullptr, &context_, nullptr);
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
  }

  QObject context_; // receiver of the reply's notifications
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QSaveFile> file_;
  bool fileFailed_ = false;
  bool headersSent_ = false;
  bool finished_ = false;
  bool tooLarge_ = false;
  int status_ = 0;
  qint64 received_ = 0;
  QByteArray body_;
};

class TQtHttpClient : public THttpClient {
public:
  std::unique_ptr<THttpRequest> Get(const QString &url, const QString &filePath) override {
    return std::make_unique<TQtHttpRequest>(manager_, url, filePath);
  }
  std::unique_ptr<THttpRequest> Post(const QString &url, const QByteArray &contentType,
                                     const QByteArray &body) override {
    return std::make_unique<TQtHttpRequest>(manager_, url, QString(), contentType, body);
  }

private:
  QNetworkAccessManager manager_;
};

} // namespace

std::unique_ptr<THttpClient> CreateHttpClient() {
  return std::make_unique<TQtHttpClient>();
}
