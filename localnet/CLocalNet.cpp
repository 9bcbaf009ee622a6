/*
 * Builds every role over one shared context and, in WireRoles, points each role's hooks at other
 * roles' methods, so calls cross between roles only through these lambdas. Start loads the store,
 * creates any load-test accounts, opens the web, chat, contact, file and video servers, opens the
 * lobby, starts the demo bot if an account is flagged as one, and begins voice last; any failure
 * runs Stop. Stop shuts everything down and writes state once more if the network had started. The
 * remaining methods forward scripting and demo actions to the role that owns the matter.
 */
#include "CLocalNet.h"

#include "CDemoBot.h"
#include "protocol/UChatOpcodes.h"

// Members are built in their declared order, net_ first, so every role receives an already
// constructed context.
TLocalNet::TLocalNet(TLocalNetOptions options, TClock &clock)
    : net_(std::move(options), clock), web_(net_), extras_(clock), chat_(net_), contacts_(net_),
      rooms_(net_), files_(net_), voice_(net_), video_(net_) {
  WireRoles();
}

TLocalNet::~TLocalNet() {
  Stop();
}

void TLocalNet::WireRoles() {
  // OnLog is looked up at call time, so the owner may set it after construction.
  net_.OnLog = [this](const QString &line) {
    if (OnLog)
      OnLog(line);
  };
  net_.chat.OnLog = net_.contact.OnLog = [this](const QString &line) { net_.Log(line); };
  // Chat, voice and video share this one lambda, so all three take a member's room from rooms_.
  const auto roomNameOf = [this](const QString &account) { return rooms_.NameOf(account); };

  web_.ExtraPage = [this](const QByteArray &target) { return extras_.WebReply(target); };
  web_.ExtraPost = [this](const QByteArray &target, const QByteArray &body) {
    return extras_.PostReply(target, body);
  };
  web_.DirectoryFeed = [this](const QByteArray &target) { return rooms_.Feed(target); };
  web_.ShownOnline = [this](const QString &account) { return chat_.ShowsOnline(account); };

  chat_.RoomNameOf = roomNameOf;
  chat_.EnterRoom = [this](const QString &account, const QString &room) {
    rooms_.Join(account, room);
  };
  chat_.ExitRoom = [this](const QString &account) { rooms_.Depart(account); };
  chat_.RoomPost = [this](const QString &account, const QString &room, const QString &text,
                          bool action) { rooms_.Say(account, room, text, action); };
  // File opcodes go to files_ by account name, call opcodes to voice_ with the whole connection,
  // and every other unhandled opcode to rooms_.
  chat_.OtherCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
    switch (command.opcode) {
    case ChatCmd::OfferFile:
    case ChatCmd::AcceptFile:
    case ChatCmd::RejectFile:
    case ChatCmd::CancelFile:
      files_.Command(c.Account(), command.opcode, command.fields);
      break;
    case ChatCmd::RequestCall:
    case ChatCmd::AnswerCall:
    case ChatCmd::DeclineCall:
    case ChatCmd::EndCall:
      voice_.CallCommand(c, command);
      break;
    default:
      rooms_.RoomCommand(c, command);
      break;
    }
  };
  // When an account signs off, its file offers are dropped and voice is told.
  chat_.SignedOff = [this](const QString &account) {
    files_.DropOffers(account);
    voice_.SignedOff(account);
  };
  chat_.CameOnline = [this](const QString &account) { contacts_.AnnounceOnline(account); };
  chat_.WentOffline = [this](const QString &account) { contacts_.AnnounceOffline(account); };
  chat_.Banned = [this](const QString &account) { return rooms_.IsBanned(account); };
  chat_.WebToken = [this](const QString &account, const QString &token) {
    extras_.RememberWebToken(account, token);
  };
  // Returns whether the demo bot took the message; false when no demo account runs.
  chat_.DemoMessage = [this](const QString &from, const QString &text) {
    if (!bot_)
      return false;
    bot_->PrivateMessage(from, text);
    return true;
  };
  chat_.PictureOf = [this](const QString &account) { return web_.PictureFields(account); };

  contacts_.ShownOnline = [this](const QString &account) { return chat_.ShowsOnline(account); };
  contacts_.PictureOf = [this](const QString &account) { return web_.PictureFields(account); };
  contacts_.StatusInRoom = [this](const QString &account, const QString &status) {
    rooms_.ShowStatusOf(account, status);
  };
  contacts_.DemoRequest = [this](const QString &from) {
    if (!bot_)
      return false;
    bot_->ContactRequest(from);
    return true;
  };

  rooms_.ServersOf = [this](const QString &room) { return RoomServersFor(room); };
  rooms_.EndVoiceFloor = [this](const QString &account) { voice_.EndFloor(account); };
  rooms_.DemoRunning = [this] { return bot_ != nullptr; };
  rooms_.DemoInvited = [this](const QString &inviter, const QString &room) {
    bot_->Invited(inviter, room);
  };
  rooms_.InvitationAllowed = [this](const QString &inviter) {
    return extras_.InvitationAllowed(inviter);
  };

  voice_.RoomNameOf = roomNameOf;
  voice_.BannedFromVoice = [this](const QString &account, const QString &room) {
    return rooms_.VoiceBannedHere(account, room);
  };
  // An empty name when no demo account runs.
  voice_.DemoAccount = [this] { return bot_ ? bot_->Account() : QString(); };
  video_.RoomNameOf = roomNameOf;
}

