#pragma once
// TfrmMessenger: the program's main window. It lives for the whole process and
// owns the chat connection, the contact connection and the two web-procedure
// clients. It signs in, finds the chat server through the server locator and
// the contact server through the gatekeeper, watches both connections and
// reconnects them, shows the user idle, keeps the own status, visibility and
// Game Mode, and runs the exit sequence.
//
// Two pages: the sign-in page (tsLogin) and the messenger page (tsMsgr) with
// the contact tree, the status box and the contact-connection status panel.
//
// Everything runs on the user-interface thread. Once the user chose Exit,
// every event and timer handler returns at once.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/CAccounts.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/CKivoraClient.h"
#include "protocol/CKivoraRPC.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "shell/UServerLookup.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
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
class TContactsController;
class THttpClient;
class TfrmChat;
class TIdleTime;
class TTrayIcon;

class TfrmMessenger : public QMainWindow {
public:
  using TSocketFactory = std::function<std::unique_ptr<TClientSocket>()>;

  static constexpr int kAutoLoginDelayMs = 2000;
  static constexpr int kGetServerMs = 5000;
  static constexpr int kReconnectMs = 4000;
  static constexpr int kMaintenanceMs = 30000;
  static constexpr int kCMReconnectMs = 8000;
  static constexpr int kCMCheckMs = 120000;
  static constexpr int kGateKeeperTimeoutMs = 8000;
  static constexpr int kSetStatusMs = 1000;
  static constexpr int kIdleCheckMs = 3000;
  static constexpr int kIdleSeconds = 480;
  static constexpr int kChatReconnectMs = 1000;
  static constexpr int kStatMs = 1500;
  static constexpr int kVisMs = 2000;
  static constexpr int kGameMs = 2000;
  static constexpr int kMaxStatusLength = 250;
  static constexpr int kMaxContactFailures = 4;

  // The status Game Mode shows.
  static const QString kGamingStatus;

  // The now-playing buttons, in the order of the window.
  enum TNowPlaying { Winamp, Foobar, XMP, VLC, ITunes, Steam, NowPlayingCount };

  // Builds the window, the protocol objects and the tray icon, loads
  // "Settings.ini" and "Accounts.ini" from the program folder, and arms the
  // automatic sign-in when it is on. Every connection gets its socket from the
  // factory and every timer comes from the clock.
  explicit TfrmMessenger(TClock &clock = SystemClock(), TSocketFactory sockets = CreateTcpSocket,
                         QWidget *parent = nullptr);
  ~TfrmMessenger() override;

  // The windows the program creates after this one.
  void SetRoomWindow(TfrmChat *room) { room_ = room; }
  // The preferences (the preferences window's store). Without them the
  // defaults apply.
  void SetPreferences(TPreferences *preferences) { preferences_ = preferences; }
  // Puts the contact tree into its place on the messenger page.
  void SetContactTree(QWidget *tree);

  // What the window asks the user. Tests replace these so nothing blocks.
  struct TDialogs {
    std::function<void(const QString &text)> error;    // OK box
    std::function<bool(const QString &text)> confirm;  // Yes/No box
    std::function<std::optional<QString>(const QString &title, const QString &prompt)> askText;
  };
  TDialogs Dialogs;
  // Milliseconds since the user last touched keyboard or mouse.
  std::function<std::int64_t()> IdleMilliseconds;
  // Where each now-playing button takes its text from (the system and media
  // texts); until set, the player reports that it is not running.
  void SetNowPlayingSource(TNowPlaying which, std::function<QString()> source);

  // Menu and tray hooks of windows built later; their items stay disabled
  // until a receiver is set.
  void SetPreferencesHandler(std::function<void()> show);
  void SetJoinChatHandler(std::function<void()> show);
  // Called when the exit sequence has finished (the program then quits).
  std::function<void()> OnExitFinished;

  // Sign-in as by the Login button (byUser) or by a timer (no user behind it).
  void Login(bool byUser);
  // The Login menu item while connected: both connections are closed by the
  // user and are not reconnected.
  void Logout();
  // Exit from the menu or the tray: asks, and on yes runs the exit sequence.
  void miExitClick();
  // The exit sequence itself.
  void ExitProgram();
  bool IsExiting() const { return exiting_; }
  // Measures the lag to the chat server; the reply shows in the room window.
  void SendPing();

  // Applies a status text as the status box does on Enter.
  void ApplyStatus(QString text);
  const QString &CurrentStatus() const { return currentStatus_; }
  void cbOnlineClick();
  void lblGameClick();
  bool GameMode() const { return gameMode_; }
  // The contact list the window keeps (records, presence, privacy rules).
  TContactsController &Contacts() { return *contacts_; }
  void SetNowPlaying(TNowPlaying which, bool on);

