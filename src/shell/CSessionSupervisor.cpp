/*
 * Runs the sign-in session: it asks a locator for a chat server, connects the chat connection,
 * then finds a contact server and signs in the contact connection, and brings either connection
 * back after a drop. The constructor builds the protocol objects and binds their callbacks: Guard
 * and the contact adapter drop every event once exiting_ is set, and Forward turns room, call,
 * file and contact-request events into Qt signals through Route. One-shot timers carry each
 * delayed step (locator time-out, reconnects, maintenance wait, contact check, list refresh, room
 * rejoin). The main window's state, status lines and connecting indicator change only through
 * setters that emit signals. Load must run after construction, because it configures the contacts
 * controller the constructor makes; Shutdown saves the settings and stops everything.
 */
#include "shell/CSessionSupervisor.h"

#include "common/UText.h"
#include "platform/CHttpClient.h"
#include "protocol/UMachineDescription.h"
#include "settings/UProgramFolder.h"
#include "shell/CContactListFetch.h"
#include "shell/CContactServerLookup.h"
#include "shell/CContactsController.h"
#include "shell/CIdleTime.h"
#include "shell/CPictureFetcher.h"
#include "shell/CRoomLink.h"
#include "shell/CWebLookup.h"
#include "shell/UDebugLog.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

// Text for the debug log's flags, "True" or "False".
QString TrueFalse(bool value) {
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// Returns a generic callable that passes any event arguments, with the event's name and the signal
// member, on to Route. The name is kept as a pointer; every shown call passes a string literal,
// which lives for the whole run.
template <typename Signal> auto TSessionSupervisor::Forward(const char *name, Signal signal) {
  return [this, name, signal](auto &&...args) {
    Route(name, signal, std::forward<decltype(args)>(args)...);
  };
}

// Wraps a member function so that a client event reaches it only while exiting_ is false. The
// destructor and Shutdown set that flag, so events raised while connections close at exit, or
// while members are destroyed, do nothing.
template <typename Handler> auto TSessionSupervisor::Guard(Handler handler) {
  return [this, handler](auto &&...args) {
    if (!exiting_)
      (this->*handler)(std::forward<decltype(args)>(args)...);
  };
}

// Builds "major.minor.patch" from the build's version macros; for example 1, 4 and 2 give "1.4.2".
QString TSessionSupervisor::ProgramVersionText() {
  return QStringLiteral("%1.%2.%3")
      .arg(KIVORA_VERSION_MAJOR)
      .arg(KIVORA_VERSION_MINOR)
      .arg(KIVORA_VERSION_PATCH);
}

// Each call of sockets_ gives a fresh socket, so every connection object here owns its own. The
// contact-server lookup receives the factory itself instead of one socket. client_ and cmClient_
// are made before BindContactList, which binds callbacks on both.
TSessionSupervisor::TSessionSupervisor(TClock &clock, TSocketFactory sockets, QObject *parent)
    : QObject(parent), clock_(clock), sockets_(std::move(sockets)) {
  accounts_.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));

  // The protocol objects: the chat connection with its processor text,
  // machine description and version, the contact connection and the two
  // web-procedure clients.
  client_ = std::make_unique<TKivoraClient>(clock_, sockets_());
  // The cache is a local, so it is dropped once the processor text has been read.
  TProcessorTextCache processorCache;
  client_->SetProcessorDescription(ProcessorText(processorCache));
  client_->SetClientVersion(
      ClientVersionText(KIVORA_VERSION_MAJOR, KIVORA_VERSION_MINOR, KIVORA_VERSION_PATCH, 0));
  BindChatEvents();
  BindRoutedChatEvents();
  cmClient_ = std::make_unique<TKivoraCMClient>(clock_, sockets_());
  BindContactEvents();
  contactList_ = std::make_unique<TContactListFetch>(clock_, sockets_(), exiting_);
  rpcHelp_ = std::make_unique<TKivoraRPC>(sockets_(), clock_);
  // These callbacks read the members each time a fetch runs, so a later sign-in under another
  // name, or a reloaded web server, is the one used.
  contactList_->WebServer = [this] { return settings_.network.webServer.ToText(); };
  contactList_->Credential = [this] { return MakeWebCredential(userName_, password_); };
  contactList_->Connected = [this] { return client_->IsConnected(); };
  // contacts_ is created later in the constructor by BindContactList; this callback only runs on a
  // fetch result, after that.
  contactList_->OnResult = [this](const TKivoraRPCBuddyResult &r) {
    contacts_->HandleBuddyResult(r);
  };

  ownStatus_ = std::make_unique<TOwnStatus>(clock_, exiting_);
  ownStatus_->SendStatus = [this](const QString &status) { cmClient_->SetStatus(status, false); };
  ownStatus_->SendVisibility = [this](bool visible) { client_->SetVisibility(visible); };
  // The built-in preferences stand in until SetPreferences gives the window's own.
  ownStatus_->SetPreferences(&defaultPreferences_);
  ownStatus_->IdleMilliseconds = [this] {
    if (!idleTime_) {
      // Asked on first use: tests and runs that never sign in ask no desktop.
      idleTime_ = std::make_unique<TIdleTime>(clock_, DesktopIdleSources());
      WriteLog(QStringLiteral("Idle time from ") + idleTime_->SourceName());
    }
    return idleTime_->IdleMilliseconds();
  };
  BindContactList();

  locator_ = std::make_unique<TWebLookup>(sockets_());
  locator_->OnAnswer = [this](const QByteArray &answer) { LocatorAnswered(answer); };
  contactServer_ = std::make_unique<TContactServerLookup>(clock_, sockets_, exiting_);
  TContactServerLookup &lookup = *contactServer_;
  // backup selects the alternate gatekeeper address; otherwise the primary one is used.
  lookup.Gatekeeper = [this](bool backup) {
    return backup ? settings_.network.gatekeeperAlternate : settings_.network.gatekeeperPrimary;
  };
  // The lookup carries on only while the chat connection is up and exit has not begun.
  lookup.Wanted = [this] { return !exiting_ && client_->IsConnected(); };
  lookup.ChatHost = [this] { return ChatHost(); };
  lookup.OnFound = [this](const QString &host, const QString &port) { LoginContactTo(host, port); };
  lookup.OnStatus = [this](const QString &text) { SetCMStatusLine(text); };
  // A plain pointer to the lookup's own time-out timer. It is kept so that Shutdown can stop it
  // together with the session's timers; it stays valid only while contactServer_ owns that timer.
  tiGateKeeperTimeout = lookup.tiTimeout.get();
  CreateTimers();
}

