/*
 * Wraps an optional video server and connects its callbacks to the shared context: passwords and
 * names come from the account store, rooms come from the owner's RoomNameOf hook, and log lines go
 * to the network log. The owner must set RoomNameOf before the server asks for a room. Before
 * Begin has made a server, and after Shut, the other calls return false, 0, an empty list or
 * nothing.
 */
#include "CLocalNetVideo.h"

TLocalNetVideo::TLocalNetVideo(TLocalNetContext &context) : net_(context) {}

TLocalNetVideo::~TLocalNetVideo() = default;

bool TLocalNetVideo::Begin(QString *error) {
  const TLocalNetOptions &options = net_.options;
  // Without a video port there is no server, yet Begin still succeeds, so the network starts
  // without video.
  if (!options.videoPort)
    return true;
  server_ = std::make_unique<TLocalVideoServer>(net_.clock, options.maxCamViews, net_.SideLimits());
  server_->CheckPassword = [this](const QString &name, const QString &password) {
    return net_.store.CheckPassword(name, password);
  };
  server_->AccountName = [this](const QString &name) {
    const TLocalAccount *a = net_.store.Find(name);
    // The reply is the account's stored spelling of the name, or empty for an unknown name.
    return a ? a->name : QString();
  };
  server_->RoomOf = [this](const QString &account) { return RoomNameOf(account); };
  server_->OnLog = [this](const QString &line) { net_.Log(line); };
  return server_->Listen(options.address, *options.videoPort, error);
}

void TLocalNetVideo::ShowPattern(const QString &account) {
  if (server_)
    server_->StartPatternBroadcast(account, net_.options.lobby);
}

bool TLocalNetVideo::Inject(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return server_ && server_->SendToAccount(account, type, payload);
}

QStringList TLocalNetVideo::CamsIn(const QString &room) const {
  return server_ ? server_->Broadcasters(room) : QStringList();
}
