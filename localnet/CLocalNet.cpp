#include "CLocalNet.h"

#include "CDemoBot.h"
#include "CDemoCallEcho.h"
#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/CFrameSession.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/CKivoraClient.h"
#include "protocol/CKivoraRPC.h"
#include "protocol/UChatOpcodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The fields of ContactRequestReceived. A field list cannot end in an empty
// field, and clients drop the message with fewer than two fields: a request
// without a message goes out with a blank one, so it still reaches the person.
QStringList RequestFields(const QString &requester, const QString &message) {
  return {requester, message.isEmpty() ? QStringLiteral(" ") : message};
}

constexpr int kMaxRoomNameLength = 64;
constexpr int kMaxStatusLength = 250;
// Put in front of local file paths inside the client's HTML views: with it,
// "file" + prefix + "/home/..." is a file URL.
const QString kFileUrlPrefix = QStringLiteral("://");

// Names and texts from clients may hold control characters; log lines do not.
QString Printable(const QString &text) {
  QString out = text.left(64);
  for (QChar &c : out)
    if (c.unicode() < 32 || c.unicode() == 127)
      c = u'?';
  return out;
}

bool ValidRoomName(const QString &name) {
  if (name.trimmed().isEmpty() || name.size() > kMaxRoomNameLength)
    return false;
  for (QChar c : name)
    if (c.unicode() < 32)
      return false;
  return true;
}

} // namespace

TLocalNet::TLocalNet(TLocalNetOptions options, TClock &clock)
    : options_(std::move(options)), clock_(clock), store_(options_.dataDir), web_(clock),
      extras_(clock), chat_(TServerRole::Chat, clock, options_.limits),
      contact_(TServerRole::Contact, clock, options_.limits) {
  web_.OnRequest = [this](const QByteArray &target) { return WebRequest(target); };
  web_.OnPost = [this](const QByteArray &target, const QByteArray &contentType,
                       const QByteArray &body) {
    return IsUploadTarget(target) ? UploadPicture(target, contentType, body)
                                  : extras_.PostReply(target, body);
  };
  // Only a signed-in account's upload page takes a picture-sized body.
  web_.MaxBodyBytes = [this](const QByteArray &target) {
    return IsUploadTarget(target) && UploadAccount(target) ? UploadBodyLimit() : 0;
  };
  chat_.OnSignIn = [this](TServerConnection &c, const QStringList &f) { ChatSignIn(c, f); };
  chat_.OnCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
    ChatCommand(c, command);
  };
  chat_.OnClosed = [this](TServerConnection &c) { ChatClosed(c); };
  contact_.OnSignIn = [this](TServerConnection &c, const QStringList &f) { ContactSignIn(c, f); };
  contact_.OnCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
    ContactCommand(c, command);
  };
  chat_.OnLog = contact_.OnLog = [this](const QString &line) { Log(line); };
  stateWrite_ = clock_.CreateTimer(kStateWriteMs, [this] { WriteState(); });
  callEcho_ = std::make_unique<TDemoCallEcho>(clock_);
  callBroker_.Send = [this](const QString &account, std::uint8_t opcode,
                            const QStringList &fields) { SendChat(account, opcode, fields); };
  callBroker_.SignedIn = [this](const QString &account) {
    return !chat_.ConnectionsOf(account).empty();
  };
  callBroker_.IsBot = [this](const QString &account) {
    const TLocalAccount *a = store_.Find(account);
    return a && a->bot && bot_;
  };
  callBroker_.BotAnswers = [this](const QString &caller, const QString &address,
                                  std::uint16_t port) { callEcho_->Answer(caller, address, port); };
  callBroker_.BotHangUp = [this](const QString &caller) { callEcho_->HangUp(caller); };
}

QString TLocalNet::DaysText(double days) {
  return QString::number(days, 'f', 6);
}

TLocalNet::~TLocalNet() {
  Stop();
}

TSideLimits TLocalNet::SideLimits() const {
  TSideLimits limits;
  limits.signInLimitMs = options_.limits.signInLimitMs;
  limits.idleLimitMs = options_.limits.idleLimitMs;
  limits.maxPerAddress = options_.maxSideConnectionsPerAddress;
  return limits;
}

void TLocalNet::Log(const QString &line) const {
  if (OnLog)
    OnLog(line);
}

