/*
 * Collects offline private messages handed over after sign-in and filters them by the
 * private-message rule. Accepted messages go into a list that the window follows through the
 * added, removed and cleared signals. Messages refused before the first contact list arrives are
 * held in waiting_ and judged once more when that list loads, because the contacts-only rule
 * depends on it. RespondTo gathers every message of one sender and feeds them through the delivery
 * hook.
 */
#include "shell/COfflineMessages.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"

#include <algorithm>
#include <utility>

TOfflineMessages::TOfflineMessages(TSessionSupervisor &session, QObject *parent)
    : QObject(parent), session_(session) {
  connect(&session, &TSessionSupervisor::offlineMessage, this,
          &TOfflineMessages::HandleOfflineMessage);
  connect(&session.Contacts(), &TContactsController::listLoaded, this,
          &TOfflineMessages::ContactListArrived);
}

void TOfflineMessages::ContactListArrived() {
  // std::exchange sets the flag and returns its old value, so only the first contact list of the
  // run replays the waiting messages.
  if (std::exchange(contactListSeen_, true))
    return;
  // waiting_ is emptied before the replay, so messages refused a second time are dropped, not
  // kept.
  const QList<TWaiting> waiting = std::exchange(waiting_, {});
  for (const TWaiting &message : waiting)
    if (Accepts(message.sender))
      List(message.sender, message.sent, message.text);
}

bool TOfflineMessages::Accepts(const QString &sender) const {
  // A set hook replaces the whole built-in rule, including the Game Mode and block-list checks.
  if (AcceptsMessagesFrom)
    return AcceptsMessagesFrom(sender);
  const TPreferences &prefs = session_.Prefs();
  if (session_.OwnStatus().GameMode() || prefs.blockList.Contains(sender))
    return false;
  switch (prefs.pms) {
  case TWhoRule::Nobody:
    return false;
  case TWhoRule::Anyone:
    return true;
  case TWhoRule::ContactsOnly:
    break;
  }
  return session_.Contacts().Buddies().Contains(sender);
}

void TOfflineMessages::HandleOfflineMessage(const QString &sender, const QDateTime &sent,
                                            const QString &text) {
  if (sender.trimmed().isEmpty())
    return;
  if (!Accepts(sender)) {
    // No time sent: it counts from when it arrived, also while it waits.
    if (!contactListSeen_)
      waiting_.append({sender, IsRealServerTime(sent) ? sent : session_.Clock().Now(), text});
    return;
  }
  List(sender, sent, text);
}

void TOfflineMessages::List(const QString &sender, const QDateTime &sent, const QString &text) {
  TMsgContainer message;
  message.sender = sender;
  // No time sent: the message is listed with the time it arrived.
  message.sent = IsRealServerTime(sent) ? sent : session_.Clock().Now();
  message.text = text;
  message.plainText = PlainCopy ? PlainCopy(text) : text;
  messages_.append(message);
  // The new row is always the last index, e.g. the third listed message emits row 2.
  emit messageAdded(int(messages_.size()) - 1);
  emit showWanted();
}

void TOfflineMessages::RespondTo(int row) {
  if (row < 0 || row >= messages_.size())
    return;
  const QString sender = messages_[row].sender;
  QList<const TMsgContainer *> run;
  // Senders are matched with SameName, not ==, so every row SameName treats as the same sender is
  // gathered.
  for (const TMsgContainer &m : messages_)
    if (SameName(m.sender, sender))
      run.append(&m);
  // Oldest first; messages sent at the same moment keep the order they came in.
  std::stable_sort(run.begin(), run.end(), [](const TMsgContainer *a, const TMsgContainer *b) {
    return a->sent < b->sent;
  });
  if (!DeliverToConversation)
    return;
  // The hook may open a window and run events: deliver from copies.
  QList<TMsgContainer> copies;
  for (const TMsgContainer *m : run)
    copies.append(*m);
  // The separator goes first, with offline false and an invalid time; then each copied message
  // follows with offline true and its own time.
  DeliverToConversation(sender, QString(kSeparator), false, QDateTime());
  for (const TMsgContainer &m : copies)
    DeliverToConversation(m.sender, m.text, true, m.sent);
}

void TOfflineMessages::Remove(int row) {
  if (row < 0 || row >= messages_.size())
    return;
  messages_.removeAt(row);
  emit messageRemoved(row);
}

void TOfflineMessages::Clear() {
  messages_.clear();
  emit cleared();
}
