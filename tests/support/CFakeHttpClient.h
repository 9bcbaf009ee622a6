#pragma once
// An HTTP client whose answers the test gives: requests wait until Answer is
// called.

#include "platform/CHttpClient.h"

class TFakeHttpClient : public THttpClient {
public:
  std::unique_ptr<THttpRequest> Get(const QString &url, const QString &filePath = {}) override;
  // A POST waits for Answer like a GET; its content type and body are kept.
  std::unique_ptr<THttpRequest> Post(const QString &url, const QByteArray &contentType,
                                     const QByteArray &body) override;
  // URLs requested so far, in order (GET and POST alike).
  const QStringList &Requested() const { return requested_; }
  struct TPosted {
    QString url;
    QByteArray contentType;
    QByteArray body;
  };
  const QList<TPosted> &Posted() const { return posted_; }
  // Requests started and not yet answered or aborted.
  int Waiting() const { return int(waiting_.size()); }
  // Answers the oldest unanswered request for url: status line and header lines
  // are reported, then the body, then completion (success for a 2xx status).
  // A body longer than the request's size limit ends it as a failure.
  // Returns false when no such request is waiting.
  bool Answer(const QString &url, int statusCode, const QByteArray &body,
              const QStringList &headerLines = {});
  // Canned answers for the synchronous form: GetAndWait of that URL completes
  // with it (without one, it fails instead of waiting forever).
  void SetAnswer(const QString &url, int statusCode, const QByteArray &body);

protected:
  void WaitUntilFinished(THttpRequest &request) override;

private:
  class TFakeRequest;
  friend class TFakeRequest;
  struct TCanned {
    QString url;
    int statusCode;
    QByteArray body;
  };
  QStringList requested_;
  QList<TPosted> posted_;
  QList<TFakeRequest *> waiting_;
  QList<TCanned> canned_;
};