bool TLocalNet::Start(QString *error) {
  if (started_)
    return true;
  if (!store_.Load(error))
    return false;
  LoadDirectory();
  for (int i = 1; i <= options_.loadAccounts; ++i) {
    const QString name = QStringLiteral("load%1").arg(i);
    if (!store_.Find(name))
      store_.AddAccount({name, name});
  }
  if (!web_.Listen(options_.address, options_.webPort, error) ||
      !chat_.Listen(options_.address, options_.chatPort, error) ||
      !contact_.Listen(options_.address, options_.contactPort, error)) {
    Stop();
    return false;
  }
  if (options_.filePort) {
    files_ = std::make_unique<TLocalFileServer>(clock_, options_.fileWindow, SideLimits());
    files_->CheckPassword = [this](const QString &name, const QString &password) {
      return store_.CheckPassword(name, password);
    };
    files_->AcceptedOffer = [this](const QString &sender,
                                   const QString &receiver) -> std::optional<std::int64_t> {
      const auto it = fileOffers_.constFind(NameKey(sender) + u'\n' + NameKey(receiver));
      if (it == fileOffers_.constEnd() || !it->accepted)
        return std::nullopt;
      return it->size;
    };
    files_->IsSink = [this](const QString &account) {
      const TLocalAccount *a = store_.Find(account);
      return a && a->bot;
    };
    files_->SourceBytes = [this](const QString &sender,
                                 const QString &receiver) -> std::optional<QByteArray> {
      const auto it = serverFiles_.constFind(NameKey(sender) + u'\n' + NameKey(receiver));
      if (it == serverFiles_.constEnd())
        return std::nullopt;
      return *it;
    };
    files_->OnTransferEnded = [this](const QString &sender, const QString &receiver) {
      fileOffers_.remove(NameKey(sender) + u'\n' + NameKey(receiver));
      serverFiles_.remove(NameKey(sender) + u'\n' + NameKey(receiver));
    };
    if (!files_->Listen(options_.address, *options_.filePort, error)) {
      Stop();
      return false;
    }
  }
  if (options_.videoPort) {
    video_ = std::make_unique<TLocalVideoServer>(clock_, options_.maxCamViews, SideLimits());
    video_->CheckPassword = [this](const QString &name, const QString &password) {
      return store_.CheckPassword(name, password);
    };
    video_->AccountName = [this](const QString &name) {
      const TLocalAccount *a = store_.Find(name);
      return a ? a->name : QString();
    };
    video_->RoomOf = [this](const QString &account) {
      const TRoom *room = RoomOf(account);
      return room ? room->name : QString();
    };
    video_->OnLog = [this](const QString &line) { Log(line); };
    if (!video_->Listen(options_.address, *options_.videoPort, error)) {
      Stop();
      return false;
    }
  }
  started_ = true;
  startTick_ = clock_.TickCount();
  startDate_ = clock_.Now().toUTC().date();
  rooms_.insert(NameKey(options_.lobby),
                {options_.lobby, {}, {}, QStringLiteral("Meet everyone on the local network")});
  for (const TLocalAccount *account : store_.Accounts()) {
    if (account->bot && !bot_) {
      bot_ = std::make_unique<TDemoBot>(*this, clock_, account->name, options_.demoPostIntervalMs,
                                        options_.demoReplyDelayMs);
      rooms_[NameKey(options_.lobby)].owner = account->name;
      bot_->Start();
      if (video_) // the demo account's cam: a test pattern in the lobby
        video_->StartPatternBroadcast(account->name, options_.lobby);
    }
  }
  if (!StartVoice(error)) {
    Stop();
    return false;
  }
  return true;
}

void TLocalNet::Stop() {
  bot_.reset();
  chat_.OnClosed = nullptr; // no presence traffic while shutting down
  web_.Close();
  chat_.Close();
  contact_.Close();
  files_.reset();
  voice_.reset();
  video_.reset();
  fileOffers_.clear();
  serverFiles_.clear();
  callEcho_ = std::make_unique<TDemoCallEcho>(clock_); // the echo's links end
  rooms_.clear();
  roomOf_.clear();
  invisible_.clear();
  if (started_)
    WriteState(); // once more at exit, changed or not
  started_ = false;
}

QString TLocalNet::HostText() const {
  if (options_.address == QHostAddress::Any || options_.address == QHostAddress::AnyIPv4)
    return QStringLiteral("127.0.0.1");
  if (options_.address == QHostAddress::AnyIPv6)
    return QStringLiteral("::1");
  return options_.address.toString();
}

void TLocalNet::SaveState() {
  if (!stateWrite_->Enabled())
    stateWrite_->SetEnabled(true);
}

void TLocalNet::WriteState() {
  stateWrite_->SetEnabled(false);
  if (!store_.Save())
    Log(QStringLiteral("could not write the state file in %1").arg(store_.DataDir()));
}

// Scripting ------------------------------------------------------------------

bool TLocalNet::SendTo(TServerRole role, const QString &account, std::uint8_t opcode,
                       const QStringList &fields) {
  const auto connections = (role == TServerRole::Chat ? chat_ : contact_).ConnectionsOf(account);
  for (TServerConnection *c : connections)
    c->Send(opcode, fields);
  return !connections.empty();
}

QList<TReceivedCommand> TLocalNet::CommandsOf(TServerRole role, const QString &account) const {
  QList<TReceivedCommand> out;
  for (TServerConnection *c : (role == TServerRole::Chat ? chat_ : contact_).ConnectionsOf(account))
    out += c->Commands();
  return out;
}