TSessionSupervisor::~TSessionSupervisor() {
  // The clients' events point here: no event may act while the members go.
  exiting_ = true;
}

// oneShot pairs each timer with a handler of this class and a stop condition that reads exiting_.
void TSessionSupervisor::CreateTimers() {
  // Every timer is one-shot: its tick stops it; once exit has begun, nothing runs.
  auto oneShot = [this](int ms, void (TSessionSupervisor::*handler)()) {
    return clock_.CreateOneShotTimer(
        ms, [this, handler] { (this->*handler)(); }, [this] { return exiting_; });
  };
  // As if the user clicked Login.
  tiAutoLogin = clock_.CreateOneShotTimer(
      kAutoLoginDelayMs, [this] { Login(true); }, [this] { return exiting_; });
  // Time-out for a locator request; QueryLocator restarts it and LocatorAnswered stops it.
  tiGetServer = oneShot(kGetServerMs, &TSessionSupervisor::tiGetServerTimer);
  tiReconnect = oneShot(kReconnectMs, &TSessionSupervisor::tiReconnectTimer);
  tiMaintainence = oneShot(kMaintenanceMs, &TSessionSupervisor::tiMaintainenceTimer);
  tiCMReconnect = oneShot(kCMReconnectMs, &TSessionSupervisor::tiCMReconnectTimer);
  tiCMCheck = oneShot(kCMCheckMs, &TSessionSupervisor::tiCMCheckTimer);
  // The 30,000 ms here is only the starting value: CMLoginAccepted sets a new interval before each
  // time it arms this timer.
  tiCMRefreshContactList = oneShot(30000, &TSessionSupervisor::FetchContactList);
  // Armed by CMLoginAccepted, so the own status is sent once the contact connection has signed in.
  tiSetStatus = clock_.CreateOneShotTimer(
      kSetStatusMs, [this] { ownStatus_->SendOnContactSignIn(); }, [this] { return exiting_; });
  tiChatReconnect = oneShot(kChatReconnectMs, &TSessionSupervisor::tiChatReconnectTimer);
}

// Session-level chat events go through Guard to handlers of this class; the room-level ones are
// bound in BindRoutedChatEvents.
void TSessionSupervisor::BindChatEvents() {
  TKivoraClient &c = *client_;
  c.OnConnected = Guard(&TSessionSupervisor::ChatConnected);
  c.OnLoginRefused = Guard(&TSessionSupervisor::ChatLoginRefused);
  c.OnLoginAccepted = Guard(&TSessionSupervisor::ChatLoginAccepted);
  c.OnDisconnected = Guard(&TSessionSupervisor::ChatDisconnected);
  c.OnReconnectWanted = Guard(&TSessionSupervisor::ChatReconnectWanted);
  c.OnServerMaintenance = Guard(&TSessionSupervisor::ServerMaintenance);
  c.OnLoggedInElsewhere = Guard(&TSessionSupervisor::ChatLoggedInElsewhere);
  c.OnRoomNotice = Guard(&TSessionSupervisor::RoomNotice);
  c.OnPingReply = Guard(&TSessionSupervisor::PingReply);
  c.OnContactListFull = Guard(&TSessionSupervisor::ContactListFull);
  // Kicks and bans are room events too; the session only ends the contact
  // side when the client marked itself not to reconnect (its own name).
  c.OnUserKicked = [this](const QString &name) {
    if (exiting_)
      return;
    UserKickedOrBanned();
    Route("UserKicked", &TSessionSupervisor::userKicked, name);
  };
  c.OnUserBanned = [this](const QString &name) {
    if (exiting_)
      return;
    UserKickedOrBanned();
    Route("UserBanned", &TSessionSupervisor::userBanned, name);
  };
  // The server's settings, pokes, voice-server notices and the two signals
  // carry nothing the program acts on: they stay unbound.
}