  TKivoraClient &Client() { return *client_; }
  TKivoraCMClient &CMClient() { return *cmClient_; }
  TKivoraRPC &ContactListRPC() { return *rpcContacts_; }
  TKivoraRPC &HelpRPC() { return *rpcHelp_; }
  TSettings &Settings() { return settings_; }
  TAccountCollection &Accounts() { return accounts_; }
  TTrayIcon &Tray() { return *tray_; }
  QString StatusText() const;
  QString CMStatusText() const;
  bool SignedIn() const { return signedIn_; }
  const QString &ChatServerAddress() const { return chatAddress_; }
  const std::optional<TGatekeeperAnswer> &CachedGatekeeper() const { return gatekeeper_; }
  int ContactFailures() const { return cmFailures_; }
  const QString &WebToken() const { return webToken_; }
  const QString &FileUrlPrefix() const { return fileUrlPrefix_; }
  // Downloaded pictures to delete at exit.
  void AddTemporaryFile(const QString &fileName) { temporaryFiles_.append(fileName); }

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
  QComboBox *cbStatus = nullptr;
  QToolButton *cbOnline = nullptr;
  QLabel *lblGame = nullptr;
  QLabel *lblOnline = nullptr;
  QFrame *paCMStatus = nullptr;
  QLabel *lblCMStatus = nullptr;
  std::array<QToolButton *, NowPlayingCount> nowPlayingButtons{};
  // Menus.
  QAction *miLogin = nullptr;
  QAction *miExit = nullptr;
  QMenu *pmTray = nullptr;

  // Timers (all one-shot except tiIdle and the now-playing timers).
  std::unique_ptr<TTimer> tiAutoLogin;
  std::unique_ptr<TTimer> tiGetServer;
  std::unique_ptr<TTimer> tiReconnect;
  std::unique_ptr<TTimer> tiMaintainence;
  std::unique_ptr<TTimer> tiCMReconnect;
  std::unique_ptr<TTimer> tiCMCheck;
  std::unique_ptr<TTimer> tiGateKeeperTimeout;
  std::unique_ptr<TTimer> tiCMRefreshContactList;
  std::unique_ptr<TTimer> tiSetStatus;
  std::unique_ptr<TTimer> tiIdle;
  std::unique_ptr<TTimer> tiChatReconnect;
  std::unique_ptr<TTimer> tiStat;
  std::unique_ptr<TTimer> tiVis;
  std::unique_ptr<TTimer> tiGame;
  std::array<std::unique_ptr<TTimer>, NowPlayingCount> tiNowPlaying;

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Construction.
  void BuildWindow();
  void BuildLoginPage();
  void BuildMessengerPage();
  void BuildMenus();
  void CreateTimers();
  void BindChatEvents();
  void BindContactEvents();
  void LoadSettings();
  void FillUserNames();
  void ShowSplash();

  // Sign-in page.
  void cbUsernameChange();
  void btnAccountSaveClick();
  void btnAccountRemoveClick();
  void btnCreateClick();
  void SetStatusLine(const QString &text);
  void SetCMStatusLine(const QString &text, bool show);
  void ShowConnecting(bool show);

  // Server locator.
  void QueryLocator(bool alternate);
  void LocatorClosed();
  void tiGetServerTimer();
  void ConnectChat(const QString &address);

  // Chat connection events.
  void ChatConnected();
  void ChatLoginRefused();
  void ChatLoginAccepted(const QString &kind, const QString &webToken, const QString &fileUrlPrefix);
  void ChatDisconnected();
  void ChatReconnectWanted();
  void ServerMaintenance();
  void ChatLoggedInElsewhere();
  void UserKickedOrBanned();
  void RoomNotice(const QString &text);
  void PingReply();
  void ContactListFull();
  void tiReconnectTimer();
  void tiMaintainenceTimer();
  void tiChatReconnectTimer();
  void tiCMCheckTimer();

  // Contact connection.
  void ConnectContact();
  void QueryGatekeeper(bool backup);
  void GatekeeperClosed(int index);
  void tiGateKeeperTimeoutTimer();
  void LoginContactTo(const QString &host, const QString &port);
  QString ChatHost() const;
  void CMConnected();
  void CMLoginAccepted();
  void CMLoginRefused();
  void CMDisconnected();
  void CMReconnectWanted();
  void CMLoggedInElsewhere();
  void tiCMReconnectTimer();
  void tiSetStatusTimer();
  void FetchContactList();