bool TLocalNet::IsOnline(const QString &account) const {
  const TLocalAccount *a = store_.Find(account);
  if (!a)
    return false;
  if (a->bot)
    return started_;
  return !chat_.ConnectionsOf(account).empty() && !invisible_.contains(NameKey(account));
}

QStringList TLocalNet::RoomMembers(const QString &room) const {
  return rooms_.value(NameKey(room)).members;
}

// Web server -----------------------------------------------------------------

void TLocalNet::ChatSignIn(TServerConnection &c, const QStringList &fields) {
  if (fields.size() < 2 || !store_.CheckPassword(fields[0], fields[1])) {
    Log(QStringLiteral("chat sign-in refused for %1").arg(Printable(fields.value(0))));
    c.Refuse();
    return;
  }
  const TLocalAccount &account = *store_.Find(fields[0]);
  if (AccountBanned(account.name)) {
    Log(QStringLiteral("chat sign-in refused for %1: banned").arg(Printable(account.name)));
    c.Refuse();
    return;
  }
  const QString key = NameKey(account.name);
  const auto older = chat_.ConnectionsOf(account.name);
  const bool wasOnline = IsOnline(account.name);
  if (!older.empty())
    LeaveRoom(account.name); // the new connection joins its room again itself
  c.SetSignedIn(account.name);
  EndOlderConnections(older, ChatMsg::LoggedInElsewhere);
  // The visibility field may be missing when the sign-in was cut short.
  const bool visible = fields.value(5) != QLatin1String("INVISIBLE");
  if (visible)
    invisible_.remove(key);
  else
    invisible_.insert(key);

  quint32 token[4];
  QRandomGenerator::system()->fillRange(token);
  const QString webToken =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(token), sizeof token).toHex());
  extras_.RememberWebToken(account.name, webToken);
  c.Send(ChatMsg::LoginAccepted, {account.kind, account.level, webToken, kFileUrlPrefix});
  const QList<TOfflineMessage> offline = store_.TakeOfflineMessages(account.name);
  for (const TOfflineMessage &m : offline)
    c.Send(ChatMsg::OfflineMessage, {m.from, DaysText(m.time), m.text});
  if (!offline.isEmpty())
    SaveState();
  Log(QStringLiteral("%1 signed in to the chat server%2")
          .arg(Printable(account.name), visible ? QString() : QStringLiteral(" (invisible)")));
  if (!wasOnline && IsOnline(account.name))
    AnnounceOnline(account.name);
  else if (wasOnline && !IsOnline(account.name))
    AnnounceOffline(account.name);
}

void TLocalNet::EndOlderConnections(const std::vector<TServerConnection *> &older,
                                    std::uint8_t loggedInElsewhere) {
  for (TServerConnection *o : older) {
    o->Send(loggedInElsewhere, {});
    o->SetSignedIn({}); // it no longer acts for the account
    o->Close();
  }
}

void TLocalNet::ChatClosed(TServerConnection &c) {
  const QString account = c.Account();
  if (account.isEmpty() || !chat_.ConnectionsOf(account).empty())
    return; // never signed in, or replaced by a newer connection
  const bool wasOnline = !invisible_.contains(NameKey(account)); // it was shown online
  LeaveRoom(account);
  DropFileOffers(account);
  callBroker_.Dropped(account);
  invisible_.remove(NameKey(account));
  store_.SetLastOnline(account, DateTimeToServerDays(clock_.Now()));
  SaveState();
  Log(QStringLiteral("%1 left the chat server").arg(Printable(account)));
  if (wasOnline)
    AnnounceOffline(account);
}

