#include "platform/CHttpClient.h"

#include "common/UFiles.h"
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

bool IsSuccessStatus(int status) { return status >= 200 && status < 300; }

class TQtHttpRequest : public THttpRequest {
public:
  TQtHttpRequest(QNetworkAccessManager &manager, const QString &url, const QString &filePath) {
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!filePath.isEmpty()) {
      // QSaveFile writes beside the target and renames only on commit, so a
      // failed download never leaves a partial file under the final name.
      file_ = std::make_unique<QSaveFile>(filePath);
      // Unbuffered: a short write shows in write()'s count instead of
      // slipping through the final flush of the commit.
      if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fileFailed_ = true;
    }
    reply_ = manager.get(request);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { Headers(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] { Data(); });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { Finished(); });
  }

  ~TQtHttpRequest() override {
    if (reply_) {
      QObject::disconnect(reply_, nullptr, nullptr, nullptr);
      reply_->abort();
      reply_->deleteLater();
    }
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
  void Headers() {
    if (headersSent_)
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
    Headers();
    const QByteArray chunk = reply_->readAll();
    if (file_) {
      if (!fileFailed_ && file_->write(chunk) != chunk.size())
        fileFailed_ = true;
    } else {
      body_.append(chunk);
    }
  }

  void Finished() {
    if (finished_)
      return;
    Data();
    finished_ = true;
    bool success = reply_->error() == QNetworkReply::NoError && IsSuccessStatus(status_);
    if (file_) {
      success = success && !fileFailed_ && file_->commit();
      if (!success)
        file_->cancelWriting();
    }
    reply_->deleteLater();
    reply_ = nullptr;
    if (auto handler = OnFinished)
      handler(success);
  }

  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QSaveFile> file_;
  bool fileFailed_ = false;
  bool headersSent_ = false;
  bool finished_ = false;
  int status_ = 0;
  QByteArray body_;
};

class TQtHttpClient : public THttpClient {
public:
  std::unique_ptr<THttpRequest> Get(const QString &url, const QString &filePath) override {
    return std::make_unique<TQtHttpRequest>(manager_, url, filePath);
  }

private:
  QNetworkAccessManager manager_;
};

} // namespace

std::unique_ptr<THttpClient> CreateHttpClient() { return std::make_unique<TQtHttpClient>(); }

class TFakeHttpClient::TFakeRequest : public THttpRequest {
public:
  TFakeRequest(TFakeHttpClient &client, QString url, QString filePath)
      : client_(&client), url_(std::move(url)), filePath_(std::move(filePath)) {
    client_->waiting_.append(this);
  }
  ~TFakeRequest() override { Detach(); }

  void Abort() override {
    if (finished_)
      return;
    Finish(false);
  }
  bool IsFinished() const override { return finished_; }
  int StatusCode() const override { return status_; }
  QByteArray Body() const override { return filePath_.isEmpty() ? body_ : QByteArray(); }

  void Deliver(int statusCode, const QByteArray &body, const QStringList &headerLines) {
    status_ = statusCode;
    if (OnHeaders)
      OnHeaders(QStringList{QStringLiteral("HTTP/1.1 %1").arg(statusCode)} + headerLines);
    bool success = IsSuccessStatus(statusCode);
    if (!filePath_.isEmpty()) {
      success = success && WriteFileAtomically(filePath_, body);
    } else {
      body_ = body;
    }
    Finish(success);
  }

  const QString &Url() const { return url_; }

private:
  void Detach() {
    if (client_)
      client_->waiting_.removeAll(this);
    client_ = nullptr;
  }
  void Finish(bool success) {
    finished_ = true;
    Detach();
    if (auto handler = OnFinished)
      handler(success);
  }

  TFakeHttpClient *client_;
  QString url_;
  QString filePath_;
  QByteArray body_;
  int status_ = 0;
  bool finished_ = false;
};

std::unique_ptr<THttpRequest> TFakeHttpClient::Get(const QString &url, const QString &filePath) {
  requested_.append(url);
  auto request = std::make_unique<TFakeRequest>(*this, url, filePath);
  return request;
}

bool TFakeHttpClient::Answer(const QString &url, int statusCode, const QByteArray &body,
                             const QStringList &headerLines) {
  for (TFakeRequest *request : waiting_)
    if (request->Url() == url) {
      request->Deliver(statusCode, body, headerLines);
      return true;
    }
  return false;
}

void TFakeHttpClient::SetAnswer(const QString &url, int statusCode, const QByteArray &body) {
  canned_.append({url, statusCode, body});
}

void TFakeHttpClient::WaitUntilFinished(THttpRequest &request) {
  // Nothing runs in the background here: a canned answer completes the request,
  // and without one it ends as a failure instead of waiting forever.
  auto &fake = static_cast<TFakeRequest &>(request);
  for (const auto &canned : canned_)
    if (canned.url == fake.Url()) {
      fake.Deliver(canned.statusCode, canned.body, {});
      return;
    }
  fake.Abort();
}
