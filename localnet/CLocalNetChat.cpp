/*
 * Handles the chat server's sign-ins, commands and closed connections, which the constructor hooks
 * into net_.chat. invisible_ is the only state kept here; whether an account shows online is
 * worked out from it, the chat connections and net_.started. Each step that can change presence
 * reads ShowsOnline before and after and fires CameOnline or WentOffline only on a real change.
 * Room, file, call, ban, token, demo and picture work goes through std::function hooks the owner
 * sets, so all of them must be set before the first connection arrives.
 */
#include "CLocalNetChat.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/UChatOpcodes.h"

#include <QRandomGenerator>

namespace {

// Counted in UTF-16 code units, since ValidRoomName compares it with QString::size().
constexpr int kMaxRoomNameLength = 64;
// Put in front of local file paths inside the client's HTML views: with it,
// "file" + prefix + "/home/..." is a file URL.
const QString kFileUrlPrefix = QStringLiteral("://");

// Refuses names that are empty or only whitespace, longer than 64 units, or holding any character
// below 32. For example "  " and "Lobby\t" (tab is 9) are refused, but "Lobby" is accepted.
bool ValidRoomName(const QString &name) {
  if (name.trimmed().isEmpty() || name.size() > kMaxRoomNameLength)
    return false;
  for (QChar c : name)
    if (c.unicode() < 32)
      return false;
  return true;
}

} // namespace

// The lambdas capture this, so the object has to outlive net_.chat's calls to them.
TLocalNetChat::TLocalNetChat(TLocalNetContext &context) : net_(context) {
  net_.chat.OnSignIn = [this](TServerConnection &c, const QStringList &f) { SignIn(c, f); };
  net_.chat.OnCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
    Command(c, command);
  };
  net_.chat.OnClosed = [this](TServerConnection &c) { Closed(c); };
}

// An unknown account is never online. Bot accounts show online exactly while the network is
// started, with or without a connection. Anyone else needs at least one chat connection and no
// entry in invisible_.
bool TLocalNetChat::ShowsOnline(const QString &account) const {
  const TLocalAccount *a = net_.store.Find(account);
  if (!a)
    return false;
  if (a->bot)
    return net_.started;
  return net_.OnChat(account) && !invisible_.contains(NameKey(account));
}

// fields[0] is the name, fields[1] the password and fields[5] the optional visibility word. The
// stored account name is used from here on, rather than the text the client sent.
void TLocalNetChat::SignIn(TServerConnection &c, const QStringList &fields) {
  if (fields.size() < 2 || !net_.store.CheckPassword(fields[0], fields[1])) {
    net_.Log(QStringLiteral("chat sign-in refused for %1")
                 .arg(TLocalNetContext::Printable(fields.value(0))));
    c.Refuse();
    return;
  }
  const TLocalAccount &account = *net_.store.Find(fields[0]);
  if (Banned(account.name)) {
    net_.Log(QStringLiteral("chat sign-in refused for %1: banned")
                 .arg(TLocalNetContext::Printable(account.name)));
    c.Refuse();
    return;
  }
  const QString key = NameKey(account.name);
  // The older connections and the earlier presence are read before this connection signs in, so
  // the comparison at the end sees the state as it was before this sign-in.
  const auto older = net_.chat.ConnectionsOf(account.name);
  const bool wasOnline = ShowsOnline(account.name);
  if (!older.empty())
    ExitRoom(account.name); // the new connection joins its room again itself
  c.SetSignedIn(account.name);
  // The older connections lose their account before they close, so their Closed call does no
  // sign-off.
  TLocalNetContext::EndOlderConnections(older, ChatMsg::LoggedInElsewhere);
  // The visibility field may be missing when the sign-in was cut short.
  const bool visible = fields.value(5) != QLatin1String("INVISIBLE");
  if (visible)
    invisible_.remove(key);
  else
    invisible_.insert(key);

  // Sixteen bytes from the system generator become a 32-character hex token. The same token goes
  // to the WebToken hook and to the client.
  quint32 token[4];
  QRandomGenerator::system()->fillRange(token);
  const QString webToken =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(token), sizeof token).toHex());
  WebToken(account.name, webToken);
  c.Send(ChatMsg::LoginAccepted, {account.kind, account.level, webToken, kFileUrlPrefix});
  // Offline messages are removed from the store as they are taken, so the state needs writing only
  // when there were some.
  const QList<TOfflineMessage> offline = net_.store.TakeOfflineMessages(account.name);
  for (const TOfflineMessage &m : offline)
    c.Send(ChatMsg::OfflineMessage, {m.from, TLocalNetContext::DaysText(m.time), m.text});
  if (!offline.isEmpty())
    net_.SaveState();
  net_.Log(QStringLiteral("%1 signed in to the chat server%2")
               .arg(TLocalNetContext::Printable(account.name),
                    visible ? QString() : QStringLiteral(" (invisible)")));
  // For example, an account already shown online that signs in again as INVISIBLE goes from online
  // to not online, so WentOffline fires. A first visible sign-in fires CameOnline.
  if (!wasOnline && ShowsOnline(account.name))
    CameOnline(account.name);
  else if (wasOnline && !ShowsOnline(account.name))
    WentOffline(account.name);
}

