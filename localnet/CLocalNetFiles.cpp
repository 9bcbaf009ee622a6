/*
 * Keeps a table of file offers between signed-in accounts, keyed by the two name keys joined as
 * "sender\nreceiver", and connects the file server's callbacks to that table. Command handles the
 * four file commands: an offer records a pending entry and tells the receiver, an acceptance marks
 * it accepted and sends both sides the file server's host and port, and a rejection or
 * cancellation removes it. Before a transfer the file server asks AcceptedOffer for the size, and
 * SourceBytes for files it sends itself; OnTransferEnded clears both tables for the pair. Begin
 * creates the server, Shut drops it with every offer, and DropOffers ends the offers of an account
 * that left.
 */
#include "CLocalNetFiles.h"

#include "common/UText.h"
#include "protocol/CKivoraClient.h"
#include "protocol/UChatOpcodes.h"

TLocalNetFiles::TLocalNetFiles(TLocalNetContext &context) : net_(context) {}

TLocalNetFiles::~TLocalNetFiles() = default;

bool TLocalNetFiles::Begin(QString *error) {
  const TLocalNetOptions &options = net_.options;
  // With no file port there is no server and Begin still succeeds; AcceptFile then fails offers
  // with code "0" and OfferOwnFile returns false.
  if (!options.filePort)
    return true;
  server_ = std::make_unique<TLocalFileServer>(net_.clock, options.fileWindow, net_.SideLimits());
  server_->CheckPassword = [this](const QString &name, const QString &password) {
    return net_.store.CheckPassword(name, password);
  };
  // Only an accepted offer yields its size, so a pending offer cannot be served. The key puts the
  // sender first, e.g. alice sending to bob is looked up as "alice\nbob".
  server_->AcceptedOffer = [this](const QString &sender,
                                  const QString &receiver) -> std::optional<std::int64_t> {
    const auto it = offers_.constFind(NameKey(sender) + u'\n' + NameKey(receiver));
    if (it == offers_.constEnd() || !it->accepted)
      return std::nullopt;
    return it->size;
  };
  server_->IsSink = [this](const QString &account) {
    const TLocalAccount *a = net_.store.Find(account);
    return a && a->bot;
  };
  // Bytes exist only for offers made by OfferOwnFile.
  server_->SourceBytes = [this](const QString &sender,
                                const QString &receiver) -> std::optional<QByteArray> {
    const auto it = serverFiles_.constFind(NameKey(sender) + u'\n' + NameKey(receiver));
    if (it == serverFiles_.constEnd())
      return std::nullopt;
    return *it;
  };
  // The offer ends with the transfer, so a second file between the same pair needs a new offer and
  // acceptance.
  server_->OnTransferEnded = [this](const QString &sender, const QString &receiver) {
    offers_.remove(NameKey(sender) + u'\n' + NameKey(receiver));
    serverFiles_.remove(NameKey(sender) + u'\n' + NameKey(receiver));
  };
  return server_->Listen(options.address, *options.filePort, error);
}

void TLocalNetFiles::Shut() {
  server_.reset();
  offers_.clear();
  serverFiles_.clear();
}

// False when there is no file server; otherwise the server's own answer.
bool TLocalNetFiles::Inject(const QString &account, std::uint8_t type, QByteArrayView payload) {
  return server_ && server_->SendToAccount(account, type, payload);
}