void TLocalNet::ChatCommand(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  switch (command.opcode) {
  case ChatCmd::SetVisibility:
    if (f.value(0) == QLatin1String("VISIBLE") || f.value(0) == QLatin1String("INVISIBLE"))
      SetVisible(me, f[0] == QLatin1String("VISIBLE"));
    break;
  case ChatCmd::Ping:
    c.Send(ChatMsg::PingReply, {});
    break;
  case ChatCmd::JoinRoom:
    if (!f.isEmpty() && ValidRoomName(f[0]))
      JoinRoomAs(me, f[0]);
    break;
  case ChatCmd::LeaveRoom:
    LeaveRoom(me);
    break;
  case ChatCmd::GotoUser:
    // To the room the user is in; nobody there, or no such user: stay.
    if (const TRoom *target = f.isEmpty() ? nullptr : RoomOf(f[0]))
      if (!SameName(f[0], me))
        JoinRoomAs(me, QString(target->name));
    break;
  case ChatCmd::SendRoomPost:
  case ChatCmd::SendRoomAction:
    if (!f.isEmpty()) {
      const TRoom *room = RoomOf(me);
      if (room)
        PostInRoom(me, room->name, f[0], command.opcode == ChatCmd::SendRoomAction);
    }
    break;
  case ChatCmd::SendPrivateMessage:
    if (f.size() >= 2)
      DeliverPrivateMessage(me, f[0], f[1]);
    break;
  case ChatCmd::SendTypingState:
    if (f.size() >= 2)
      SendTypingAs(me, f[0], f[1] == QLatin1String("1"));
    break;
  case ChatCmd::RequestProfile:
    if (!f.isEmpty()) {
      const TLocalAccount *a = store_.Find(f[0]);
      c.Send(ChatMsg::ProfileInfo, {a ? a->profile : QStringLiteral("-")});
    }
    break;
  case ChatCmd::RequestLastOnline: {
    QStringList lines;
    for (const QString &contact : Watchers(me)) {
      const auto when = store_.LastOnline(contact);
      if (!IsOnline(contact) && when)
        lines.append(contact + u'\x1B' + DaysText(*when));
    }
    c.Send(ChatMsg::LastOnlineTimes, lines);
    break;
  }
  case ChatCmd::InviteToRoom:
    if (!f.isEmpty())
      Invite(me, f[0]);
    break;
  case ChatCmd::ContactListLoaded: {
    QStringList lines;
    for (const QString &contact : Watchers(me)) {
      const QStringList picture = PictureFields(contact);
      if (IsOnline(contact) && picture[2] == QLatin1String(".png"))
        lines.append(picture.join(u'\x1B'));
    }
    if (!lines.isEmpty())
      c.Send(ChatMsg::ContactPictures, lines);
    break;
  }
  case ChatCmd::OfferFile:
  case ChatCmd::AcceptFile:
  case ChatCmd::RejectFile:
  case ChatCmd::CancelFile:
    FileCommand(me, command.opcode, f);
    break;
  case ChatCmd::RequestCall:
  case ChatCmd::AnswerCall:
  case ChatCmd::DeclineCall:
  case ChatCmd::EndCall:
    CallCommand(c, command);
    break;
  default:
    RoomCommand(c, command);
    break;
  }
}

// Calls ----------------------------------------------------------------------

void TLocalNet::CallCommand(TServerConnection &c, const TReceivedCommand &command) {
  const TLocalAccount *self = store_.Find(c.Account());
  const TLocalAccount *peer = store_.Find(command.fields.value(0));
  if (!self || !peer)
    return;
  callBroker_.Command(self->name, peer->name, command.opcode, command.fields, c.PeerAddress());
}

// Files ----------------------------------------------------------------------

void TLocalNet::SendChat(const QString &account, std::uint8_t opcode, const QStringList &fields) {
  for (TServerConnection *c : chat_.ConnectionsOf(account))
    c->Send(opcode, fields);
}

void TLocalNet::FileCommand(const QString &me, std::uint8_t opcode, const QStringList &f) {
  if (f.isEmpty())
    return;
  const TLocalAccount *self = store_.Find(me);
  const TLocalAccount *peer = store_.Find(f[0]);
  if (!self || !peer || NameKey(self->name) == NameKey(peer->name))
    return;
  const QString mine = NameKey(self->name) + u'\n' + NameKey(peer->name);   // I send
  const QString theirs = NameKey(peer->name) + u'\n' + NameKey(self->name); // I receive
  switch (opcode) {
  case ChatCmd::OfferFile: {
    const auto size = f.size() >= 3 ? ParseOfferedSize(f[2]) : std::nullopt;
    if (!size)
      return;
    if (peer->bot && files_) {
      // The demo account takes every file at once and discards it.
      fileOffers_.insert(mine, {self->name, peer->name, *size, true});
      SendChat(self->name, ChatMsg::FileSendConnect,
               {peer->name, HostText(), QString::number(files_->Port())});
      return;
    }
    if (chat_.ConnectionsOf(peer->name).empty()) {
      SendChat(self->name, ChatMsg::FileFailed, {peer->name, QStringLiteral("1")});
      return;
    }
    fileOffers_.insert(mine, {self->name, peer->name, *size, false});
    SendChat(peer->name, ChatMsg::FileOffered, {self->name, f[1], QString::number(*size)});
    break;
  }
  case ChatCmd::AcceptFile: {
    const auto it = fileOffers_.find(theirs);
    if (it == fileOffers_.end())
      return; // nothing was offered to me by this account
    if (!files_) {
      fileOffers_.erase(it);
      SendChat(peer->name, ChatMsg::FileFailed, {self->name, QStringLiteral("0")});
      SendChat(self->name, ChatMsg::FileFailed, {peer->name, QStringLiteral("0")});
      return;
    }
    it->accepted = true;
    const QString port = QString::number(files_->Port());
    SendChat(peer->name, ChatMsg::FileSendConnect, {self->name, HostText(), port});
    SendChat(self->name, ChatMsg::FileReceiveConnect, {peer->name, HostText(), port});
    break;
  }
  case ChatCmd::RejectFile:
    if (fileOffers_.remove(theirs) > 0)
      SendChat(peer->name, ChatMsg::FileRejected, {self->name});
    break;
  case ChatCmd::CancelFile:
    if (fileOffers_.remove(mine) + fileOffers_.remove(theirs) > 0)
      SendChat(peer->name, ChatMsg::FileCancelled, {self->name});
    break;
  default:
    break;
  }
}