// Every chat event that only the windows act on becomes the matching Qt signal, together with the
// event's name for Route.
void TSessionSupervisor::BindRoutedChatEvents() {
  TKivoraClient &c = *client_;
  // Wraps the member template Forward so that each binding below names only the event and the
  // signal.
  auto forward = [this](const char *name, auto signal) { return Forward(name, signal); };
  using S = TSessionSupervisor;
  c.OnRoomJoined = forward("RoomJoined", &S::roomJoined);
  c.OnRoomPostReceived = forward("RoomPostReceived", &S::roomPostReceived);
  c.OnRoomActionReceived = forward("RoomActionReceived", &S::roomActionReceived);
  c.OnRoomUserJoined = forward("RoomUserJoined", &S::roomUserJoined);
  c.OnRoomUserLeft = forward("RoomUserLeft", &S::roomUserLeft);
  c.OnRoomUserStatus = forward("RoomUserStatus", &S::roomUserStatus);
  c.OnRoomCreated = forward("RoomCreated", &S::roomCreated);
  c.OnRoomExists = forward("RoomExists", &S::roomExists);
  c.OnRoomInvitation = forward("RoomInvitation", &S::roomInvitation);
  c.OnKickedFromRoom = forward("KickedFromRoom", &S::kickedFromRoom);
  c.OnRoomPrivateDenied = forward("RoomPrivateDenied", &S::roomPrivateDenied);
  c.OnRoomRights = forward("RoomRights", &S::roomRights);
  c.OnRoomPrivacy = forward("RoomPrivacy", &S::roomPrivacy);
  c.OnRoomUserLevels = forward("RoomUserLevels", &S::roomUserLevels);
  c.OnRoomUserLevel = forward("RoomUserLevel", &S::roomUserLevel);
  c.OnRoomRating = forward("RoomRating", &S::roomRating);
  c.OnRoomFull = forward("RoomFull", &S::roomFull);
  c.OnBanList = forward("BanList", &S::banList);
  c.OnModeratorList = forward("ModeratorList", &S::moderatorList);
  c.OnModeratorAdded = forward("ModeratorAdded", &S::moderatorAdded);
  c.OnModeratorRemoved = forward("ModeratorRemoved", &S::moderatorRemoved);
  c.OnVoiceBanList = forward("VoiceBanList", &S::voiceBanList);
  c.OnVoiceBanned = forward("VoiceBanned", &S::voiceBanned);
  c.OnVoiceUnbanned = forward("VoiceUnbanned", &S::voiceUnbanned);
  c.OnModerationLog = forward("ModerationLog", &S::moderationLog);
  c.OnVoiceServerChanged = forward("VoiceServerChanged", &S::voiceServerChanged);
  c.OnPrivateMessageReceived = forward("PrivateMessageReceived", &S::privateMessageReceived);
  c.OnTypingState = forward("TypingState", &S::typingState);
  c.OnCallRequested = forward("CallRequested", &S::callRequested);
  c.OnCallAnswered = forward("CallAnswered", &S::callAnswered);
  c.OnCallDeclined = forward("CallDeclined", &S::callDeclined);
  c.OnCallEnded = forward("CallEnded", &S::callEnded);
  c.OnCallConnectInfo = forward("CallConnectInfo", &S::callConnectInfo);
  c.OnCallFailed = forward("CallFailed", &S::callFailed);
  c.OnFileOffered = forward("FileOffered", &S::fileOffered);
  c.OnFileRejected = forward("FileRejected", &S::fileRejected);
  c.OnFileFailed = forward("FileFailed", &S::fileFailed);
  c.OnFileCancelled = forward("FileCancelled", &S::fileCancelled);
  c.OnFileSendConnect = forward("FileSendConnect", &S::fileSendConnect);
  c.OnFileReceiveConnect = forward("FileReceiveConnect", &S::fileReceiveConnect);
  c.OnContactRequestReceived = forward("ContactRequestReceived", &S::contactRequestReceived);
  c.OnContactRequestDenied = forward("ContactRequestDenied", &S::contactRequestDenied);
  c.OnContactAddFailed = forward("ContactAddFailed", &S::contactAddFailed);
  c.OnOfflineMessage = forward("OfflineMessage", &S::offlineMessage);
  c.OnUpdateAvailable = forward("UpdateAvailable", &S::updateAvailable);
}

