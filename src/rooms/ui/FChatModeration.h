#pragma once
// The room window's moderation controls: the member menu's "Kick User",
// "Make User Moderator" and "Voice Ban User" (miKick, miMakeMod, miVoiceBan),
// the "Room Moderation" button (btnRoomMod) with its menu (pmRoomMod), and
// the list and log windows. What is offered follows TRoomModeration; every
// command asks first where it should and then goes to the server.

#include "rooms/CRoomModeration.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QWidget;
class TfrmBanList;
class TfrmModLog;

class TChatModeration : public QObject {
  Q_OBJECT
public:
  // Builds the controls; the window places btnRoomMod.
  TChatModeration(QWidget &window, TRoomModeration &moderation);
  ~TChatModeration() override;

  // Adds the member commands for the member to a member menu that opens.
  void AddMemberItems(QMenu &menu, const QString &name);

  // Asked before a member command is sent; unset: the program's Yes/No box.
  std::function<bool(const QString &question)> AskYesNo;

  QPushButton *btnRoomMod = nullptr;
  QMenu *pmRoomMod = nullptr;
  QAction *miKick = nullptr;
  QAction *miMakeMod = nullptr;
  QAction *miVoiceBan = nullptr;
  QAction *miSetToPrivate = nullptr;
  QAction *miSetToPublic = nullptr;
  QAction *miSetToAdult = nullptr;
  QAction *miSetToGeneral = nullptr;
  QAction *miBanList = nullptr;
  QAction *miModList = nullptr;
  QAction *miVoiceBanList = nullptr;
  QAction *miAutoGreet = nullptr;
  QAction *miAutoGreetEdit = nullptr;
  QAction *miViewModerationLog = nullptr;
  TfrmBanList *frmBanList = nullptr;
  TfrmBanList *frmModList = nullptr;
  TfrmBanList *frmVoiceBanList = nullptr;
  TfrmModLog *frmModLog = nullptr;

signals:
  // The auto-greeting items; the room's greeting binds them.
  void autoGreetToggled(bool on);
  void autoGreetEditWanted();

private:
  void Follow();
  void Run(const TRoomModeration::TStep &step);

  QWidget &window_;
  TRoomModeration &moderation_;
  QString memberName_; // the member the member menu opened for
};