bool TLocalNet::OfferFileAs(const QString &from, const QString &to, const QString &name,
                            const QByteArray &bytes) {
  const TLocalAccount *self = store_.Find(from);
  const TLocalAccount *peer = store_.Find(to);
  if (!self || !peer || !files_ || chat_.ConnectionsOf(peer->name).empty())
    return false;
  const QString key = NameKey(self->name) + u'\n' + NameKey(peer->name);
  fileOffers_.insert(key, {self->name, peer->name, bytes.size(), false});
  serverFiles_.insert(key, bytes);
  SendChat(peer->name, ChatMsg::FileOffered, {self->name, name, QString::number(bytes.size())});
  return true;
}

void TLocalNet::DropFileOffers(const QString &account) {
  const QString key = NameKey(account);
  for (auto it = fileOffers_.begin(); it != fileOffers_.end();) {
    if (NameKey(it->sender) == key || NameKey(it->receiver) == key) {
      const QString other = NameKey(it->sender) == key ? it->receiver : it->sender;
      const QString gone = NameKey(it->sender) == key ? it->sender : it->receiver;
      it = fileOffers_.erase(it);
      SendChat(other, ChatMsg::FileFailed, {gone, QStringLiteral("1")});
    } else {
      ++it;
    }
  }
}

bool TLocalNet::SendFileFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return files_ && files_->SendTo(account, type, payload);
}

bool TLocalNet::SendVideoFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return video_ && video_->SendTo(account, type, payload);
}

QStringList TLocalNet::CamBroadcasters(const QString &room) const {
  return video_ ? video_->Broadcasters(room) : QStringList();
}

// Rooms ----------------------------------------------------------------------

TLocalNet::TRoom *TLocalNet::RoomOf(const QString &account) {
  const auto it = roomOf_.constFind(NameKey(account));
  if (it == roomOf_.constEnd())
    return nullptr;
  const auto room = rooms_.find(*it);
  return room == rooms_.end() ? nullptr : &*room;
}

void TLocalNet::SendToRoom(const TRoom &room, std::uint8_t opcode, const QStringList &fields) {
  // A member dropped on the way (it does not read) leaves the room at once,
  // which may change or end the room: the round goes over the members as they
  // were when it began and touches the room no more.
  const QStringList members = room.members;
  for (const QString &member : members)
    for (TServerConnection *c : chat_.ConnectionsOf(member))
      c->Send(opcode, fields);
}

void TLocalNet::JoinRoomAs(const QString &account, const QString &roomName) {
  const TLocalAccount *a = store_.Find(account);
  if (!a)
    return;
  const QString roomKey = NameKey(roomName);
  const auto mine = chat_.ConnectionsOf(account);
  if (const auto rules = rules_.constFind(roomKey);
      rules != rules_.constEnd() && !rules->Admits(a->name)) {
    // Refused: the user stays where it is.
    for (TServerConnection *c : mine)
      c->Send(ChatMsg::RoomPrivateDenied, {});
    return;
  }
  // A full room refuses the newcomer, who stays where he is.
  if (const auto full = rooms_.constFind(roomKey);
      full != rooms_.constEnd() && full->members.size() >= options_.maxRoomMembers &&
      roomOf_.value(NameKey(account)) != roomKey) {
    for (TServerConnection *c : mine)
      c->Send(ChatMsg::RoomFull, {QStringLiteral("full")});
    return;
  }
  LeaveRoom(account);
  auto it = rooms_.find(roomKey);
  if (it == rooms_.end()) {
    const QString owner = RulesFor(roomName, a->name).owner; // the first to enter owns a new room
    it = rooms_.insert(roomKey, {roomName, {}, owner, rules_[roomKey].topic});
  }
  // The others learn of the newcomer before it joins the list. A member
  // dropped on the way leaves at once and may end the room.
  SendToRoom(*it, ChatMsg::RoomUserJoined, {a->name, a->level});
  it = rooms_.find(roomKey);
  if (it == rooms_.end()) {
    const QString owner = RulesFor(roomName, a->name).owner;
    it = rooms_.insert(roomKey, {roomName, {}, owner, rules_[roomKey].topic});
  }
  TRoom &room = *it;
  room.members.append(a->name);
  roomOf_.insert(NameKey(account), roomKey);

  const QStringList rights = RightsFields(room);
  QStringList joined{room.name, rights[3]}; // the voice server's host
  QStringList levels;
  for (const QString &member : room.members) {
    joined.append(member);
    const TLocalAccount *m = store_.Find(member);
    levels.append(member + u'\x01' + (m ? m->level : QStringLiteral("1")));
  }
  joined << QStringLiteral("\x01") << room.topic;
  for (TServerConnection *c : mine) {
    c->Send(ChatMsg::RoomJoined, joined);
    c->Send(ChatMsg::RoomUserLevels, levels);
    c->Send(ChatMsg::RoomRights, rights);
  }
}

