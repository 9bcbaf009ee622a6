#pragma once
// One plain HTTP/1.0 lookup over its own socket (the server locator and each
// gatekeeper host): connect, send the request, collect the answer until the
// web server closes, then hand the answer over once. An answer longer than
// kMaxLookupAnswerBytes is unusable and handed over empty.

#include "platform/CSocket.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class TWebLookup {
public:
  explicit TWebLookup(std::unique_ptr<TClientSocket> socket);

  // Starts a query to host:port; a query still running is cancelled first.
  void Start(const QString &host, quint16 port, QByteArray request);
  // Drops the query: its answer is never handed over.
  void Cancel();
  // Ends the connection now; the answer so far is handed over.
  void Abort();
  bool Active() const { return active_; }
  const QString &Host() const { return host_; }

  // The connection closed or failed: the bytes received (empty when unusable).
  std::function<void(const QByteArray &answer)> OnAnswer;

private:
  void Closed();

  std::unique_ptr<TClientSocket> socket_;
  QString host_;
  QByteArray request_;
  QByteArray buffer_;
  bool active_ = false;
};
