#pragma once
// TContactListFetch: the contact list from the web server's
// "get_contact_list" procedure. A failed fetch is repeated at once, three
// times in a row; when the web server keeps failing, the repeats slow to one
// every 5 s instead of spinning, while the chat connection is up. A
// successful fetch starts the count again. Owned by the session, which hands
// the result to the contacts controller.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/CKivoraRPC.h"

#include <QString>

#include <functional>
#include <memory>

class TContactListFetch {
public:
  static constexpr int kRetryMs = 5000;
  static constexpr int kQuickRetries = 3;

  // Nothing is fetched or handed over once exiting is set.
  TContactListFetch(TClock &clock, std::unique_ptr<TClientSocket> socket, const bool &exiting);

  void Fetch();
  // The last fetch failed: again, at once or after the pause.
  void Again();
  TKivoraRPC &RPC() { return *rpc_; }

  // The web server (host[:port]) and the credential to ask with.
  std::function<QString()> WebServer;
  std::function<QString()> Credential;
  // Whether the chat connection is up (no fetch without it).
  std::function<bool()> Connected;
  std::function<void(const TKivoraRPCBuddyResult &)> OnResult;

  std::unique_ptr<TTimer> tiRetry;

private:
  const bool &exiting_;
  std::unique_ptr<TKivoraRPC> rpc_;
  int failures_ = 0;
};