void TLocalNet::LeaveRoom(const QString &account) {
  const QString roomKey = roomOf_.take(NameKey(account));
  if (roomKey.isEmpty())
    return;
  auto it = rooms_.find(roomKey);
  if (it == rooms_.end())
    return;
  it->members.removeIf([&](const QString &m) { return SameName(m, account); });
  it->shares.remove(NameKey(account));
  SendToRoom(*it, ChatMsg::RoomUserLeft, {store_.Find(account)->name});
  it = rooms_.find(roomKey); // the round may have changed the rooms
  if (it != rooms_.end() && it->members.isEmpty() && roomKey != NameKey(options_.lobby)) {
    rooms_.erase(it);
    // A room of a user closes with its rules; the network's own keep theirs.
    if (!rules_.value(roomKey).official)
      rules_.remove(roomKey);
  }
}

void TLocalNet::DemoBotPostNow() {
  if (bot_)
    bot_->PostNow();
}

void TLocalNet::PostInRoom(const QString &account, const QString &roomName, const QString &text,
                           bool action) {
  TRoom *room = RoomOf(account);
  if (!room || !SameName(room->name, roomName))
    return; // only members post, and only in their room
  const QString &sender = store_.Find(account)->name;
  if (text.size() > options_.maxRoomPostBytes) {
    Log(QStringLiteral("Dropped a post of %1 bytes from %2 in %3")
            .arg(text.size())
            .arg(Printable(sender), Printable(room->name)));
    return;
  }
  if (!WithinRoomRate(*room, sender, (sender.size() + text.size()) * room->members.size()))
    return;
  SendToRoom(*room, action ? ChatMsg::RoomActionReceived : ChatMsg::RoomPostReceived,
             {sender, text});
}

bool TLocalNet::WithinRoomRate(TRoom &room, const QString &sender, qint64 cost) {
  const std::int64_t now = clock_.TickCount();
  const auto rate = static_cast<double>(options_.roomBytesPerSecond);
  const auto burst = static_cast<double>(options_.roomByteBurst);
  const auto members = static_cast<double>(std::max<qsizetype>(1, room.members.size()));
  room.allowance.Refill(now, rate, burst);
  TAllowance &share = room.shares[NameKey(sender)];
  share.Refill(now, rate / members, burst / members);
  if (room.allowance.value <= 0 && share.value <= 0) {
    if (!room.shedding)
      Log(QStringLiteral("room %1 is over its post rate; dropping posts")
              .arg(Printable(room.name)));
    room.shedding = true;
    return false;
  }
  room.shedding = false;
  room.allowance.value -= static_cast<double>(cost);
  share.value -= static_cast<double>(cost);
  return true;
}

// Private messages -------------------------------------------------------------

void TLocalNet::DeliverPrivateMessage(const QString &from, const QString &to, const QString &text) {
  const TLocalAccount *target = store_.Find(to);
  const TLocalAccount *sender = store_.Find(from);
  if (!target || !sender)
    return;
  if (target->bot && bot_) {
    bot_->PrivateMessage(sender->name, text);
    return;
  }
  const auto connections = chat_.ConnectionsOf(target->name);
  if (!connections.empty()) {
    for (TServerConnection *c : connections)
      c->Send(ChatMsg::PrivateMessageReceived, {sender->name, text});
    return;
  }
  if (store_.AddOfflineMessage(
          {sender->name, target->name, DateTimeToServerDays(clock_.Now()), text}))
    SaveState();
}

void TLocalNet::SendPrivateMessageAs(const QString &from, const QString &to, const QString &text) {
  DeliverPrivateMessage(from, to, text);
}

void TLocalNet::SendTypingAs(const QString &from, const QString &to, bool typing) {
  const TLocalAccount *sender = store_.Find(from);
  if (!sender)
    return;
  for (TServerConnection *c : chat_.ConnectionsOf(to))
    c->Send(ChatMsg::TypingState, {sender->name, FlagText(typing)});
}

// Presence -------------------------------------------------------------------

QStringList TLocalNet::Watchers(const QString &account) const {
  QStringList out;
  for (const QString &contact : store_.Contacts(account))
    if (store_.Mutual(account, contact))
      out.append(contact);
  return out;
}

QStringList TLocalNet::OnlineExFields(const QString &account) const {
  return PictureFields(account) << store_.Status(account);
}

void TLocalNet::SendPresence(const QString &watcher, std::uint8_t contactOpcode,
                             std::uint8_t chatOpcode, const QStringList &contactFields,
                             const QStringList &chatFields) {
  const auto viaContact = contact_.ConnectionsOf(watcher);
  for (TServerConnection *c : viaContact)
    c->Send(contactOpcode, contactFields);
  if (viaContact.empty())
    for (TServerConnection *c : chat_.ConnectionsOf(watcher))
      c->Send(chatOpcode, chatFields);
}

