#pragma once
// kivora-localnet's room extras: the translation pages (the network's own
// GET "/home/auto_translate" and a self-hosted translation server's POST
// "/translate", both with the same trivial translator, slowed or failed on
// request), the avatar catalogue for a signed-in account's web token and the
// avatar pictures, drawn here, and invitations to rooms.

#include "CLocalWebServer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

class TClock;

class TLocalNetExtras {
public:
  static constexpr int kAvatarCount = 8;
  static constexpr int kMaxTranslateChars = 2000;
  // Invitations one account may send per minute.
  static constexpr int kInvitesPerMinute = 5;

  explicit TLocalNetExtras(TClock &clock);

  // ---- what tests and the command line set
  int translateDelayMs = 0;    // both translation pages answer this late
  bool translateFails = false; // both answer with a server error
  QString translateApiKey;     // the translation server's key; empty: none asked

  // ---- web
  // The GET pages of this file; nothing for other paths.
  std::optional<THttpReply> WebReply(const QByteArray &target);
  THttpReply PostReply(const QByteArray &target, const QByteArray &body);
  // The trivial translator: a small word list, else the text tagged with the
  // target code; nothing for a code it does not know.
  static std::optional<QString> Translate(const QString &text, const QString &to);
  // The avatar picture N (1 to kAvatarCount) as PNG.
  static QByteArray AvatarPicture(int number);

  // ---- web tokens, given at sign-in, for the catalogue
  void RememberWebToken(const QString &account, const QString &token);
  void ForgetWebTokens(const QString &account);

  // ---- invitations
  // Whether inviter may send one more invitation now (and counts it).
  bool InvitationAllowed(const QString &inviter);

private:
  THttpReply Delayed(THttpReply reply) const;

  TClock &clock_;
  QHash<QString, QString> tokens_; // token -> account
  QHash<QString, std::deque<std::int64_t>> invitesSent_;
};