void TLocalNetFiles::Command(const QString &me, std::uint8_t opcode, const QStringList &f) {
  if (f.isEmpty())
    return;
  const TLocalAccount *self = net_.store.Find(me);
  const TLocalAccount *peer = net_.store.Find(f[0]);
  // Unknown accounts and offers to oneself are ignored without any reply.
  if (!self || !peer || NameKey(self->name) == NameKey(peer->name))
    return;
  const QString mine = NameKey(self->name) + u'\n' + NameKey(peer->name);   // I send
  const QString theirs = NameKey(peer->name) + u'\n' + NameKey(self->name); // I receive
  switch (opcode) {
  case ChatCmd::OfferFile: {
    // f[1] is the file name and f[2] the size; with fewer than three fields, or a size that does
    // not parse, nothing happens.
    const auto size = f.size() >= 3 ? ParseOfferedSize(f[2]) : std::nullopt;
    if (!size)
      return;
    // A bot peer gets an offer already accepted, and the sender is sent straight to the file
    // server.
    if (peer->bot && server_) {
      // The demo account takes every file at once and discards it.
      offers_.insert(mine, {self->name, peer->name, *size, true});
      net_.SendChat(self->name, ChatMsg::FileSendConnect,
                    {peer->name, net_.ClientHost(), QString::number(server_->Port())});
      return;
    }
    // Receiver not signed in: the sender gets FileFailed with code "1" and nothing is recorded.
    if (net_.chat.ConnectionsOf(peer->name).empty()) {
      net_.SendChat(self->name, ChatMsg::FileFailed, {peer->name, QStringLiteral("1")});
      return;
    }
    // Inserting under the same key replaces any earlier offer from this sender to this receiver.
    offers_.insert(mine, {self->name, peer->name, *size, false});
    net_.SendChat(peer->name, ChatMsg::FileOffered, {self->name, f[1], QString::number(*size)});
    break;
  }
  case ChatCmd::AcceptFile: {
    const auto it = offers_.find(theirs);
    if (it == offers_.end())
      return; // nothing was offered to me by this account
    // Without a file server the offer cannot proceed: it is removed and both sides get FileFailed
    // with code "0".
    if (!server_) {
      offers_.erase(it);
      net_.SendChat(peer->name, ChatMsg::FileFailed, {self->name, QStringLiteral("0")});
      net_.SendChat(self->name, ChatMsg::FileFailed, {peer->name, QStringLiteral("0")});
      return;
    }
    // Both sides get the same host and port: the sender as FileSendConnect, the receiver as
    // FileReceiveConnect.
    it->accepted = true;
    const QString port = QString::number(server_->Port());
    net_.SendChat(peer->name, ChatMsg::FileSendConnect, {self->name, net_.ClientHost(), port});
    net_.SendChat(self->name, ChatMsg::FileReceiveConnect, {peer->name, net_.ClientHost(), port});
    break;
  }
  case ChatCmd::RejectFile:
    // Only an offer made to me can be rejected; the sender hears of it only when one existed.
    if (offers_.remove(theirs) > 0)
      net_.SendChat(peer->name, ChatMsg::FileRejected, {self->name});
    break;
  case ChatCmd::CancelFile:
    // Either side may cancel, and offers in both directions between the pair go at once.
    if (offers_.remove(mine) + offers_.remove(theirs) > 0)
      net_.SendChat(peer->name, ChatMsg::FileCancelled, {self->name});
    break;
  default:
    break;
  }
}

bool TLocalNetFiles::OfferOwnFile(const QString &from, const QString &to, const QString &name,
                                  const QByteArray &bytes) {
  const TLocalAccount *self = net_.store.Find(from);
  const TLocalAccount *peer = net_.store.Find(to);
  if (!self || !peer || !server_ || net_.chat.ConnectionsOf(peer->name).empty())
    return false;
  const QString key = NameKey(self->name) + u'\n' + NameKey(peer->name);
  // The byte count becomes the offered size; the offer still waits for AcceptFile like any other.
  offers_.insert(key, {self->name, peer->name, bytes.size(), false});
  serverFiles_.insert(key, bytes);
  net_.SendChat(peer->name, ChatMsg::FileOffered,
                {self->name, name, QString::number(bytes.size())});
  return true;
}

void TLocalNetFiles::DropOffers(const QString &account) {
  const QString key = NameKey(account);
  // erase returns the next entry, so the iterator is advanced only when nothing was erased.
  for (auto it = offers_.begin(); it != offers_.end();) {
    if (NameKey(it->sender) == key || NameKey(it->receiver) == key) {
      // The remaining side gets FileFailed with code "1", naming the departed account as the offer
      // recorded it.
      const QString other = NameKey(it->sender) == key ? it->receiver : it->sender;
      const QString gone = NameKey(it->sender) == key ? it->sender : it->receiver;
      it = offers_.erase(it);
      net_.SendChat(other, ChatMsg::FileFailed, {gone, QStringLiteral("1")});
    } else {
      ++it;
    }
  }
}