  // Contact list and presence: handed to the contact list.
  void ContactListReceived(const QStringList &lines);
  void ContactOnline(const QString &user, const QString &pictureId, const QString &pictureKind);
  void ContactOnlineEx(const QString &user, const QString &pictureId, const QString &pictureKind);
  void ContactOffline(const QString &user);
  void ContactStatusChanged(const QString &user, const QString &status);
  void ContactPicture(const QString &user, const QString &pictureId, const QString &pictureKind);
  void ContactPictures(const QStringList &lines);
  void ContactRemoved(const QString &user);
  void StatusHistoryReceived(const QStringList &lines);
  void LastOnlineTime(const QString &user, const QDateTime &time);
  void ProfileInfo(int number);
  void OwnPictureChanged(const QString &pictureId, const QString &pictureKind);
  void ContactListResult(const TKivoraRPCBuddyResult &result);
  void ClearStatusHistory();
  void ClearContactData();
  void BuildContactList();

  // Own status, idle, visibility, Game Mode, now playing.
  void tiIdleTimer();
  void tiStatTimer();
  void tiVisTimer();
  void NowPlayingTimer(TNowPlaying which);
  void nowPlayingClick(TNowPlaying which);
  void ShowStatusInBox(const QString &status);
  void ShowVisibility(bool visible);
  void ShowGameMode();
  void DesktopAlert(const QString &text);
  bool RoomShowing() const;

  void WriteLog(const QString &text);

  TClock &clock_;
  TSocketFactory sockets_;
  std::unique_ptr<TKivoraClient> client_;
  std::unique_ptr<TKivoraCMClient> cmClient_;
  std::unique_ptr<TKivoraRPC> rpcContacts_;
  std::unique_ptr<TKivoraRPC> rpcHelp_;
  // The contact list: its records and presence, and the panel that shows them.
  std::unique_ptr<THttpClient> http_;
  std::unique_ptr<TContactsController> contacts_;
  TContactListPanel *contactPanel_ = nullptr;
  std::unique_ptr<TTimer> tiContactListRetry_;
  int contactListFailures_ = 0;
  std::unique_ptr<TClientSocket> locatorSocket_;
  struct TGatekeeperQuery {
    std::unique_ptr<TClientSocket> socket;
    QString host;
    QByteArray buffer;
    bool active = false; // answer still wanted (not cancelled, not timed out)
  };
  std::array<TGatekeeperQuery, 2> gatekeeperQueries_;
  TIdleTime *idleTime_ = nullptr;
  TTrayIcon *tray_ = nullptr;
  QMovie *connectingMovie_ = nullptr;
  QVBoxLayout *contactsLayout_ = nullptr;
  QWidget *contactTree_ = nullptr;
  QAction *miTrayPreferences_ = nullptr;
  QAction *miTrayJoinChat_ = nullptr;
  std::function<void()> showPreferences_;
  std::function<void()> showJoinChat_;
  TfrmChat *room_ = nullptr;
  TPreferences defaultPreferences_;
  TPreferences *preferences_ = nullptr;
  TSettings settings_;
  TAccountCollection accounts_;

  // Session state.
  QString userName_;
  QString password_;
  QString chatAddress_;
  QString previousUser_;
  QString cmUserName_;
  bool locatorBusy_ = false;
  bool locatorAlternate_ = false;
  QString locatorHost_;
  QByteArray locatorBuffer_;
  bool locatorOverflow_ = false;
  bool exiting_ = false;
  bool badPassword_ = false;
  bool loggedInElsewhere_ = false;
  bool cmLoginRefused_ = false;
  bool cmLoggedInElsewhere_ = false;
  bool cmRefreshDue_ = false;
  int cmFailures_ = 0;
  std::optional<TGatekeeperAnswer> gatekeeper_;
  QString currentStatus_;
  QString savedStatus_;
  bool autoMuted_ = false;
  bool gameMode_ = false;
  QString gameSavedStatus_;
  bool trayBalloonShown_ = false;
  bool signedIn_ = false;
  bool visible_ = true;
  QString webToken_;
  QString fileUrlPrefix_;
  QString ownPictureStem_;
  QStringList temporaryFiles_;
  std::int64_t pingSentTick_ = 0;
  std::array<std::function<QString()>, NowPlayingCount> nowPlayingSources_;
  std::array<QString, NowPlayingCount> nowPlayingLast_;

  const TPreferences &Prefs() const { return preferences_ ? *preferences_ : defaultPreferences_; }
};
