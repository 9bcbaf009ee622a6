#include "shell/CContactRequests.h"

#include "common/UText.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"

TContactRequests::TContactRequests(TSessionSupervisor &session, QObject *parent)
    : QObject(parent), session_(session) {
  using S = TSessionSupervisor;
  connect(&session, &S::contactRequestReceived, this, &TContactRequests::HandleRequestReceived);
  connect(&session, &S::contactRequestDenied, this, &TContactRequests::HandleRequestDenied);
  connect(&session, &S::contactAddFailed, this, &TContactRequests::HandleAddFailed);
  connect(&session, &S::contactActionRefused, this, &TContactRequests::HandleActionRefused);
}

bool TContactRequests::ContactConnectionUp() {
  if (session_.CMClient().IsConnected())
    return true;
  emit errorRaised(QString::fromUtf16(kContactServerWaitText));
  return false;
}

void TContactRequests::EnterContact(const QString &name) {
  session_.Contacts().AddLocalContact(name);
  emit contactEntered(name);
}

// ---------------------------------------------------------------- adding

bool TContactRequests::CanAddContact() {
  return ContactConnectionUp();
}

bool TContactRequests::AddContact(const QString &typedName, const QString &message) {
  const QString name = typedName.trimmed();
  if (name.isEmpty())
    return false;
  // The connection may have dropped while the dialog was open.
  if (!ContactConnectionUp())
    return false;
  if (SameName(name, session_.UserName())) {
    emit errorRaised(QStringLiteral("You cannot add yourself!"));
    return false;
  }
  if (session_.Contacts().Buddies().Contains(name)) {
    emit errorRaised(QStringLiteral("That person is already on your contact list!"));
    return false;
  }
  EnterContact(name);
  session_.CMClient().AddContact(name, message);
  return true;
}

// ---------------------------------------------------------------- answering

void TContactRequests::AcceptRequest(const QString &requester) {
  if (!ContactConnectionUp())
    return;
  if (session_.Contacts().Buddies().Contains(requester)) {
    emit errorRaised(QStringLiteral("That person is already on your buddy list!"));
    return;
  }
  EnterContact(requester);
  session_.CMClient().AddContact(requester, QString());
}

void TContactRequests::DenyRequest(const QString &requester) {
  if (!ContactConnectionUp())
    return;
  session_.CMClient().DenyContactRequest(requester);
}

void TPendingRequest::Accept() {
  if (answered_)
    return;
  answered_ = true;
  requests_.AcceptRequest(requester_);
}

void TPendingRequest::Refuse() {
  if (answered_)
    return;
  answered_ = true;
  requests_.DenyRequest(requester_);
}

void TPendingRequest::Closed() {
  Refuse();
}

// ---------------------------------------------------------------- events

void TContactRequests::HandleRequestReceived(const QString &requester, const QString &message) {
  if (requester.trimmed().isEmpty())
    return;
  // Refused at once, without asking: the user chose so, or is gaming.
  if (session_.Prefs().reqReject || session_.OwnStatus().GameMode()) {
    session_.CMClient().DenyContactRequest(requester);
    return;
  }
  // A contact needs no answer; a blocked person gets none at all.
  if (session_.Contacts().Buddies().Contains(requester) ||
      session_.Prefs().blockList.Contains(requester))
    return;
  emit requestArrived(requester, message);
}

void TContactRequests::HandleRequestDenied(const QString &name) {
  session_.Contacts().HandleContactRemoved(name);
  emit requestDenied(name);
}

void TContactRequests::HandleAddFailed(const QString &name) {
  session_.Contacts().HandleContactRemoved(name);
  emit errorRaised(QStringLiteral("You have attempted to add buddy: ") + name +
                   QStringLiteral(" - This user does not exist."));
}

void TContactRequests::HandleActionRefused(const QString &action, const QString &name) {
  const auto is = [&action](const char *word) {
    return action.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  };
  if (is("accept") || is("add")) {
    // The person entered at the add leaves again.
    session_.Contacts().HandleContactRemoved(name);
  } else if (is("remove")) {
    // The person taken out at the removal comes back.
    if (!session_.Contacts().Buddies().Contains(name))
      EnterContact(name);
  } else if (!is("deny")) {
    return;
  }
  // A refused denial leaves nothing to undo: answering "No" took no one off the
  // list. The request stays with the server and comes again at the next sign-in.
  emit errorRaised(QString::fromUtf16(kActionRefusedText));
}
