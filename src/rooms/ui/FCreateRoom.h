#pragma once
// TfrmCreateRoom ("Create Room"): a new room's name, whether it is private
// and its topic, checked before the creation is sent. TfrmCreateRoomInfo
// ("Important Information"): the terms that come with a room.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmCreateRoomInfo : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCreateRoomInfo(QWidget *parent = nullptr);
  QPushButton *btnClose = nullptr;
};

class TfrmCreateRoom : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCreateRoom(QWidget *parent = nullptr);

  // Sends the creation (name, private, topic).
  std::function<void(const QString &name, bool isPrivate, const QString &topic)> Create;
  // Error boxes; unset: the program's message box.
  std::function<void(const QString &text)> ShowError;

  // Shows the dialog with the focus on the name.
  void Open();
  // "Create Room": the first fault is reported and the dialog stays; else
  // the creation is sent and the dialog closes.
  void CreateRoom();
  // The server has a room of that name: the error, then the dialog again.
  void RoomExists();

  QLineEdit *edName = nullptr;
  QCheckBox *cbInviteOnly = nullptr;
  QLineEdit *edTopic = nullptr;
  QPushButton *btnInfo = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnCreate = nullptr;
  TfrmCreateRoomInfo *frmCreateRoomInfo = nullptr;

protected:
  void done(int result) override;

private:
  void Error(const QString &text);
};
