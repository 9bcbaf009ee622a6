/*
 * Builds the small windows of contact requests and the object that opens them. TRequestWindows
 * listens to TContactRequests: an error shows a box over the main window, an arriving request
 * opens its own TfrmAdded, and a denial opens a TfrmDenied. Those last two are parentless windows
 * deleted on close. The user's own "Add Contact" and "Send Private Message" dialogs open
 * window-modal through open(), are deleted on close, and pass their fields to the requests logic
 * or to OpenConversation only when accepted.
 */
#include "shell/ui/FContactRequests.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Kivora Messenger");

// Labels show plain text only, so a name holding markup is shown as written and never rendered.
QLabel *MakeLabel(QWidget *parent, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A field that shows a name from outside: read-only plain text.
QLineEdit *MakeNameField(QWidget *parent, const QString &text, const QString &accessibleName) {
  auto *edit = new QLineEdit(text, parent);
  // Every name field gets the object name "edUsername", whichever window holds it.
  edit->setObjectName(QStringLiteral("edUsername"));
  edit->setReadOnly(true);
  edit->setAccessibleName(accessibleName);
  return edit;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  // The stretch comes first, so the buttons sit at the right end of the row, in the order given.
  row->addStretch(1);
  for (QPushButton *button : buttons)
    row->addWidget(button);
  return row;
}

} // namespace

// ---------------------------------------------------------------- TfrmAddBuddy