// The bot acts through the same role methods as the scripting calls below, so its acts take the
// same paths as a client's.
TDemoBotActions TLocalNet::DemoActions() {
  TDemoBotActions a;
  a.Enter = [this](const QString &account, const QString &room) { rooms_.Join(account, room); };
  a.Say = [this](const QString &account, const QString &room, const QString &text, bool action) {
    rooms_.Say(account, room, text, action);
  };
  a.Befriend = [this](const QString &from, const QString &to) {
    contacts_.AddContactFor(from, to, QString());
  };
  a.Whisper = [this](const QString &from, const QString &to, const QString &text) {
    chat_.DeliverPrivateMessage(from, to, text);
  };
  a.Typing = [this](const QString &from, const QString &to, bool typing) {
    chat_.PassTyping(from, to, typing);
  };
  a.HandFile = [this](const QString &from, const QString &to, const QString &name,
                      const QByteArray &bytes) {
    return files_.OfferOwnFile(from, to, name, bytes);
  };
  return a;
}

// Names the room's rights give win; each of voice and video is filled from this network only where
// its host is empty and that server has a port. Example: RoomServers unset and voice on port 5000
// gives voiceHost HostText() and voicePort "5000".
TRoomServers TLocalNet::RoomServersFor(const QString &room) const {
  TRoomServers servers = RoomServers ? RoomServers(room) : TRoomServers();
  if (voice_.ServerPort() && servers.voiceHost.isEmpty()) {
    servers.voiceHost = HostText();
    servers.voicePort = QString::number(voice_.ServerPort());
  }
  if (video_.ServerPort() && servers.videoHost.isEmpty()) {
    servers.videoHost = HostText();
    servers.videoPort = QString::number(video_.ServerPort());
  }
  return servers;
}

bool TLocalNet::Start(QString *error) {
  // Calling Start again after success does nothing and reports success.
  if (net_.started)
    return true;
  const TLocalNetOptions &options = net_.options;
  if (!net_.store.Load(error))
    return false;
  rooms_.LoadDirectory();
  // Creates load1 to loadN when missing, with both account fields set to the name: loadAccounts 3
  // gives load1, load2, load3.
  for (int i = 1; i <= options.loadAccounts; ++i) {
    const QString name = QStringLiteral("load%1").arg(i);
    if (!net_.store.Find(name))
      net_.store.AddAccount({name, name});
  }
  // Stops at the first server that fails, then Stop closes whatever had opened.
  if (!web_.Begin(error) || !net_.chat.Listen(options.address, options.chatPort, error) ||
      !net_.contact.Listen(options.address, options.contactPort, error) || !files_.Begin(error) ||
      !video_.Begin(error)) {
    Stop();
    return false;
  }
  net_.started = true;
  net_.startTick = net_.clock.TickCount();
  // The start date is taken in UTC.
  net_.startDate = net_.clock.Now().toUTC().date();
  QString demo;
  // The first account flagged as a bot becomes the demo account; with none, the lobby opens with
  // an empty demo name and no bot runs.
  for (const TLocalAccount *account : net_.store.Accounts())
    if (account->bot) {
      demo = account->name;
      break;
    }
  rooms_.OpenLobby(demo);
  if (!demo.isEmpty()) {
    bot_ = std::make_unique<TDemoBot>(DemoActions(), net_.clock, demo, options.lobby,
                                      options.demoPostIntervalMs, options.demoReplyDelayMs);
    bot_->Start();
    video_.ShowPattern(demo); // the demo account's cam: a test pattern in the lobby
  }
  // Voice begins only after bot_ is set, so its DemoAccount hook already names the demo account.
  if (!voice_.Begin(error)) {
    Stop();
    return false;
  }
  return true;
}