// Only the close of an account's last chat connection signs it off. A connection that never signed
// in has no account, and a replaced one had its account cleared by EndOlderConnections, so both
// return early.
void TLocalNetChat::Closed(TServerConnection &c) {
  const QString account = c.Account();
  if (account.isEmpty() || !net_.chat.ConnectionsOf(account).empty())
    return; // never signed in, or replaced by a newer connection
  const bool wasOnline = !invisible_.contains(NameKey(account)); // it was shown online
  ExitRoom(account);
  SignedOff(account);
  // The entry is removed only after wasOnline has been read from it, and it has to go so that a
  // later sign-in starts from the visibility it sends.
  invisible_.remove(NameKey(account));
  // The sign-off moment is stored as server days and is what RequestLastOnline reports to
  // contacts.
  net_.store.SetLastOnline(account, DateTimeToServerDays(net_.clock.Now()));
  net_.SaveState();
  net_.Log(QStringLiteral("%1 left the chat server").arg(TLocalNetContext::Printable(account)));
  if (wasOnline)
    WentOffline(account);
}

// me is the connection's own account, so no command can act as another user.
void TLocalNetChat::Command(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  switch (command.opcode) {
  case ChatCmd::SetVisibility:
    // Any word other than exactly VISIBLE or INVISIBLE is ignored.
    if (f.value(0) == QLatin1String("VISIBLE") || f.value(0) == QLatin1String("INVISIBLE"))
      SetShown(me, f[0] == QLatin1String("VISIBLE"));
    break;
  case ChatCmd::Ping:
    c.Send(ChatMsg::PingReply, {});
    break;
  case ChatCmd::JoinRoom:
    if (!f.isEmpty() && ValidRoomName(f[0]))
      EnterRoom(me, f[0]);
    break;
  case ChatCmd::LeaveRoom:
    ExitRoom(me);
    break;
  // A null room name from RoomNameOf means nobody to follow. Going to yourself is skipped as well.
  case ChatCmd::GotoUser:
    // To the room the user is in; nobody there, or no such user: stay.
    if (const QString target = f.isEmpty() ? QString() : RoomNameOf(f[0]); !target.isNull())
      if (!SameName(f[0], me))
        EnterRoom(me, target);
    break;
  case ChatCmd::SendRoomPost:
  case ChatCmd::SendRoomAction:
    if (!f.isEmpty()) {
      const QString room = RoomNameOf(me);
      if (!room.isNull())
        RoomPost(me, room, f[0], command.opcode == ChatCmd::SendRoomAction);
    }
    break;
  case ChatCmd::SendPrivateMessage:
    if (f.size() >= 2)
      DeliverPrivateMessage(me, f[0], f[1]);
    break;
  case ChatCmd::SendTypingState:
    if (f.size() >= 2)
      PassTyping(me, f[0], f[1] == QLatin1String("1"));
    break;
  case ChatCmd::RequestProfile:
    if (!f.isEmpty()) {
      const TLocalAccount *a = net_.store.Find(f[0]);
      c.Send(ChatMsg::ProfileInfo, {a ? a->profile : QStringLiteral("-")});
    }
    break;
  // Sends one line per watcher who is not shown online and has a stored time, as name, ESC, days.
  // For example, a time of 1.5 days is written as "1.500000".
  case ChatCmd::RequestLastOnline: {
    QStringList lines;
    for (const QString &contact : net_.Watchers(me)) {
      const auto when = net_.store.LastOnline(contact);
      if (!ShowsOnline(contact) && when)
        lines.append(contact + u'\x1B' + TLocalNetContext::DaysText(*when));
    }
    c.Send(ChatMsg::LastOnlineTimes, lines);
    break;
  }
  // Sends the picture fields of online watchers, joined by ESC, but only for .png pictures.
  // picture[2] assumes PictureOf returns at least three fields. The message is left out when
  // nothing qualifies.
  case ChatCmd::ContactListLoaded: {
    QStringList lines;
    for (const QString &contact : net_.Watchers(me)) {
      const QStringList picture = PictureOf(contact);
      if (ShowsOnline(contact) && picture[2] == QLatin1String(".png"))
        lines.append(picture.join(u'\x1B'));
    }
    if (!lines.isEmpty())
      c.Send(ChatMsg::ContactPictures, lines);
    break;
  }
  default:
    // Rooms, files, calls and any unknown opcode all go to the owner's hook.
    OtherCommand(c, command);
    break;
  }
}

