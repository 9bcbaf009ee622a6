// kivora-localnet's room moderation: rights checked for every command where
// it arrives (a refused command is dropped and logged), the events that carry
// each change to the room's members, room creation, and the network-wide
// kicks and bans of the administrators.

#include "CLocalNetRooms.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/UChatOpcodes.h"
#include "rooms/CRoomListing.h"

// Returns the sender's room when the sender may act there; otherwise it logs the reason and
// returns null. The checks run in order: the sender is in a room that has rules, a named room
// (when given) is that same room, the sender's role reaches least, and a given target is neither
// empty nor the owner. For example, a moderator's kick aimed at the owner is refused with "nobody
// acts on the owner".
TLocalNetRooms::TRoom *TLocalNetRooms::ModeratedRoom(const QString &me, const QString &named,
                                                     TRoomRole least, const char *action,
                                                     const std::optional<QString> &target) {
  TRoom *room = RoomOf(me);
  const TRoomRules *rules = room ? Rules(room->name) : nullptr;
  const auto refuse = [&](const char *why) -> TRoom * {
    net_.Log(QStringLiteral("refused %1 from %2%3: %4")
                 .arg(QLatin1String(action), TLocalNetContext::Printable(me),
                      room ? QStringLiteral(" in ") + TLocalNetContext::Printable(room->name)
                           : QString(),
                      QLatin1String(why)));
    return nullptr;
  };
  if (!room || !rules)
    return refuse("not in a room");
  // A null named means the command named no room; an empty but non-null one must still match.
  if (!named.isNull() && !SameName(named, room->name))
    return refuse("not the sender's room");
  // Roles are ranked by their integer values, so the order of TRoomRole decides who outranks whom.
  if (int(rules->RoleOf(me)) < int(least))
    return refuse("no right");
  if (target && (target->isEmpty() || SameName(*target, rules->owner)))
    return refuse("nobody acts on the owner");
  return room;
}

// Nothing is sent to someone not in this room; a member is told first, and Depart then tells the
// rest.
void TLocalNetRooms::PutOutOfRoom(TRoom &room, const QString &account) {
  if (!room.members.contains(account, Qt::CaseInsensitive))
    return;
  net_.SendChat(account, ChatMsg::KickedFromRoom, {});
  Depart(account); // the others see it leave
}

