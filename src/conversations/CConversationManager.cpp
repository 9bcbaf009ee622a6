/*
 * Keeps the open private conversations, one per partner, and routes what arrives from the network
 * (messages, typing, presence, pictures, call and file events) to the matching one. Partners are
 * matched with SameName. Privacy decisions come from the Accept* rules, fed with game mode,
 * contact status and, for messages, whether the user wrote first. Open is the one place that
 * creates a conversation after such a check, and Create wires its file transfer and direct call to
 * the manager's callbacks. Close tells the transfer and call first, then announces and destroys
 * the conversation.
 */
#include "conversations/CConversationManager.h"

#include "common/UText.h"
#include "compose/UPMText.h"
#include "conversations/CDirectCall.h"
#include "files/CFileTransfer.h"
#include "markup/CSmileys.h"
#include "settings/CDisplayStyles.h"
#include "shell/CContacts.h"

TConversationManager::TConversationManager(TClock &clock, QObject *parent)
    : QObject(parent), clock_(clock) {}

TConversationManager::~TConversationManager() = default;

// A styles_ set on the manager takes precedence; without it the shared display styles are used,
// and Smileys follows the same rule.
const TDisplayStyles &TConversationManager::Styles() const {
  return styles_ ? *styles_ : SharedDisplayStyles();
}

const TSmileys &TConversationManager::Smileys() const {
  return smileys_ ? *smileys_ : SharedSmileys();
}

QString TConversationManager::NameKeyOf(const QString &name) {
  return NameKey(name);
}

bool TConversationManager::IsOwnName(const QString &name) const {
  return OwnName && SameName(name, OwnName());
}

// Linear search; conversations are only created when Find fails, so at most one matches.
TConversation *TConversationManager::Find(const QString &partner) const {
  for (const auto &c : open_)
    if (SameName(c->Partner(), partner))
      return c.get();
  return nullptr;
}

// Unset GameMode or Contact callbacks count as false. Only private messages also weigh whether the
// user wrote first.
bool TConversationManager::Accepts(const QString &sender) const {
  TPrivacyFacts facts;
  facts.gameMode = GameMode && GameMode();
  facts.isContact = Contact && Contact(sender).has_value();
  facts.userWroteFirst = WroteFirst(sender);
  return AcceptPrivateMessage(Prefs(), sender, facts);
}

bool TConversationManager::AcceptsInvitation(const QString &inviter) const {
  TPrivacyFacts facts;
  facts.gameMode = GameMode && GameMode();
  facts.isContact = Contact && Contact(inviter).has_value();
  return AcceptInvitation(Prefs(), inviter, facts);
}

bool TConversationManager::AcceptsFiles(const QString &peer) const {
  TPrivacyFacts facts;
  facts.gameMode = GameMode && GameMode();
  facts.isContact = Contact && Contact(peer).has_value();
  return ::AcceptFile(Prefs(), peer, facts);
}

// Without a FileSocket factory the transfer gets a plain TCP socket.
std::unique_ptr<TFileTransfer> TConversationManager::CreateFileTransfer(const QString &partner) {
  auto files = std::make_unique<TFileTransfer>(
      clock_, partner, [this] { return FileSocket ? FileSocket() : CreateTcpSocket(); });
  TFileTransfer &f = *files;
  f.OwnName = [this] { return OwnName ? OwnName() : QString(); };
  f.Password = [this] { return Password ? Password() : QString(); };
  f.OfferFile = [this](const QString &p, const QString &n, std::int64_t s) {
    if (OfferFile)
      OfferFile(p, n, s);
  };
  // The lambda captures the manager's member std::function by reference, so a callback assigned
  // after the transfer exists is still reached, and an unset one does nothing. The reference is
  // valid only while this manager lives.
  const auto forward = [](std::function<void(const QString &)> &target) {
    return [&target](const QString &p) {
      if (target)
        target(p);
    };
  };
  f.AcceptFile = forward(AcceptFile);
  f.RejectFile = forward(RejectFile);
  f.CancelFile = forward(CancelFile);
  connect(&f, &TFileTransfer::alert, this, &TConversationManager::fileAlert);
  return files;
}

bool TConversationManager::AcceptsCalls(const QString &peer) const {
  TPrivacyFacts facts;
  facts.gameMode = GameMode && GameMode();
  facts.isContact = Contact && Contact(peer).has_value();
  return ::AcceptCall(Prefs(), peer, facts);
}

// True as soon as any open conversation's call reports Busy.
bool TConversationManager::CallBusy() const {
  for (const auto &c : open_)
    if (c->Call().Busy())
      return true;
  return false;
}