// The contact connection's own events; FetchContactList runs when the server says the list
// changed.
void TSessionSupervisor::BindContactEvents() {
  TKivoraCMClient &c = *cmClient_;
  c.OnConnected = Guard(&TSessionSupervisor::CMConnected);
  c.OnCmLoginAccepted = Guard(&TSessionSupervisor::CMLoginAccepted);
  c.OnLoginRefused = Guard(&TSessionSupervisor::CMLoginRefused);
  c.OnDisconnected = Guard(&TSessionSupervisor::CMDisconnected);
  c.OnReconnectWanted = Guard(&TSessionSupervisor::CMReconnectWanted);
  c.OnLoggedInElsewhere = Guard(&TSessionSupervisor::CMLoggedInElsewhere);
  // A change announced on the contact connection is answered by a fresh fetch through the web
  // procedure.
  c.OnContactListChanged = Guard(&TSessionSupervisor::FetchContactList);
  c.OnContactListFull = Guard(&TSessionSupervisor::ContactListFull);
  // Contact requests arrive on either connection and mean the same.
  auto forward = [this](const char *name, auto signal) { return Forward(name, signal); };
  using S = TSessionSupervisor;
  c.OnContactRequestReceived = forward("ContactRequestReceived", &S::contactRequestReceived);
  c.OnContactRequestDenied = forward("ContactRequestDenied", &S::contactRequestDenied);
  c.OnContactAddFailed = forward("ContactAddFailed", &S::contactAddFailed);
  c.OnContactActionRefused = forward("ContactActionRefused", &S::contactActionRefused);
}

// The contact list: the presence events of both connections go to the
// controller, which tells the windows what changed.
void TSessionSupervisor::BindContactList() {
  // contacts_ is given a reference to *http_, so the HTTP client is created first.
  http_ = CreateHttpClient();
  contacts_ = std::make_unique<TContactsController>(clock_, *http_);
  TContactsController &k = *contacts_;
  TKivoraClient &c = *client_;
  TKivoraCMClient &m = *cmClient_;
  // Works like Guard, but calls a member of the contacts controller instead of one of this class.
  auto to = [this](auto handler) {
    return [this, handler](auto &&...args) {
      if (!exiting_)
        (contacts_.get()->*handler)(std::forward<decltype(args)>(args)...);
    };
  };
  using K = TContactsController;
  c.OnContactList = to(&K::HandleContactList);
  c.OnContactOnline = to(&K::HandleContactOnline);
  c.OnContactOffline = to(&K::HandleContactOffline);
  c.OnContactStatus = to(&K::HandleContactStatus);
  c.OnContactPicture = to(&K::HandleContactPicture);
  c.OnContactPictures = to(&K::HandleContactPictures);
  c.OnContactRemoved = to(&K::HandleContactRemoved);
  c.OnStatusHistory = to(&K::HandleStatusHistory);
  c.OnLastOnlineTimes = to(&K::HandleLastOnlineTimes);
  c.OnProfileInfo = to(&K::HandleProfileInfo);
  c.OnOwnPictureChanged = to(&K::HandleOwnPictureChanged);
  // The contact connection reports a contact coming online through its own OnContactOnlineEx
  // event; the other presence events share their handlers with the chat connection.
  m.OnContactOnlineEx = to(&K::HandleContactOnlineEx);
  m.OnContactOffline = to(&K::HandleContactOffline);
  m.OnContactStatus = to(&K::HandleContactStatus);
  m.OnContactPicture = to(&K::HandleContactPicture);
  m.OnOwnPictureChanged = to(&K::HandleOwnPictureChanged);
  m.OnContactRemoved = to(&K::HandleContactRemoved);
  m.OnStatusHistory = to(&K::HandleStatusHistory);

  // The controller asks back through the connections: the chat connection for last-online times,
  // profiles and the loaded-list notice, the contact connection for removals, status history and
  // contact states.
  k.RequestLastOnline = [this] { client_->RequestLastOnline(); };
  k.ContactListLoaded = [this] { client_->ContactListLoaded(); };
  k.RequestProfile = [this](const QString &name) { client_->RequestProfile(name); };
  k.RemoveContact = [this](const QString &name) { cmClient_->RemoveContact(name); };
  k.RequestStatusHistory = [this] { cmClient_->RequestStatusHistory(); };
  k.RequestContactStates = [this] { cmClient_->RequestContactStates(); };
  k.ContactConnectionUp = [this] { return cmClient_->IsConnected(); };
  k.FetchContactListAgain = [this] { contactList_->Again(); };
}

// Reads Settings.ini and hands the contact-list display options to the controller, which the
// constructor must already have created.
void TSessionSupervisor::Load() {
  settings_.Load(ProgramFile(QStringLiteral("Settings.ini")));
  contacts_->SetWebServer(settings_.network.webServer.ToText());
  contacts_->SetCompact(settings_.compactList);
  contacts_->SetShowOffline(settings_.showOffline);
  contacts_->SetDisplayPictures(settings_.displayPics);
  accounts_.Load();
  // The older single remembered account moves into the account list.
  accounts_.TakeOver(settings_.authUsername, settings_.authPassword);
  settings_.authUsername.clear();
  settings_.authPassword.clear();
  // The sign-in page starts from the saved invisibility; SetSignInDetails replaces it.
  pageInvisible_ = settings_.invisible;
  ownStatus_->Restore(settings_.status);
  // The automatic sign-in waits 2,000 ms, as if the user then clicked Login.
  if (settings_.autoLogin)
    tiAutoLogin->SetEnabled(true);
}

