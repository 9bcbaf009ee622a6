#pragma once
// TSessionSupervisor: the messenger session for the whole run. It owns the
// chat connection, the contact connection and the two web-procedure clients,
// signs in, finds the chat server through the server locator and the contact
// server through the gatekeeper, watches both connections and reconnects
// them, keeps the remembered accounts, the settings, the contact list and the
// user's own status, writes the debug log and runs the logical part of the
// exit sequence.
//
// It is the one receiver of every event of both connections: what it handles
// itself changes its state, and every event that a window handles is raised
// again as a Qt signal, so that any number of windows can listen. An event
// that no window listens to yet is written to the debug log.
//
// Everything runs on the user-interface thread. Once exit has begun, every
// event and timer handler returns at once.

#include "platform/CClock.h"
#include "platform/CSocket.h"
#include "protocol/CAccounts.h"
#include "protocol/CKivoraCMClient.h"
#include "protocol/CKivoraClient.h"
#include "protocol/CKivoraRPC.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "shell/CContactListFetch.h"
#include "shell/CContactServerLookup.h"
#include "shell/COwnStatus.h"
#include "shell/UServerLookup.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TContactsController;
class TIdleTime;
class THttpClient;
class TRoomLink;
class TWebLookup;

// Where the chat side of the session stands.
enum class TSignInState {
  SignedOut,      // the sign-in page; also while waiting to reconnect
  Locating,       // asking the server locator
  Connecting,     // connecting to the chat server
  Authenticating, // connected, sign-in sent
  SignedIn,
};

// The outcome of saving the settings and accounts at exit: the names of the
// files that could not be written.
struct [[nodiscard]] TSaveResult {
  QStringList failedFiles;
  bool Ok() const { return failedFiles.isEmpty(); }
};

class TSessionSupervisor : public QObject {
  Q_OBJECT
public:
  using TSocketFactory = std::function<std::unique_ptr<TClientSocket>()>;

  static constexpr int kAutoLoginDelayMs = 2000;
  static constexpr int kGetServerMs = 5000;
  static constexpr int kReconnectMs = 4000;
  static constexpr int kMaintenanceMs = 30000;
  static constexpr int kCMReconnectMs = 8000;
  static constexpr int kCMCheckMs = 120000;
  static constexpr int kGateKeeperTimeoutMs = TContactServerLookup::kTimeoutMs;
  static constexpr int kSetStatusMs = 1000;
  static constexpr int kChatReconnectMs = 1000;
  static constexpr int kMaxContactFailures = 4;
  // The program's version as the build names it ("0.1.0"): what the room's
  // "/ver" and "<version>" post and the sign-in's version text are made of.
  static QString ProgramVersionText();

  // Every connection gets its socket from the factory and every timer comes
  // from the clock. Nothing is read until Load.
  explicit TSessionSupervisor(TClock &clock = SystemClock(),
                              TSocketFactory sockets = CreateTcpSocket, QObject *parent = nullptr);
  ~TSessionSupervisor() override;

  // Loads "Settings.ini" and "Accounts.ini" from the program folder, moves
  // the older single account in, and arms the automatic sign-in when it is on.
  void Load();

  // ---- what the session asks of other windows
  void SetRoom(TRoomLink *room);
  // The preferences (the preferences window's store); without them the
  // defaults apply.
  void SetPreferences(TPreferences *preferences);
  const TPreferences &Prefs() const { return preferences_ ? *preferences_ : defaultPreferences_; }

  // ---- the sign-in page
  // What the page shows; read when a sign-in attempt connects.
  void SetSignInDetails(const QString &userName, const QString &password, bool invisible);
  void SetAutoLogin(bool on) { settings_.autoLogin = on; }
  // The account of that name was chosen: it becomes the current selection;
  // its password, when remembered.
  std::optional<QString> SelectAccount(const QString &userName) {
    return accounts_.Select(userName);
  }
  // "Save" and "Remove" of the sign-in page; false when nothing changed.
  bool RememberAccount(const QString &userName, const QString &password) {
    return accounts_.Remember(userName, password);
  }
  bool ForgetAccount(const QString &userName) { return accounts_.Forget(userName); }
  // The names to offer and the one to show first.
  QStringList AccountNames() const { return accounts_.UserNames(); }
  QString SelectedAccount() const { return accounts_.Selected(); }

  // ---- actions
  // Sign-in as by the Login button (byUser) or by a timer (no user behind it).
  void Login(bool byUser);
  // Both connections are closed by the user and are not reconnected.
  void Logout();
  // The Login menu item: Logout while connected, else Login.
  void ToggleLogin();
  // Measures the lag to the chat server; the reply shows in the room window.
  void SendPing();
  // The logical part of the exit sequence: from now on every handler returns
  // at once; the downloaded pictures go, the settings and accounts are saved,
  // the connections close.
  TSaveResult Shutdown();
  bool IsExiting() const { return exiting_; }
  // Downloaded pictures to delete at exit.
  void AddTemporaryFile(const QString &fileName) { temporaryFiles_.append(fileName); }

