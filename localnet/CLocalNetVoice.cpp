/*
 * Owns the voice server, a call broker and the demo account's echo, and wires them to the shared
 * context. The broker sends its messages over chat, and it hands calls that answer or hang up with
 * the demo bot to the echo. The voice server accepts a name only while a chat connection of that
 * account comes from the same host. It asks the owner's hooks for rooms and voice bans. Begin
 * opens one or two ports, and Shut drops the server and replaces the echo.
 */
#include "CLocalNetVoice.h"

#include "common/UText.h"

TLocalNetVoice::TLocalNetVoice(TLocalNetContext &context)
    : net_(context), echo_(std::make_unique<TDemoCallEcho>(context.clock)) {
  calls_.Send = [this](const QString &account, std::uint8_t opcode, const QStringList &fields) {
    net_.SendChat(account, opcode, fields);
  };
  calls_.SignedIn = [this](const QString &account) { return net_.OnChat(account); };
  calls_.IsBot = [this](const QString &account) {
    const TLocalAccount *a = net_.store.Find(account);
    // An account counts as a bot only while DemoAccount names a running demo account.
    return a && a->bot && !DemoAccount().isEmpty();
  };
  calls_.BotAnswers = [this](const QString &caller, const QString &address, std::uint16_t port) {
    echo_->Answer(caller, address, port);
  };
  calls_.BotHangUp = [this](const QString &caller) { echo_->HangUp(caller); };
}

TLocalNetVoice::~TLocalNetVoice() = default;

bool TLocalNetVoice::Begin(QString *error) {
  const TLocalNetOptions &options = net_.options;
  if (!options.voicePort)
    return true;
  server_ = std::make_unique<TLocalVoiceServer>(net_.clock, net_.SideLimits());
  server_->SignedInFrom = [this](const QString &name,
                                 const QHostAddress &from) -> std::optional<QString> {
    const TLocalAccount *account = net_.store.Find(name);
    if (!account)
      return std::nullopt;
    // TolerantConversion lets an IPv4 address equal its IPv4-mapped IPv6 form, so a chat
    // connection on a dual-stack socket still matches.
    for (const TServerConnection *c : net_.chat.ConnectionsOf(name))
      if (QHostAddress(c->PeerAddress()).isEqual(from, QHostAddress::TolerantConversion))
        return account->name;
    return std::nullopt;
  };
  server_->RoomOf = [this](const QString &account) { return RoomNameOf(account); };
  server_->IsVoiceBanned = [this](const QString &account, const QString &room) {
    return BannedFromVoice(account, room);
  };
  server_->OnLog = [this](const QString &line) { net_.Log(line); };
  if (!server_->Listen(options.address, *options.voicePort, error))
    return false;
  // A second port is opened only when mainVoicePort differs from the port the first Listen bound.
  if (options.mainVoicePort && *options.mainVoicePort != server_->Port() &&
      !server_->Listen(options.address, *options.mainVoicePort, error))
    return false;
  if (const QString demo = DemoAccount(); !demo.isEmpty())
    server_->SetEcho(demo, options.lobby);
  return true;
}

void TLocalNetVoice::Shut() {
  server_.reset();
  // The broker's bot callbacks dereference echo_, so it is replaced with a fresh echo rather than
  // left empty.
  echo_ = std::make_unique<TDemoCallEcho>(net_.clock); // the echo's links end
}

quint16 TLocalNetVoice::MainPort() const {
  if (!server_)
    return 0;
  const QList<quint16> ports = server_->Ports();
  // With ports {5000, 5001} this gives 5001; with a single port it gives that port, and with no
  // ports it gives 0.
  return ports.value(1, ports.value(0));
}

bool TLocalNetVoice::Inject(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return server_ && server_->SendToAccount(account, type, payload);
}

QList<TVoiceReceived> TLocalNetVoice::FramesOf(const QString &account) const {
  return server_ ? server_->ReceivedOf(account) : QList<TVoiceReceived>();
}

QStringList TLocalNetVoice::Channel(const QString &room) const {
  return server_ ? server_->ChannelOf(room) : QStringList();
}

void TLocalNetVoice::EndFloor(const QString &account) {
  if (server_)
    server_->EndFloorOf(account);
}

void TLocalNetVoice::CallCommand(TServerConnection &c, const TReceivedCommand &command) {
  const TLocalAccount *self = net_.store.Find(c.Account());
  const TLocalAccount *peer = net_.store.Find(command.fields.value(0));
  // A command from an unknown account, or one naming an unknown peer, is dropped without an
  // answer.
  if (!self || !peer)
    return;
  calls_.Command(self->name, peer->name, command.opcode, command.fields, c.PeerAddress());
}
