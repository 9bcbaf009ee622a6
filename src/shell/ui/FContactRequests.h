#pragma once
// The small windows of contact requests: "Add Contact" (TfrmAddBuddy), a
// request for the user (TfrmAdded, one per request), "Request Denied"
// (TfrmDenied) and "Send Private Message" (TfrmSendPM), and TRequestWindows,
// which opens them as the requests logic and the user ask. Names and messages
// from other users are shown as plain text.

#include "shell/CContactRequests.h"

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Add Contact": the name and a message; "Add" goes on, "Cancel" does not.
class TfrmAddBuddy : public QDialog {
public:
  explicit TfrmAddBuddy(QWidget *parent = nullptr);
  QLineEdit *edUsername = nullptr;
  QLineEdit *edMsg = nullptr;
  QPushButton *btnAdd = nullptr;
  QPushButton *btnCancel = nullptr;
};

// "Contact Request": a request for the user, answered once. Closing it
// unanswered refuses the request.
class TfrmAdded : public QWidget {
public:
  TfrmAdded(TContactRequests &requests, const QString &requester, const QString &message,
            QWidget *parent = nullptr);
  const TPendingRequest &Request() const { return request_; }

  QLineEdit *edUsername = nullptr;
  QPlainTextEdit *edMsg = nullptr;
  QPushButton *btnYes = nullptr;
  QPushButton *btnNo = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  TPendingRequest request_;
};

// "Request Denied": who denied the user's request.
class TfrmDenied : public QWidget {
public:
  explicit TfrmDenied(const QString &name, QWidget *parent = nullptr);
  QLineEdit *edUsername = nullptr;
  QPushButton *btnClose = nullptr;
};

// "Send Private Message": the name to write to.
class TfrmSendPM : public QDialog {
public:
  explicit TfrmSendPM(QWidget *parent = nullptr);
  QLineEdit *edUsername = nullptr;
  QPushButton *btnOK = nullptr;
  QPushButton *btnCancel = nullptr;
};

class TRequestWindows : public QObject {
public:
  // Boxes and dialogs are placed over the parent (the main window).
  TRequestWindows(TContactRequests &requests, QWidget *parent);

  // Tool bar "Add", menu "Add Contact", a conversation's Add (with the
  // partner's name): needs the contact connection, then asks.
  void ShowAddContact(const QString &name = QString());
  // Tool bar "Message", menu "Send a Private Message".
  void ShowSendMessage();

  // Starts a conversation with the name the user chose, without a message.
  // The conversation manager binds it (and lets the name write to the user
  // while the window stays open).
  std::function<void(const QString &name)> OpenConversation;
  // The error box; tests replace it so nothing blocks.
  std::function<void(const QString &text)> ShowError;

private:
  TContactRequests &requests_;
  QWidget *parent_;
};
