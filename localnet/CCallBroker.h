#pragma once
// The chat server's part in direct calls: it rings the callee, and when the
// callee answers tells the caller so and tells the callee where the caller
// listens (the address of the caller's chat connection and the port it gave).
// Declines and hang-ups go to the other end; a party that signs off fails
// the call for the other with "offline". Every answer, decline and hang-up
// acts only on a call between the two accounts, in the right direction.
//
// The demo account answers every call at once; its echo is TDemoCallEcho.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TCallBroker {
public:
  static constexpr int kMaxCalls = 1000;

  // ---- what the chat server provides
  std::function<void(const QString &account, std::uint8_t opcode, const QStringList &fields)> Send;
  std::function<bool(const QString &account)> SignedIn;
  std::function<bool(const QString &account)> IsBot;
  // The demo account takes a call / the caller hung up on it.
  std::function<void(const QString &caller, const QString &address, std::uint16_t port)> BotAnswers;
  std::function<void(const QString &caller)> BotHangUp;

  // A call command of `me` about `peer` (both accounts as spelled in the
  // store, never the same); `address` is me's chat connection's address.
  void Command(const QString &me, const QString &peer, std::uint8_t opcode,
               const QStringList &fields, const QString &address);
  // The account signed off the chat server.
  void Dropped(const QString &account);
  bool HasCall(const QString &caller, const QString &callee) const;

private:
  struct TCall {
    QString caller, callee;
    QString address;
    std::uint16_t port = 0;
    bool answered = false;
  };
  static QString Key(const QString &caller, const QString &callee);
  void Request(const QString &me, const QString &peer, const QStringList &fields,
               const QString &address);

  QHash<QString, TCall> calls_; // caller key "\n" callee key
};
