#pragma once
// HTTP GET into memory or into a file, and POST of a body into memory, with the
// status line and header lines reported as they arrive, abort, and a
// completion notification.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TClock;

// One GET or POST. Deleting it aborts it without notifications.
class THttpRequest {
public:
  virtual ~THttpRequest() = default;
  // Ends the request; OnFinished follows with failure unless it already finished.
  virtual void Abort() = 0;
  virtual bool IsFinished() const = 0;
  // The HTTP status code (0 before the status line arrived or when none did).
  virtual int StatusCode() const = 0;
  // The body when the request was made into memory.
  virtual QByteArray Body() const = 0;
  // Ends the request as a failure as soon as more body bytes than this have
  // arrived, instead of reading an endless answer whole. Negative: no limit.
  void SetSizeLimit(qint64 bytes) { sizeLimit_ = bytes; }
  qint64 SizeLimit() const { return sizeLimit_; }

  // "HTTP/1.1 200 OK" first, then one "Name: value" per header line.
  std::function<void(const QStringList &lines)> OnHeaders;
  // The count of body bytes received so far, after each piece.
  std::function<void(qint64 received)> OnProgress;
  // Success is a complete answer with a 2xx status (and, for a file, the file
  // written and in place). A redirection that is followed is not an answer:
  // status, headers and body are those of the reply it leads to.
  std::function<void(bool success)> OnFinished;

private:
  qint64 sizeLimit_ = -1;
};

struct THttpResult {
  bool success = false;
  int statusCode = 0;
  QStringList headerLines;
  QByteArray body;
};

class THttpClient {
public:
  virtual ~THttpClient() = default;
  // Starts a GET. With a file path the body is written to a temporary file beside
  // it and renamed to the path only when complete; otherwise it is kept in memory.
  virtual std::unique_ptr<THttpRequest> Get(const QString &url, const QString &filePath = {}) = 0;
  // Starts a POST of body with the given content type; the answer is kept in
  // memory.
  virtual std::unique_ptr<THttpRequest> Post(const QString &url, const QByteArray &contentType,
                                             const QByteArray &body) = 0;

  // The synchronous form: waits for completion while still handling events.
  // abortAfterMs > 0 aborts the request after that long on the given clock.
  THttpResult GetAndWait(const QString &url, const QString &filePath = {}, int abortAfterMs = 0,
                         TClock *clock = nullptr);

protected:
  // Lets events run until the request finishes (overridden by the fake).
  virtual void WaitUntilFinished(THttpRequest &request);
};

// The QNetworkAccessManager implementation.
std::unique_ptr<THttpClient> CreateHttpClient();