std::unique_ptr<TDirectCall> TConversationManager::CreateDirectCall(const QString &partner) {
  auto call = std::make_unique<TDirectCall>(clock_, partner);
  TDirectCall &d = *call;
  d.RequestCall = [this](const QString &p, int port) {
    if (RequestCall)
      RequestCall(p, port);
  };
  const auto forward = [](std::function<void(const QString &)> &target) {
    return [&target](const QString &p) {
      if (target)
        target(p);
    };
  };
  d.AnswerCall = forward(AnswerCall);
  d.DeclineCall = forward(DeclineCall);
  d.EndCall = forward(EndCall);
  d.CallsAllowed = [this, partner] { return AcceptsCalls(partner); };
  // Compared by address so that the asking call's own busy state never counts against itself.
  d.OtherCallActive = [this, &d] {
    for (const auto &c : open_)
      if (&c->Call() != &d && c->Call().Busy())
        return true;
    return false;
  };
  // Emits callPartnerChanged only when the partner really changes, so repeated reports stay quiet.
  d.SetInCall = [this](const QString &p) {
    if (callPartner_ == p)
      return;
    callPartner_ = p;
    emit callPartnerChanged(p);
  };
  // Port 0 when no CallPort callback is set.
  d.ListenPort = [this]() -> std::uint16_t { return CallPort ? CallPort() : 0; };
  d.CreateListener = [this] { return CallListener ? CallListener() : CreateTcpListener(); };
  d.CreateSocket = [this] { return CallSocket ? CallSocket() : CreateTcpSocket(); };
  d.SetAudio(callAudio);
  d.SetVolumes(speakerVolume, false, micVolume, false);
  connect(&d, &TDirectCall::alert, this, [this](int event) { emit callSound(event, false); });
  connect(&d, &TDirectCall::ringStarted, this, [this](int event) { emit callSound(event, true); });
  connect(&d, &TDirectCall::ringStopped, this, &TConversationManager::callRingStopped);
  return call;
}

void TConversationManager::CallRequested(const QString &caller) {
  if (IsOwnName(caller))
    return;
  // A refused or busy caller is declined before any conversation is opened.
  if (!AcceptsCalls(caller) || CallBusy()) {
    // Refused or busy: the caller hears at once instead of ringing on.
    if (DeclineCall)
      DeclineCall(caller);
    return;
  }
  // kOpenOnly opens or finds the conversation without delivering a message. Open skips its own
  // privacy check for it, because AcceptsCalls has already passed.
  if (TConversation *c = Open(caller, kOpenOnly))
    c->Call().Requested();
}

// Follow-up call events reach only an existing conversation and recheck privacy, so a partner no
// longer accepted is ignored without a reply.
void TConversationManager::CallAnswered(const QString &peer) {
  if (TConversation *c = Find(peer); c && AcceptsCalls(peer))
    c->Call().Answered();
}

void TConversationManager::CallDeclined(const QString &peer) {
  if (TConversation *c = Find(peer); c && AcceptsCalls(peer))
    c->Call().Declined();
}

void TConversationManager::CallEnded(const QString &peer) {
  if (TConversation *c = Find(peer); c && AcceptsCalls(peer))
    c->Call().Ended();
}

void TConversationManager::CallConnectInfo(const QString &peer, const QString &address,
                                           const QString &port) {
  if (TConversation *c = Find(peer); c && AcceptsCalls(peer))
    c->Call().ConnectInfo(address, port);
}

void TConversationManager::CallFailed(const QString &peer, bool offline) {
  if (TConversation *c = Find(peer); c && AcceptsCalls(peer))
    c->Call().Failed(offline);
}

void TConversationManager::FileOffered(const QString &sender, const QString &name,
                                       std::int64_t size) {
  if (IsOwnName(sender))
    return;
  if (!AcceptsFiles(sender)) {
    if (RejectFile)
      RejectFile(sender);
    return;
  }
  // fileRequest goes out only when the transfer takes the offer, carrying the name it chose for
  // the incoming file.
  TConversation *c = Open(sender, kOpenOnly);
  if (c && c->Files().Offered(name, size))
    emit fileRequest(c, c->Files().IncomingName(), size);
}

void TConversationManager::FileRejected(const QString &peer) {
  if (TConversation *c = Find(peer); c && AcceptsFiles(peer))
    c->Files().Rejected();
}

void TConversationManager::FileCancelled(const QString &peer) {
  if (TConversation *c = Find(peer); c && AcceptsFiles(peer))
    c->Files().Cancelled();
}

void TConversationManager::FileFailed(const QString &peer, bool offline) {
  if (TConversation *c = Find(peer); c && AcceptsFiles(peer))
    c->Files().Failed(offline);
}

void TConversationManager::FileSendConnect(const QString &peer, const QString &address,
                                           const QString &port) {
  if (TConversation *c = Find(peer); c && AcceptsFiles(peer))
    c->Files().SendConnect(address, port);
}

