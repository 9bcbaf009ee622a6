/*
 * Runs the contact server: sign-in, contact list changes, statuses, pictures and presence messages
 * to watchers. The constructor hooks SignIn and Command into net_.contact. Contacts are kept per
 * direction in the store as Pending or Confirmed, alongside pending requests and undelivered
 * denials. Every change writes the state through SaveState. Presence goes through SendPresence,
 * which prefers a watcher's contact connection and falls back to its chat connection. ShownOnline,
 * PictureOf, StatusInRoom and DemoRequest are owner hooks and must be set before use.
 */
#include "CLocalNetContacts.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/UChatOpcodes.h"

#include <algorithm>

namespace {

// The fields of ContactRequestReceived. A field list cannot end in an empty
// field, and clients drop the message with fewer than two fields: a request
// without a message goes out with a blank one, so it still reaches the person.
QStringList RequestFields(const QString &requester, const QString &message) {
  // For example, a request with an empty message is sent as {"ann", " "}.
  return {requester, message.isEmpty() ? QStringLiteral(" ") : message};
}

// The cap applies to the status text before the "-" and Idle rewrites.
constexpr int kMaxStatusLength = 250;

} // namespace

TLocalNetContacts::TLocalNetContacts(TLocalNetContext &context) : net_(context) {
  net_.contact.OnSignIn = [this](TServerConnection &c, const QStringList &f) { SignIn(c, f); };
  net_.contact.OnCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
    Command(c, command);
  };
}

// Older contact connections end before this one signs in. Pending requests stay in the store and
// are sent again at each sign-in. Denials are taken out of the store, so each one is delivered
// once.
void TLocalNetContacts::SignIn(TServerConnection &c, const QStringList &fields) {
  if (fields.size() < 2 || !net_.store.CheckPassword(fields[0], fields[1])) {
    net_.Log(QStringLiteral("contact sign-in refused for %1")
                 .arg(TLocalNetContext::Printable(fields.value(0))));
    c.Refuse();
    return;
  }
  const TLocalAccount &account = *net_.store.Find(fields[0]);
  TLocalNetContext::EndOlderConnections(net_.contact.ConnectionsOf(account.name),
                                        CmOpcode::LoggedInElsewhere);
  c.SetSignedIn(account.name);
  c.Send(CmOpcode::CmLoginAccepted, {});
  for (const TContactRequest &r : net_.store.RequestsTo(account.name))
    c.Send(CmOpcode::ContactRequestReceived, RequestFields(r.from, r.message));
  const QStringList denials = net_.store.TakeDenials(account.name);
  for (const QString &name : denials)
    c.Send(CmOpcode::ContactRequestDenied, {name});
  if (!denials.isEmpty())
    net_.SaveState();
  net_.Log(QStringLiteral("%1 signed in to the contact server")
               .arg(TLocalNetContext::Printable(account.name)));
}

void TLocalNetContacts::Command(TServerConnection &c, const TReceivedCommand &command) {
  const QString &me = c.Account();
  const QStringList &f = command.fields;
  switch (command.opcode) {
  // f.value(1) is the optional request message. The label reported during the warm-up is "accept"
  // when f[0] already asked this account.
  case CmOpcode::AddContact:
    if (f.isEmpty())
      break;
    // Adding someone who asked first is accepting the request.
    if (!RefuseWhileWarmingUp(c, net_.store.Request(f[0], me) ? "accept" : "add", f[0]))
      AddContactFor(me, f[0], f.value(1));
    break;
  case CmOpcode::RemoveContact:
    if (!f.isEmpty() && !RefuseWhileWarmingUp(c, "remove", f[0]))
      RemoveContact(me, f[0]);
    break;
  case CmOpcode::DenyContactRequest:
    if (!f.isEmpty() && !RefuseWhileWarmingUp(c, "deny", f[0]))
      DenyRequest(me, f[0]);
    break;
  // An empty status or "Available" is stored as "-". "Idle" in any case becomes "Idle-" plus the
  // time, for example "Idle-45000.250000" at 45000.25 days. The room gets the client's raw text,
  // not the rewritten or shortened one.
  case CmOpcode::SetStatus: {
    QString status = f.value(0).left(kMaxStatusLength);
    if (status.isEmpty() || status == QLatin1String("Available"))
      status = QStringLiteral("-");
    const double now = DateTimeToServerDays(net_.clock.Now());
    // Idle is passed on with the moment it began, so contacts count from it.
    if (status.compare(QLatin1String("Idle"), Qt::CaseInsensitive) == 0)
      status = QStringLiteral("Idle-") + TLocalNetContext::DaysText(now);
    net_.store.SetStatus(me, status, now);
    net_.SaveState();
    AnnounceStatus(me);
    // The room sees the status as it was set.
    StatusInRoom(me, f.value(0));
    break;
  }
  case CmOpcode::PictureChanged: {
    // Only .png pictures are passed on. The account's own connection gets the fields after the
    // first, while watchers get every field.
    const QStringList picture = PictureOf(me);
    if (picture[2] != QLatin1String(".png"))
      break;
    c.Send(CmOpcode::OwnPictureChanged, picture.mid(1));
    for (const QString &watcher : net_.Watchers(me))
      SendPresence(watcher, CmOpcode::ContactPicture, ChatMsg::ContactPicture, picture, picture);
    break;
  }
  // Merges every watcher's status history into one list ordered by time. The stable sort keeps
  // entries with equal times in watcher order.
  case CmOpcode::RequestStatusHistory: {
    struct TLine {
      double time;
      QString text;
    };
    QList<TLine> lines;
    for (const QString &contact : net_.Watchers(me))
      for (const TStatusEntry &e : net_.store.StatusHistory(contact))
        lines.append(
            {e.time, contact + u'\x1B' + TLocalNetContext::DaysText(e.time) + u'\x1B' + e.status});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TLine &a, const TLine &b) { return a.time < b.time; });
    QStringList out;
    for (const TLine &line : lines)
      out.append(line.text);
    if (!out.isEmpty())
      c.Send(CmOpcode::StatusHistory, out);
    break;
  }
  // Each watcher shown online gets a ContactOnlineEx, the same fields AnnounceOnline sends.
  case CmOpcode::RequestContactStates:
    for (const QString &contact : net_.Watchers(me))
      if (ShownOnline(contact))
        c.Send(CmOpcode::ContactOnlineEx, OnlineExFields(contact));
    break;
  default:
    break;
  }
}

