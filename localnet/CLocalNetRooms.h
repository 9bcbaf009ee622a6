#pragma once
// kivora-localnet's rooms role: who is in which room, joining and leaving,
// posts with the room's rate, invitations, the room directory and its feeds
// (CLocalNetRooms.cpp); moderation with its rights checked where a command
// arrives, room creation, and the network-wide kicks and bans
// (CLocalNetModeration.cpp).

#include "CLocalNetContext.h"
#include "CLocalWebServer.h"
#include "CRoomRules.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

class TLocalNetRooms {
public:
  explicit TLocalNetRooms(TLocalNetContext &context);

  // ---- what the owner provides
  // The voice and video servers a room's rights name.
  std::function<TRoomServers(const QString &room)> ServersOf;
  // A talker who is voice-banned loses the floor.
  std::function<void(const QString &account)> EndVoiceFloor;
  // Whether the demo account runs; it was invited to a room.
  std::function<bool()> DemoRunning;
  std::function<void(const QString &inviter, const QString &room)> DemoInvited;
  // Whether the inviter may send one more invitation now (and counts it).
  std::function<bool(const QString &inviter)> InvitationAllowed;

  // The directory's categories and official rooms, from the data folder.
  void LoadDirectory();
  // The lobby, owned by the demo account (empty: nobody).
  void OpenLobby(const QString &owner);
  // The network stops: every room closes.
  void Empty();

  // The room an account is in (null: none) and a room's members.
  QString NameOf(const QString &account) const;
  QStringList MembersOf(const QString &room) const;
  void Join(const QString &account, const QString &room);
  void Depart(const QString &account);
  void Say(const QString &account, const QString &room, const QString &text, bool action);
  // The account's room, if any, sees its status.
  void ShowStatusOf(const QString &account, const QString &status);
  // Room moderation, invitations, room creation and the network-wide kicks
  // and bans; false for any other command.
  bool RoomCommand(TServerConnection &c, const TReceivedCommand &command);

  // The rules of an open room or an official one; null for any other.
  const TRoomRules *Rules(const QString &room) const;
  void LetIn(const QString &room, const QString &account);
  bool IsBanned(const QString &account) const;
  bool VoiceBannedHere(const QString &account, const QString &room) const;
  void SetVoiceBan(const QString &account, const QString &room, bool banned);
  // The directory's feeds; nothing for other targets.
  std::optional<THttpReply> Feed(const QByteArray &target);

private:
  // A byte allowance that refills at a rate up to a burst, lazily.
  struct TAllowance {
    double value = 0;
    std::int64_t at = -1; // tick of the last refill; -1: full at the first use
    void Refill(std::int64_t now, double perSecond, double burst) {
      value = at < 0 ? burst
                     : std::min(burst, value + static_cast<double>(now - at) * perSecond / 1000.0);
      at = now;
    }
  };
  struct TRoom {
    QString name;
    QStringList members; // spelled as the accounts are
    QString owner;
    QString topic;
    // The post allowances (see TLocalNetOptions), refilled lazily: the
    // room's, and each member's share by name key.
    TAllowance allowance;
    QHash<QString, TAllowance> shares;
    bool shedding = false; // the last post was dropped
  };

  TRoom *RoomOf(const QString &account);
  void SendToRoom(const TRoom &room, std::uint8_t opcode, const QStringList &fields);
  // Takes a post's cost from the room's allowance and the sender's share;
  // false when the post must be dropped.
  bool WithinRoomRate(TRoom &room, const QString &sender, qint64 cost);
  // InviteToRoom: a room invitation to an online account, rate-limited; the
  // owner's invitation admits the invitee to the room.
  void Invite(const QString &from, const QString &to);
  void AdminCommand(const QString &me, std::uint8_t opcode, const QString &target);
  void CreateRoom(const QString &me, const QStringList &f);
  // The room as the named room of a moderation command, when the sender is
  // in it and its role allows; null (and logged) otherwise.
  TRoom *ModeratedRoom(const QString &me, const QString &named, TRoomRole least, const char *action,
                       const std::optional<QString> &target = {});
  void PutOutOfRoom(TRoom &room, const QString &account);
  TRoomRules &RulesFor(const QString &roomName, const QString &firstOwner);
  QStringList RightsFields(const TRoom &room) const;
  QString BotName() const;

  TLocalNetContext &net_;
  QHash<QString, TRoom> rooms_;      // by name key
  QHash<QString, QString> roomOf_;   // account key -> room key
  QHash<QString, TRoomRules> rules_; // by room name key: open rooms and official ones
  QSet<QString> bannedAccounts_;     // account keys banned from the network
  QList<QPair<int, QString>> categories_;
  QList<TOfficialRoom> officialRooms_;
};