TfrmAddBuddy::TfrmAddBuddy(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAddBuddy"));
  setWindowTitle(QStringLiteral("Add Contact"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  edUsername = new QLineEdit(this);
  edUsername->setObjectName(QStringLiteral("edUsername"));
  edUsername->setAccessibleName(QStringLiteral("Username"));
  edMsg = new QLineEdit(this);
  edMsg->setObjectName(QStringLiteral("edMsg"));
  edMsg->setAccessibleName(QStringLiteral("Message"));
  form->addRow(MakeLabel(this, QStringLiteral("Username:")), edUsername);
  form->addRow(MakeLabel(this, QStringLiteral("Message:")), edMsg);
  layout->addLayout(form);
  btnAdd = MakeButton(this, "btnAdd", QStringLiteral("Add"));
  // As the default button, Add accepts the dialog when Return is pressed in either field.
  btnAdd->setDefault(true);
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  layout->addLayout(ButtonRow({btnAdd, btnCancel}));
  // The dialog only accepts or rejects. What an accepted dialog does is connected in
  // TRequestWindows::ShowAddContact.
  connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- TfrmAdded

TfrmAdded::TfrmAdded(TContactRequests &requests, const QString &requester, const QString &message,
                     QWidget *parent)
    : QWidget(parent, Qt::Window), request_(requests, requester, message) {
  setObjectName(QStringLiteral("frmAdded"));
  setWindowTitle(QStringLiteral("Contact Request"));
  // The window deletes itself when closed; TRequestWindows creates it with new and keeps no
  // pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(
      MakeLabel(this, QStringLiteral("The following user added you to their contact list:")));
  // The requester's name sits in a read-only field, so it can be selected and copied but not
  // changed.
  edUsername = MakeNameField(this, requester, QStringLiteral("Requester"));
  layout->addWidget(edUsername);
  layout->addWidget(MakeLabel(this, QStringLiteral("With message:")));
  edMsg = new QPlainTextEdit(this);
  edMsg->setObjectName(QStringLiteral("edMsg"));
  edMsg->setReadOnly(true);
  // setPlainText keeps the message from being read as rich text.
  edMsg->setPlainText(message);
  edMsg->setAccessibleName(QStringLiteral("Request message"));
  layout->addWidget(edMsg);
  layout->addWidget(MakeLabel(this, QStringLiteral("Would you like to add them to yours?")));
  btnYes = MakeButton(this, "btnYes", QStringLiteral("Yes, Add Them!"));
  btnNo = MakeButton(this, "btnNo", QStringLiteral("No Thanks!"));
  layout->addLayout(ButtonRow({btnYes, btnNo}));
  // After Accept or Refuse, close() still runs closeEvent, so Closed() is called after the answer
  // too.
  connect(btnYes, &QPushButton::clicked, this, [this] {
    request_.Accept();
    close();
  });
  connect(btnNo, &QPushButton::clicked, this, [this] {
    request_.Refuse();
    close();
  });
}

void TfrmAdded::closeEvent(QCloseEvent *event) {
  // Closed without an answer: that is a "no". After an answer nothing more goes.
  request_.Closed();
  event->accept();
}

// ---------------------------------------------------------------- TfrmDenied

TfrmDenied::TfrmDenied(const QString &name, QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmDenied"));
  setWindowTitle(QStringLiteral("Request Denied"));
  // Also deleted on close, since it is created with new and never kept.
  setAttribute(Qt::WA_DeleteOnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(
      MakeLabel(this, QStringLiteral("The following user denied your contact request:")));
  edUsername = MakeNameField(this, name, QStringLiteral("User who denied"));
  layout->addWidget(edUsername);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  layout->addLayout(ButtonRow({btnClose}));
  // Close is the only button; the window's own close box does the same.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

// ---------------------------------------------------------------- TfrmSendPM

TfrmSendPM::TfrmSendPM(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSendPM"));
  setWindowTitle(QStringLiteral("Send Private Message"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  edUsername = new QLineEdit(this);
  edUsername->setObjectName(QStringLiteral("edUsername"));
  edUsername->setAccessibleName(QStringLiteral("User to Message"));
  form->addRow(MakeLabel(this, QStringLiteral("User to Message:")), edUsername);
  layout->addLayout(form);
  btnOK = MakeButton(this, "btnOK", QStringLiteral("OK"));
  // As the default button, OK accepts the dialog when Return is pressed in the name field.
  btnOK->setDefault(true);
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  layout->addLayout(ButtonRow({btnOK, btnCancel}));
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ---------------------------------------------------------------- TRequestWindows

TRequestWindows::TRequestWindows(TContactRequests &requests, QWidget *parent)
    : QObject(parent), requests_(requests), parent_(parent) {
  // The default error box sits over the main window. A test may replace it or clear it, and the
  // connection below checks for an empty function before calling.
  ShowError = [this](const QString &text) { ShowErrorBox(parent_, kTitle, text); };
  connect(&requests, &TContactRequests::errorRaised, this, [this](const QString &text) {
    if (ShowError)
      ShowError(text);
  });
  connect(&requests, &TContactRequests::requestArrived, this,
          [this](const QString &requester, const QString &message) {
            // Not modal, one per request: several may be open at once.
            auto *window = new TfrmAdded(requests_, requester, message);
            window->show();
          });
  connect(&requests, &TContactRequests::requestDenied, this, [](const QString &name) {
    // The same holds for a denial: each one opens a parentless window that deletes itself on
    // close.
    auto *window = new TfrmDenied(name);
    window->show();
  });
}

void TRequestWindows::ShowAddContact(const QString &name) {
  // When CanAddContact says no, no dialog opens here.
  if (!requests_.CanAddContact())
    return;
  auto *dialog = new TfrmAddBuddy(parent_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // A given name, such as a conversation partner's, is filled in; the default empty name leaves
  // the field empty.
  dialog->edUsername->setText(name);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    // Both fields are read as the dialog accepts and passed untrimmed to AddContact; Cancel or
    // Escape passes nothing.
    requests_.AddContact(dialog->edUsername->text(), dialog->edMsg->text());
  });
  // open() shows the dialog window-modal over the main window and returns at once, so the answer
  // arrives only through the accepted signal.
  dialog->open();
}

void TRequestWindows::ShowSendMessage() {
  auto *dialog = new TfrmSendPM(parent_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    // The name is trimmed. An empty name, or no OpenConversation set, does nothing.
    const QString name = dialog->edUsername->text().trimmed();
    if (!name.isEmpty() && OpenConversation)
      OpenConversation(name);
  });
  dialog->open();
}