// room may be null; RoomShowing and every other use of room_ check it, and the own-status object
// gets the same pointer.
void TSessionSupervisor::SetRoom(TRoomLink *room) {
  room_ = room;
  ownStatus_->SetRoom(room);
}

void TSessionSupervisor::SetPreferences(TPreferences *preferences) {
  preferences_ = preferences;
  // A null pointer brings the built-in preferences back.
  ownStatus_->SetPreferences(preferences ? preferences : &defaultPreferences_);
}

bool TSessionSupervisor::RoomShowing() const {
  return room_ && room_->Showing();
}

// Locating and Connecting count as not connected; only a connection that is authenticating or
// signed in does.
bool TSessionSupervisor::Connected() const {
  return state_ == TSignInState::Authenticating || state_ == TSignInState::SignedIn;
}

// Each log line is added to DebugLog.txt in the program folder, stamped with the clock's current
// time.
void TSessionSupervisor::WriteLog(const QString &text) {
  WriteDebugLog(ProgramFile(QStringLiteral("DebugLog.txt")), clock_.Now(), text);
}

// State shown by the main window ----------------------------------------------------

void TSessionSupervisor::SetState(TSignInState state) {
  // The signal fires only on a real change; SetStatusLine, unlike this, emits even when the text
  // is the same.
  if (state_ == state)
    return;
  state_ = state;
  emit stateChanged(state);
}

void TSessionSupervisor::SetStatusLine(const QString &text) {
  statusText_ = text;
  emit statusTextChanged(text);
}

void TSessionSupervisor::SetCMStatusLine(const QString &text, std::optional<bool> shown) {
  cmStatusText_ = text;
  // With no value the indicator keeps its last visibility; for example CMConnected changes the
  // text but leaves it shown as ConnectContact set it.
  if (shown)
    cmStatusShown_ = *shown;
  emit cmStatusChanged(cmStatusText_, cmStatusShown_);
}

void TSessionSupervisor::ShowConnecting(bool shown) {
  // As with the state, the signal fires only on a change.
  if (connectingShown_ == shown)
    return;
  connectingShown_ = shown;
  emit connectingChanged(shown);
}

// Accounts ----------------------------------------------------------------------------

void TSessionSupervisor::SetSignInDetails(const QString &userName, const QString &password,
                                          bool invisible) {
  // Only the user name is trimmed. The page's values take effect when ConnectChat copies them, so
  // edits made during a session do not touch the connection in progress.
  pageUserName_ = userName.trimmed();
  pagePassword_ = password;
  pageInvisible_ = invisible;
}

// Sign-in and the server locator ----------------------------------------------------

void TSessionSupervisor::Login(bool byUser) {
  // Ignored at exit or while connected. During the maintenance wait it shows an error and starts
  // nothing.
  if (exiting_ || client_->IsConnected())
    return;
  if (tiMaintainence->Enabled()) {
    emit errorRaised(
        QStringLiteral("You cannot reconnect before maintenance is concluded. Please wait."));
    return;
  }
  // A click cancels a pending automatic reconnect, so that the timer's tick does not start a
  // second attempt.
  if (byUser && tiReconnect->Enabled())
    tiReconnect->SetEnabled(false);
  SetStatusLine(QStringLiteral("Obtaining Server.."));
  ShowConnecting(true);
  // A lookup in flight is not started twice.
  if (!locator_->Active())
    QueryLocator(false);
}

// locatorAlternate_ records which locator was asked, so that LocatorAnswered knows whether an
// alternate is still left to try.
void TSessionSupervisor::QueryLocator(bool alternate) {
  const THostPort &locator =
      alternate ? settings_.network.locatorAlternate : settings_.network.locatorPrimary;
  locatorAlternate_ = alternate;
  SetState(TSignInState::Locating);
  tiGetServer->Restart();
  locator_->Start(locator.host, locator.port, LocatorRequest(locator.host));
}

void TSessionSupervisor::LocatorAnswered(const QByteArray &answer) {
  // The time-out is stopped before the exit check, so no late tick follows an answer that arrives
  // while exiting.
  tiGetServer->SetEnabled(false);
  if (exiting_)
    return;
  std::optional<QString> address = LocatorAddress(answer);
  // Without an address, the primary locator's failure leads to the alternate locator, and the
  // alternate's failure leads to the configured fallback chat server. For example, two failed
  // answers in a row connect to the fallback address, and the status line reads "Server: US".
  if (!address) {
    if (!locatorAlternate_) {
      SetStatusLine(QStringLiteral("Alternate Server.."));
      QueryLocator(true);
      return;
    }
    address = settings_.network.fallbackChatServer.ToText();
  }
  // A missing port becomes kDefaultChatPort. Only an address equal to the fallback server in both
  // host and port shows "US"; any other address shows "UK".
  const std::optional<THostPort> parsed = ParseHostPort(*address, kDefaultChatPort);
  const bool fallback = parsed && *parsed == settings_.network.fallbackChatServer;
  SetStatusLine(QStringLiteral("Server: ") +
                (fallback ? QStringLiteral("US") : QStringLiteral("UK")));
  ConnectChat(*address);
}