// The message carries no fields; it goes to every contact connection of the account.
void TLocalNetContacts::ContactListChanged(const QString &account) {
  for (TServerConnection *c : net_.contact.ConnectionsOf(account))
    c->Send(CmOpcode::ContactListChanged, {});
}

// An unknown target or yourself gets ContactAddFailed on all of the sender's contact connections.
// An already confirmed contact does nothing. Only a new entry is counted against kMaxContacts, so
// re-adding a pending one still goes through. If the target asked first or still keeps the sender,
// both sides become Confirmed at once. Otherwise the sender's side goes Pending and a request is
// stored.
void TLocalNetContacts::AddContactFor(const QString &from, const QString &to,
                                      const QString &message) {
  const TLocalAccount *sender = net_.store.Find(from);
  if (!sender)
    return;
  const auto mine = net_.contact.ConnectionsOf(sender->name);
  const TLocalAccount *target = net_.store.Find(to);
  if (!target || SameName(target->name, sender->name)) {
    for (TServerConnection *c : mine)
      c->Send(CmOpcode::ContactAddFailed, {to});
    return;
  }
  const auto existing = net_.store.ContactState(sender->name, target->name);
  if (existing == TContactState::Confirmed)
    return;
  if (!existing && net_.store.ContactCount(sender->name) >= TLocalNetStore::kMaxContacts) {
    for (TServerConnection *c : mine)
      c->Send(CmOpcode::ContactListFull, {});
    return;
  }
  const bool theyAsked = net_.store.Request(target->name, sender->name).has_value();
  const bool theyKeepUs =
      net_.store.ContactState(target->name, sender->name) == TContactState::Confirmed;
  if (theyAsked || theyKeepUs) {
    // Accepting a request, or adding back someone who kept us: agreed by both.
    net_.store.SetContact(sender->name, target->name, TContactState::Confirmed);
    net_.store.SetContact(target->name, sender->name, TContactState::Confirmed);
    net_.store.RemoveRequest(target->name, sender->name);
    net_.store.RemoveRequest(sender->name, target->name);
    net_.SaveState();
    ContactListChanged(sender->name);
    ContactListChanged(target->name);
    if (ShownOnline(target->name))
      for (TServerConnection *c : mine)
        c->Send(CmOpcode::ContactOnlineEx, OnlineExFields(target->name));
    if (ShownOnline(sender->name))
      for (TServerConnection *c : net_.contact.ConnectionsOf(target->name))
        c->Send(CmOpcode::ContactOnlineEx, OnlineExFields(sender->name));
    return;
  }
  net_.store.SetContact(sender->name, target->name, TContactState::Pending);
  if (!net_.store.AddRequest({sender->name, target->name, message})) {
    // The Pending entry is undone so a refused request leaves no half-made contact.
    net_.store.RemoveContact(sender->name, target->name);
    return; // the other side has too many unanswered requests
  }
  net_.SaveState();
  // A bot that takes the request through DemoRequest gets no ContactRequestReceived. The request
  // has already been stored and saved by then.
  if (target->bot && DemoRequest(sender->name))
    return;
  // An offline account gets the request at its next contact sign-in.
  for (TServerConnection *c : net_.contact.ConnectionsOf(target->name))
    c->Send(CmOpcode::ContactRequestReceived, RequestFields(sender->name, message));
}

