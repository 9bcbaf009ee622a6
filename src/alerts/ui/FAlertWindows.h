#pragma once
// The long-lived alert windows, created once at start and afterwards only
// shown and hidden:
// - TfrmChatStatusMsgs, "Alert History": the room's status lines, newest
//   last; the "Alerts" button of the main window opens it.
// - TfrmCustomAlerts, "Custom Text Alerts": which room posts alert the user
//   and the trigger words. Reads its files when created, writes them when
//   destroyed.
// - TfrmAlertLog, "Alert Log": the custom text alerts that fired.
// - TfrmLinks, "Links": the recent links. Reads "Links.txt" when created,
//   writes it when destroyed.
// Each follows TAlerts and asks the user through replaceable hooks, so tests
// never block on a dialog.

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class TAlerts;

// What an alert window asks the user.
struct TAlertDialogs {
  std::function<bool(const QString &question)> confirm;       // Yes/No
  std::function<void(const QString &text)> inform;            // OK
  std::function<QString(const QString &filter)> saveFileName; // empty: cancelled
  std::function<std::optional<QColor>(const QColor &start)> chooseColour;
  std::function<void(const QUrl &url)> openUrl;
};
// The real dialogs, owned by the window.
TAlertDialogs StandardAlertDialogs(QWidget *window);

class TfrmChatStatusMsgs : public QWidget {
public:
  explicit TfrmChatStatusMsgs(TAlerts &alerts, QWidget *parent = nullptr);

  TAlertDialogs Dialogs;
  // "Post To Chat": the entry goes to the room; "Allow Private Message": a
  // conversation with the sender of a refused message, which gets the text.
  std::function<void(const QString &text)> PostToChat;
  std::function<void(const QString &sender, const QString &text)> AllowPrivateMessage;
  QListWidget *lbHistory = nullptr;
  QPushButton *btnClose = nullptr;
  QPushButton *btnCopy = nullptr;
  QPushButton *btnPost = nullptr;
  QPushButton *btnClear = nullptr;
  QMenu *pmHistory = nullptr;

private:
  void Fill();
  void PostSelected();
  TAlerts &alerts_;
};

class TfrmCustomAlerts : public QWidget {
public:
  explicit TfrmCustomAlerts(TAlerts &alerts, QWidget *parent = nullptr);
  ~TfrmCustomAlerts() override;

  TAlertDialogs Dialogs;
  QCheckBox *cbAlert = nullptr;
  QCheckBox *cbUsername = nullptr;
  QCheckBox *cbTriggers = nullptr;
  QCheckBox *cbHighlight = nullptr;
  QToolButton *shHighlight = nullptr;
  QCheckBox *cbPlaySound = nullptr;
  QFrame *paTriggers = nullptr;
  QListWidget *lbTriggers = nullptr;
  QLineEdit *edTrigger = nullptr;
  QPushButton *btnAddTrigger = nullptr;
  QPushButton *btnRemoveTrigger = nullptr;
  QPushButton *btnClose = nullptr;

  void btnAddTriggerClick();

private:
  void ShowSettings();
  void FillTriggers();
  void ShowSwatch();
  TAlerts &alerts_;
};

class TfrmAlertLog : public QWidget {
public:
  explicit TfrmAlertLog(TAlerts &alerts, QWidget *parent = nullptr);

  TAlertDialogs Dialogs;
  QListWidget *lbLog = nullptr;
  QPushButton *btnClear = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnClose = nullptr;

  void btnSaveClick();

private:
  void Fill();
  TAlerts &alerts_;
};

class TfrmLinks : public QWidget {
public:
  explicit TfrmLinks(TAlerts &alerts, QWidget *parent = nullptr);
  ~TfrmLinks() override;

  TAlertDialogs Dialogs;
  QListWidget *lbLinks = nullptr;
  QPushButton *btnLaunch = nullptr;
  QPushButton *btnCopy = nullptr;
  QPushButton *btnRemove = nullptr;
  QPushButton *btnClear = nullptr;

  void btnLaunchClick();

private:
  void Fill();
  TAlerts &alerts_;
};