void TConversationManager::FileReceiveConnect(const QString &peer, const QString &address,
                                              const QString &port) {
  if (TConversation *c = Find(peer); c && AcceptsFiles(peer))
    c->Files().ReceiveConnect(address, port);
}

// conversationOpened is emitted before the presence and picture are set, so a receiver that
// connects to the new conversation in its handler also sees that first state. A non-contact starts
// shown offline with no status.
TConversation *TConversationManager::Create(const QString &partner) {
  open_.push_back(std::make_unique<TConversation>(*this, partner));
  TConversation *c = open_.back().get();
  emit conversationOpened(c);
  // The partner's presence, shown quietly; a contact's picture is asked for.
  const std::optional<TPartnerFacts> facts = Contact ? Contact(partner) : std::nullopt;
  if (facts) {
    c->SetPresence(facts->online, facts->status, false, true);
    if (!facts->pictureAddress.isEmpty())
      emit pictureChanged(c, facts->pictureAddress, facts->pictureKind);
  } else {
    c->SetPresence(false, QString(), false, true);
  }
  return c;
}

// Returns nullptr for the user's own name and for a call made while another Open is in progress,
// for example from a conversationOpened handler. The privacy check runs only when no conversation
// exists yet and text is a real message. An existing conversation takes every message.
TConversation *TConversationManager::Open(const QString &sender, const QString &text, bool offline,
                                          const QDateTime &sent) {
  if (IsOwnName(sender) || opening_)
    return nullptr;
  opening_ = true;
  TConversation *c = Find(sender);
  if (!c) {
    if (text != kOpenOnly && !Accepts(sender)) {
      opening_ = false;
      // Offline refusals stay silent. An online one is reported in plain text; with a limit of 40,
      // a 45-character text shows its first 40 characters followed by "..".
      if (!offline) {
        QString plain = PlainCopy(text);
        if (plain.size() > kRefusedTextLimit)
          plain = plain.left(kRefusedTextLimit) + QStringLiteral("..");
        emit messageRefused(QStringLiteral("Rejected Message From: ") + sender +
                                QStringLiteral(" Message: ") + plain,
                            sender, text);
      }
      return nullptr;
    }
    c = Create(sender);
  }
  // Cleared before Deliver, so receivers of the delivered line may open other conversations.
  opening_ = false;
  // An empty text opens the conversation without adding a line.
  if (!text.isEmpty() && text != kOpenOnly)
    c->Deliver(sender, text, offline, sent);
  return c;
}

TConversation *TConversationManager::OpenConversation(const QString &name) {
  if (name.trimmed().isEmpty() || IsOwnName(name))
    return nullptr;
  // A new partner the privacy rules would refuse is recorded in writtenTo_ before opening. Close
  // removes the entry again.
  if (!Find(name) && !Accepts(name))
    writtenTo_.insert(NameKeyOf(name));
  TConversation *conversation = Open(name, kOpenOnly);
  if (conversation)
    emit conversationWanted(conversation);
  return conversation;
}

// The transfer and call are told while the conversation is still in the list. Moving it out first
// keeps it alive for conversationClosing's receivers, and it is destroyed on return.
void TConversationManager::Close(const QString &partner) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (!SameName((*it)->Partner(), partner))
      continue;
    (*it)->Files().WindowClosing(); // a running transfer ends with its window
    (*it)->Call().WindowClosing();  // and a call is hung up
    std::unique_ptr<TConversation> closing = std::move(*it);
    open_.erase(it);
    writtenTo_.remove(NameKeyOf(partner));
    emit conversationClosing(closing.get());
    return;
  }
}

// Each Close removes exactly the conversation whose partner it is given, so the loop ends once the
// list is empty.
void TConversationManager::CloseAll() {
  while (!open_.empty())
    Close(open_.back()->Partner());
}

// Incoming online messages take the same path as any other open, including the refusal report.
void TConversationManager::PrivateMessageReceived(const QString &sender, const QString &text) {
  Open(sender, text, false);
}

// Typing, presence, picture and contact notices reach only conversations that are already open;
// none of them opens one.
void TConversationManager::TypingReceived(const QString &sender, bool typing) {
  if (TConversation *c = Find(sender))
    c->TypingNotice(typing);
}

void TConversationManager::PresenceChanged(const QString &name, bool online, const QString &status,
                                           bool force) {
  if (TConversation *c = Find(name))
    c->SetPresence(online, status, force);
}

void TConversationManager::PictureChanged(const QString &name, const QString &address,
                                          const QString &kind) {
  if (TConversation *c = Find(name))
    emit pictureChanged(c, address, kind);
}

void TConversationManager::ContactEntered(const QString &name) {
  if (TConversation *c = Find(name))
    emit contactEntered(c);
}