// Does nothing unless the sender keeps the target. Removes both directions and the sender's own
// outgoing request. Only the other side is told, and only if it had the entry.
void TLocalNetContacts::RemoveContact(const QString &from, const QString &to) {
  const TLocalAccount *sender = net_.store.Find(from);
  const TLocalAccount *target = net_.store.Find(to);
  if (!sender || !target || !net_.store.ContactState(sender->name, target->name))
    return;
  // A contact is shared: removing it ends it for both sides.
  net_.store.RemoveContact(sender->name, target->name);
  net_.store.RemoveRequest(sender->name, target->name);
  if (net_.store.ContactState(target->name, sender->name)) {
    net_.store.RemoveContact(target->name, sender->name);
    SendPresence(target->name, CmOpcode::ContactRemoved, CmOpcode::ContactRemoved, {sender->name},
                 {sender->name});
  }
  net_.SaveState();
}

// For example, with a 30000 ms warm-up, a start at tick 1000 and a tick of 20000 now, 19000 is
// below 30000, so the action is refused. Ticks are milliseconds here, because they are compared
// with contactWarmupMs.
bool TLocalNetContacts::RefuseWhileWarmingUp(TServerConnection &c, const char *action,
                                             const QString &name) {
  if (net_.clock.TickCount() - net_.startTick >= net_.options.contactWarmupMs)
    return false;
  c.Send(CmOpcode::ContactActionRefused, {QLatin1String(action), name});
  return true;
}

// Drops the request and the requester's Pending entry. An online requester is told at once;
// otherwise the denial is stored and sent at its next contact sign-in.
void TLocalNetContacts::DenyRequest(const QString &from, const QString &requester) {
  const TLocalAccount *me = net_.store.Find(from);
  const auto request = net_.store.Request(requester, from);
  if (!me || !request)
    return; // only a request addressed to this account can be denied
  net_.store.RemoveRequest(request->from, me->name);
  net_.store.RemoveContact(request->from, me->name);
  const auto theirs = net_.contact.ConnectionsOf(request->from);
  for (TServerConnection *c : theirs)
    c->Send(CmOpcode::ContactRequestDenied, {me->name});
  if (theirs.empty())
    net_.store.AddDenial(request->from, me->name);
  net_.SaveState();
}

// The picture fields followed by the status. AnnounceOnline reads ex[3] as the status, so it
// expects exactly three picture fields.
QStringList TLocalNetContacts::OnlineExFields(const QString &account) const {
  return PictureOf(account) << net_.store.Status(account);
}

// The chat connection is used only when the watcher has no contact connection at all, so a client
// with both never gets the message twice.
void TLocalNetContacts::SendPresence(const QString &watcher, std::uint8_t contactOpcode,
                                     std::uint8_t chatOpcode, const QStringList &contactFields,
                                     const QStringList &chatFields) {
  const auto viaContact = net_.contact.ConnectionsOf(watcher);
  for (TServerConnection *c : viaContact)
    c->Send(contactOpcode, contactFields);
  if (viaContact.empty())
    for (TServerConnection *c : net_.chat.ConnectionsOf(watcher))
      c->Send(chatOpcode, chatFields);
}

// Chat connections get only the first three fields. A status other than "-" then follows as a
// separate ContactStatus.
void TLocalNetContacts::AnnounceOnline(const QString &account) {
  const QStringList ex = OnlineExFields(account);
  const QStringList chat = ex.mid(0, 3);
  for (const QString &watcher : net_.Watchers(account)) {
    SendPresence(watcher, CmOpcode::ContactOnlineEx, ChatMsg::ContactOnline, ex, chat);
    // The chat connection's online message carries no status.
    if (net_.contact.ConnectionsOf(watcher).empty() && ex[3] != QLatin1String("-"))
      for (TServerConnection *c : net_.chat.ConnectionsOf(watcher))
        c->Send(ChatMsg::ContactStatus, {ex[0], ex[3]});
  }
}

// Falls back to the given text when the account no longer exists in the store, so watchers still
// get a name.
void TLocalNetContacts::AnnounceOffline(const QString &account) {
  const QString name = net_.store.Find(account) ? net_.store.Find(account)->name : account;
  for (const QString &watcher : net_.Watchers(account))
    SendPresence(watcher, CmOpcode::ContactOffline, ChatMsg::ContactOffline, {name}, {name});
}

// Nothing is announced while the account is hidden or offline. Watchers that have it shown online
// get the name and the stored status.
void TLocalNetContacts::AnnounceStatus(const QString &account) {
  if (!ShownOnline(account))
    return;
  const QStringList fields{net_.store.Find(account)->name, net_.store.Status(account)};
  for (const QString &watcher : net_.Watchers(account))
    SendPresence(watcher, CmOpcode::ContactStatus, ChatMsg::ContactStatus, fields, fields);
}