// Returns true for every opcode handled here, refused ones included, and false for any other
// opcode.
bool TLocalNetRooms::RoomCommand(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  const QString first = f.value(0);
  const QString second = f.size() > 1 ? f[1] : QString(); // null: not given
  const double now = DateTimeToServerDays(net_.clock.Now());
  // Entries carry the sender's stored spelling and a code per action: 1 kick, 2 and 3 private and
  // public, 4 and 5 adult and general, 6 and 7 ban and unban, 8 and 9 voice ban and unban.
  const auto log = [&](TRoom &room, int code, const QString &target) {
    rules_[NameKey(room.name)].Log({code, net_.store.Find(me)->name, target, now});
  };
  using R = TRoomRole;
  switch (command.opcode) {
  case ChatCmd::CreateRoom:
    CreateRoom(me, f);
    return true;
  case ChatCmd::InviteToRoom:
    if (!f.isEmpty())
      Invite(me, f[0]);
    return true;
  case ChatCmd::KickFromRoom: {
    // A kick acts only on a current member; it also takes back any invitation, so a private room
    // no longer admits the target.
    TRoom *room = ModeratedRoom(me, {}, R::Moderator, "kick", first);
    if (room && room->members.contains(first, Qt::CaseInsensitive)) {
      TRoomRules &rules = rules_[NameKey(room->name)];
      rules.letIn.remove(NameKey(first));
      log(*room, 1, first);
      PutOutOfRoom(*room, first);
    }
    return true;
  }
  case ChatCmd::SetRoomPrivate:
  case ChatCmd::SetRoomPublic: {
    const bool isPrivate = command.opcode == ChatCmd::SetRoomPrivate;
    TRoom *room = ModeratedRoom(me, {}, R::Moderator, "privacy");
    if (!room)
      return true;
    TRoomRules &rules = rules_[NameKey(room->name)];
    rules.isPrivate = isPrivate;
    if (isPrivate) // those present may come back
      for (const QString &member : room->members)
        rules.letIn.insert(NameKey(member));
    log(*room, isPrivate ? 2 : 3, {});
    SendToRoom(*room, ChatMsg::RoomPrivacy, {FlagText(isPrivate)});
    return true;
  }
  case ChatCmd::SetRoomRating: {
    TRoom *room = ModeratedRoom(me, {}, R::Owner, "rating");
    if (!room)
      return true;
    // Any text other than "adult", in any case, makes the room general.
    const bool adult = first.compare(QStringLiteral("adult"), Qt::CaseInsensitive) == 0;
    rules_[NameKey(room->name)].adult = adult;
    log(*room, adult ? 4 : 5, {});
    SendToRoom(*room, ChatMsg::RoomRating,
               {adult ? QStringLiteral("adult") : QStringLiteral("general")});
    return true;
  }
  case ChatCmd::RequestBanList:
  case ChatCmd::RequestVoiceBanList:
  case ChatCmd::RequestModeratorList:
  case ChatCmd::RequestModerationLog: {
    const bool moderators = command.opcode == ChatCmd::RequestModeratorList;
    // The moderator list needs the owner, the other lists a moderator; the first field must name
    // the sender's room.
    TRoom *room = ModeratedRoom(me, first, moderators ? R::Owner : R::Moderator, "list");
    if (!room)
      return true;
    const TRoomRules &rules = rules_[NameKey(room->name)];
    switch (command.opcode) {
    case ChatCmd::RequestBanList:
      c.Send(ChatMsg::BanList, rules.bans);
      break;
    case ChatCmd::RequestVoiceBanList:
      c.Send(ChatMsg::VoiceBanList, rules.voiceBans);
      break;
    case ChatCmd::RequestModeratorList:
      c.Send(ChatMsg::ModeratorList, rules.moderators);
      break;
    default: {
      // Each log line joins code, moderator, target and time with ESC characters between them.
      QStringList lines;
      for (const TRoomLogEntry &e : rules.log)
        lines.append(QString::number(e.code) + u'\x1B' + e.moderator + u'\x1B' + e.target +
                     u'\x1B' + TLocalNetContext::DaysText(e.time));
      c.Send(ChatMsg::ModerationLog, lines);
    }
    }
    return true;
  }
  case ChatCmd::RoomBan:
  case ChatCmd::RoomUnban: {
    const bool ban = command.opcode == ChatCmd::RoomBan;
    TRoom *room = ModeratedRoom(me, second, R::Moderator, "ban", first);
    if (!room)
      return true;
    TRoomRules &rules = rules_[NameKey(room->name)];
    // When the list does not change (a repeated ban, or unbanning a name not listed) nothing is
    // logged or done.
    if (ban ? !TRoomRules::AddName(rules.bans, first) : !TRoomRules::RemoveName(rules.bans, first))
      return true;
    log(*room, ban ? 6 : 7, first);
    if (ban) {
      // A ban also takes back the target's invitation and puts it out if present.
      rules.letIn.remove(NameKey(first));
      PutOutOfRoom(*room, first);
    }
    return true;
  }
  case ChatCmd::AddModerator:
  case ChatCmd::RemoveModerator: {
    const bool add = command.opcode == ChatCmd::AddModerator;
    TRoom *room = ModeratedRoom(me, second, R::Owner, "moderators", first);
    if (!room)
      return true;
    TRoomRules &rules = rules_[NameKey(room->name)];
    const TLocalAccount *target = net_.store.Find(first);
    // A known account is stored under its own spelling, anything else as typed.
    const QString name = target ? target->name : first;
    if (add ? !TRoomRules::AddName(rules.moderators, name)
            : !TRoomRules::RemoveName(rules.moderators, name))
      return true;
    // Moderator changes are announced to the room but not written to the moderation log.
    SendToRoom(*room, add ? ChatMsg::ModeratorAdded : ChatMsg::ModeratorRemoved, {name});
    return true;
  }
  case ChatCmd::VoiceBan:
  case ChatCmd::VoiceUnban: {
    const bool ban = command.opcode == ChatCmd::VoiceBan;
    TRoom *room = ModeratedRoom(me, second, R::Moderator, "voice ban", first);
    if (!room)
      return true;
    TRoomRules &rules = rules_[NameKey(room->name)];
    const TLocalAccount *target = net_.store.Find(first);
    const QString name = target ? target->name : first;
    if (ban ? !TRoomRules::AddName(rules.voiceBans, name)
            : !TRoomRules::RemoveName(rules.voiceBans, name))
      return true;
    log(*room, ban ? 8 : 9, name);
    SendToRoom(*room, ban ? ChatMsg::VoiceBanned : ChatMsg::VoiceUnbanned, {name});
    if (ban)
      EndVoiceFloor(name); // a talker who is voice-banned loses the floor
    return true;
  }
  case ChatCmd::KickUser:
  case ChatCmd::BanUser:
  case ChatCmd::UnbanUser:
  case ChatCmd::IpBanUser:
    // The network-wide commands take the first field as the target account.
    AdminCommand(me, command.opcode, first);
    return true;
  default:
    return false;
  }
}

