#pragma once
// TContactRequests: contacts made by request. The user adds a person with a
// short message; a request for the user is answered once, by hand or at once
// (Game Mode, "Automatically Reject Requests"); the contact server's denials,
// "no such user" answers and refusals of an action it cannot do yet change the
// local contact list and tell the user. Requests arrive on either connection;
// every contact action goes out on the contact connection.
//
// It listens to the session's contact-request signals and raises its own for
// the windows: a request to ask about, a denial to show, an error box.

#include <QObject>
#include <QString>

class TSessionSupervisor;

// The answer to a refused action and the text shown when the contact
// connection is down.
inline constexpr char16_t kContactServerWaitText[] =
    u"Please wait while Kivora Messenger connects to the contact management server to perform "
    u"this action.";
inline constexpr char16_t kActionRefusedText[] =
    u"Unfortunately that action cannot be completed at this time. Please wait for the Contact "
    u"Management system to fully initialize and try again.";

class TContactRequests : public QObject {
  Q_OBJECT
public:
  explicit TContactRequests(TSessionSupervisor &session, QObject *parent = nullptr);

  // ---- adding a contact (tool bar "Add", menu "Add Contact", a conversation's Add)
  // Whether the add dialog may open: the contact connection must be up, else
  // the wait error is raised.
  bool CanAddContact();
  // "Add" of the dialog. Refuses the user's own name (any letter case) and a
  // contact already listed; otherwise enters the person in the list at once,
  // offline, and sends the request. True when the request went out.
  bool AddContact(const QString &name, const QString &message);

  // ---- answering a request (the request window)
  // "Yes, Add Them!": adds the requester with an empty message.
  void AcceptRequest(const QString &requester);
  // "No Thanks!" or the window closed unanswered.
  void DenyRequest(const QString &requester);

  // ---- events of either connection (bound to the session's signals)
  void HandleRequestReceived(const QString &requester, const QString &message);
  void HandleRequestDenied(const QString &name);
  void HandleAddFailed(const QString &name);
  void HandleActionRefused(const QString &action, const QString &name);

signals:
  // A request to put to the user (a request window each, not modal).
  void requestArrived(const QString &requester, const QString &message);
  // That person denied the user's request (the "Request Denied" window).
  void requestDenied(const QString &name);
  // A refusal the user must acknowledge (an error box with OK).
  void errorRaised(const QString &text);
  // The person was entered in the contact list here (an add, or an undone
  // removal): the room repaints its user list, an open conversation with the
  // person disables its Add button and enables its picture toggle.
  void contactEntered(const QString &name);

private:
  bool ContactConnectionUp();
  void EnterContact(const QString &name);

  TSessionSupervisor &session_;
};

// The answer of one request window. A request is answered exactly once: "Yes"
// adds, "No" denies, and closing the window unanswered denies; whatever comes
// after the first answer sends nothing.
class TPendingRequest {
public:
  TPendingRequest(TContactRequests &requests, QString requester, QString message)
      : requests_(requests), requester_(std::move(requester)), message_(std::move(message)) {}

  const QString &Requester() const { return requester_; }
  const QString &Message() const { return message_; }
  bool Answered() const { return answered_; }

  void Accept();
  void Refuse();
  void Closed();

private:
  TContactRequests &requests_;
  QString requester_;
  QString message_;
  bool answered_ = false;
};
