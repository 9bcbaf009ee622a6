/*
 * Finds the contact server and reports it through OnFound. Find reuses the kept gatekeeper answer
 * or asks the primary gatekeeper. Each query cancels both gatekeepers and restarts the one-shot
 * timer. A usable answer is kept and reported. An unusable primary answer leads to the backup, and
 * a bad backup answer or the timeout falls back to the chat host and the contact client's default
 * port.
 */
#include "shell/CContactServerLookup.h"

#include "protocol/CKivoraCMClient.h"
#include "shell/CWebLookup.h"

namespace {

// The web servers give the chat server and, for this type, the contact server.
const QString kContactType = QStringLiteral("contact");

} // namespace

TContactServerLookup::TContactServerLookup(
    TClock &clock, const std::function<std::unique_ptr<TClientSocket>()> &sockets,
    const bool &exiting) {
  for (bool backup : {false, true}) {
    // Slot 0 is the primary and slot 1 the backup; each lambda carries its flag so Answered knows
    // which one replied.
    auto &gatekeeper = gatekeepers_[backup ? 1 : 0];
    gatekeeper = std::make_unique<TWebLookup>(sockets());
    gatekeeper->OnAnswer = [this, backup](const QByteArray &answer) { Answered(backup, answer); };
  }
  // exiting is captured by reference, so that flag must outlive this object and its timer.
  tiTimeout = clock.CreateOneShotTimer(
      kTimeoutMs, [this] { TimedOut(); }, [&exiting] { return exiting; });
}

TContactServerLookup::~TContactServerLookup() = default;

void TContactServerLookup::Find() {
  if (answer_)
    OnFound(answer_->host, answer_->port);
  else
    Query(false);
}

void TContactServerLookup::Query(bool backup) {
  // A new query cancels any answer still on its way.
  for (auto &gatekeeper : gatekeepers_)
    gatekeeper->Cancel();
  tiTimeout->Restart();
  const THostPort gate = Gatekeeper(backup);
  gatekeepers_[backup ? 1 : 0]->Start(gate.host, gate.port,
                                      GatekeeperRequest(gate.host, kContactType));
}

void TContactServerLookup::Answered(bool backup, const QByteArray &answer) {
  // The timer stops before the Wanted check, so an unwanted answer cannot later trigger the
  // default fallback.
  tiTimeout->SetEnabled(false);
  if (!Wanted())
    return; // the contact side starts again from the next chat sign-in
  if (const std::optional<TGatekeeperAnswer> address = GatekeeperAddress(answer)) {
    // Kept so the next Find skips the gatekeepers until Forget.
    answer_ = address;
    OnFound(address->host, address->port);
  } else if (!backup) {
    OnStatus(QStringLiteral("Gate Keeper error. Trying backup.."));
    Query(true);
  } else {
    UseDefault();
  }
}

void TContactServerLookup::TimedOut() {
  // Both are cancelled so a late answer cannot call OnFound a second time.
  for (auto &gatekeeper : gatekeepers_)
    gatekeeper->Cancel();
  OnStatus(QStringLiteral("Gate Keeper Timeout. Connecting to default.."));
  UseDefault();
}

void TContactServerLookup::UseDefault() {
  OnFound(ChatHost(), QString::fromLatin1(TKivoraCMClient::kDefaultPort));
}
