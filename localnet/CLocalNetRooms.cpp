// kivora-localnet's rooms: membership, posts within the room's rate,
// invitations, the rules of each room and the room directory with its feeds.

#include "CLocalNetRooms.h"

#include "common/UText.h"
#include "protocol/UChatOpcodes.h"
#include "rooms/CRoomListing.h"

#include <QDir>

TLocalNetRooms::TLocalNetRooms(TLocalNetContext &context) : net_(context) {}

// The lobby starts with no members, and Depart never closes it when it empties.
void TLocalNetRooms::OpenLobby(const QString &owner) {
  rooms_.insert(
      NameKey(net_.options.lobby),
      {net_.options.lobby, {}, owner, QStringLiteral("Meet everyone on the local network")});
}

// Rooms and memberships go, but room rules and network bans stay.
void TLocalNetRooms::Empty() {
  rooms_.clear();
  roomOf_.clear();
}

// Empty when the account is in no room or its room has gone.
QString TLocalNetRooms::NameOf(const QString &account) const {
  const auto it = roomOf_.constFind(NameKey(account));
  if (it == roomOf_.constEnd())
    return {};
  const auto room = rooms_.constFind(*it);
  return room == rooms_.constEnd() ? QString() : room->name;
}

// An unknown room gives an empty list.
QStringList TLocalNetRooms::MembersOf(const QString &room) const {
  return rooms_.value(NameKey(room)).members;
}

void TLocalNetRooms::ShowStatusOf(const QString &account, const QString &status) {
  if (const TRoom *room = RoomOf(account))
    SendToRoom(*room, ChatMsg::RoomUserStatus, {net_.store.Find(account)->name, status});
}

// The first account marked as a bot, or empty when there is none.
QString TLocalNetRooms::BotName() const {
  for (const TLocalAccount *a : net_.store.Accounts())
    if (a->bot)
      return a->name;
  return {};
}