// Does nothing once the chat connection is up, so a late tick cannot abort a finished sign-in.
void TSessionSupervisor::tiGetServerTimer() {
  if (client_->IsConnected())
    return;
  SetStatusLine(QStringLiteral("Request Timed Out.."));
  locator_->Abort(); // the close that follows takes the next step
}

// Resets the flags that block automatic reconnects and takes the page's name, password and
// visibility for this attempt.
void TSessionSupervisor::ConnectChat(const QString &address) {
  chatAddress_ = address;
  badPassword_ = false;
  loggedInElsewhere_ = false;
  userName_ = pageUserName_;
  password_ = pagePassword_;
  ownStatus_->SetVisible(!pageInvisible_);
  WriteLog(QStringLiteral("Login Called: Username = ") + userName_ + QStringLiteral(" Server = ") +
           chatAddress_);
  // The locator may name a port ("host:port"); the connection takes them apart.
  const bool visible = ownStatus_->Visible();
  // An address that does not parse is passed whole, without a separate port argument.
  if (const std::optional<THostPort> server = ParseHostPort(address, kDefaultChatPort))
    client_->Login(visible, userName_, password_, server->host, QString::number(server->port));
  else
    client_->Login(visible, userName_, password_, address);
  // A connection still closing is ended inside Login, with its disconnect:
  // the new attempt's state comes after it.
  SetState(TSignInState::Connecting);
  SetStatusLine(QStringLiteral("Connecting.."));
  ShowConnecting(true);
}

// The host part of the chat address, or the whole text when it does not parse; the contact-server
// lookup asks for it.
QString TSessionSupervisor::ChatHost() const {
  const std::optional<THostPort> server = ParseHostPort(chatAddress_, kDefaultChatPort);
  return server ? server->host : chatAddress_;
}

// Chat connection events ------------------------------------------------------------

void TSessionSupervisor::ChatConnected() {
  // Idle watching starts with each connection and stops in ChatDisconnected.
  ownStatus_->SetIdleWatch(true);
  SetStatusLine(QStringLiteral("Connected! Authenticating.."));
  contacts_->HandleConnected(); // the status history is refilled by the server
  SetState(TSignInState::Authenticating);
  WriteLog(QStringLiteral("Connected"));
}

void TSessionSupervisor::ChatLoginRefused() {
  // badPassword_ stops ChatReconnectWanted from retrying until the next ConnectChat clears it.
  badPassword_ = true;
  emit errorRaised(QStringLiteral("Incorrect username and/or password!"));
}

void TSessionSupervisor::ChatLoginAccepted(const QString &, const QString &webToken,
                                           const QString &fileUrlPrefix) {
  ShowConnecting(false);
  const QString user = client_->UserName();
  // The contacts are cleared when either the last chat user or the contact connection's user
  // differs from this one. For example, after "A" signs out and "B" signs in, previousUser_ holds
  // "A", so A's list is dropped and A's contact connection is logged out.
  if (!SameName(previousUser_, user) || !SameName(cmUserName_, user)) {
    // Another account: nothing of the last one's contacts stays.
    contacts_->Clear();
    cmClient_->Logout();
  }
  previousUser_ = user;
  SetStatusLine(QStringLiteral("Logged In!"));
  // Only a room that was open when the connection came back is joined again:
  // one joined in the second after a first sign-in is joined already.
  rejoinRoom_ = RoomShowing();
  // Its tick rejoins the room only when rejoinRoom_ is set.
  tiChatReconnect->SetEnabled(true);
  webToken_ = webToken;
  fileUrlPrefix_ = fileUrlPrefix;
  // A refused contact sign-in holds until the next chat sign-in.
  cmLoginRefused_ = false;
  SetState(TSignInState::SignedIn);
  // A contact connection that stayed up through a chat reconnect is kept. tiCMCheck is stopped
  // either way, since it would otherwise log the contact connection out.
  if (!cmClient_->IsConnected()) {
    FetchContactList();
    ConnectContact();
  }
  tiCMCheck->SetEnabled(false);
}

void TSessionSupervisor::ChatDisconnected() {
  ShowConnecting(false);
  // The contact connection ends with the chat one only after a kick or a logout; after any other
  // drop it stays until tiCMCheck decides.
  if (client_->IsKicked() || client_->IsLoggedOut())
    cmClient_->Logout();
  ownStatus_->SetIdleWatch(false);
  SetStatusLine(loggedInElsewhere_ ? QStringLiteral("Logged in elsewhere.")
                                   : QStringLiteral("Disconnected!"));
  SetState(TSignInState::SignedOut);
  if (RoomShowing()) {
    room_->ShowInformation(QStringLiteral("You have been disconnected."));
    room_->EndVoiceSession();
    room_->EndCamSession();
  }
  WriteLog(QStringLiteral("Disconnected"));
}

