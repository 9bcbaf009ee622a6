#pragma once
// TfrmMessenger: the program's main window. It shows the session that
// TSessionSupervisor keeps: two pages, the sign-in page (tsLogin) and the
// messenger page (tsMsgr) with the contact panel, the status box, the
// visibility and Game Mode toggles and the contact-connection status panel.
// It builds the widgets, follows the session's signals and forwards what the
// user does; every decision is the session's.
//
// Closing the window hides it to the notification area; Exit asks and then
// runs the exit sequence.

#include "shell/COwnStatus.h"
#include "shell/CSessionSupervisor.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TContactListPanel;
class TTrayIcon;

class TfrmMessenger : public QMainWindow {
public:
  using TNowPlaying = TOwnStatus::TNowPlaying;

  explicit TfrmMessenger(TSessionSupervisor &session, QWidget *parent = nullptr);
  ~TfrmMessenger() override;

  // What the window asks the user. Tests replace these so nothing blocks.
  struct TDialogs {
    std::function<void(const QString &text)> error;   // OK box
    std::function<bool(const QString &text)> confirm; // Yes/No box
    std::function<std::optional<QString>(const QString &title, const QString &prompt)> askText;
  };
  TDialogs Dialogs;

  // Menu and tray hooks of windows built later; their items stay disabled
  // until a receiver is set.
  void SetPreferencesHandler(std::function<void()> show);
  void SetJoinChatHandler(std::function<void()> show);
  // Called when the exit sequence begins, before the settings are saved
  // (the conversation windows close here).
  std::function<void()> OnExitStarting;
  // Tool bar "Add" and "Message", menus "Add Contact", "Send a Private
  // Message" and "Offline Private Messages".
  struct TContactActions {
    std::function<void()> addContact;
    std::function<void()> sendMessage;
    std::function<void()> offlineMessages;
  };
  void SetContactActions(TContactActions actions);
  // An item of the "Tools" menu that opens a long-lived window.
  QAction *AddToolsItem(const char *name, const QString &caption, std::function<void()> open);
  // An item of the "Help" menu.
  QAction *AddHelpItem(const char *name, const QString &caption, std::function<void()> open);
  // An item of the "My Style" menu (the user's own effects).
  QAction *AddMyStyleItem(const char *name, const QString &caption, std::function<void()> open);
  // The "Alerts" button of the messenger page: what a click does (it stays
  // disabled until set) and whether it shows its lit picture.
  void SetAlertsHandler(std::function<void()> open);
  void ShowUnreadAlerts(bool lit);
  void SetArchiveHandler(std::function<void()> show);
  // Called when the exit sequence has finished (the program then quits).
  std::function<void()> OnExitFinished;

  // After a language change: the texts this window sets in code follow the
  // new language; the contact counter shows the current counts.
  void RefreshLanguageTexts();

  // Exit from the menu or the tray: asks, and on yes runs the exit sequence.
  void miExitClick();
  // The exit sequence itself (also on SIGTERM and SIGINT).
  void ExitProgram();
  TSessionSupervisor &Session() { return session_; }
  TTrayIcon &Tray() { return *tray_; }

  // Sign-in page.
  QStackedWidget *pcPages = nullptr;
  QWidget *tsLogin = nullptr;
  QComboBox *cbUsername = nullptr;
  QLineEdit *edPassword = nullptr;
  QCheckBox *cbAutoLogin = nullptr;
  QCheckBox *cbVisible = nullptr;
  QPushButton *btnLogin = nullptr;
  QPushButton *btnAccountSave = nullptr;
  QPushButton *btnAccountRemove = nullptr;
  QPushButton *btnCreate = nullptr;
  QFrame *paStatus = nullptr;
  QLabel *lblStatus = nullptr;
  QLabel *imgConnecting = nullptr;
  // Messenger page.
  QWidget *tsMsgr = nullptr;
  QToolButton *imgMe = nullptr; // the own display picture; a click changes it
  QComboBox *cbStatus = nullptr;
  QToolButton *cbOnline = nullptr;
  QLabel *lblGame = nullptr;
  QLabel *lblOnline = nullptr;
  QFrame *paCMStatus = nullptr;
  QLabel *lblCMStatus = nullptr;
  std::array<QToolButton *, TOwnStatus::NowPlayingCount> nowPlayingButtons{};
  QToolButton *btnAlerts = nullptr;
  TContactListPanel *contactPanel = nullptr;
  QToolButton *btnAdd = nullptr;
  QToolButton *btnMessage = nullptr;
  QToolButton *btnJoinChat = nullptr;
  // Menus.
  QAction *miLogin = nullptr;
  QAction *miAddContact = nullptr;
  QAction *miSendPM = nullptr;
  QAction *miOfflinePMs = nullptr;
  QAction *miPreferences = nullptr;
  QMenu *miTools = nullptr;
  QMenu *miHelpMenu = nullptr;
  QMenu *miMyStyle = nullptr;
  QAction *miExit = nullptr;
  QMenu *pmTray = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Construction.
  void BuildLoginPage();
  void BuildMessengerPage();
  void BuildStatusRow(QVBoxLayout *layout);
  void BuildNowPlayingRow(QVBoxLayout *layout);
  void BuildContactPanel(QVBoxLayout *layout);
  void BuildToolBar(QVBoxLayout *layout);
  void BuildMenus();
  QAction *AddMenuItem(QMenu *menu, const char *name, const QString &caption,
                       std::function<void()> open);
  void BindSession();
  void BindOwnStatus();
  void ShowSplash();
  void ApplySettings();
  void FillUserNames();

  // Showing the session.
  void ShowState(TSignInState state);
  void ShowConnecting(bool shown);
  void ShowStatus(const QString &shown);
  void ShowVisibility(bool visible);
  void ShowGameMode(bool on);
  void ShowWindow();
  void PassSignInDetails();
  // Puts the keyboard in the first box of the sign-in page still to fill.
  void FocusSignIn();

  TSessionSupervisor &session_;
  TOwnStatus &ownStatus_;
  TTrayIcon *tray_ = nullptr;
  QMovie *connectingMovie_ = nullptr;
  QAction *miTrayPreferences_ = nullptr;
  QAction *miTrayJoinChat_ = nullptr;
  QAction *miJoinChat_ = nullptr;
  QAction *miArchive_ = nullptr;
  std::function<void()> showPreferences_;
  std::function<void()> showJoinChat_;
  TContactActions contactActions_;
  std::function<void()> openAlerts_;
  std::function<void()> showArchive_;
  bool trayBalloonShown_ = false;
  bool exiting_ = false;
};
