#pragma once
// TfrmBanList: one window class for the room's three name lists, the bans,
// the moderators and the voice bans. The server's list answer fills it and
// shows it; "Add" and "Remove" send the change and update the shown list at
// once (the server's list is the true one the next time it is asked for).

#include "rooms/CRoomModeration.h"

#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

class TfrmBanList : public QWidget {
  Q_OBJECT
public:
  TfrmBanList(TRoomModeration &moderation, TModList list, QWidget *parent = nullptr);

  TModList List() const { return list_; }
  // Replaces the list by the names received and shows the window.
  void ShowNames(const QStringList &names);
  QStringList Names() const;

  // The questions the window asks; unset: the program's message boxes.
  std::function<std::optional<QString>()> AskName;
  std::function<bool(const QString &question)> AskYesNo;
  std::function<void(const QString &text)> ShowError;

  QListWidget *lbNames = nullptr;
  QPushButton *btnAdd = nullptr;
  QPushButton *btnRemove = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void Add();
  void Remove();

  TRoomModeration &moderation_;
  TModList list_;
};

// TfrmModLog: the room's moderation log, a row per entry the server sends.
class QTreeWidget;

class TfrmModLog : public QWidget {
  Q_OBJECT
public:
  explicit TfrmModLog(TRoomModeration &moderation, QWidget *parent = nullptr);

  QTreeWidget *lvLog = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void AddRow(const QDateTime &time, const QString &action);
};