  // ---- state
  TSignInState State() const { return state_; }
  bool SignedIn() const { return state_ == TSignInState::SignedIn; }
  // The chat connection is up (signed in or authenticating).
  bool Connected() const;
  const QString &StatusText() const { return statusText_; }
  const QString &CMStatusText() const { return cmStatusText_; }
  bool CMStatusShown() const { return cmStatusShown_; }
  bool ConnectingShown() const { return connectingShown_; }
  const QString &ChatServerAddress() const { return chatAddress_; }
  const std::optional<TGatekeeperAnswer> &CachedGatekeeper() const {
    return contactServer_->Answer();
  }
  int ContactFailures() const { return cmFailures_; }
  const QString &WebToken() const { return webToken_; }
  const QString &FileUrlPrefix() const { return fileUrlPrefix_; }
  // The account of the session (the user name of the last sign-in attempt).
  const QString &UserName() const { return userName_; }
  // Its password, for the file server's sign-in; never logged or shown.
  const QString &Password() const { return password_; }

  TKivoraClient &Client() { return *client_; }
  TKivoraCMClient &CMClient() { return *cmClient_; }
  TKivoraRPC &ContactListRPC() { return contactList_->RPC(); }
  TKivoraRPC &HelpRPC() { return *rpcHelp_; }
  TSettings &Settings() { return settings_; }
  TAccountCollection &Accounts() { return accounts_; }
  TContactsController &Contacts() { return *contacts_; }
  TOwnStatus &OwnStatus() { return *ownStatus_; }
  TClock &Clock() { return clock_; }
  // The debug log, "DebugLog.txt" in the program folder.
  void WriteLog(const QString &text);

  // Timers (all one-shot).
  std::unique_ptr<TTimer> tiAutoLogin;
  std::unique_ptr<TTimer> tiGetServer;
  std::unique_ptr<TTimer> tiReconnect;
  std::unique_ptr<TTimer> tiMaintainence;
  std::unique_ptr<TTimer> tiCMReconnect;
  std::unique_ptr<TTimer> tiCMCheck;
  TTimer *tiGateKeeperTimeout = nullptr; // the contact server lookup's
  std::unique_ptr<TTimer> tiCMRefreshContactList;
  std::unique_ptr<TTimer> tiSetStatus;
  std::unique_ptr<TTimer> tiChatReconnect;

signals:
  // ---- the session's own state, for the main window
  void stateChanged(TSignInState state);
  void statusTextChanged(const QString &text);
  void cmStatusChanged(const QString &text, bool shown);
  void connectingChanged(bool shown);
  // A refusal the user must acknowledge (a box with OK).
  void errorRaised(const QString &text);

  // ---- events raised again for the windows that handle them
  // rooms and their dialogs
  void roomJoined(const QString &room, const QString &voiceServer, const QString &topic,
                  const QStringList &userLines);
  void roomPostReceived(const QString &sender, const QString &text);
  void roomActionReceived(const QString &sender, const QString &text);
  void roomUserJoined(const QString &name);
  void roomUserLeft(const QString &name);
  void roomUserStatus(const QString &name, const QString &status);
  void roomCreated(const QString &room, bool isPrivate);
  void roomExists();
  void roomInvitation(const QString &inviter, const QString &room);
  void kickedFromRoom();
  void roomPrivateDenied();
  void roomRights(const TRoomRights &rights);
  void roomPrivacy(bool isPrivate);
  void roomUserLevels();
  void roomUserLevel(const QString &name);
  void roomRating(const QString &rating);
  void roomFull();
  // The answer to the user's own lag test, in milliseconds since it was asked.
  void lagMeasured(std::int64_t milliseconds);
  void userKicked(const QString &name);
  void userBanned(const QString &name);
  void banList(const QStringList &lines);
  void moderatorList(const QStringList &lines);
  void moderatorAdded(const QString &name);
  void moderatorRemoved(const QString &name);
  void voiceBanList(const QStringList &lines);
  void voiceBanned(const QString &name);
  void voiceUnbanned(const QString &name);
  void moderationLog(int code, const QString &moderator, const QString &target,
                     const QDateTime &time);
  void voiceServerChanged(const QString &server);
  // conversations, calls and files
  void privateMessageReceived(const QString &sender, const QString &text);
  void typingState(const QString &sender, bool typing);
  void callRequested(const QString &caller);
  void callAnswered(const QString &peer);
  void callDeclined(const QString &peer);
  void callEnded(const QString &peer);
  void callConnectInfo(const QString &peer, const QString &address, const QString &port);
  void callFailed(const QString &peer, bool offline);
  void fileOffered(const QString &sender, const QString &fileName, std::int64_t size);
  void fileRejected(const QString &peer);
  void fileFailed(const QString &peer, bool offline);
  void fileCancelled(const QString &peer);
  void fileSendConnect(const QString &peer, const QString &address, const QString &port);
  void fileReceiveConnect(const QString &peer, const QString &address, const QString &port);
  // contact requests and offline messages (either connection)
  void contactRequestReceived(const QString &requester, const QString &message);
  void contactRequestDenied(const QString &name);
  void contactAddFailed(const QString &name);
  void contactActionRefused(const QString &action, const QString &name);
  void offlineMessage(const QString &sender, const QDateTime &time, const QString &text);
  // the release check
  void updateAvailable();

private:
  void CreateTimers();
  void BindChatEvents();
  void BindContactEvents();
  void BindRoutedChatEvents();
  void BindContactList();
  void SetState(TSignInState state);
  void SetStatusLine(const QString &text);
  void SetCMStatusLine(const QString &text, std::optional<bool> shown = std::nullopt);
  void ShowConnecting(bool shown);
  bool RoomShowing() const;
  // Raises a routed event as its signal, or logs it when no window listens.
  template <typename... Params, typename... Args>
  void Route(const char *name, void (TSessionSupervisor::*signal)(Params...), Args &&...args);
  // A client event that raises the signal through Route.
  template <typename Signal> auto Forward(const char *name, Signal signal);
  // An event handler of the clients that returns at once once exit has begun.
  template <typename Handler> auto Guard(Handler handler);