void TSessionSupervisor::ChatReconnectWanted() {
  // The voice session ends even when no reconnect follows.
  if (room_)
    room_->EndVoiceSession();
  if (tiMaintainence->Enabled() || badPassword_ || loggedInElsewhere_)
    return;
  // The status line is set only when no reconnect is pending yet, so repeated requests do not
  // repeat it. tiCMCheck is armed to end the contact connection if chat does not come back.
  if (!tiReconnect->Enabled())
    SetStatusLine(QStringLiteral("Auto Reconnect in 2 seconds.."));
  tiReconnect->SetEnabled(true);
  tiCMCheck->SetEnabled(true);
  // The text is the one the log has always had; the wait is kReconnectMs.
  WriteLog(QStringLiteral("Reconnect Called - Wait: 3000ms"));
}

void TSessionSupervisor::tiReconnectTimer() {
  const bool connected = client_->IsConnected();
  WriteLog(QStringLiteral("Reconnect Fire. Active = ") + TrueFalse(connected) +
           QStringLiteral(" AlreadyConnected = ") + TrueFalse(connected));
  // Logs in as an automatic attempt, so the maintenance check in Login still applies.
  if (!connected)
    Login(false);
}

void TSessionSupervisor::ServerMaintenance() {
  if (room_)
    room_->EndVoiceSession();
  if (RoomShowing())
    room_->ShowInformation(
        QStringLiteral("This server will go offline shortly for scheduled maintenance. Please "
                       "wait for auto reconnection."),
        QStringLiteral("Information.png"));
  // A pending reconnect is cancelled and replaced by the maintenance wait. Its tick stops the
  // timer before the handler runs, so the Login inside tiMaintainenceTimer passes Login's
  // maintenance check.
  tiReconnect->SetEnabled(false);
  if (!tiMaintainence->Enabled())
    SetStatusLine(QStringLiteral("Server Maintenance. Please wait.."));
  tiMaintainence->SetEnabled(true);
}

void TSessionSupervisor::tiMaintainenceTimer() {
  if (!client_->IsConnected())
    Login(false);
}

void TSessionSupervisor::ChatLoggedInElsewhere() {
  // The flag changes ChatDisconnected's text and blocks automatic reconnects until ConnectChat
  // clears it.
  loggedInElsewhere_ = true;
  SetStatusLine(QStringLiteral("Logged in elsewhere."));
  WriteLog(QStringLiteral("AlreadyConnected Event Fired."));
}

void TSessionSupervisor::UserKickedOrBanned() {
  // The client marks itself not to reconnect when its own name was named.
  if (client_->IsKicked())
    cmClient_->Logout();
}

void TSessionSupervisor::RoomNotice(const QString &text) {
  if (RoomShowing())
    room_->ShowInformation(text, QStringLiteral("Information.png"));
}

void TSessionSupervisor::SendPing() {
  // The tick is stored so that PingReply can measure the round trip; pingPending_ marks the
  // question as ours.
  pingSentTick_ = clock_.TickCount();
  pingPending_ = true;
  client_->Ping();
}

void TSessionSupervisor::PingReply() {
  // Only the answer to our own question measures anything.
  if (!std::exchange(pingPending_, false))
    return;
  emit lagMeasured(clock_.TickCount() - pingSentTick_);
}

void TSessionSupervisor::ContactListFull() {
  // Bound on both connections, so either one can raise this error.
  emit errorRaised(QStringLiteral("You have reached your 200 max buddies limit!"));
}

void TSessionSupervisor::tiChatReconnectTimer() {
  // The flag is cleared on every tick, shown room or not, so a rejoin is tried at most once per
  // sign-in.
  if (!std::exchange(rejoinRoom_, false) || !RoomShowing())
    return;
  room_->ShowInformation(QStringLiteral("Logged into the Kivora Messenger network."),
                         QStringLiteral("Information.png"));
  // The room a connection drop left is joined again.
  if (!room_->RoomName().isEmpty())
    client_->JoinRoom(room_->RoomName());
}

void TSessionSupervisor::tiCMCheckTimer() {
  // Runs after a chat drop: the contact connection is closed if chat has not come back by then.
  if (!client_->IsConnected())
    cmClient_->Logout();
}

void TSessionSupervisor::Logout() {
  // Both closes are asked for by the user: neither connection comes back.
  tiReconnect->SetEnabled(false);
  tiCMReconnect->SetEnabled(false);
  cmClient_->Logout();
  client_->Logout();
}

void TSessionSupervisor::ToggleLogin() {
  if (client_->IsConnected())
    Logout();
  else
    Login(true);
}

// Contact connection ------------------------------------------------------------------

void TSessionSupervisor::ConnectContact() {
  // A new attempt forgets an earlier "logged in elsewhere". After more than kMaxContactFailures
  // drops without a successful contact sign-in, the lookup forgets its server and searches anew;
  // for example, with a limit of 3 the attempt after the fourth drop does this.
  cmLoggedInElsewhere_ = false;
  SetCMStatusLine(QStringLiteral("Connecting to Contact Management System.."), true);
  if (cmFailures_ > kMaxContactFailures)
    contactServer_->Forget();
  contactServer_->Find();
}