// Only an administrator may act, and not on himself or an empty name; a target with no account is
// ignored without a log line.
void TLocalNetRooms::AdminCommand(const QString &me, std::uint8_t opcode, const QString &target) {
  const TLocalAccount *admin = net_.store.Find(me);
  if (!admin || !admin->admin || target.isEmpty() || SameName(target, me)) {
    net_.Log(QStringLiteral("refused a network kick or ban from %1")
                 .arg(TLocalNetContext::Printable(me)));
    return;
  }
  const TLocalAccount *account = net_.store.Find(target);
  if (!account)
    return;
  if (opcode == ChatCmd::UnbanUser) {
    // Only lifting an existing ban is logged.
    if (bannedAccounts_.remove(NameKey(account->name)))
      net_.Log(
          QStringLiteral("%1 lifted the ban of %2")
              .arg(TLocalNetContext::Printable(me), TLocalNetContext::Printable(account->name)));
    return;
  }
  // On loopback every address is the same one: an address ban bans the account.
  const bool ban = opcode != ChatCmd::KickUser;
  if (ban)
    bannedAccounts_.insert(NameKey(account->name));
  net_.Log(QStringLiteral("%1 %2 %3")
               .arg(TLocalNetContext::Printable(me),
                    ban ? QStringLiteral("banned") : QStringLiteral("kicked"),
                    TLocalNetContext::Printable(account->name)));
  // Every connection of the account is told and closed.
  for (TServerConnection *c : net_.chat.ConnectionsOf(account->name)) {
    c->Send(ban ? ChatMsg::UserBanned : ChatMsg::UserKicked, {account->name});
    c->Close();
  }
}

// Fields are the room name, "1" for private, and the topic; a blank topic is checked as null but
// stored as given.
void TLocalNetRooms::CreateRoom(const QString &me, const QStringList &f) {
  const QString name = f.value(0);
  const QString topic = f.value(2);
  if (CreateRoomFault(name, topic.trimmed().isEmpty() ? QString() : topic)) {
    net_.Log(QStringLiteral("refused to create room %1 for %2: name or topic not allowed")
                 .arg(TLocalNetContext::Printable(name), TLocalNetContext::Printable(me)));
    return;
  }
  const QString key = NameKey(name);
  // A live room, rules left from an earlier or official room, or the lobby's name all make the
  // name taken.
  if (rooms_.contains(key) || rules_.contains(key) || key == NameKey(net_.options.lobby)) {
    net_.SendChat(me, ChatMsg::RoomExists, {});
    return;
  }
  const bool isPrivate = f.value(1) == QLatin1String("1");
  const QString owner = net_.store.Find(me)->name;
  TRoomRules &rules = RulesFor(name, owner);
  rules.isPrivate = isPrivate;
  // Letting the owner in keeps a private room open to its creator.
  rules.letIn.insert(NameKey(owner));
  rules.topic = topic;
  net_.Log(QStringLiteral("%1 created room %2")
               .arg(TLocalNetContext::Printable(owner), TLocalNetContext::Printable(name)));
  net_.SendChat(me, ChatMsg::RoomCreated, {name, FlagText(isPrivate)});
  // The creator moves into the new room at once, leaving any other.
  Join(me, name);
}
