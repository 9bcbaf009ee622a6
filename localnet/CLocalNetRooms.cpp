// kivora-localnet's room moderation: rights checked for every command where
// it arrives (a refused command is dropped and logged), the events that carry
// each change to the room's members, room creation, the network-wide kicks
// and bans of the administrators, and the room directory's feeds.

#include "CLocalNet.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/UChatOpcodes.h"
#include "rooms/CRoomListing.h"

#include <QDir>

namespace {

QString Flag(bool on) {
  return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString Shown(const QString &text) {
  QString out = text.left(64);
  for (QChar &c : out)
    if (c.unicode() < 32 || c.unicode() == 127)
      c = u'?';
  return out;
}

} // namespace

QString TLocalNet::BotName() const {
  for (const TLocalAccount *a : store_.Accounts())
    if (a->bot)
      return a->name;
  return {};
}

void TLocalNet::LoadDirectory() {
  const QDir data(store_.DataDir());
  categories_ = ReadCategoriesFile(data.filePath(QStringLiteral("categories.txt")));
  officialRooms_ = ReadOfficialRoomsFile(data.filePath(QStringLiteral("rooms.txt")));
  // The lobby and the network's own rooms belong to the demo account.
  const QString owner = BotName();
  QStringList official{options_.lobby};
  for (const TOfficialRoom &room : officialRooms_)
    official.append(room.name);
  for (const QString &name : official) {
    TRoomRules &rules = RulesFor(name, owner);
    rules.official = true;
    rules.owner = owner;
  }
  for (const TOfficialRoom &room : officialRooms_)
    rules_[NameKey(room.name)].adult = room.adult;
}

TRoomRules &TLocalNet::RulesFor(const QString &roomName, const QString &firstOwner) {
  const QString key = NameKey(roomName);
  auto it = rules_.find(key);
  if (it == rules_.end()) {
    TRoomRules rules;
    rules.owner = firstOwner;
    it = rules_.insert(key, rules);
  }
  return *it;
}

const TRoomRules *TLocalNet::RulesOf(const QString &room) const {
  const auto it = rules_.constFind(NameKey(room));
  return it == rules_.constEnd() ? nullptr : &*it;
}

void TLocalNet::LetIntoRoom(const QString &room, const QString &account) {
  const auto it = rules_.find(NameKey(room));
  if (it != rules_.end())
    it->letIn.insert(NameKey(account));
}

bool TLocalNet::AccountBanned(const QString &account) const {
  return bannedAccounts_.contains(NameKey(account));
}

void TLocalNet::SetFeedMode(TLocalNetOptions::TFeedMode mode, int delayMs) {
  options_.feedMode = mode;
  options_.feedDelayMs = delayMs;
}

QStringList TLocalNet::RightsFields(const TRoom &room) const {
  const TRoomRules *rules = RulesOf(room.name);
  TRoomServers servers = RoomServers ? RoomServers(room.name) : TRoomServers();
  if (voice_ && servers.voiceHost.isEmpty()) {
    servers.voiceHost = HostText();
    servers.voicePort = QString::number(voice_->Port());
  }
  if (video_ && servers.videoHost.isEmpty()) {
    servers.videoHost = HostText();
    servers.videoPort = QString::number(video_->Port());
  }
  return {QStringLiteral("0"),
          rules ? rules->owner : room.owner,
          Flag(rules && rules->isPrivate),
          servers.voiceHost,
          servers.voicePort,
          rules ? rules->moderators.join(u'\x01') : QString(),
          QStringLiteral("0"),
          rules ? rules->voiceBans.join(u'\x01') : QString(),
          servers.videoHost,
          servers.videoPort};
}

TLocalNet::TRoom *TLocalNet::ModeratedRoom(const QString &me, const QString &named, TRoomRole least,
                                           const char *action,
                                           const std::optional<QString> &target) {
  TRoom *room = RoomOf(me);
  const TRoomRules *rules = room ? RulesOf(room->name) : nullptr;
  const auto refuse = [&](const char *why) -> TRoom * {
    Log(QStringLiteral("refused %1 from %2%3: %4")
            .arg(QLatin1String(action), Shown(me),
                 room ? QStringLiteral(" in ") + Shown(room->name) : QString(),
                 QLatin1String(why)));
    return nullptr;
  };
  if (!room || !rules)
    return refuse("not in a room");
  if (!named.isNull() && !SameName(named, room->name))
    return refuse("not the sender's room");
  if (int(rules->RoleOf(me)) < int(least))
    return refuse("no right");
  if (target && (target->isEmpty() || SameName(*target, rules->owner)))
    return refuse("nobody acts on the owner");
  return room;
}

void TLocalNet::PutOutOfRoom(TRoom &room, const QString &account) {
  if (!room.members.contains(account, Qt::CaseInsensitive))
    return;
  SendChat(account, ChatMsg::KickedFromRoom, {});
  LeaveRoom(account); // the others see it leave
}

bool TLocalNet::RoomCommand(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  const QString first = f.value(0);
  const QString second = f.size() > 1 ? f[1] : QString(); // null: not given
  const double now = DateTimeToServerDays(clock_.Now());
  const auto log = [&](TRoom &room, int code, const QString &target) {
    rules_[NameKey(room.name)].Log({code, store_.Find(me)->name, target, now});
  };
  using R = TRoomRole;
  switch (command.opcode) {
  case ChatCmd::CreateRoom:
    CreateRoom(me, f);
    return true;
  case ChatCmd::KickFromRoom: {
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
    SendToRoom(*room, ChatMsg::RoomPrivacy, {Flag(isPrivate)});
    return true;
  }
  case ChatCmd::SetRoomRating: {
    TRoom *room = ModeratedRoom(me, {}, R::Owner, "rating");
    if (!room)
      return true;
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
      QStringList lines;
      for (const TRoomLogEntry &e : rules.log)
        lines.append(QString::number(e.code) + u'\x1B' + e.moderator + u'\x1B' + e.target +
                     u'\x1B' + DaysText(e.time));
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
    if (ban ? !TRoomRules::AddName(rules.bans, first) : !TRoomRules::RemoveName(rules.bans, first))
      return true;
    log(*room, ban ? 6 : 7, first);
    if (ban) {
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
    const TLocalAccount *target = store_.Find(first);
    const QString name = target ? target->name : first;
    if (add ? !TRoomRules::AddName(rules.moderators, name)
            : !TRoomRules::RemoveName(rules.moderators, name))
      return true;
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
    const TLocalAccount *target = store_.Find(first);
    const QString name = target ? target->name : first;
    if (ban ? !TRoomRules::AddName(rules.voiceBans, name)
            : !TRoomRules::RemoveName(rules.voiceBans, name))
      return true;
    log(*room, ban ? 8 : 9, name);
    SendToRoom(*room, ban ? ChatMsg::VoiceBanned : ChatMsg::VoiceUnbanned, {name});
    if (ban && voice_)
      voice_->EndFloorOf(name); // a talker who is voice-banned loses the floor
    return true;
  }
  case ChatCmd::KickUser:
  case ChatCmd::BanUser:
  case ChatCmd::UnbanUser:
  case ChatCmd::IpBanUser:
    AdminCommand(me, command.opcode, first);
    return true;
  default:
    return false;
  }
}

void TLocalNet::AdminCommand(const QString &me, std::uint8_t opcode, const QString &target) {
  const TLocalAccount *admin = store_.Find(me);
  if (!admin || !admin->admin || target.isEmpty() || SameName(target, me)) {
    Log(QStringLiteral("refused a network kick or ban from %1").arg(Shown(me)));
    return;
  }
  const TLocalAccount *account = store_.Find(target);
  if (!account)
    return;
  if (opcode == ChatCmd::UnbanUser) {
    if (bannedAccounts_.remove(NameKey(account->name)))
      Log(QStringLiteral("%1 lifted the ban of %2").arg(Shown(me), Shown(account->name)));
    return;
  }
  // On loopback every address is the same one: an address ban bans the account.
  const bool ban = opcode != ChatCmd::KickUser;
  if (ban)
    bannedAccounts_.insert(NameKey(account->name));
  Log(QStringLiteral("%1 %2 %3")
          .arg(Shown(me), ban ? QStringLiteral("banned") : QStringLiteral("kicked"),
               Shown(account->name)));
  for (TServerConnection *c : chat_.ConnectionsOf(account->name)) {
    c->Send(ban ? ChatMsg::UserBanned : ChatMsg::UserKicked, {account->name});
    c->Close();
  }
}

void TLocalNet::CreateRoom(const QString &me, const QStringList &f) {
  const QString name = f.value(0);
  const QString topic = f.value(2);
  if (CreateRoomFault(name, topic.trimmed().isEmpty() ? QString() : topic)) {
    Log(QStringLiteral("refused to create room %1 for %2: name or topic not allowed")
            .arg(Shown(name), Shown(me)));
    return;
  }
  const QString key = NameKey(name);
  if (rooms_.contains(key) || rules_.contains(key) || key == NameKey(options_.lobby)) {
    SendChat(me, ChatMsg::RoomExists, {});
    return;
  }
  const bool isPrivate = f.value(1) == QLatin1String("1");
  const QString owner = store_.Find(me)->name;
  TRoomRules &rules = RulesFor(name, owner);
  rules.isPrivate = isPrivate;
  rules.letIn.insert(NameKey(owner));
  rules.topic = topic;
  Log(QStringLiteral("%1 created room %2").arg(Shown(owner), Shown(name)));
  SendChat(me, ChatMsg::RoomCreated, {name, Flag(isPrivate)});
  JoinRoomAs(me, name);
}

std::optional<THttpReply> TLocalNet::FeedReply(const QByteArray &target) {
  const QByteArray path = TargetPath(target);
  const bool categories = path == "/r-cat_feed.php";
  if (!categories && path != "/gen3_room_feed.php")
    return std::nullopt;
  THttpReply reply;
  reply.delayMs = options_.feedDelayMs;
  if (options_.feedMode == TLocalNetOptions::TFeedMode::Fail) {
    reply.status = 500;
    reply.body = "feed unavailable";
    return reply;
  }
  if (options_.feedMode == TLocalNetOptions::TFeedMode::Empty)
    return reply;
  QStringList lines;
  if (categories) {
    for (const auto &[id, name] : categories_)
      lines.append(QString::number(id) + u'|' + name);
  } else {
    // Every official room, whatever the category asked for (the directory
    // places them), then the rooms of users that somebody is in.
    const auto members = [this](const QString &room) {
      return QString::number(rooms_.value(NameKey(room)).members.size());
    };
    for (const TOfficialRoom &room : officialRooms_) {
      const TRoomRules *rules = RulesOf(room.name);
      lines.append(
          QStringList{room.name, members(room.name), Flag(rules && rules->isPrivate), room.level,
                      QStringLiteral("1"), QString::number(room.category),
                      rules && rules->adult ? QStringLiteral("adult") : QStringLiteral("general")}
              .join(u'|'));
    }
    for (const TRoom &room : rooms_) {
      const TRoomRules *rules = RulesOf(room.name);
      if ((rules && rules->official) || room.members.isEmpty())
        continue;
      lines.append(
          QStringList{room.name, members(room.name), Flag(rules && rules->isPrivate),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                      rules && rules->adult ? QStringLiteral("adult") : QStringLiteral("general")}
              .join(u'|'));
    }
  }
  reply.body = ToWire(lines.join(QStringLiteral("\r\n")));
  return reply;
}