void TSessionSupervisor::LoginContactTo(const QString &host, const QString &port) {
  // cmUserName_ is the name ChatLoginAccepted compares to decide whether the contacts belong to
  // another account. Note the argument order: port, then host.
  cmUserName_ = userName_;
  cmClient_->Login(userName_, password_, port, host);
}

void TSessionSupervisor::CMConnected() {
  SetCMStatusLine(QStringLiteral("Connected to Contact Management System.."));
}

void TSessionSupervisor::CMLoginAccepted() {
  // A successful sign-in resets the drop count used by ConnectContact.
  cmFailures_ = 0;
  SetCMStatusLine(QStringLiteral("Login Success!"), false);
  tiSetStatus->SetEnabled(true);
  if (cmRefreshDue_) {
    cmRefreshDue_ = false;
    // Spread the fetches of many clients that come back at the same moment.
    const int r = int(QRandomGenerator::global()->bounded(40));
    tiCMRefreshContactList->SetInterval((30 + r) * 1000);
    tiCMRefreshContactList->SetEnabled(true);
  }
}

void TSessionSupervisor::CMLoginRefused() {
  // The current text is shown again with the indicator visible. The flag blocks reconnects and
  // drop counting until the next chat sign-in clears it.
  cmLoginRefused_ = true;
  SetCMStatusLine(cmStatusText_, true);
  emit errorRaised(
      QStringLiteral("There was a problem connecting to the Contact Management system."));
}

void TSessionSupervisor::CMDisconnected() {
  // A pending refresh is dropped; CMReconnectWanted sets it again when a reconnect is asked for.
  cmRefreshDue_ = false;
  if (cmLoginRefused_ || cmLoggedInElsewhere_)
    return;
  SetCMStatusLine(QStringLiteral("Disconnected from Contact Management System.."));
  ++cmFailures_;
}

void TSessionSupervisor::CMReconnectWanted() {
  if (cmLoginRefused_ || cmLoggedInElsewhere_)
    return;
  // As on the chat side, the status text is set only when no reconnect is pending yet.
  if (!tiCMReconnect->Enabled())
    SetCMStatusLine(QStringLiteral("Auto Reconnect in 2 seconds.."), true);
  tiCMReconnect->SetEnabled(true);
  // The next successful contact sign-in schedules a contact-list refresh.
  cmRefreshDue_ = true;
}

void TSessionSupervisor::CMLoggedInElsewhere() {
  // Blocks contact reconnects until ConnectContact clears the flag.
  cmLoggedInElsewhere_ = true;
  SetCMStatusLine(QStringLiteral("Logged in elsewhere."), true);
  WriteLog(QStringLiteral("AlreadyConnected CM Event Fired."));
}

void TSessionSupervisor::tiCMReconnectTimer() {
  // A connection that came back some other way is not signed in twice.
  if (!cmClient_->IsConnected())
    ConnectContact();
}

void TSessionSupervisor::FetchContactList() {
  contactList_->Fetch();
}

// Exit ---------------------------------------------------------------------------------

TSaveResult TSessionSupervisor::Shutdown() {
  TSaveResult result;
  // A second call does nothing and returns a result with no failed files.
  if (exiting_)
    return result;
  // Set before anything closes, so the events raised by the logouts below do nothing.
  exiting_ = true;
  // The downloaded pictures of this run go.
  for (const QString &file : std::as_const(temporaryFiles_))
    QFile::remove(file);
  temporaryFiles_.clear();
  RemovePrivateTempFolder();

  // The list options, visibility and shown status are copied into the settings just before they
  // are saved.
  settings_.compactList = contacts_->Compact();
  settings_.showOffline = contacts_->ShowOffline();
  settings_.displayPics = contacts_->DisplayPictures();
  settings_.invisible = pageInvisible_;
  settings_.status = ownStatus_->Shown();
  // The accounts first, then the settings.
  if (!accounts_.Save())
    result.failedFiles.append(QStringLiteral("Accounts.ini"));
  if (!settings_.Save(ProgramFile(QStringLiteral("Settings.ini"))))
    result.failedFiles.append(QStringLiteral("Settings.ini"));
  if (!result.Ok())
    WriteLog(QStringLiteral("Could not save ") + result.failedFiles.join(QStringLiteral(", ")));

  // Stops every timer, including the contact-list retry and the lookup's time-out, which belong to
  // other objects.
  for (TTimer *timer :
       {contactList_->tiRetry.get(), tiAutoLogin.get(), tiGetServer.get(), tiReconnect.get(),
        tiMaintainence.get(), tiCMReconnect.get(), tiCMCheck.get(), tiGateKeeperTimeout,
        tiCMRefreshContactList.get(), tiSetStatus.get(), tiChatReconnect.get()})
    timer->SetEnabled(false);
  ownStatus_->Stop();
  // The chat connection is logged out only if it is up; the contact connection is always asked to
  // log out.
  if (client_->IsConnected())
    client_->Logout();
  cmClient_->Logout();
  return result;
}