void TLocalNet::Stop() {
  // The bot goes first, so it takes no more actions through roles being shut.
  bot_.reset();
  net_.chat.OnClosed = nullptr; // no presence traffic while shutting down
  web_.Shut();
  net_.chat.Close();
  net_.contact.Close();
  files_.Shut();
  voice_.Shut();
  video_.Shut();
  rooms_.Empty();
  chat_.Empty();
  // Also true when Start failed only at voice, since started was already set; a Start that failed
  // earlier writes nothing.
  if (net_.started)
    net_.WriteState(); // once more at exit, changed or not
  net_.started = false;
}

QString TLocalNet::HostText() const {
  return net_.ClientHost();
}

// Scripting ------------------------------------------------------------------

bool TLocalNet::SendTo(TServerRole role, const QString &account, std::uint8_t opcode,
                       const QStringList &fields) {
  // Sends to every live signed-in connection of the account; false only when there is none.
  const auto connections =
      (role == TServerRole::Chat ? net_.chat : net_.contact).ConnectionsOf(account);
  for (TServerConnection *c : connections)
    c->Send(opcode, fields);
  return !connections.empty();
}

QList<TReceivedCommand> TLocalNet::CommandsOf(TServerRole role, const QString &account) const {
  QList<TReceivedCommand> out;
  // Connections are taken in acceptance order, and each one's commands are appended oldest first.
  for (TServerConnection *c :
       (role == TServerRole::Chat ? net_.chat : net_.contact).ConnectionsOf(account))
    out += c->Commands();
  return out;
}

bool TLocalNet::SendFileFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return files_.Inject(account, type, payload);
}

quint16 TLocalNet::MainVoicePort() const {
  return voice_.MainPort();
}

bool TLocalNet::SendVoiceFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return voice_.Inject(account, type, payload);
}

QList<TVoiceReceived> TLocalNet::VoiceFramesOf(const QString &account) const {
  return voice_.FramesOf(account);
}

QStringList TLocalNet::VoiceChannel(const QString &room) const {
  return voice_.Channel(room);
}

bool TLocalNet::VoiceBannedIn(const QString &account, const QString &room) const {
  return rooms_.VoiceBannedHere(account, room);
}

void TLocalNet::SetVoiceBanned(const QString &account, const QString &room, bool banned) {
  rooms_.SetVoiceBan(account, room, banned);
}

bool TLocalNet::SendVideoFrame(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return video_.Inject(account, type, payload);
}

QStringList TLocalNet::CamBroadcasters(const QString &room) const {
  return video_.CamsIn(room);
}

bool TLocalNet::IsOnline(const QString &account) const {
  return chat_.ShowsOnline(account);
}

QStringList TLocalNet::RoomMembers(const QString &room) const {
  return rooms_.MembersOf(room);
}

void TLocalNet::DemoBotPostNow() {
  if (bot_)
    bot_->PostNow();
}

const TRoomRules *TLocalNet::RulesOf(const QString &room) const {
  return rooms_.Rules(room);
}

void TLocalNet::LetIntoRoom(const QString &room, const QString &account) {
  rooms_.LetIn(room, account);
}

bool TLocalNet::AccountBanned(const QString &account) const {
  return rooms_.IsBanned(account);
}

void TLocalNet::SetFeedMode(TLocalNetOptions::TFeedMode mode, int delayMs) {
  // Changes the options in place, with no restart.
  net_.options.feedMode = mode;
  net_.options.feedDelayMs = delayMs;
}

void TLocalNet::PostInRoom(const QString &account, const QString &room, const QString &text,
                           bool action) {
  rooms_.Say(account, room, text, action);
}

void TLocalNet::JoinRoomAs(const QString &account, const QString &room) {
  rooms_.Join(account, room);
}

void TLocalNet::SendPrivateMessageAs(const QString &from, const QString &to, const QString &text) {
  chat_.DeliverPrivateMessage(from, to, text);
}

void TLocalNet::SendTypingAs(const QString &from, const QString &to, bool typing) {
  chat_.PassTyping(from, to, typing);
}

void TLocalNet::AddContactAs(const QString &from, const QString &to, const QString &message) {
  contacts_.AddContactFor(from, to, message);
}

bool TLocalNet::OfferFileAs(const QString &from, const QString &to, const QString &name,
                            const QByteArray &bytes) {
  return files_.OfferOwnFile(from, to, name, bytes);
}