void TLocalNet::AnnounceOnline(const QString &account) {
  const QStringList ex = OnlineExFields(account);
  const QStringList chat = ex.mid(0, 3);
  for (const QString &watcher : Watchers(account)) {
    SendPresence(watcher, CmOpcode::ContactOnlineEx, ChatMsg::ContactOnline, ex, chat);
    // The chat connection's online message carries no status.
    if (contact_.ConnectionsOf(watcher).empty() && ex[3] != QLatin1String("-"))
      for (TServerConnection *c : chat_.ConnectionsOf(watcher))
        c->Send(ChatMsg::ContactStatus, {ex[0], ex[3]});
  }
}

void TLocalNet::AnnounceOffline(const QString &account) {
  const QString name = store_.Find(account) ? store_.Find(account)->name : account;
  for (const QString &watcher : Watchers(account))
    SendPresence(watcher, CmOpcode::ContactOffline, ChatMsg::ContactOffline, {name}, {name});
}

void TLocalNet::AnnounceStatus(const QString &account) {
  if (!IsOnline(account))
    return;
  const QStringList fields{store_.Find(account)->name, store_.Status(account)};
  for (const QString &watcher : Watchers(account))
    SendPresence(watcher, CmOpcode::ContactStatus, ChatMsg::ContactStatus, fields, fields);
}

void TLocalNet::SetVisible(const QString &account, bool visible) {
  const bool wasOnline = IsOnline(account);
  if (visible)
    invisible_.remove(NameKey(account));
  else
    invisible_.insert(NameKey(account));
  if (!wasOnline && IsOnline(account))
    AnnounceOnline(account);
  else if (wasOnline && !IsOnline(account)) {
    store_.SetLastOnline(account, DateTimeToServerDays(clock_.Now()));
    AnnounceOffline(account);
  }
}

// Contact server -------------------------------------------------------------

void TLocalNet::ContactSignIn(TServerConnection &c, const QStringList &fields) {
  if (fields.size() < 2 || !store_.CheckPassword(fields[0], fields[1])) {
    Log(QStringLiteral("contact sign-in refused for %1").arg(Printable(fields.value(0))));
    c.Refuse();
    return;
  }
  const TLocalAccount &account = *store_.Find(fields[0]);
  EndOlderConnections(contact_.ConnectionsOf(account.name), CmOpcode::LoggedInElsewhere);
  c.SetSignedIn(account.name);
  c.Send(CmOpcode::CmLoginAccepted, {});
  for (const TContactRequest &r : store_.RequestsTo(account.name))
    c.Send(CmOpcode::ContactRequestReceived, RequestFields(r.from, r.message));
  const QStringList denials = store_.TakeDenials(account.name);
  for (const QString &name : denials)
    c.Send(CmOpcode::ContactRequestDenied, {name});
  if (!denials.isEmpty())
    SaveState();
  Log(QStringLiteral("%1 signed in to the contact server").arg(Printable(account.name)));
}

void TLocalNet::ContactCommand(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  switch (command.opcode) {
  case CmOpcode::AddContact:
    if (f.isEmpty())
      break;
    // Adding someone who asked first is accepting the request.
    if (!RefuseWhileWarmingUp(c, store_.Request(f[0], me) ? "accept" : "add", f[0]))
      AddContact(me, f[0], f.value(1));
    break;
  case CmOpcode::RemoveContact:
    if (!f.isEmpty() && !RefuseWhileWarmingUp(c, "remove", f[0]))
      RemoveContact(me, f[0]);
    break;
  case CmOpcode::DenyContactRequest:
    if (!f.isEmpty() && !RefuseWhileWarmingUp(c, "deny", f[0]))
      DenyRequest(me, f[0]);
    break;
  case CmOpcode::SetStatus: {
    QString status = f.value(0).left(kMaxStatusLength);
    if (status.isEmpty() || status == QLatin1String("Available"))
      status = QStringLiteral("-");
    const double now = DateTimeToServerDays(clock_.Now());
    // Idle is passed on with the moment it began, so contacts count from it.
    if (status.compare(QLatin1String("Idle"), Qt::CaseInsensitive) == 0)
      status = QStringLiteral("Idle-") + DaysText(now);
    store_.SetStatus(me, status, now);
    SaveState();
    AnnounceStatus(me);
    // The room sees the status as it was set.
    if (const TRoom *room = RoomOf(me))
      SendToRoom(*room, ChatMsg::RoomUserStatus, {store_.Find(me)->name, f.value(0)});
    break;
  }
  case CmOpcode::PictureChanged: {
    const QStringList picture = PictureFields(me);
    if (picture[2] != QLatin1String(".png"))
      break;
    c.Send(CmOpcode::OwnPictureChanged, picture.mid(1));
    for (const QString &watcher : Watchers(me))
      SendPresence(watcher, CmOpcode::ContactPicture, ChatMsg::ContactPicture, picture, picture);
    break;
  }
  case CmOpcode::RequestStatusHistory: {
    struct TLine {
      double time;
      QString text;
    };
    QList<TLine> lines;
    for (const QString &contact : Watchers(me))
      for (const TStatusEntry &e : store_.StatusHistory(contact))
        lines.append({e.time, contact + u'\x1B' + DaysText(e.time) + u'\x1B' + e.status});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TLine &a, const TLine &b) { return a.time < b.time; });
    QStringList out;
    for (const TLine &line : lines)
      out.append(line.text);
    if (!out.isEmpty())
      c.Send(CmOpcode::StatusHistory, out);
    break;
  }
  case CmOpcode::RequestContactStates:
    for (const QString &contact : Watchers(me))
      if (IsOnline(contact))
        c.Send(CmOpcode::ContactOnlineEx, OnlineExFields(contact));
    break;
  default:
    break;
  }
}