  // Server locator.
  void QueryLocator(bool alternate);
  void LocatorAnswered(const QByteArray &answer);
  void tiGetServerTimer();
  void ConnectChat(const QString &address);

  // Chat connection events.
  void ChatConnected();
  void ChatLoginRefused();
  void ChatLoginAccepted(const QString &kind, const QString &webToken,
                         const QString &fileUrlPrefix);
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
  void LoginContactTo(const QString &host, const QString &port);
  QString ChatHost() const;
  void CMConnected();
  void CMLoginAccepted();
  void CMLoginRefused();
  void CMDisconnected();
  void CMReconnectWanted();
  void CMLoggedInElsewhere();
  void tiCMReconnectTimer();
  void FetchContactList();

  TClock &clock_;
  TSocketFactory sockets_;
  std::unique_ptr<TKivoraClient> client_;
  std::unique_ptr<TKivoraCMClient> cmClient_;
  std::unique_ptr<TContactListFetch> contactList_;
  std::unique_ptr<TKivoraRPC> rpcHelp_;
  std::unique_ptr<THttpClient> http_;
  std::unique_ptr<TContactsController> contacts_;
  std::unique_ptr<TWebLookup> locator_;
  std::unique_ptr<TContactServerLookup> contactServer_;
  std::unique_ptr<TOwnStatus> ownStatus_;
  std::unique_ptr<TIdleTime> idleTime_;
  TRoomLink *room_ = nullptr;
  TPreferences defaultPreferences_;
  TPreferences *preferences_ = nullptr;
  TSettings settings_;
  TAccountCollection accounts_;

  // Session state.
  TSignInState state_ = TSignInState::SignedOut;
  QString statusText_;
  QString cmStatusText_;
  bool cmStatusShown_ = false;
  bool connectingShown_ = false;
  QString pageUserName_;
  QString pagePassword_;
  bool pageInvisible_ = false;
  QString userName_;
  QString password_;
  QString chatAddress_;
  QString previousUser_;
  QString cmUserName_;
  bool locatorAlternate_ = false;
  bool exiting_ = false;
  bool badPassword_ = false;
  bool loggedInElsewhere_ = false;
  bool cmLoginRefused_ = false;
  bool cmLoggedInElsewhere_ = false;
  bool cmRefreshDue_ = false;
  int cmFailures_ = 0;
  QString webToken_;
  QString fileUrlPrefix_;
  QStringList temporaryFiles_;
  std::int64_t pingSentTick_ = 0;
  bool pingPending_ = false; // a lag test waits for its answer
  // The room showed when the chat sign-in was accepted: the reconnect timer
  // joins it again.
  bool rejoinRoom_ = false;
};

template <typename... Params, typename... Args>
void TSessionSupervisor::Route(const char *name, void (TSessionSupervisor::*signal)(Params...),
                               Args &&...args) {
  if (exiting_)
    return;
  if (!isSignalConnected(QMetaMethod::fromSignal(signal))) {
    WriteLog(QStringLiteral("Event not handled yet: ") + QLatin1String(name));
    return;
  }
  emit(this->*signal)(std::forward<Args>(args)...);
}
