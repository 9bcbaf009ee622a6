/*
 * Two dialogs: a fixed notice about owning a room, and the Create Room form. CreateRoom checks the
 * name and topic with CreateRoomFault and reports the first fault through Error, leaving the
 * dialog open. Otherwise it calls the Create hook and accepts. done clears the name and the
 * private box on every close, and RoomExists reopens the form after the server refuses a name.
 */
#include "rooms/ui/FCreateRoom.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "rooms/CRoomListing.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCreateRoomInfo::TfrmCreateRoomInfo(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCreateRoomInfo"));
  setWindowTitle(QStringLiteral("Important Information"));
  setAccessibleName(QStringLiteral("Important Information"));
  auto *layout = new QVBoxLayout(this);
  auto *notice = new QLabel(
      QStringLiteral(
          "A room belongs to the member who created it. As its owner you are responsible for "
          "the room: its name, its topic and how it is run, including whom you let in, kick, "
          "ban or make a moderator.\n\n"
          "Every member remains responsible for what they post, say on voice and show on "
          "camera in any room. The network's terms of use apply in every room; rooms that "
          "break them are closed, and their owners may lose the right to create rooms."),
      this);
  notice->setObjectName(QStringLiteral("lblNotice"));
  // Plain text, so the notice is never read as rich text.
  notice->setTextFormat(Qt::PlainText);
  notice->setWordWrap(true);
  notice->setMinimumWidth(360);
  layout->addWidget(notice);
  auto *buttons = new QHBoxLayout;
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmCreateRoom::TfrmCreateRoom(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCreateRoom"));
  setWindowTitle(QStringLiteral("Create Room"));
  setAccessibleName(QStringLiteral("Create Room"));
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  edName->setAccessibleName(QStringLiteral("Room Name"));
  // One more than allowed, so an over-long name is reported rather than cut.
  edName->setMaxLength(kMaxRoomTextLength + 1);
  form->addRow(QStringLiteral("Room Name:"), edName);
  cbInviteOnly = new QCheckBox(QStringLiteral("Make This Room Private (Invite Only)"), this);
  cbInviteOnly->setObjectName(QStringLiteral("cbInviteOnly"));
  cbInviteOnly->setAccessibleName(cbInviteOnly->text());
  form->addRow(QString(), cbInviteOnly);
  edTopic = new QLineEdit(this);
  edTopic->setObjectName(QStringLiteral("edTopic"));
  edTopic->setAccessibleName(QStringLiteral("Topic"));
  // The topic gets the same one-over limit as the name, so it too is reported rather than cut.
  edTopic->setMaxLength(kMaxRoomTextLength + 1);
  form->addRow(QStringLiteral("Topic:"), edTopic);
  layout->addLayout(form);
  auto *buttons = new QHBoxLayout;
  btnInfo = MakeButton(this, "btnInfo", QStringLiteral("Important Information"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  btnCreate = MakeButton(this, "btnCreate", QStringLiteral("Create Room"));
  btnCreate->setDefault(true);
  buttons->addWidget(btnInfo);
  buttons->addStretch(1);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnCreate);
  layout->addLayout(buttons);
  // Built once and reused. show rather than exec keeps it modeless beside the form.
  frmCreateRoomInfo = new TfrmCreateRoomInfo(this);
  connect(btnInfo, &QPushButton::clicked, frmCreateRoomInfo, &QWidget::show);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCreate, &QPushButton::clicked, this, &TfrmCreateRoom::CreateRoom);
}

// Uses the ShowError hook if set, else a box titled with this dialog's title.
void TfrmCreateRoom::Error(const QString &text) {
  if (ShowError)
    ShowError(text);
  else
    ShowErrorBox(this, windowTitle(), text);
}

void TfrmCreateRoom::Open() {
  ShowWindow(this);
  edName->setFocus();
}

void TfrmCreateRoom::CreateRoom() {
  const QString name = edName->text();
  const QString topic = edTopic->text();
  // CreateRoomFault returns a message for the first problem, or nothing when both fields pass.
  if (const std::optional<QString> fault = CreateRoomFault(name, topic)) {
    Error(*fault);
    return;
  }
  // Create may be unset; the dialog still closes.
  if (Create)
    Create(name, cbInviteOnly->isChecked(), topic);
  // accept goes through done, which clears the name and the private box.
  accept();
}

// This comes after CreateRoom has already accepted, so done has emptied the name. The reopened
// form shows the kept topic with an empty name.
void TfrmCreateRoom::RoomExists() {
  Error(QStringLiteral("That room already exists. Please try again."));
  Open();
}

// Every close path (accept, reject or Escape) passes through here.
void TfrmCreateRoom::done(int result) {
  // The topic stays for the next room.
  edName->clear();
  cbInviteOnly->setChecked(false);
  QDialog::done(result);
}
