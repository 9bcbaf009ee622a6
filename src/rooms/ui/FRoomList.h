#pragma once
// TfrmRoomList ("Join Chat"): the room directory's window. Categories on the
// left, the network's rooms ("Rooms") and the users' rooms ("User Rooms") on
// the right, the room name box (edRoom) with "Join", "Cancel" and "Create
// Your Own Room" below. It shows its TRoomDirectory; the room name box is
// remembered in "RoomList.ini".

#include <QWidget>

#include <functional>

class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QTreeView;
class TRoomDirectory;

class TfrmRoomList : public QWidget {
  Q_OBJECT
public:
  static inline const QString kDefaultRoom = QStringLiteral("Kivora");

  // Reads "RoomList.ini" of the program folder.
  TfrmRoomList(TRoomDirectory &directory, const QString &programFolder, QWidget *parent = nullptr);
  ~TfrmRoomList() override;

  // Sends the join of a room.
  std::function<void(const QString &room)> Join;
  // Opens the room creation dialog.
  std::function<void()> CreateWanted;
  // Error boxes; unset: the program's message box.
  std::function<void(const QString &text)> ShowError;

  // The "Join" button: the room in the box, or the error when it is empty.
  void JoinRoom();
  // A click on a row of either room list.
  void RoomClicked(const QModelIndex &index);
  // Saves the room name box to "RoomList.ini".
  void SaveRoom() const;

  QListView *vstCategories = nullptr;
  QTreeView *vstRooms = nullptr;
  QTreeView *vstUserRooms = nullptr;
  QLineEdit *edRoom = nullptr;
  QPushButton *btnJoin = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnCreate = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void Error(const QString &text);

  TRoomDirectory &directory_;
  QString programFolder_;
};
