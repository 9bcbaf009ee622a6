/*
 * Fetches the contact list by RPC and hands each result on unless the program is exiting. Failures
 * are retried through Again, at once for the first few and after that on a one-shot timer.
 */
#include "shell/CContactListFetch.h"

TContactListFetch::TContactListFetch(TClock &clock, std::unique_ptr<TClientSocket> socket,
                                     const bool &exiting)
    : exiting_(exiting), rpc_(std::make_unique<TKivoraRPC>(std::move(socket), clock)) {
  rpc_->OnContactListResult = [this](TKivoraRPC &, const TKivoraRPCBuddyResult &result) {
    if (exiting_)
      return;
    // Only a success resets the quick-retry count; a failure leaves it for Again to raise.
    if (result.Status == TKivoraRPCStatus::Success)
      failures_ = 0;
    OnResult(result);
  };
  tiRetry = clock.CreateTimer(kRetryMs, [this] {
    // Disabled first, so the timer fires once for each Again that enabled it.
    tiRetry->SetEnabled(false);
    if (!exiting_ && Connected())
      Fetch();
  });
}

void TContactListFetch::Fetch() {
  rpc_->SetServer(WebServer());
  rpc_->Call(QStringLiteral("get_contact_list"), Credential());
}

void TContactListFetch::Again() {
  if (exiting_ || !Connected())
    return;
  // With kQuickRetries at 3, failures 1 to 3 fetch again at once; the fourth and later wait for
  // the timer.
  if (++failures_ <= kQuickRetries)
    Fetch();
  else
    tiRetry->SetEnabled(true);
}