void TLocalNet::ContactListChanged(const QString &account) {
  for (TServerConnection *c : contact_.ConnectionsOf(account))
    c->Send(CmOpcode::ContactListChanged, {});
}

void TLocalNet::AddContactAs(const QString &from, const QString &to, const QString &message) {
  AddContact(from, to, message);
}

void TLocalNet::AddContact(const QString &from, const QString &to, const QString &message) {
  const TLocalAccount *sender = store_.Find(from);
  if (!sender)
    return;
  const auto mine = contact_.ConnectionsOf(sender->name);
  const TLocalAccount *target = store_.Find(to);
  if (!target || SameName(target->name, sender->name)) {
    for (TServerConnection *c : mine)
      c->Send(CmOpcode::ContactAddFailed, {to});
    return;
  }
  const auto existing = store_.ContactState(sender->name, target->name);
  if (existing == TContactState::Confirmed)
    return;
  if (!existing && store_.ContactCount(sender->name) >= TLocalNetStore::kMaxContacts) {
    for (TServerConnection *c : mine)
      c->Send(CmOpcode::ContactListFull, {});
    return;
  }
  const bool theyAsked = store_.Request(target->name, sender->name).has_value();
  const bool theyKeepUs =
      store_.ContactState(target->name, sender->name) == TContactState::Confirmed;
  if (theyAsked || theyKeepUs) {
    // Accepting a request, or adding back someone who kept us: agreed by both.
    store_.SetContact(sender->name, target->name, TContactState::Confirmed);
    store_.SetContact(target->name, sender->name, TContactState::Confirmed);
    store_.RemoveRequest(target->name, sender->name);
    store_.RemoveRequest(sender->name, target->name);
    SaveState();
    ContactListChanged(sender->name);
    ContactListChanged(target->name);
    if (IsOnline(target->name))
      for (TServerConnection *c : mine)
        c->Send(CmOpcode::ContactOnlineEx, OnlineExFields(target->name));
    if (IsOnline(sender->name))
      for (TServerConnection *c : contact_.ConnectionsOf(target->name))
        c->Send(CmOpcode::ContactOnlineEx, OnlineExFields(sender->name));
    return;
  }
  store_.SetContact(sender->name, target->name, TContactState::Pending);
  if (!store_.AddRequest({sender->name, target->name, message})) {
    store_.RemoveContact(sender->name, target->name);
    return; // the other side has too many unanswered requests
  }
  SaveState();
  if (target->bot && bot_) {
    bot_->ContactRequest(sender->name);
    return;
  }
  // An offline account gets the request at its next contact sign-in.
  for (TServerConnection *c : contact_.ConnectionsOf(target->name))
    c->Send(CmOpcode::ContactRequestReceived, RequestFields(sender->name, message));
}

void TLocalNet::RemoveContact(const QString &from, const QString &to) {
  const TLocalAccount *sender = store_.Find(from);
  const TLocalAccount *target = store_.Find(to);
  if (!sender || !target || !store_.ContactState(sender->name, target->name))
    return;
  // A contact is shared: removing it ends it for both sides.
  store_.RemoveContact(sender->name, target->name);
  store_.RemoveRequest(sender->name, target->name);
  if (store_.ContactState(target->name, sender->name)) {
    store_.RemoveContact(target->name, sender->name);
    SendPresence(target->name, CmOpcode::ContactRemoved, CmOpcode::ContactRemoved, {sender->name},
                 {sender->name});
  }
  SaveState();
}

bool TLocalNet::RefuseWhileWarmingUp(TServerConnection &c, const char *action,
                                     const QString &name) {
  if (clock_.TickCount() - startTick_ >= options_.contactWarmupMs)
    return false;
  c.Send(CmOpcode::ContactActionRefused, {QLatin1String(action), name});
  return true;
}

void TLocalNet::DenyRequest(const QString &from, const QString &requester) {
  const TLocalAccount *me = store_.Find(from);
  const auto request = store_.Request(requester, from);
  if (!me || !request)
    return; // only a request addressed to this account can be denied
  store_.RemoveRequest(request->from, me->name);
  store_.RemoveContact(request->from, me->name);
  const auto theirs = contact_.ConnectionsOf(request->from);
  for (TServerConnection *c : theirs)
    c->Send(CmOpcode::ContactRequestDenied, {me->name});
  if (theirs.empty())
    store_.AddDenial(request->from, me->name);
  SaveState();
}