// The last-online time is recorded here only when hiding takes the account offline. Closed records
// it for a real sign-off.
void TLocalNetChat::SetShown(const QString &account, bool visible) {
  const bool wasOnline = ShowsOnline(account);
  if (visible)
    invisible_.remove(NameKey(account));
  else
    invisible_.insert(NameKey(account));
  if (!wasOnline && ShowsOnline(account))
    CameOnline(account);
  else if (wasOnline && !ShowsOnline(account)) {
    net_.store.SetLastOnline(account, DateTimeToServerDays(net_.clock.Now()));
    WentOffline(account);
  }
}

// If either account is unknown, the message is dropped silently. For a bot, DemoMessage can take
// the message; when it returns false, the message goes through normal delivery. Every chat
// connection of the target gets a copy; with none, the message is queued in the store, and the
// state is written only if the store accepted it.
void TLocalNetChat::DeliverPrivateMessage(const QString &from, const QString &to,
                                          const QString &text) {
  const TLocalAccount *target = net_.store.Find(to);
  const TLocalAccount *sender = net_.store.Find(from);
  if (!target || !sender)
    return;
  if (target->bot && DemoMessage(sender->name, text))
    return;
  const auto connections = net_.chat.ConnectionsOf(target->name);
  if (!connections.empty()) {
    for (TServerConnection *c : connections)
      c->Send(ChatMsg::PrivateMessageReceived, {sender->name, text});
    return;
  }
  if (net_.store.AddOfflineMessage(
          {sender->name, target->name, DateTimeToServerDays(net_.clock.Now()), text}))
    net_.SaveState();
}

// Typing state is passed on only; it is not stored, and nothing is sent when `to` has no chat
// connection.
void TLocalNetChat::PassTyping(const QString &from, const QString &to, bool typing) {
  const TLocalAccount *sender = net_.store.Find(from);
  if (!sender)
    return;
  for (TServerConnection *c : net_.chat.ConnectionsOf(to))
    c->Send(ChatMsg::TypingState, {sender->name, FlagText(typing)});
}
