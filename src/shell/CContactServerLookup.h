#pragma once
// TContactServerLookup: where the contact server is. The gatekeeper's last
// answer is kept and used again; without one the primary gatekeeper is asked,
// after an unusable answer the backup, and after a bad backup answer or
// 8000 ms without any the contact server's default port on the chat host.
// Owned by the session, which logs in wherever it is told.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "settings/UHostPort.h"
#include "shell/UServerLookup.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TWebLookup;

class TContactServerLookup {
public:
  static constexpr int kTimeoutMs = 8000;

  // The two gatekeepers' connections come from sockets, primary first; no
  // timer fires once exiting is set.
  TContactServerLookup(TClock &clock,
                       const std::function<std::unique_ptr<TClientSocket>()> &sockets,
                       const bool &exiting);
  ~TContactServerLookup();

  // Tells OnFound where the server is: the answer kept, or the gatekeepers'.
  void Find();
  // The answer kept is not trusted any more (the server kept failing).
  void Forget() { answer_.reset(); }
  const std::optional<TGatekeeperAnswer> &Answer() const { return answer_; }

  // The primary (false) or backup (true) gatekeeper's address.
  std::function<THostPort(bool backup)> Gatekeeper;
  // Whether an answer is still wanted (it comes after the chat sign-in ended).
  std::function<bool()> Wanted;
  // The chat server's host, the last resort.
  std::function<QString()> ChatHost;
  std::function<void(const QString &host, const QString &port)> OnFound;
  std::function<void(const QString &text)> OnStatus;

  std::unique_ptr<TTimer> tiTimeout;

private:
  void Query(bool backup);
  void Answered(bool backup, const QByteArray &answer);
  void TimedOut();
  void UseDefault();

  std::unique_ptr<TWebLookup> gatekeepers_[2]; // primary, backup
  std::optional<TGatekeeperAnswer> answer_;
};