// Official rooms and the lobby get rules owned by the bot account, replacing any earlier owner;
// their adult flag comes from the rooms file.
void TLocalNetRooms::LoadDirectory() {
  const QDir data(net_.store.DataDir());
  categories_ = ReadCategoriesFile(data.filePath(QStringLiteral("categories.txt")));
  officialRooms_ = ReadOfficialRoomsFile(data.filePath(QStringLiteral("rooms.txt")));
  // The lobby and the network's own rooms belong to the demo account.
  const QString owner = BotName();
  QStringList official{net_.options.lobby};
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

// Existing rules keep their owner; firstOwner applies only when the rules are created here.
TRoomRules &TLocalNetRooms::RulesFor(const QString &roomName, const QString &firstOwner) {
  const QString key = NameKey(roomName);
  auto it = rules_.find(key);
  if (it == rules_.end()) {
    TRoomRules rules;
    rules.owner = firstOwner;
    it = rules_.insert(key, rules);
  }
  return *it;
}

const TRoomRules *TLocalNetRooms::Rules(const QString &room) const {
  const auto it = rules_.constFind(NameKey(room));
  return it == rules_.constEnd() ? nullptr : &*it;
}

// A room without rules is left unchanged.
void TLocalNetRooms::LetIn(const QString &room, const QString &account) {
  const auto it = rules_.find(NameKey(room));
  if (it != rules_.end())
    it->letIn.insert(NameKey(account));
}

bool TLocalNetRooms::IsBanned(const QString &account) const {
  return bannedAccounts_.contains(NameKey(account));
}

bool TLocalNetRooms::VoiceBannedHere(const QString &account, const QString &room) const {
  const TRoomRules *rules = Rules(room);
  return rules && TRoomRules::HasName(rules->voiceBans, account);
}

// Creates the room's rules if missing; a ban also takes the floor from a talker.
void TLocalNetRooms::SetVoiceBan(const QString &account, const QString &room, bool banned) {
  TRoomRules &rules = rules_[NameKey(room)];
  if (!banned) {
    TRoomRules::RemoveName(rules.voiceBans, account);
    return;
  }
  TRoomRules::AddName(rules.voiceBans, account);
  EndVoiceFloor(account);
}

// Ten fields in a fixed order, which Join reads by position (index 3 is the voice host); name
// lists are joined with \x01, and without rules the room's own owner is used.
QStringList TLocalNetRooms::RightsFields(const TRoom &room) const {
  const TRoomRules *rules = Rules(room.name);
  const TRoomServers servers = ServersOf(room.name);
  return {QStringLiteral("0"),
          rules ? rules->owner : room.owner,
          FlagText(rules && rules->isPrivate),
          servers.voiceHost,
          servers.voicePort,
          rules ? rules->moderators.join(u'\x01') : QString(),
          QStringLiteral("0"),
          rules ? rules->voiceBans.join(u'\x01') : QString(),
          servers.videoHost,
          servers.videoPort};
}

TLocalNetRooms::TRoom *TLocalNetRooms::RoomOf(const QString &account) {
  const auto it = roomOf_.constFind(NameKey(account));
  if (it == roomOf_.constEnd())
    return nullptr;
  const auto room = rooms_.find(*it);
  return room == rooms_.end() ? nullptr : &*room;
}

void TLocalNetRooms::SendToRoom(const TRoom &room, std::uint8_t opcode, const QStringList &fields) {
  // A member dropped on the way (it does not read) leaves the room at once,
  // which may change or end the room: the round goes over the members as they
  // were when it began and touches the room no more.
  const QStringList members = room.members;
  for (const QString &member : members)
    for (TServerConnection *c : net_.chat.ConnectionsOf(member))
      c->Send(opcode, fields);
}

// Checks admission, then capacity, then leaves the old room, creates the room if needed, announces
// the newcomer, adds it, and sends RoomJoined, RoomUserLevels and RoomRights to each of its
// connections.
void TLocalNetRooms::Join(const QString &account, const QString &roomName) {
  const TLocalAccount *a = net_.store.Find(account);
  if (!a)
    return;
  const QString roomKey = NameKey(roomName);
  const auto mine = net_.chat.ConnectionsOf(account);
  if (const auto rules = rules_.constFind(roomKey);
      rules != rules_.constEnd() && !rules->Admits(a->name)) {
    // Refused: the user stays where it is.
    for (TServerConnection *c : mine)
      c->Send(ChatMsg::RoomPrivateDenied, {});
    return;
  }
  // A full room refuses the newcomer, who stays where he is.
  if (const auto full = rooms_.constFind(roomKey);
      full != rooms_.constEnd() && full->members.size() >= net_.options.maxRoomMembers &&
      roomOf_.value(NameKey(account)) != roomKey) {
    for (TServerConnection *c : mine)
      c->Send(ChatMsg::RoomFull, {QStringLiteral("full")});
    return;
  }
  // Leaving first means rejoining the same room removes and re-adds the account, and an old room
  // left empty closes.
  Depart(account);
  auto it = rooms_.find(roomKey);
  if (it == rooms_.end()) {
    const QString owner = RulesFor(roomName, a->name).owner; // the first to enter owns a new room
    it = rooms_.insert(roomKey, {roomName, {}, owner, rules_[roomKey].topic});
  }
  // The others learn of the newcomer before it joins the list. A member
  // dropped on the way leaves at once and may end the room.
  SendToRoom(*it, ChatMsg::RoomUserJoined, {a->name, a->level});
  // The announcement may have closed the room through a dropped member's Depart, so the room is
  // looked up again and recreated if needed.
  it = rooms_.find(roomKey);
  if (it == rooms_.end()) {
    const QString owner = RulesFor(roomName, a->name).owner;
    it = rooms_.insert(roomKey, {roomName, {}, owner, rules_[roomKey].topic});
  }
  TRoom &room = *it;
  room.members.append(a->name);
  roomOf_.insert(NameKey(account), roomKey);

  const QStringList rights = RightsFields(room);
  // RoomJoined carries the room name, the voice host, every member, a "\x01" separator and the
  // topic; levels pair each name with its level, "1" for an unknown account.
  QStringList joined{room.name, rights[3]}; // the voice server's host
  QStringList levels;
  for (const QString &member : room.members) {
    joined.append(member);
    const TLocalAccount *m = net_.store.Find(member);
    levels.append(member + u'\x01' + (m ? m->level : QStringLiteral("1")));
  }
  joined << QStringLiteral("\x01") << room.topic;
  for (TServerConnection *c : mine) {
    c->Send(ChatMsg::RoomJoined, joined);
    c->Send(ChatMsg::RoomUserLevels, levels);
    c->Send(ChatMsg::RoomRights, rights);
  }
}

void TLocalNetRooms::Depart(const QString &account) {
  // The mapping is taken out first, so a second Depart for the same account finds nothing.
  const QString roomKey = roomOf_.take(NameKey(account));
  if (roomKey.isEmpty())
    return;
  auto it = rooms_.find(roomKey);
  if (it == rooms_.end())
    return;
  it->members.removeIf([&](const QString &m) { return SameName(m, account); });
  // The sender's rate share goes with it, so a rejoin starts a new share.
  it->shares.remove(NameKey(account));
  SendToRoom(*it, ChatMsg::RoomUserLeft, {net_.store.Find(account)->name});
  it = rooms_.find(roomKey); // the round may have changed the rooms
  // The lobby stays open when empty; any other room closes when its last member leaves.
  if (it != rooms_.end() && it->members.isEmpty() && roomKey != NameKey(net_.options.lobby)) {
    rooms_.erase(it);
    // A room of a user closes with its rules; the network's own keep theirs.
    if (!rules_.value(roomKey).official)
      rules_.remove(roomKey);
  }
}

void TLocalNetRooms::Say(const QString &account, const QString &roomName, const QString &text,
                         bool action) {
  TRoom *room = RoomOf(account);
  if (!room || !SameName(room->name, roomName))
    return; // only members post, and only in their room
  const QString &sender = net_.store.Find(account)->name;
  // The limit is applied to the text's length as a QString.
  if (text.size() > net_.options.maxRoomPostBytes) {
    net_.Log(
        QStringLiteral("Dropped a post of %1 bytes from %2 in %3")
            .arg(text.size())
            .arg(TLocalNetContext::Printable(sender), TLocalNetContext::Printable(room->name)));
    return;
  }
  // The cost is the sender's name plus the text, times the members: "bob" posting 10 characters in
  // a room of 4 costs (3 + 10) × 4 = 52.
  if (!WithinRoomRate(*room, sender, (sender.size() + text.size()) * room->members.size()))
    return;
  SendToRoom(*room, action ? ChatMsg::RoomActionReceived : ChatMsg::RoomPostReceived,
             {sender, text});
}

// Both the room's allowance and the sender's share refill first; the share gets the rate and burst
// divided by the members, e.g. 1 MiB/s and 512 KiB over 4 members give 256 KiB/s and 128 KiB. A
// post is dropped only when both are at or below zero; a passing post charges its full cost to
// both, which may take them below zero.
bool TLocalNetRooms::WithinRoomRate(TRoom &room, const QString &sender, qint64 cost) {
  const std::int64_t now = net_.clock.TickCount();
  const auto rate = static_cast<double>(net_.options.roomBytesPerSecond);
  const auto burst = static_cast<double>(net_.options.roomByteBurst);
  const auto members = static_cast<double>(std::max<qsizetype>(1, room.members.size()));
  room.allowance.Refill(now, rate, burst);
  TAllowance &share = room.shares[NameKey(sender)];
  share.Refill(now, rate / members, burst / members);
  if (room.allowance.value <= 0 && share.value <= 0) {
    // Only the first drop of a run is logged; the next post that passes ends the run.
    if (!room.shedding)
      net_.Log(QStringLiteral("room %1 is over its post rate; dropping posts")
                   .arg(TLocalNetContext::Printable(room.name)));
    room.shedding = true;
    return false;
  }
  room.shedding = false;
  room.allowance.value -= static_cast<double>(cost);
  share.value -= static_cast<double>(cost);
  return true;
}

// Nothing happens when either account is unknown, the inviter is in no room, he invites himself,
// the invitee is offline (for the bot, when the demo is not running), or he is over his invitation
// limit.
void TLocalNetRooms::Invite(const QString &from, const QString &to) {
  const TLocalAccount *inviter = net_.store.Find(from);
  const TLocalAccount *invitee = net_.store.Find(to);
  const TRoom *room = RoomOf(from);
  if (!inviter || !invitee || !room || SameName(from, to))
    return;
  const bool online =
      invitee->bot ? DemoRunning() : !net_.chat.ConnectionsOf(invitee->name).empty();
  // InvitationAllowed counts the invitation, so it runs only after the other checks have passed.
  if (!online || !InvitationAllowed(from))
    return;
  // An owner's or moderator's invitation lets the invitee into the room, private
  // or not, until a kick or ban takes it back.
  if (const TRoomRules *rules = Rules(room->name);
      rules && rules->RoleOf(inviter->name) != TRoomRole::Member)
    LetIn(room->name, invitee->name);
  net_.Log(QStringLiteral("%1 invited %2 to a room").arg(inviter->name, invitee->name));
  // The bot's invitations go to the demo instead of a chat message.
  if (invitee->bot) {
    DemoInvited(inviter->name, room->name);
    return;
  }
  net_.SendChat(invitee->name, ChatMsg::RoomInvitation, {inviter->name, room->name});
}

// Answers the category feed and the room feed; other paths give nothing. The delay applies to
// failed and empty replies too, and lines are joined with CRLF.
std::optional<THttpReply> TLocalNetRooms::Feed(const QByteArray &target) {
  const QByteArray path = TargetPath(target);
  const bool categories = path == "/r-cat_feed.php";
  if (!categories && path != "/gen3_room_feed.php")
    return std::nullopt;
  THttpReply reply;
  reply.delayMs = net_.options.feedDelayMs;
  if (net_.options.feedMode == TLocalNetOptions::TFeedMode::Fail) {
    reply.status = 500;
    reply.body = "feed unavailable";
    return reply;
  }
  if (net_.options.feedMode == TLocalNetOptions::TFeedMode::Empty)
    return reply;
  QStringList lines;
  if (categories) {
    // Category lines are "id|name".
    for (const auto &[id, name] : categories_)
      lines.append(QString::number(id) + u'|' + name);
  } else {
    // Every official room, whatever the category asked for (the directory
    // places them), then the rooms of users that somebody is in.
    const auto members = [this](const QString &room) {
      return QString::number(rooms_.value(NameKey(room)).members.size());
    };
    // Official room lines: name, member count, private flag, level, "1", category and rating.
    for (const TOfficialRoom &room : officialRooms_) {
      const TRoomRules *rules = Rules(room.name);
      lines.append(
          QStringList{room.name, members(room.name), FlagText(rules && rules->isPrivate),
                      room.level, QStringLiteral("1"), QString::number(room.category),
                      rules && rules->adult ? QStringLiteral("adult") : QStringLiteral("general")}
              .join(u'|'));
    }
    for (const TRoom &room : rooms_) {
      const TRoomRules *rules = Rules(room.name);
      // Official rooms are already listed and empty rooms are left out; user rooms carry "0" for
      // level, the next field and category.
      if ((rules && rules->official) || room.members.isEmpty())
        continue;
      lines.append(
          QStringList{room.name, members(room.name), FlagText(rules && rules->isPrivate),
                      QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                      rules && rules->adult ? QStringLiteral("adult") : QStringLiteral("general")}
              .join(u'|'));
    }
  }
  reply.body = ToWire(lines.join(QStringLiteral("\r\n")));
  return reply;
}
