#pragma once
// TfrmOfflinePMs, "Offline Private Messages": the messages that came while the
// user was away, one row each (time, sender, plain copy), with Respond, Remove,
// Clear All and Close. Created once at start and only shown and hidden; it
// shows itself when a message is listed.

#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
class TOfflineMessages;

class TfrmOfflinePMs : public QWidget {
public:
  explicit TfrmOfflinePMs(TOfflineMessages &messages, QWidget *parent = nullptr);

  // The questions before Remove and Clear All; tests replace it.
  std::function<bool(const QString &question)> Confirm;

  QTreeWidget *lvMsgs = nullptr;
  QPushButton *btnRespond = nullptr;
  QPushButton *btnRemove = nullptr;
  QPushButton *btnClear = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void AddRow(int row);
  int SelectedRow() const;

  TOfflineMessages &messages_;
};
