/*
 * Fakes HTTP. Each Get or Post records its address and creates a request that waits in the
 * client's list. It stays there until the test answers it by address, WaitUntilFinished finds it a
 * canned answer, or it is aborted or destroyed. Delivery runs the headers, size limit, progress
 * and finish steps in order. After each notification it checks whether the handler ended the
 * request.
 */
#include "support/CFakeHttpClient.h"

#include "common/UFiles.h"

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

  // The status line comes first, ahead of the given header lines. Only a 2xx status can succeed.
  // With a file path, the body goes to that file and Body stays empty, and a failed write makes
  // the request fail.
  void Deliver(int statusCode, const QByteArray &body, const QStringList &headerLines) {
    status_ = statusCode;
    if (OnHeaders)
      OnHeaders(QStringList{QStringLiteral("HTTP/1.1 %1").arg(statusCode)} + headerLines);
    if (finished_)
      return; // ended from inside the notification
    // A negative limit means no limit. A larger body fails before any progress is reported.
    if (SizeLimit() >= 0 && body.size() > SizeLimit()) {
      Finish(false);
      return;
    }
    if (OnProgress && !body.isEmpty()) {
      OnProgress(body.size());
      if (finished_)
        return;
    }
    bool success = statusCode >= 200 && statusCode < 300;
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
    // The handler is copied first, so the call does not rely on OnFinished staying unchanged while
    // it runs.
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
  return std::make_unique<TFakeRequest>(*this, url, filePath);
}

std::unique_ptr<THttpRequest>
TFakeHttpClient::Post(const QString &url, const QByteArray &contentType, const QByteArray &body) {
  posted_.append({url, contentType, body});
  // A post is also listed in the requested addresses and is answered like any get.
  return Get(url);
}

bool TFakeHttpClient::Answer(const QString &url, int statusCode, const QByteArray &body,
                             const QStringList &headerLines) {
  // The oldest waiting request with the address is answered. The loop returns at once because
  // Deliver removes that request from the list being walked. False means nothing waits there, as
  // after a cancel.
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
