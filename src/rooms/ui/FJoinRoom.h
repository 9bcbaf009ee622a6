#pragma once
// The join box of "Join Chat": a room name (edRoom, offering the rooms of
// "RoomList.ini", which starts with the lobby), "Join" and "Cancel".

#include <QDialog>

#include <functional>

class QComboBox;

class TfrmJoinRoom : public QDialog {
  Q_OBJECT
public:
  // Reads "RoomList.ini" of the program folder; a missing file is written
  // with the lobby.
  TfrmJoinRoom(const QString &programFolder, std::function<void(const QString &room)> join,
               QWidget *parent = nullptr);

  QComboBox *edRoom = nullptr;

  // The rooms of the file, seeded with the lobby when it has none.
  static QStringList RoomList(const QString &programFolder);

private:
  void Join();
  QString programFolder_;
  std::function<void(const QString &room)> join_;
};
