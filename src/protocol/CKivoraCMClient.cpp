/*
 * Builds the contact connection on TFrameSession. Login stores the name and password and opens the
 * connection; once the session key arrives, SendSignIn sends them. Commands become frames of
 * fields in the connection's mode. RegisterHandlers binds each server message to one event; the
 * session drops messages with too few fields, so the handlers can index up to their minimum. The
 * sign-in acceptance stops the session's sign-in time-out.
 */
#include "protocol/CKivoraCMClient.h"

TKivoraCMClient::TKivoraCMClient(TClock &clock, std::unique_ptr<TClientSocket> socket)
    : TFrameSession(clock, std::move(socket)) {
  RegisterHandlers();
}

void TKivoraCMClient::Login(const QString &userName, const QString &password, const QString &port,
                            const QString &serverAddress) {
  // The stored credentials stay as they are for the open connection; SendSignIn reads them later,
  // when the key reply arrives.
  if (IsConnected())
    return;
  userName_ = userName;
  password_ = password;
  // Without this, an earlier Logout or refusal would still count as an expected end and suppress
  // OnReconnectWanted for the new connection.
  ClearEndFlags();
  OpenConnection(serverAddress, port.isEmpty() ? QString::fromLatin1(kDefaultPort) : port);
}

void TKivoraCMClient::SendSignIn() {
  // The password travels only inside this enciphered sign-in.
  SendFields(CmOpcode::SignIn, {userName_, password_}, true);
}

void TKivoraCMClient::AddContact(const QString &userName, const QString &requestMessage) {
  SendFields(CmOpcode::AddContact, {userName, requestMessage});
}

void TKivoraCMClient::RemoveContact(const QString &userName) {
  SendFields(CmOpcode::RemoveContact, {userName});
}

void TKivoraCMClient::DenyContactRequest(const QString &userName) {
  SendFields(CmOpcode::DenyContactRequest, {userName});
}

void TKivoraCMClient::SetStatus(const QString &status, bool skipIfUnchanged) {
  QString text = status;
  // "Away (idle)" becomes "Idle"; "IDLE" equals "Idle" when case is ignored, so it is left as
  // written.
  if (text.contains(QLatin1String("idle"), Qt::CaseInsensitive) &&
      text.compare(QLatin1String("Idle"), Qt::CaseInsensitive) != 0)
    text = QStringLiteral("Idle");
  // The check sees the idle mapping but not the mapping to "-". lastStatusSent_ holds the mapped
  // text, so after "Available" went out as "-", a second "Available" does not match "-" and is
  // sent again.
  if (skipIfUnchanged && text.compare(lastStatusSent_, Qt::CaseInsensitive) == 0)
    return;
  // Empty text, "Available" in any letter case, and "-" itself all go out as "-".
  if (text.isEmpty() || text.compare(QLatin1String("Available"), Qt::CaseInsensitive) == 0 ||
      text == QLatin1String("-"))
    text = QStringLiteral("-");
  lastStatusSent_ = text;
  SendFields(CmOpcode::SetStatus, {text});
}

void TKivoraCMClient::PictureChanged() {
  Send(CmOpcode::PictureChanged, {});
}

void TKivoraCMClient::RequestStatusHistory() {
  Send(CmOpcode::RequestStatusHistory, {});
}

void TKivoraCMClient::RequestContactStates() {
  Send(CmOpcode::RequestContactStates, {});
}

void TKivoraCMClient::RegisterHandlers() {
  using namespace CmOpcode;
  // Each minimum field count guards the indexes that its handler reads.
  Handle(ServerPoke, 0, [this](const QStringList &) { Raise(OnServerPoke); });
  Handle(ContactRequestDenied, 1,
         [this](const QStringList &f) { Raise(OnContactRequestDenied, f[0]); });
  Handle(ContactListFull, 0, [this](const QStringList &) { Raise(OnContactListFull); });
  Handle(ContactRequestReceived, 2,
         [this](const QStringList &f) { Raise(OnContactRequestReceived, f[0], f[1]); });
  Handle(ContactAddFailed, 1, [this](const QStringList &f) { Raise(OnContactAddFailed, f[0]); });
  Handle(ContactStatus, 2, [this](const QStringList &f) { Raise(OnContactStatus, f[0], f[1]); });
  Handle(ContactList, 1, [this](const QStringList &f) { Raise(OnContactList, f); });
  Handle(ContactPicture, 3,
         [this](const QStringList &f) { Raise(OnContactPicture, f[0], f[1], f[2]); });
  Handle(OwnPictureChanged, 2,
         [this](const QStringList &f) { Raise(OnOwnPictureChanged, f[0], f[1]); });
  Handle(ContactRemoved, 1, [this](const QStringList &f) { Raise(OnContactRemoved, f[0]); });
  Handle(StatusHistory, 1, [this](const QStringList &f) { Raise(OnStatusHistory, f); });
  Handle(LoggedInElsewhere, 0, [this](const QStringList &) { Raise(OnLoggedInElsewhere); });
  // Stopping the timer keeps the sign-in time-out from closing an accepted connection once its
  // 8000 ms have passed.
  Handle(CmLoginAccepted, 0, [this](const QStringList &) {
    StopSignInTimeout();
    Raise(OnCmLoginAccepted);
  });
  // With one or two fields, the picture id and kind are empty. A second field is not used unless a
  // third one comes with it. {"ann","12","jpg","Busy"} raises OnContactOnlineEx(ann, 12, jpg) and
  // then OnContactStatus(ann, Busy); a fourth field that is empty or "-" raises no status.
  Handle(ContactOnlineEx, 1, [this](const QStringList &f) {
    const bool withPicture = f.size() >= 3;
    Raise(OnContactOnlineEx, f[0], withPicture ? f[1] : QString(), withPicture ? f[2] : QString());
    if (f.size() >= 4 && !f[3].isEmpty() && f[3] != QLatin1String("-"))
      Raise(OnContactStatus, f[0], f[3]);
  });
  Handle(ContactOffline, 1, [this](const QStringList &f) { Raise(OnContactOffline, f[0]); });
  Handle(ContactListChanged, 0, [this](const QStringList &) { Raise(OnContactListChanged); });
  Handle(ContactActionRefused, 2,
         [this](const QStringList &f) { Raise(OnContactActionRefused, f[0], f[1]); });
}
