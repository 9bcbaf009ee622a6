#pragma once
// kivora-localnet's chat server role: sign-in and sign-off, visibility,
// private messages and typing, profiles and last-online times. Room, file
// and call commands go on to their roles through hooks; so do the presence
// announcements, which the contacts role makes.
//
// Every command acts as the account its connection signed in as: the sender
// of a post or a private message is always that account, never a name the
// client wrote.

#include "CLocalNetContext.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TLocalNetChat {
public:
  explicit TLocalNetChat(TLocalNetContext &context);

  // ---- what the owner provides
  // Rooms: the room an account is in (null: none), joining, leaving, posting.
  std::function<QString(const QString &account)> RoomNameOf;
  std::function<void(const QString &account, const QString &room)> EnterRoom;
  std::function<void(const QString &account)> ExitRoom;
  std::function<void(const QString &account, const QString &room, const QString &text, bool action)>
      RoomPost;
  // Every command this role does not handle itself (rooms, files, calls).
  std::function<void(TServerConnection &c, const TReceivedCommand &command)> OtherCommand;
  // The account left the chat server (after leaving its room): its file
  // offers and calls end.
  std::function<void(const QString &account)> SignedOff;
  // Presence: the account came online or went offline for its contacts.
  std::function<void(const QString &account)> CameOnline;
  std::function<void(const QString &account)> WentOffline;
  // Whether the account is banned from the network.
  std::function<bool(const QString &account)> Banned;
  // The web token given at sign-in, for the avatar catalogue.
  std::function<void(const QString &account, const QString &token)> WebToken;
  // The demo account takes a private message; false when it is not running.
  std::function<bool(const QString &from, const QString &text)> DemoMessage;
  // An account's picture fields, as the web role gives them.
  std::function<QStringList(const QString &account)> PictureOf;

  // Whether an account is shown online to its contacts.
  bool ShowsOnline(const QString &account) const;
  void SetShown(const QString &account, bool visible);
  void DeliverPrivateMessage(const QString &from, const QString &to, const QString &text);
  void PassTyping(const QString &from, const QString &to, bool typing);
  // The network stops: nobody is signed in any more.
  void Empty() { invisible_.clear(); }

private:
  void SignIn(TServerConnection &c, const QStringList &fields);
  void Command(TServerConnection &c, const TReceivedCommand &command);
  void Closed(TServerConnection &c);

  TLocalNetContext &net_;
  QSet<QString> invisible_; // account keys signed in invisible
};
