#include "rooms/ui/FChat.h"

#include "settings/UProgramFolder.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TfrmChat::TfrmChat(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmChat"));
  setWindowTitle(QStringLiteral("Kivora Messenger"));
  resize(760, 520);
  auto *layout = new QVBoxLayout(this);
  display_ = new QListWidget(this);
  display_->setObjectName(QStringLiteral("lbDisplay"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("lblStatus"));
  status_->setTextFormat(Qt::PlainText);
  layout->addWidget(display_);
  layout->addWidget(status_);
}

void TfrmChat::SetRoomName(const QString &room) {
  roomName_ = room;
  setWindowTitle(room.isEmpty() ? QStringLiteral("Kivora Messenger") : room);
}

void TfrmChat::ShowInformation(const QString &text, const QString &icon) {
  information_.append(text);
  auto *item = new QListWidgetItem(text, display_);
  if (!icon.isEmpty())
    item->setIcon(QIcon(ProgramFile(QStringLiteral("Images/") + icon)));
}

void TfrmChat::ShowStatus(const QString &text) {
  status_->setText(text);
}

QString TfrmChat::StatusText() const {
  return status_->text();
}

void TfrmChat::EndVoiceSession() {
  voiceSession_ = false;
}

void TfrmChat::EndCamSession() {
  camSession_ = false;
}
