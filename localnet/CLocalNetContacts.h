#pragma once
// kivora-localnet's contact server role: sign-in, the contact list (adding,
// accepting, removing, denying, with the start-up warm-up), statuses and
// pictures, and presence: what an account's contacts learn when it comes
// online, goes offline or changes its status.

#include "CLocalNetContext.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TLocalNetContacts {
public:
  explicit TLocalNetContacts(TLocalNetContext &context);

  // ---- what the owner provides
  // Whether an account is shown online (the chat role knows).
  std::function<bool(const QString &account)> ShownOnline;
  // An account's picture fields, as the web role gives them.
  std::function<QStringList(const QString &account)> PictureOf;
  // The account's room, if any, sees its new status as it was set.
  std::function<void(const QString &account, const QString &status)> StatusInRoom;
  // The demo account takes a contact request; false when it is not running.
  std::function<bool(const QString &from)> DemoRequest;

  void AddContactFor(const QString &from, const QString &to, const QString &message);
  void AnnounceOnline(const QString &account);
  void AnnounceOffline(const QString &account);

private:
  void SignIn(TServerConnection &c, const QStringList &fields);
  void Command(TServerConnection &c, const TReceivedCommand &command);
  void RemoveContact(const QString &from, const QString &to);
  void DenyRequest(const QString &from, const QString &requester);
  // Within the warm-up: answers the action with ContactActionRefused; true
  // when it did, so the action is not carried out.
  bool RefuseWhileWarmingUp(TServerConnection &c, const char *action, const QString &name);
  void ContactListChanged(const QString &account);
  void AnnounceStatus(const QString &account);
  // Presence goes to a watcher on the contact connection when it has one,
  // else on the chat connection.
  void SendPresence(const QString &watcher, std::uint8_t contactOpcode, std::uint8_t chatOpcode,
                    const QStringList &contactFields, const QStringList &chatFields);
  QStringList OnlineExFields(const QString &account) const;

  TLocalNetContext &net_;
};
