/*
 * Join-room dialog: an editable combo is filled from RoomList when the dialog is built. Join trims
 * the entry, ignores a blank one, hands the room to the join callback and closes. RoomList reads
 * the key names of the "Rooms" section of RoomList.ini in the program folder.
 */
#include "rooms/ui/FJoinRoom.h"

#include "common/CIniFile.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The section holding the room names, and the room seeded when the section is empty.
const QString kSection = QStringLiteral("Rooms");
const QString kLobby = QStringLiteral("Lobby");
} // namespace

QStringList TfrmJoinRoom::RoomList(const QString &programFolder) {
  TIniFile file(QDir(programFolder).filePath(QStringLiteral("RoomList.ini")));
  QStringList rooms = file.ReadSection(kSection);
  // An empty or missing section gets a "Lobby" key with an empty value. Only key names matter.
  if (rooms.isEmpty()) {
    file.WriteString(kSection, kLobby, QString());
    (void)file.UpdateFile(); // a list that cannot be saved still offers the lobby
    rooms = {kLobby};
  }
  return rooms;
}

TfrmJoinRoom::TfrmJoinRoom(const QString &programFolder,
                           std::function<void(const QString &room)> join, QWidget *parent)
    : QDialog(parent), programFolder_(programFolder), join_(std::move(join)) {
  setObjectName(QStringLiteral("frmRoomList"));
  setWindowTitle(QStringLiteral("Join Chat"));
  setAccessibleName(QStringLiteral("Join Chat"));
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(QStringLiteral("Room:"), this);
  label->setTextFormat(Qt::PlainText);
  edRoom = new QComboBox(this);
  edRoom->setObjectName(QStringLiteral("edRoom"));
  edRoom->setAccessibleName(QStringLiteral("Room"));
  edRoom->setEditable(true);
  // Read once here; rooms joined later are not added to this combo.
  edRoom->addItems(RoomList(programFolder));
  label->setBuddy(edRoom);
  layout->addWidget(label);
  layout->addWidget(edRoom);
  auto *buttons = new QHBoxLayout;
  auto *btnJoin = new QPushButton(QStringLiteral("Join"), this);
  btnJoin->setObjectName(QStringLiteral("btnJoin"));
  btnJoin->setAccessibleName(QStringLiteral("Join"));
  btnJoin->setDefault(true);
  auto *btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAccessibleName(QStringLiteral("Cancel"));
  buttons->addStretch(1);
  buttons->addWidget(btnJoin);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnJoin, &QPushButton::clicked, this, &TfrmJoinRoom::Join);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmJoinRoom::Join() {
  // Trimmed, so " Lobby " joins "Lobby". A blank or whitespace-only entry leaves the dialog open.
  const QString room = edRoom->currentText().trimmed();
  if (room.isEmpty())
    return;
  // With no callback set, the dialog still closes.
  if (join_)
    join_(room);
  accept();
}
