#pragma once
// An HTTP client for many small requests answered into memory, such as the
// translations of a busy room: it speaks HTTP/1.1 itself over a socket on the
// calling thread, with none of the general client's per-request thread
// hand-over, cache or cookie handling. It asks the server to keep each
// connection and sends the next request to that server over one it kept (a
// request whose kept connection the server let go first goes once more over
// a new one). Up to kConnectionsPerServer requests to one server run at once;
// the others wait their turn in order. Redirections to http addresses are
// followed (at most kMaxRedirections). Anything else (https, a download into
// a file) goes to the general client given.

#include "platform/CHttpClient.h"

#include <memory>

class TDirectHttpClient : public THttpClient {
public:
  static constexpr int kConnectionsPerServer = 16;
  static constexpr int kMaxRedirections = 5;
  // The status line and headers of an answer, at most.
  static constexpr int kMaxHeaderBytes = 64 * 1024;

  explicit TDirectHttpClient(THttpClient &general);
  ~TDirectHttpClient() override;

  std::unique_ptr<THttpRequest> Get(const QString &url, const QString &filePath = {}) override;
  std::unique_ptr<THttpRequest> Post(const QString &url, const QByteArray &contentType,
                                     const QByteArray &body) override;

  struct TPool;

private:
  THttpClient &general_;
  std::shared_ptr<TPool> pool_;
};
