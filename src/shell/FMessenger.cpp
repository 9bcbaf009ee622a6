/*
 * Builds the main window, with its sign-in page and its contact page. It owns the chat client, the
 * contact client, two web-procedure clients, the server-locator socket and two gatekeeper sockets.
 * Sign-in runs as a chain of events. Login asks the primary locator, then the alternate, then
 * falls back to a configured address. ConnectChat signs in to the chat server. An accepted sign-in
 * fetches the contact list over the web and starts the contact connection through a cached or
 * fresh gatekeeper answer, else through the chat host's default port. One-shot timers, whose
 * handlers first switch themselves off, pace reconnects, maintenance waits and status, visibility
 * and Game Mode lockouts. ExitProgram sets exiting_ first, which the client-event and timer
 * handlers check. It then saves the settings and accounts, stops the timers and signs both
 * connections out.
 */
#include "shell/FMessenger.h"

#include "common/UText.h"
#include "protocol/UMachineDescription.h"
#include "rooms/FChat.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/UWindowPlacement.h"
#include "platform/CHttpClient.h"
#include "shell/CContactsController.h"
#include "shell/CPictureFetcher.h"
#include "shell/FContactTree.h"
#include "shell/CIdleTime.h"
#include "shell/CTrayIcon.h"
#include "shell/UDebugLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// The status Game Mode sets. ApplyStatus turns this text into an empty status when the user types
// it while Game Mode is off.
const QString TfrmMessenger::kGamingStatus = QStringLiteral("Gaming. Do Not Disturb.");

namespace {

const QString kTitle = QStringLiteral("Kivora Messenger");
const QString kAvailable = QStringLiteral("Available");
const QString kIdle = QStringLiteral("Idle");
// The designed size; the constructor places the window at this size 70 px from the top and right
// edges before the saved placement applies.
constexpr int kDesignedWidth = 305;
constexpr int kDesignedHeight = 620;
// Web servers that give the chat server and the contact server.
const QString kContactType = QStringLiteral("contact");

// One entry per now-playing button: its object name and caption, the marker text removed from that
// player's text, and how often its timer polls.
struct TNowPlayingButton {
  const char *name;
  const char *caption;
  const char *marker;
  int intervalMs;
};
// Winamp, foobar2000-like, XMP, VLC, iTunes-like and Steam buttons.
constexpr std::array<TNowPlayingButton, TfrmMessenger::NowPlayingCount> kNowPlaying{{
    {"btnWinamp", "W", "<font winamp>", 5000},
    {"btnFoobar", "F", "<font fbar>", 5000},
    {"btnXMP", "X", "<font xmp>", 5000},
    {"btnVLC", "V", "<font vlc>", 5000},
    {"btnITunes", "i", "<font itunes>", 5000},
    {"btnSteam", "S", "<font steam>", 240000},
}};

// The "True"/"False" words of the debug log lines.
QString TrueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

void ShowErrorBox(QWidget *parent, const QString &text) {
  // Not modal to the program: the box must not hold up the connection events
  // that keep arriving behind it.
  auto *box = new QMessageBox(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, parent);
  // Plain text, so a server's refusal text is never read as rich text; the box deletes itself when
  // closed.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

} // namespace

TfrmMessenger::TfrmMessenger(TClock &clock, TSocketFactory sockets, QWidget *parent)
    : QMainWindow(parent), clock_(clock), sockets_(std::move(sockets)) {
  setObjectName(QStringLiteral("frmMessenger"));
  setWindowTitle(kTitle);
  ShowSplash();

  // Dialogs are replaceable hooks. The error box does not block, while confirm blocks in exec and
  // returns true only for Yes.
  Dialogs.error = [this](const QString &text) { ShowErrorBox(this, text); };
  Dialogs.confirm = [this](const QString &text) {
    QMessageBox box(QMessageBox::Question, kTitle, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
  };
  // Cancel gives nothing; OK with an empty field gives an empty string.
  Dialogs.askText = [this](const QString &title, const QString &prompt) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, {}, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
  };
  // tiIdleTimer reads idle time through the IdleMilliseconds hook, which by default asks
  // idleTime_.
  idleTime_ = new TIdleTime(clock_, true, this);
  IdleMilliseconds = [this] { return idleTime_->IdleMilliseconds(); };

  // 1. Accounts, tray icon, own-picture stem; the settings defaults are those
  // of a fresh TSettings.
  accounts_.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
  // BuildWindow comes first, because BuildContactList needs tsMsgr and lblOnline. BuildMenus must
  // come before the tray icon, which takes pmTray from it.
  BuildWindow();
  BuildMenus();
  tray_ = new TTrayIcon(ProgramIcon(), kTitle, pmTray, this);
  tray_->OnDoubleClick = [this] {
    show();
    raise();
    activateWindow();
  };
  tray_->Show();
  // The prefix of the temporary file name for the user's own picture.
  ownPictureStem_ = QDir::tempPath() + QStringLiteral("/KVDIM_me");

  // 2. The protocol objects.
  client_ = std::make_unique<TKivoraClient>(clock_, sockets_());
  TProcessorTextCache processorCache;
  client_->SetProcessorDescription(ProcessorText(processorCache));
  client_->SetClientVersion(ClientVersionText(KIVORA_VERSION_MAJOR, KIVORA_VERSION_MINOR,
                                              KIVORA_VERSION_PATCH, 0));
  // The events are bound before any connection can start, so no event reaches an unbound handler
  // of this window.
  BindChatEvents();
  cmClient_ = std::make_unique<TKivoraCMClient>(clock_, sockets_());
  BindContactEvents();
  rpcContacts_ = std::make_unique<TKivoraRPC>(sockets_(), clock_);
  rpcHelp_ = std::make_unique<TKivoraRPC>(sockets_(), clock_);
  // Contact-list results of the web procedure are passed on only while the program is not exiting.
  rpcContacts_->OnContactListResult = [this](TKivoraRPC &, const TKivoraRPCBuddyResult &r) {
    if (!exiting_)
      ContactListResult(r);
  };
  // BuildContactList creates contactPanel_, which LoadSettings reads, so it runs before step 4.
  BuildContactList();
  locatorSocket_ = sockets_();
  // The locator request is sent only after a successful connect. When no connection comes,
  // tiGetServer aborts the socket after kGetServerMs.
  locatorSocket_->OnConnected = [this](int error) {
    if (error == 0)
      locatorSocket_->Send(LocatorRequest(locatorHost_));
  };
  locatorSocket_->OnDataAvailable = [this] {
    locatorBuffer_ += locatorSocket_->Read();
    // The overflow flag makes LocatorClosed treat the answer as none, which moves on to the
    // alternate locator.
    if (locatorBuffer_.size() > kMaxLookupAnswerBytes) {
      locatorOverflow_ = true;
      locatorBuffer_.clear();
      locatorSocket_->Abort();
    }
  };
  locatorSocket_->OnClosed = [this] { LocatorClosed(); };
  // Slot 0 serves the primary gatekeeper and slot 1 the backup; the captured index keeps each
  // socket's callbacks on its own slot.
  for (int i = 0; i < 2; ++i) {
    TGatekeeperQuery &q = gatekeeperQueries_[i];
    q.socket = sockets_();
    q.socket->OnConnected = [this, i](int error) {
      TGatekeeperQuery &query = gatekeeperQueries_[i];
      // A query cancelled before its connect completes sends nothing.
      if (error == 0 && query.active)
        query.socket->Send(GatekeeperRequest(query.host, kContactType));
    };
    q.socket->OnDataAvailable = [this, i] {
      TGatekeeperQuery &query = gatekeeperQueries_[i];
      query.buffer += query.socket->Read();
      if (query.buffer.size() > kMaxLookupAnswerBytes) {
        query.buffer.clear(); // an answer this long is no address: unusable
        query.socket->Abort();
      }
    };
    q.socket->OnClosed = [this, i] { GatekeeperClosed(i); };
  }
  // The timers must exist before step 5 arms tiAutoLogin.
  CreateTimers();

  // 3. Designed placement.
  resize(kDesignedWidth, kDesignedHeight);
  // Example: on a screen 1920 px wide, x = 1920 − 305 − 70 = 1545 and y = 70. LoadSettings may
  // then move the window to its saved place.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().width() - kDesignedWidth - 70, 70);

  // 4. Settings and remembered accounts.
  LoadSettings();

  // 5. Automatic sign-in, 2,000 ms after start, as if the user clicked Login.
  if (cbAutoLogin->isChecked())
    tiAutoLogin->SetEnabled(true);
}

TfrmMessenger::~TfrmMessenger() {
  // The clients' events point at this window: no event may arrive while the
  // members go away.
  exiting_ = true;
  // The contact panel (a child widget, otherwise deleted after the members)
  // unbinds itself from the contact list, which is a member: it goes first.
  delete contactPanel_;
  contactPanel_ = nullptr;
}

// Construction -----------------------------------------------------------------

void TfrmMessenger::ShowSplash() {
  // Only a 32-bit picture with alpha makes a splash; anything else shows none.
  const QString file = ProgramFile(QStringLiteral("Images/Splash.bmp"));
  if (!QFile::exists(file))
    return;
  const QImage image(file);
  // A missing file, an unreadable image, or one that is not 32-bit with alpha shows no splash.
  if (image.isNull() || image.depth() != 32 || !image.hasAlphaChannel())
    return;
  // The splash has no parent and deletes itself when closed; the queued call below closes it once
  // the event loop runs.
  auto *splash = new QSplashScreen(QPixmap::fromImage(image));
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  // Gone when the main window is shown.
  QMetaObject::invokeMethod(this, [splash] { splash->close(); }, Qt::QueuedConnection);
}

void TfrmMessenger::BuildWindow() {
  pcPages = new QStackedWidget(this);
  setCentralWidget(pcPages);
  BuildLoginPage();
  BuildMessengerPage();
  // The sign-in page shows first; ChatLoginAccepted and ChatDisconnected switch between the two
  // pages.
  pcPages->setCurrentWidget(tsLogin);
}

void TfrmMessenger::BuildLoginPage() {
  tsLogin = new QWidget(pcPages);
  tsLogin->setObjectName(QStringLiteral("tsLogin"));
  auto *layout = new QVBoxLayout(tsLogin);
  auto *form = new QFormLayout;
  cbUsername = new QComboBox(tsLogin);
  cbUsername->setObjectName(QStringLiteral("cbUsername"));
  cbUsername->setEditable(true);
  // Typed names are never added to the list; only FillUserNames fills it from the remembered
  // accounts.
  cbUsername->setInsertPolicy(QComboBox::NoInsert);
  edPassword = new QLineEdit(tsLogin);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  auto *lblUsername = new QLabel(QStringLiteral("Username:"), tsLogin);
  lblUsername->setObjectName(QStringLiteral("lblUsername"));
  auto *lblPassword = new QLabel(QStringLiteral("Password:"), tsLogin);
  lblPassword->setObjectName(QStringLiteral("lblPassword"));
  form->addRow(lblUsername, cbUsername);
  form->addRow(lblPassword, edPassword);
  layout->addLayout(form);

  cbAutoLogin = new QCheckBox(QStringLiteral("Login Automatically"), tsLogin);
  cbAutoLogin->setObjectName(QStringLiteral("cbAutoLogin"));
  // Checked means invisible: ConnectChat passes the negation of this box as the visibility.
  cbVisible = new QCheckBox(QStringLiteral("Login as Invisible To Everybody"), tsLogin);
  cbVisible->setObjectName(QStringLiteral("cbVisible"));
  layout->addWidget(cbAutoLogin);
  layout->addWidget(cbVisible);

  auto makeButton = [this](const char *name, const char *caption) {
    auto *button = new QPushButton(QString::fromLatin1(caption), tsLogin);
    button->setObjectName(QString::fromLatin1(name));
    return button;
  };
  btnLogin = makeButton("btnLogin", "Login");
  // The default button: Enter on the sign-in page presses Login.
  btnLogin->setDefault(true);
  btnAccountSave = makeButton("btnAccountSave", "Save");
  btnAccountRemove = makeButton("btnAccountRemove", "Remove");
  btnCreate = makeButton("btnCreate", "Create Account");
  auto *accountButtons = new QHBoxLayout;
  accountButtons->addWidget(btnAccountSave);
  accountButtons->addWidget(btnAccountRemove);
  layout->addWidget(btnLogin);
  layout->addLayout(accountButtons);
  layout->addWidget(btnCreate);

  imgConnecting = new QLabel(tsLogin);
  imgConnecting->setObjectName(QStringLiteral("imgConnecting"));
  imgConnecting->setFixedSize(82, 81);
  imgConnecting->hide();
  layout->addWidget(imgConnecting, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  paStatus = new QFrame(tsLogin);
  paStatus->setObjectName(QStringLiteral("paStatus"));
  paStatus->setFrameShape(QFrame::StyledPanel);
  auto *statusLayout = new QHBoxLayout(paStatus);
  lblStatus = new QLabel(paStatus);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setTextFormat(Qt::PlainText);
  statusLayout->addWidget(lblStatus);
  paStatus->hide();
  layout->addWidget(paStatus);

  connect(btnLogin, &QPushButton::clicked, this, [this] { Login(true); });
  // Enter in the password field signs in as the button would.
  connect(edPassword, &QLineEdit::returnPressed, this, [this] { Login(true); });
  connect(btnAccountSave, &QPushButton::clicked, this, [this] { btnAccountSaveClick(); });
  connect(btnAccountRemove, &QPushButton::clicked, this, [this] { btnAccountRemoveClick(); });
  connect(btnCreate, &QPushButton::clicked, this, [this] { btnCreateClick(); });
  // On an editable combo box this fires on each keystroke; cbUsernameChange acts only when the
  // text is exactly a remembered name.
  connect(cbUsername, &QComboBox::currentTextChanged, this, [this] { cbUsernameChange(); });
  pcPages->addWidget(tsLogin);
}

void TfrmMessenger::BuildMessengerPage() {
  tsMsgr = new QWidget(pcPages);
  tsMsgr->setObjectName(QStringLiteral("tsMsgr"));
  auto *layout = new QVBoxLayout(tsMsgr);

  auto *statusRow = new QHBoxLayout;
  cbOnline = new QToolButton(tsMsgr);
  cbOnline->setObjectName(QStringLiteral("cbOnline"));
  cbOnline->setCheckable(true);
  // Checked means visible; ShowVisibility keeps the check, the caption and the tooltip in step
  // with visible_.
  cbOnline->setChecked(true);
  cbOnline->setAutoRaise(true);
  connect(cbOnline, &QToolButton::clicked, this, [this] {
    // The toggle's state is ours to set: undo the button's own flip first.
    cbOnline->setChecked(visible_);
    cbOnlineClick();
  });
  cbStatus = new QComboBox(tsMsgr);
  cbStatus->setObjectName(QStringLiteral("cbStatus"));
  cbStatus->setEditable(true);
  cbStatus->setInsertPolicy(QComboBox::NoInsert);
  // The order matters: tiIdleTimer selects index 2 as the kIdle item.
  cbStatus->addItems({kAvailable, QStringLiteral("Busy"), kIdle});
  cbStatus->lineEdit()->setMaxLength(32767);
  // Both finishing an edit and picking an item apply the status; repeating the current text only
  // shows it again, as ApplyStatus returns on an equal status.
  connect(cbStatus->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { ApplyStatus(cbStatus->currentText()); });
  connect(cbStatus, &QComboBox::activated, this,
          [this](int) { ApplyStatus(cbStatus->currentText()); });
  lblGame = new QLabel(tsMsgr);
  lblGame->setObjectName(QStringLiteral("lblGame"));
  lblGame->setProperty("buttonLabel", true);
  lblGame->setCursor(Qt::PointingHandCursor);
  // The label is no button: eventFilter turns a left-button release on it into lblGameClick.
  lblGame->installEventFilter(this);
  statusRow->addWidget(cbOnline);
  statusRow->addWidget(cbStatus, 1);
  statusRow->addWidget(lblGame);
  layout->addLayout(statusRow);

  auto *playingRow = new QHBoxLayout;
  // Button i is cast to TNowPlaying i, so kNowPlaying must list its entries in the enum's order.
  for (int i = 0; i < NowPlayingCount; ++i) {
    auto *button = new QToolButton(tsMsgr);
    button->setObjectName(QString::fromLatin1(kNowPlaying[i].name));
    button->setText(QString::fromLatin1(kNowPlaying[i].caption));
    button->setCheckable(true);
    const auto which = static_cast<TNowPlaying>(i);
    connect(button, &QToolButton::clicked, this, [this, which] { nowPlayingClick(which); });
    nowPlayingButtons[i] = button;
    playingRow->addWidget(button);
  }
  playingRow->addStretch(1);
  layout->addLayout(playingRow);

  // A stand-alone counter that BuildContactList replaces with the contact panel's own.
  lblOnline = new QLabel(tsMsgr);
  lblOnline->setObjectName(QStringLiteral("lblOnline"));
  lblOnline->setTextFormat(Qt::PlainText);
  layout->addWidget(lblOnline);

  // The contact tree goes here (SetContactTree).
  auto *contacts = new QWidget(tsMsgr);
  contacts->setObjectName(QStringLiteral("paContacts"));
  // SetContactTree puts the contact tree into this layout, which has no margins.
  contactsLayout_ = new QVBoxLayout(contacts);
  contactsLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(contacts, 1);

  paCMStatus = new QFrame(tsMsgr);
  paCMStatus->setObjectName(QStringLiteral("paCMStatus"));
  paCMStatus->setFrameShape(QFrame::StyledPanel);
  auto *cmLayout = new QHBoxLayout(paCMStatus);
  lblCMStatus = new QLabel(paCMStatus);
  lblCMStatus->setObjectName(QStringLiteral("lblCMStatus"));
  lblCMStatus->setTextFormat(Qt::PlainText);
  cmLayout->addWidget(lblCMStatus);
  // Hidden until SetCMStatusLine is called with show set, or CMLoginRefused shows it.
  paCMStatus->hide();
  layout->addWidget(paCMStatus);

  // Start as visible with Game Mode off; the check and the caption follow these values.
  ShowVisibility(true);
  ShowGameMode();
  pcPages->addWidget(tsMsgr);
}

void TfrmMessenger::BuildMenus() {
  QMenu *menu = menuBar()->addMenu(QStringLiteral("Messenger"));
  menu->setObjectName(QStringLiteral("miMessenger"));
  miLogin = menu->addAction(QStringLiteral("Login"));
  miLogin->setObjectName(QStringLiteral("miLogin"));
  // The one item toggles on the chat connection: Logout while connected, else a Login as by the
  // user.
  connect(miLogin, &QAction::triggered, this, [this] {
    if (client_->IsConnected())
      Logout();
    else
      Login(true);
  });
  menu->addSeparator();
  miExit = menu->addAction(QStringLiteral("Exit"));
  miExit->setObjectName(QStringLiteral("miExit"));
  connect(miExit, &QAction::triggered, this, [this] { miExitClick(); });

  pmTray = new QMenu(this);
  pmTray->setObjectName(QStringLiteral("pmTray"));
  QAction *show = pmTray->addAction(QStringLiteral("Show Kivora Messenger"));
  show->setObjectName(QStringLiteral("miTrayShow"));
  connect(show, &QAction::triggered, this, [this] {
    this->show();
    raise();
    activateWindow();
  });
  // The tray's Preferences and Join Chat items stay disabled until a handler is set.
  miTrayPreferences_ = pmTray->addAction(QStringLiteral("Preferences"));
  miTrayPreferences_->setObjectName(QStringLiteral("miTrayPreferences"));
  miTrayPreferences_->setEnabled(false);
  connect(miTrayPreferences_, &QAction::triggered, this, [this] {
    if (showPreferences_)
      showPreferences_();
  });
  miTrayJoinChat_ = pmTray->addAction(QStringLiteral("Join Chat"));
  miTrayJoinChat_->setObjectName(QStringLiteral("miTrayJoinChat"));
  miTrayJoinChat_->setEnabled(false);
  connect(miTrayJoinChat_, &QAction::triggered, this, [this] {
    if (showJoinChat_)
      showJoinChat_();
  });
  pmTray->addSeparator();
  QAction *exit = pmTray->addAction(QStringLiteral("Exit"));
  exit->setObjectName(QStringLiteral("miTrayExit"));
  connect(exit, &QAction::triggered, this, [this] { miExitClick(); });
}

void TfrmMessenger::SetPreferencesHandler(std::function<void()> show) {
  showPreferences_ = std::move(show);
  // An empty handler disables the item again.
  miTrayPreferences_->setEnabled(bool(showPreferences_));
}

void TfrmMessenger::SetJoinChatHandler(std::function<void()> show) {
  showJoinChat_ = std::move(show);
  miTrayJoinChat_->setEnabled(bool(showJoinChat_));
}

void TfrmMessenger::CreateTimers() {
  // Every handler below is one-shot unless said: it stops its timer first.
  auto oneShot = [this](int ms, void (TfrmMessenger::*handler)()) {
    std::unique_ptr<TTimer> timer;
    timer = clock_.CreateTimer(ms, nullptr);
    TTimer *raw = timer.get();
    // The raw pointer stays valid because the member unique_ptr keeps the timer for the window's
    // lifetime. Switching off before the call lets the handler arm its own timer again.
    raw->OnTimer = [this, raw, handler] {
      raw->SetEnabled(false);
      if (!exiting_)
        (this->*handler)();
    };
    return timer;
  };
  tiAutoLogin = oneShot(kAutoLoginDelayMs, nullptr);
  tiAutoLogin->OnTimer = [this] {
    tiAutoLogin->SetEnabled(false);
    // The automatic sign-in counts as the user's: it cancels a pending reconnect as the Login
    // button would.
    if (!exiting_)
      Login(true);
  };
  tiGetServer = oneShot(kGetServerMs, &TfrmMessenger::tiGetServerTimer);
  tiReconnect = oneShot(kReconnectMs, &TfrmMessenger::tiReconnectTimer);
  tiMaintainence = oneShot(kMaintenanceMs, &TfrmMessenger::tiMaintainenceTimer);
  tiCMReconnect = oneShot(kCMReconnectMs, &TfrmMessenger::tiCMReconnectTimer);
  tiCMCheck = oneShot(kCMCheckMs, &TfrmMessenger::tiCMCheckTimer);
  tiGateKeeperTimeout = oneShot(kGateKeeperTimeoutMs, &TfrmMessenger::tiGateKeeperTimeoutTimer);
  // 30 s by default; CMLoginAccepted sets a new interval of 30 to 69 s before each refresh.
  tiCMRefreshContactList = oneShot(30000, &TfrmMessenger::FetchContactList);
  tiSetStatus = oneShot(kSetStatusMs, &TfrmMessenger::tiSetStatusTimer);
  tiChatReconnect = oneShot(kChatReconnectMs, &TfrmMessenger::tiChatReconnectTimer);
  tiStat = oneShot(kStatMs, &TfrmMessenger::tiStatTimer);
  tiVis = oneShot(kVisMs, &TfrmMessenger::tiVisTimer);
  // tiGame does nothing when it fires: while it runs, lblGameClick refuses to toggle Game Mode.
  tiGame = oneShot(kGameMs, nullptr);
  tiGame->OnTimer = [this] { tiGame->SetEnabled(false); };
  // Repeating.
  tiIdle = clock_.CreateTimer(kIdleCheckMs, [this] {
    if (!exiting_)
      tiIdleTimer();
  });
  for (int i = 0; i < NowPlayingCount; ++i) {
    const auto which = static_cast<TNowPlaying>(i);
    // Each now-playing timer repeats at its entry's interval (5,000 ms for most, 240,000 ms for
    // the last) and runs only while SetNowPlaying has it on.
    tiNowPlaying[i] = clock_.CreateTimer(kNowPlaying[i].intervalMs, [this, which] {
      if (!exiting_)
        NowPlayingTimer(which);
    });
  }
}

void TfrmMessenger::BindChatEvents() {
  TKivoraClient &c = *client_;
  // Each event is dropped once exit has begun.
  auto guard = [this](auto handler) {
    return [this, handler](auto &&...args) {
      if (!exiting_)
        (this->*handler)(std::forward<decltype(args)>(args)...);
    };
  };
  c.OnConnected = guard(&TfrmMessenger::ChatConnected);
  c.OnLoginRefused = guard(&TfrmMessenger::ChatLoginRefused);
  c.OnLoginAccepted = guard(&TfrmMessenger::ChatLoginAccepted);
  c.OnDisconnected = guard(&TfrmMessenger::ChatDisconnected);
  c.OnReconnectWanted = guard(&TfrmMessenger::ChatReconnectWanted);
  c.OnServerMaintenance = guard(&TfrmMessenger::ServerMaintenance);
  c.OnLoggedInElsewhere = guard(&TfrmMessenger::ChatLoggedInElsewhere);
  // The kicked or banned name is not used here: UserKickedOrBanned asks the client whether it was
  // the one kicked.
  c.OnUserKicked = [this](const QString &) {
    if (!exiting_)
      UserKickedOrBanned();
  };
  // Banned events share the kicked handler, with its exiting_ check.
  c.OnUserBanned = c.OnUserKicked;
  c.OnRoomNotice = guard(&TfrmMessenger::RoomNotice);
  c.OnPingReply = guard(&TfrmMessenger::PingReply);
  c.OnContactListFull = guard(&TfrmMessenger::ContactListFull);
  // Contact list and presence.
  c.OnContactList = guard(&TfrmMessenger::ContactListReceived);
  c.OnContactOnline = guard(&TfrmMessenger::ContactOnline);
  c.OnContactOffline = guard(&TfrmMessenger::ContactOffline);
  c.OnContactStatus = guard(&TfrmMessenger::ContactStatusChanged);
  c.OnContactPicture = guard(&TfrmMessenger::ContactPicture);
  c.OnContactPictures = guard(&TfrmMessenger::ContactPictures);
  c.OnContactRemoved = guard(&TfrmMessenger::ContactRemoved);
  c.OnStatusHistory = guard(&TfrmMessenger::StatusHistoryReceived);
  c.OnLastOnlineTimes = guard(&TfrmMessenger::LastOnlineTime);
  c.OnProfileInfo = guard(&TfrmMessenger::ProfileInfo);
  c.OnOwnPictureChanged = guard(&TfrmMessenger::OwnPictureChanged);
  // Room events are bound by the room window; private messages, calls and
  // files by the conversation windows; contact requests, offline messages and
  // the update check by their own parts of the shell. Unbound events are
  // skipped by the client.
}

void TfrmMessenger::BindContactEvents() {
  TKivoraCMClient &c = *cmClient_;
  auto guard = [this](auto handler) {
    return [this, handler](auto &&...args) {
      if (!exiting_)
        (this->*handler)(std::forward<decltype(args)>(args)...);
    };
  };
  c.OnConnected = guard(&TfrmMessenger::CMConnected);
  c.OnCmLoginAccepted = guard(&TfrmMessenger::CMLoginAccepted);
  c.OnLoginRefused = guard(&TfrmMessenger::CMLoginRefused);
  c.OnDisconnected = guard(&TfrmMessenger::CMDisconnected);
  c.OnReconnectWanted = guard(&TfrmMessenger::CMReconnectWanted);
  c.OnLoggedInElsewhere = guard(&TfrmMessenger::CMLoggedInElsewhere);
  // A change notice from the contact server fetches the whole list again over the web procedure.
  c.OnContactListChanged = guard(&TfrmMessenger::FetchContactList);
  c.OnContactOnlineEx = guard(&TfrmMessenger::ContactOnlineEx);
  c.OnContactOffline = guard(&TfrmMessenger::ContactOffline);
  c.OnContactStatus = guard(&TfrmMessenger::ContactStatusChanged);
  c.OnContactPicture = guard(&TfrmMessenger::ContactPicture);
  c.OnOwnPictureChanged = guard(&TfrmMessenger::OwnPictureChanged);
  c.OnContactRemoved = guard(&TfrmMessenger::ContactRemoved);
  c.OnStatusHistory = guard(&TfrmMessenger::StatusHistoryReceived);
  c.OnContactListFull = guard(&TfrmMessenger::ContactListFull);
}

void TfrmMessenger::LoadSettings() {
  settings_.Load(ProgramFile(QStringLiteral("Settings.ini")));
  // The contact controller takes the web server from the settings just loaded.
  contacts_->SetWebServer(settings_.network.webServer.ToText());
  // The menu checks and the controller both take the three view settings, so the two agree from
  // the start.
  contactPanel_->miCompact->setChecked(settings_.compactList);
  contactPanel_->miShowOffline->setChecked(settings_.showOffline);
  contactPanel_->miDispPics->setChecked(settings_.displayPics);
  contacts_->SetCompact(settings_.compactList);
  contacts_->SetShowOffline(settings_.showOffline);
  contacts_->SetDisplayPictures(settings_.displayPics);
  // Accounts are loaded after the settings, because the single-account fields below are compared
  // with the list just loaded.
  accounts_.Load();
  // The older single remembered account moves into the account list.
  if (!settings_.authUsername.isEmpty() && !settings_.authPassword.isEmpty() &&
      !accounts_.Find(settings_.authUsername)) {
    accounts_.Add(settings_.authUsername, settings_.authPassword,
                  TAccountCollection::TPasswordForm::Stored);
    accounts_.SetCurrentSelection(settings_.authUsername);
  }
  // Cleared in every case, so the single-account fields are empty from here on.
  settings_.authUsername.clear();
  settings_.authPassword.clear();

  cbAutoLogin->setChecked(settings_.autoLogin);
  cbVisible->setChecked(settings_.invisible);
  currentStatus_ = settings_.status;
  ShowStatusInBox(currentStatus_);
  // The saved size is used only when both width and height are positive; the position is then
  // worked out from the current geometry and the screens.
  if (settings_.mainWidth > 0 && settings_.mainHeight > 0)
    resize(settings_.mainWidth, settings_.mainHeight);
  move(settings_.MainWindowPosition(geometry(), ScreenGeometries()));
  // Skins: the program has no skinning component; the skin name is kept and
  // saved unchanged.
  FillUserNames();
  cbUsername->setFocus();
}

void TfrmMessenger::FillUserNames() {
  // The blocker keeps the refill from running cbUsernameChange for each text the combo box passes
  // through.
  const QSignalBlocker block(cbUsername);
  cbUsername->clear();
  cbUsername->addItems(accounts_.UserNames());
  QString selection = accounts_.CurrentSelection();
  // A selection that names no remembered account falls back to the first name; with no accounts
  // value(0) gives an empty name and the password field empties.
  if (!accounts_.Find(selection))
    selection = accounts_.UserNames().value(0);
  cbUsername->setCurrentText(selection);
  const TAccount *account = accounts_.Find(selection);
  edPassword->setText(account ? account->Password() : QString());
}

void TfrmMessenger::SetContactTree(QWidget *tree) {
  if (contactTree_)
    contactsLayout_->removeWidget(contactTree_);
  contactTree_ = tree;
  if (tree)
    contactsLayout_->addWidget(tree);
}

void TfrmMessenger::SetNowPlayingSource(TNowPlaying which, std::function<QString()> source) {
  nowPlayingSources_[which] = std::move(source);
}

// Sign-in page -------------------------------------------------------------------

void TfrmMessenger::cbUsernameChange() {
  const TAccount *account = accounts_.Find(cbUsername->currentText());
  // A name that is not remembered leaves the password field and the selection as they are.
  if (!account)
    return;
  edPassword->setText(account->Password());
  accounts_.SetCurrentSelection(account->UserName());
}

void TfrmMessenger::btnAccountSaveClick() {
  const QString name = cbUsername->currentText().trimmed();
  // Nothing is saved without both a trimmed name and a password; the password is stored in plain
  // form and the list refilled.
  if (name.isEmpty() || edPassword->text().isEmpty())
    return;
  accounts_.Add(name, edPassword->text(), TAccountCollection::TPasswordForm::Plain);
  accounts_.SetCurrentSelection(name);
  FillUserNames();
}

void TfrmMessenger::btnAccountRemoveClick() {
  const QString name = cbUsername->currentText().trimmed();
  if (!accounts_.Find(name))
    return;
  accounts_.Remove(name);
  // The selection is cleared only when it named the removed account.
  if (SameName(accounts_.CurrentSelection(), name))
    accounts_.SetCurrentSelection({});
  FillUserNames();
}

void TfrmMessenger::btnCreateClick() {
  // New accounts are made on the network's web site.
  const THostPort &web = settings_.network.webServer;
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(web.host);
  if (web.port != kDefaultWebPort)
    url.setPort(web.port);
  url.setPath(QStringLiteral("/"));
  QDesktopServices::openUrl(url);
}

void TfrmMessenger::SetStatusLine(const QString &text) {
  lblStatus->setText(text);
  // Only shows the panel: no call here hides it again.
  paStatus->show();
}

void TfrmMessenger::SetCMStatusLine(const QString &text, bool show) {
  lblCMStatus->setText(text);
  // show false keeps the panel as it was, shown or hidden.
  if (show)
    paCMStatus->show();
}

// The texts are read back from the labels, so they are what the user sees.
QString TfrmMessenger::StatusText() const { return lblStatus->text(); }
QString TfrmMessenger::CMStatusText() const { return lblCMStatus->text(); }

void TfrmMessenger::ShowConnecting(bool show) {
  if (!show) {
    // The movie stops and the label hides even when no movie was ever made.
    if (connectingMovie_)
      connectingMovie_->stop();
    imgConnecting->hide();
    return;
  }
  const QString file = ProgramFile(QStringLiteral("Images/Connecting.gif"));
  // Without the animation file nothing is shown, and the label stays hidden.
  if (!QFile::exists(file))
    return;
  // The movie is made once, on first use, and reused afterwards.
  if (!connectingMovie_) {
    connectingMovie_ = new QMovie(file, QByteArray(), this);
    imgConnecting->setMovie(connectingMovie_);
  }
  imgConnecting->show();
  connectingMovie_->start();
}

// Sign-in and the server locator ----------------------------------------------------

void TfrmMessenger::Login(bool byUser) {
  // Nothing happens while connected or exiting.
  if (exiting_ || client_->IsConnected())
    return;
  // This refuses even a timer's sign-in while the wait runs. tiMaintainenceTimer's own call
  // passes, because the one-shot wrapper switched that timer off before calling it.
  if (tiMaintainence->Enabled()) {
    Dialogs.error(QStringLiteral("You cannot reconnect before maintenance is concluded. Please wait."));
    return;
  }
  // A user's sign-in cancels a pending automatic reconnect, so no second attempt follows it.
  if (byUser && tiReconnect->Enabled())
    tiReconnect->SetEnabled(false);
  SetStatusLine(QStringLiteral("Obtaining Server.."));
  ShowConnecting(true);
  // A second Login while the locator is asked only refreshes the status line; the running query
  // goes on.
  if (!locatorBusy_)
    QueryLocator(false);
}

void TfrmMessenger::QueryLocator(bool alternate) {
  const THostPort &locator =
      alternate ? settings_.network.locatorAlternate : settings_.network.locatorPrimary;
  // The state of any earlier query is reset before the new connect, so a late close of the old one
  // reads this query's state.
  locatorBusy_ = true;
  locatorAlternate_ = alternate;
  locatorHost_ = locator.host;
  locatorBuffer_.clear();
  locatorOverflow_ = false;
  locatorSocket_->SetAddress(locator.host);
  locatorSocket_->SetPort(QString::number(locator.port));
  // The 5,000 ms timeout restarts for each locator, primary and alternate alike.
  tiGetServer->Restart();
  locatorSocket_->Connect();
}

void TfrmMessenger::LocatorClosed() {
  // Only a close of a query this window started counts; Abort and close events outside a query are
  // ignored.
  if (!locatorBusy_)
    return;
  locatorBusy_ = false;
  tiGetServer->SetEnabled(false);
  std::optional<QString> address =
      locatorOverflow_ ? std::nullopt : LocatorAddress(locatorBuffer_);
  locatorBuffer_.clear();
  // locatorBusy_ and the timeout are already cleared, so an exit leaves no query behind.
  if (exiting_)
    return;
  // The chain: a failed primary asks the alternate; a failed alternate uses the fallback chat
  // server from the settings.
  if (!address) {
    if (!locatorAlternate_) {
      SetStatusLine(QStringLiteral("Alternate Server.."));
      QueryLocator(true);
      return;
    }
    address = settings_.network.fallbackChatServer.ToText();
  }
  const std::optional<THostPort> parsed = ParseHostPort(*address, kDefaultChatPort);
  // The status line names which server was reached: the fallback, or the one the locator gave.
  const bool fallback = parsed && *parsed == settings_.network.fallbackChatServer;
  SetStatusLine(QStringLiteral("Server: ") + (fallback ? QStringLiteral("US") : QStringLiteral("UK")));
  ConnectChat(*address);
}

void TfrmMessenger::tiGetServerTimer() {
  // Once connected, a late timeout changes nothing.
  if (client_->IsConnected())
    return;
  SetStatusLine(QStringLiteral("Request Timed Out.."));
  locatorSocket_->Abort(); // the close that follows takes the next step
}

void TfrmMessenger::ConnectChat(const QString &address) {
  chatAddress_ = address;
  // The refusal flags of the last attempt are cleared, so they cannot block the reconnects of this
  // one.
  badPassword_ = false;
  loggedInElsewhere_ = false;
  SetStatusLine(QStringLiteral("Connecting.."));
  // The name and password are read from the page now, at connect time, and are used again for the
  // contact and web sign-ins.
  userName_ = cbUsername->currentText().trimmed();
  password_ = edPassword->text();
  // The visibility sent with the sign-in is the negation of the "invisible" box.
  ShowVisibility(!cbVisible->isChecked());
  WriteLog(QStringLiteral("Login Called: Username = ") + userName_ + QStringLiteral(" Server = ") +
           chatAddress_);
  // The locator may name a port ("host:port"); the connection takes them apart.
  const std::optional<THostPort> server = ParseHostPort(address, kDefaultChatPort);
  // Example: "host:6000" signs in to host on port 6000. An address that ParseHostPort rejects goes
  // to the client whole, with the client's own port.
  if (server)
    client_->Login(visible_, userName_, password_, server->host, QString::number(server->port));
  else
    client_->Login(visible_, userName_, password_, address);
}

QString TfrmMessenger::ChatHost() const {
  // The host without any port: the contact fallback pairs it with the contact server's default
  // port.
  const std::optional<THostPort> server = ParseHostPort(chatAddress_, kDefaultChatPort);
  return server ? server->host : chatAddress_;
}

// Chat connection events ------------------------------------------------------------

void TfrmMessenger::ChatConnected() {
  // Idle checks run only while the chat connection is up.
  tiIdle->SetEnabled(true);
  SetStatusLine(QStringLiteral("Connected! Authenticating.."));
  miLogin->setText(QStringLiteral("Logout"));
  // The counter starts at 0/0 until the contact list arrives.
  lblOnline->setText(LangText(u"txt_msgr_online", QStringLiteral("Online")) +
                     QStringLiteral(": 0/0"));
  // A new connection starts the status history afresh (the controller's HandleConnected).
  ClearStatusHistory();
  WriteLog(QStringLiteral("Connected"));
}

void TfrmMessenger::ChatLoginRefused() {
  // badPassword_ stops ChatReconnectWanted from scheduling another attempt with the same password.
  badPassword_ = true;
  Dialogs.error(QStringLiteral("Incorrect username and/or password!"));
}

void TfrmMessenger::ChatLoginAccepted(const QString &, const QString &webToken,
                                      const QString &fileUrlPrefix) {
  ShowConnecting(false);
  const QString user = client_->UserName();
  // Example: a sign-in as "b" after "a", or the first sign-in of the run (previousUser_ is empty),
  // clears the contact data and signs the contact connection out. The same user again keeps both.
  if (!SameName(previousUser_, user) || !SameName(cmUserName_, user)) {
    ClearStatusHistory();
    ClearContactData();
    cmClient_->Logout();
  }
  previousUser_ = user;
  signedIn_ = true;
  SetStatusLine(QStringLiteral("Logged In!"));
  pcPages->setCurrentWidget(tsMsgr);
  // After 1,000 ms tiChatReconnectTimer reports the sign-in in the room and joins its room again.
  tiChatReconnect->SetEnabled(true);
  webToken_ = webToken;
  fileUrlPrefix_ = fileUrlPrefix;
  // A refused contact sign-in holds until the next chat sign-in.
  cmLoginRefused_ = false;
  // A contact connection that survived a chat reconnect is kept; only a missing one brings a new
  // fetch and sign-in.
  if (!cmClient_->IsConnected()) {
    FetchContactList();
    ConnectContact();
  }
  // The chat side is back, so the 120 s check that would end the contact connection is cancelled.
  tiCMCheck->SetEnabled(false);
}

void TfrmMessenger::ChatDisconnected() {
  ShowConnecting(false);
  // Only a kick or the user's own logout ends the contact connection at once; after any other drop
  // it stays until tiCMCheck decides.
  if (client_->IsKicked() || client_->IsLoggedOut())
    cmClient_->Logout();
  tiIdle->SetEnabled(false);
  signedIn_ = false;
  SetStatusLine(loggedInElsewhere_ ? QStringLiteral("Logged in elsewhere.")
                                   : QStringLiteral("Disconnected!"));
  pcPages->setCurrentWidget(tsLogin);
  miLogin->setText(QStringLiteral("Login"));
  // The room is told and its voice and camera sessions end only when it is showing.
  if (RoomShowing()) {
    room_->ShowInformation(QStringLiteral("You have been disconnected."));
    room_->EndVoiceSession();
    room_->EndCamSession();
  }
  WriteLog(QStringLiteral("Disconnected"));
}

void TfrmMessenger::ChatReconnectWanted() {
  if (room_)
    room_->EndVoiceSession();
  // No reconnect is scheduled during maintenance, after a refused password, or after a sign-in
  // elsewhere.
  if (tiMaintainence->Enabled() || badPassword_ || loggedInElsewhere_)
    return;
  if (!tiReconnect->Enabled())
    SetStatusLine(QStringLiteral("Auto Reconnect in 2 seconds.."));
  // Login(false) follows after kReconnectMs (4,000 ms); a second request only restarts nothing, as
  // the timer is already on.
  tiReconnect->SetEnabled(true);
  // Should the chat side still be down after 120 s, tiCMCheckTimer signs the contact connection
  // out.
  tiCMCheck->SetEnabled(true);
  // The text is the one the log has always had; the wait is kReconnectMs.
  WriteLog(QStringLiteral("Reconnect Called - Wait: 3000ms"));
}

void TfrmMessenger::tiReconnectTimer() {
  const bool connected = client_->IsConnected();
  WriteLog(QStringLiteral("Reconnect Fire. Active = ") + TrueFalse(connected) +
           QStringLiteral(" AlreadyConnected = ") + TrueFalse(connected));
  // A connection made meanwhile (by the user or the maintenance timer) leaves nothing to do.
  if (!connected)
    Login(false);
}

void TfrmMessenger::ServerMaintenance() {
  if (room_)
    room_->EndVoiceSession();
  if (RoomShowing())
    room_->ShowInformation(QStringLiteral(
        "This server will go offline shortly for scheduled maintenance. Please wait for auto "
        "reconnection."));
  // The automatic reconnect is cancelled: only tiMaintainenceTimer signs in again, after 30 s.
  tiReconnect->SetEnabled(false);
  if (!tiMaintainence->Enabled())
    SetStatusLine(QStringLiteral("Server Maintenance. Please wait.."));
  tiMaintainence->SetEnabled(true);
}

void TfrmMessenger::tiMaintainenceTimer() {
  if (!client_->IsConnected())
    Login(false);
}

void TfrmMessenger::ChatLoggedInElsewhere() {
  // The flag blocks automatic reconnects and makes the later disconnect read "Logged in
  // elsewhere.".
  loggedInElsewhere_ = true;
  SetStatusLine(QStringLiteral("Logged in elsewhere."));
  WriteLog(QStringLiteral("AlreadyConnected Event Fired."));
}

void TfrmMessenger::UserKickedOrBanned() {
  // The client marks itself not to reconnect when its own name was named.
  if (client_->IsKicked())
    cmClient_->Logout();
}

void TfrmMessenger::RoomNotice(const QString &text) {
  // Room notices are shown only when a room window is set.
  if (room_)
    room_->ShowInformation(text, QStringLiteral("Information.png"));
}

void TfrmMessenger::SendPing() {
  // Only the tick of the latest ping is kept; PingReply measures from it.
  pingSentTick_ = clock_.TickCount();
  client_->Ping();
}

void TfrmMessenger::PingReply() {
  if (!room_)
    return;
  // Example: a reply 1,234 ms after the ping shows "Messenger Lag Time: 1.234 seconds".
  const double seconds = double(clock_.TickCount() - pingSentTick_) / 1000.0;
  room_->ShowInformation(QStringLiteral("Messenger Lag Time: ") + QString::number(seconds, 'f', 3) +
                         QStringLiteral(" seconds"));
}

void TfrmMessenger::ContactListFull() {
  Dialogs.error(QStringLiteral("You have reached your 200 max buddies limit!"));
}

void TfrmMessenger::tiChatReconnectTimer() {
  // Runs 1,000 ms after each accepted chat sign-in; without a visible room nothing is shown or
  // joined.
  if (!RoomShowing())
    return;
  room_->ShowInformation(QStringLiteral("Logged into the Kivora Messenger network."));
  // The room a connection drop left is joined again.
  if (!room_->RoomName().isEmpty())
    client_->JoinRoom(room_->RoomName());
}

void TfrmMessenger::tiCMCheckTimer() {
  // The chat side stayed down for the whole 120 s, so the contact connection ends too.
  if (!client_->IsConnected())
    cmClient_->Logout();
}

void TfrmMessenger::Logout() {
  // Both closes are asked for by the user: neither connection comes back.
  tiReconnect->SetEnabled(false);
  tiCMReconnect->SetEnabled(false);
  cmClient_->Logout();
  client_->Logout();
}

// Contact connection ------------------------------------------------------------------

void TfrmMessenger::ConnectContact() {
  // A new attempt clears the elsewhere flag, so this attempt's drops count again.
  cmLoggedInElsewhere_ = false;
  SetCMStatusLine(QStringLiteral("Connecting to Contact Management System.."), true);
  // Example: on the fifth failure in a row (cmFailures_ = 5 > 4) the cached gatekeeper answer is
  // dropped and a gatekeeper is asked afresh.
  if (cmFailures_ > kMaxContactFailures)
    gatekeeper_.reset();
  if (gatekeeper_)
    LoginContactTo(gatekeeper_->host, gatekeeper_->port);
  else
    QueryGatekeeper(false);
}

void TfrmMessenger::LoginContactTo(const QString &host, const QString &port) {
  // cmUserName_ records whom the contact connection belongs to; ChatLoginAccepted compares it with
  // the next chat user. The client takes the port before the host.
  cmUserName_ = userName_;
  cmClient_->Login(userName_, password_, port, host);
}

void TfrmMessenger::QueryGatekeeper(bool backup) {
  // A new query cancels any answer still on its way.
  for (TGatekeeperQuery &q : gatekeeperQueries_) {
    // Both slots are cancelled, so a late close of an older query is ignored by GatekeeperClosed.
    q.active = false;
    q.socket->Close();
  }
  // One timeout covers both the primary and the backup query and restarts with each.
  tiGateKeeperTimeout->Restart();
  const THostPort &gate =
      backup ? settings_.network.gatekeeperAlternate : settings_.network.gatekeeperPrimary;
  TGatekeeperQuery &q = gatekeeperQueries_[backup ? 1 : 0];
  q.host = gate.host;
  q.buffer.clear();
  q.active = true;
  q.socket->SetAddress(gate.host);
  q.socket->SetPort(QString::number(gate.port));
  q.socket->Connect();
}

void TfrmMessenger::GatekeeperClosed(int index) {
  TGatekeeperQuery &q = gatekeeperQueries_[index];
  // A slot cancelled by a new query or by the timeout hands over nothing.
  if (!q.active)
    return; // cancelled or timed out
  q.active = false;
  tiGateKeeperTimeout->SetEnabled(false);
  const QByteArray answer = std::exchange(q.buffer, {});
  // The answer is dropped when the chat side is down; the next chat sign-in starts the contact
  // side again.
  if (exiting_ || !client_->IsConnected())
    return; // the contact side starts again from the next chat sign-in
  if (const std::optional<TGatekeeperAnswer> address = GatekeeperAddress(answer)) {
    // A good answer is cached, so reconnects go straight to it until more than kMaxContactFailures
    // drops.
    gatekeeper_ = address;
    LoginContactTo(address->host, address->port);
  } else if (index == 0) {
    // The primary's answer was unusable: the backup is asked, and the status panel is not shown
    // for it.
    SetCMStatusLine(QStringLiteral("Gate Keeper error. Trying backup.."), false);
    QueryGatekeeper(true);
  } else {
    // The backup failed too: the contact sign-in goes to the chat host on the contact server's
    // default port.
    LoginContactTo(ChatHost(), QString::fromLatin1(TKivoraCMClient::kDefaultPort));
  }
}

void TfrmMessenger::tiGateKeeperTimeoutTimer() {
  // The queries still open are cancelled, so their late answers are ignored.
  for (TGatekeeperQuery &q : gatekeeperQueries_) {
    if (q.active) {
      q.active = false;
      q.socket->Close();
    }
  }
  SetCMStatusLine(QStringLiteral("Gate Keeper Timeout. Connecting to default.."), false);
  // A timeout goes straight to the chat host's default port, without asking the backup.
  LoginContactTo(ChatHost(), QString::fromLatin1(TKivoraCMClient::kDefaultPort));
}

void TfrmMessenger::CMConnected() {
  SetCMStatusLine(QStringLiteral("Connected to Contact Management System.."), false);
}

void TfrmMessenger::CMLoginAccepted() {
  // A good sign-in resets the failure count that decides when the gatekeeper is asked again.
  cmFailures_ = 0;
  SetCMStatusLine(QStringLiteral("Login Success!"), false);
  paCMStatus->hide();
  // After 1,000 ms tiSetStatusTimer sends the status again on the new connection.
  tiSetStatus->SetEnabled(true);
  // The refresh is due only after a reconnect that CMReconnectWanted scheduled.
  if (cmRefreshDue_) {
    cmRefreshDue_ = false;
    // Spread the fetches of many clients that come back at the same moment.
    const int r = int(QRandomGenerator::global()->bounded(40));
    tiCMRefreshContactList->SetInterval((30 + r) * 1000);
    tiCMRefreshContactList->SetEnabled(true);
  }
}

void TfrmMessenger::CMLoginRefused() {
  // The flag stops CMDisconnected and CMReconnectWanted from counting or reconnecting until the
  // next chat sign-in clears it.
  cmLoginRefused_ = true;
  Dialogs.error(QStringLiteral("There was a problem connecting to the Contact Management system."));
  paCMStatus->show();
}

void TfrmMessenger::CMDisconnected() {
  // A pending refresh is dropped; CMReconnectWanted sets it again.
  cmRefreshDue_ = false;
  if (cmLoginRefused_ || cmLoggedInElsewhere_)
    return;
  SetCMStatusLine(QStringLiteral("Disconnected from Contact Management System.."), false);
  // Each counted drop brings the gatekeeper query of ConnectContact closer: more than four in a
  // row drop the cached answer.
  ++cmFailures_;
}

void TfrmMessenger::CMReconnectWanted() {
  if (cmLoginRefused_ || cmLoggedInElsewhere_)
    return;
  if (!tiCMReconnect->Enabled())
    SetCMStatusLine(QStringLiteral("Auto Reconnect in 2 seconds.."), true);
  // ConnectContact follows after kCMReconnectMs (8,000 ms) unless the connection is back by then.
  tiCMReconnect->SetEnabled(true);
  cmRefreshDue_ = true;
}

void TfrmMessenger::CMLoggedInElsewhere() {
  // The flag blocks contact reconnects until ConnectContact clears it.
  cmLoggedInElsewhere_ = true;
  SetCMStatusLine(QStringLiteral("Logged in elsewhere."), true);
  WriteLog(QStringLiteral("AlreadyConnected CM Event Fired."));
}

void TfrmMessenger::tiCMReconnectTimer() {
  if (!cmClient_->IsConnected())
    ConnectContact();
}

void TfrmMessenger::tiSetStatusTimer() {
  QString status = cbStatus->currentText();
  // An empty box or "-" counts as Available, and Available is not sent at all.
  if (status.isEmpty() || status == QStringLiteral("-"))
    status = kAvailable;
  if (status != kAvailable)
    cmClient_->SetStatus(status, false);
}

void TfrmMessenger::FetchContactList() {
  // The server is set on each call, so the current web server setting applies.
  rpcContacts_->SetServer(settings_.network.webServer.ToText());
  rpcContacts_->Call(QStringLiteral("get_contact_list"), MakeWebCredential(userName_, password_));
}

// Contact list and presence ---------------------------------------------------------------

void TfrmMessenger::BuildContactList() {
  // The HTTP client made here serves the contact controller.
  http_ = CreateHttpClient();
  contacts_ = std::make_unique<TContactsController>(clock_, *http_);
  TContactsController &c = *contacts_;
  c.RequestLastOnline = [this] { client_->RequestLastOnline(); };
  c.ContactListLoaded = [this] { client_->ContactListLoaded(); };
  c.RequestProfile = [this](const QString &name) { client_->RequestProfile(name); };
  c.RemoveContact = [this](const QString &name) { cmClient_->RemoveContact(name); };
  c.RequestStatusHistory = [this] { cmClient_->RequestStatusHistory(); };
  c.RequestContactStates = [this] { cmClient_->RequestContactStates(); };
  // The controller asks through this hook whether the contact connection is up.
  c.ContactConnectionUp = [this] { return cmClient_->IsConnected(); };
  // A failed fetch is repeated at once; when the web server keeps failing,
  // the repeats slow to one every 5 s instead of spinning.
  tiContactListRetry_ = clock_.CreateTimer(5000, [this] {
    tiContactListRetry_->SetEnabled(false);
    if (!exiting_ && client_->IsConnected())
      FetchContactList();
  });
  // Example: failures one to three fetch again at once; from the fourth on each repeat waits 5 s.
  // ContactListResult resets the count on the first success.
  c.FetchContactListAgain = [this] {
    if (exiting_ || !client_->IsConnected())
      return;
    if (++contactListFailures_ <= 3)
      FetchContactList();
    else
      tiContactListRetry_->SetEnabled(true);
  };
  // The panel is a child of the contact page; the destructor deletes it early, before the members
  // it binds to.
  contactPanel_ = new TContactListPanel(c, clock_, tsMsgr);
  // The panel keeps the contact counter; the window's counter is that label.
  delete lblOnline;
  lblOnline = contactPanel_->lblOnline;
  // The panel answers with boxes of its own; route them through the window's
  // dialogs so nothing blocks where the dialogs are replaced.
  c.ShowMessage = [this](const QString &text) { Dialogs.error(text); };
  c.ShowError = [this](const QString &text) { Dialogs.error(text); };
  c.AskYesNo = [this](const QString &question) { return Dialogs.confirm(question); };
  // The panel becomes the contact tree in the page's contact area.
  SetContactTree(contactPanel_);
  QMenu *view = menuBar()->addMenu(QStringLiteral("Contacts"));
  view->setObjectName(QStringLiteral("miContacts"));
  view->addAction(contactPanel_->miCompact);
  view->addAction(contactPanel_->miShowOffline);
  view->addAction(contactPanel_->miDispPics);
}

void TfrmMessenger::ContactListReceived(const QStringList &lines) { contacts_->HandleContactList(lines); }
void TfrmMessenger::ContactOnline(const QString &user, const QString &pictureId, const QString &pictureKind) {
  contacts_->HandleContactOnline(user, pictureId, pictureKind);
}
void TfrmMessenger::ContactOnlineEx(const QString &user, const QString &pictureId, const QString &pictureKind) {
  contacts_->HandleContactOnlineEx(user, pictureId, pictureKind);
}
void TfrmMessenger::ContactOffline(const QString &user) { contacts_->HandleContactOffline(user); }
void TfrmMessenger::ContactStatusChanged(const QString &user, const QString &status) {
  contacts_->HandleContactStatus(user, status);
}
void TfrmMessenger::ContactPicture(const QString &user, const QString &pictureId, const QString &pictureKind) {
  contacts_->HandleContactPicture(user, pictureId, pictureKind);
}
void TfrmMessenger::ContactPictures(const QStringList &lines) { contacts_->HandleContactPictures(lines); }
void TfrmMessenger::ContactRemoved(const QString &user) { contacts_->HandleContactRemoved(user); }
void TfrmMessenger::StatusHistoryReceived(const QStringList &lines) { contacts_->HandleStatusHistory(lines); }
void TfrmMessenger::LastOnlineTime(const QString &user, const QDateTime &time) {
  contacts_->HandleLastOnlineTimes(user, time);
}
void TfrmMessenger::ProfileInfo(int number) { contacts_->HandleProfileInfo(number); }
void TfrmMessenger::OwnPictureChanged(const QString &pictureId, const QString &pictureKind) {
  contacts_->HandleOwnPictureChanged(pictureId, pictureKind);
}
void TfrmMessenger::ContactListResult(const TKivoraRPCBuddyResult &result) {
  // Only a success resets the failure count that slows the repeats of FetchContactListAgain.
  if (result.Status == TKivoraRPCStatus::Success)
    contactListFailures_ = 0;
  contacts_->HandleBuddyResult(result);
}
// Clearing the status history is the controller's reaction to a new connection.
void TfrmMessenger::ClearStatusHistory() { contacts_->HandleConnected(); }
void TfrmMessenger::ClearContactData() { contacts_->Clear(); }

// Own status, idle, visibility, Game Mode -------------------------------------------------

void TfrmMessenger::ShowStatusInBox(const QString &status) {
  // Signals are blocked, so showing a status does not apply it again; an empty status shows as
  // Available.
  const QSignalBlocker block(cbStatus);
  cbStatus->setEditText(status.isEmpty() ? kAvailable : status);
}

void TfrmMessenger::ApplyStatus(QString text) {
  if (exiting_)
    return;
  // The gaming text is kept only while Game Mode is on; typed at other times it becomes an empty
  // status.
  if (text == kGamingStatus && !gameMode_)
    text.clear();
  text.truncate(kMaxStatusLength);
  // Example: applying "Busy" while "Busy" is current only shows it again; nothing is sent and the
  // box stays unlocked.
  if (text == currentStatus_) {
    ShowStatusInBox(currentStatus_);
    return;
  }
  currentStatus_ = text;
  ShowStatusInBox(text);
  cmClient_->SetStatus(text, false);
  // Outside Game Mode each change locks the box until tiStat fires; in Game Mode the box stays as
  // lblGameClick left it.
  if (!gameMode_) {
    cbStatus->setEnabled(false);
    tiStat->SetEnabled(true);
  }
}

void TfrmMessenger::tiStatTimer() {
  if (!gameMode_)
    cbStatus->setEnabled(true);
}

void TfrmMessenger::tiIdleTimer() {
  // Nothing happens while the idle preference is off.
  if (!Prefs().idleTimer)
    return;
  const std::int64_t idleSeconds = IdleMilliseconds() / 1000;
  const bool muteVoice = Prefs().idleMuteVoice;
  // Back from idle: the box shows Idle and input came within the last second. The saved status is
  // restored, and the speakers are unmuted only when this timer muted them and the voice panel
  // still shows.
  if (cbStatus->currentText() == kIdle && idleSeconds <= 1) {
    // The user is back.
    const QString back = savedStatus_;
    savedStatus_.clear();
    ShowStatusInBox(back);
    if (muteVoice && autoMuted_ && RoomShowing() && room_->VoicePanelVisible()) {
      autoMuted_ = false;
      room_->SetSpeakersMuted(false);
    }
    ApplyStatus(back);
  } else if (idleSeconds >= kIdleSeconds && cbStatus->currentText() != kIdle) {
    if (savedStatus_.isEmpty())
      savedStatus_ = cbStatus->currentText();
    if (muteVoice) {
      if (RoomShowing() && room_->VoicePanelVisible() && !room_->SpeakersMuted()) {
        room_->SetSpeakersMuted(true);
        autoMuted_ = true;
      } else {
        autoMuted_ = false;
      }
    }
    // Index 2 is the Idle item of the status list.
    cbStatus->setCurrentIndex(2);
    ApplyStatus(kIdle);
  }
}

void TfrmMessenger::ShowVisibility(bool visible) {
  visible_ = visible;
  cbOnline->setChecked(visible);
  cbOnline->setText(visible ? QStringLiteral("Online") : QStringLiteral("Invisible"));
  cbOnline->setToolTip(visible ? QStringLiteral("You are showing as online.")
                               : QStringLiteral("You are showing as offline."));
}

void TfrmMessenger::cbOnlineClick() {
  // The button is disabled while tiVis runs, so quick clicks do not send a burst of visibility
  // changes.
  if (exiting_ || !cbOnline->isEnabled())
    return;
  ShowVisibility(!visible_);
  // Locked until tiVis fires.
  cbOnline->setEnabled(false);
  tiVis->SetEnabled(true);
  if (visible_) {
    DesktopAlert(QStringLiteral("You are now showing as online."));
    client_->SetVisibility(true);
  } else {
    DesktopAlert(QStringLiteral("You are now showing as offline."));
    client_->SetVisibility(false);
  }
}

void TfrmMessenger::tiVisTimer() { cbOnline->setEnabled(true); }

void TfrmMessenger::DesktopAlert(const QString &text) { tray_->ShowBalloon(kTitle, text); }

void TfrmMessenger::ShowGameMode() {
  lblGame->setText(gameMode_ ? QStringLiteral("Game Mode: On") : QStringLiteral("Game Mode: Off"));
}

void TfrmMessenger::lblGameClick() {
  // tiGame locks the toggle for kGameMs after each change.
  if (exiting_ || tiGame->Enabled())
    return;
  tiGame->SetEnabled(true);
  gameMode_ = !gameMode_;
  ShowGameMode();
  if (gameMode_) {
    cbStatus->setEnabled(false);
    // The status before Game Mode is kept and restored when Game Mode ends.
    gameSavedStatus_ = currentStatus_;
    // gameMode_ is already true, so ApplyStatus keeps the gaming text.
    ApplyStatus(kGamingStatus);
    tray_->ShowBalloon(kTitle, QStringLiteral("Game Mode has been enabled. You will no longer "
                                              "receive any private messages, or alerts until "
                                              "this is disabled."));
  } else {
    cbStatus->setEnabled(true);
    // The saved status is taken and cleared in one step.
    ApplyStatus(std::exchange(gameSavedStatus_, {}));
    tray_->ShowBalloon(kTitle, QStringLiteral("Game Mode has been disabled."));
  }
}

bool TfrmMessenger::eventFilter(QObject *watched, QEvent *event) {
  // Only a left-button release on the game label counts; it is consumed, and every other event
  // goes on to the base class.
  if (watched == lblGame && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    lblGameClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Now playing ----------------------------------------------------------------------------

void TfrmMessenger::nowPlayingClick(TNowPlaying which) {
  // The button's own flip is undone; SetNowPlaying decides.
  const bool wanted = nowPlayingButtons[which]->isChecked();
  // The click's own flip is undone, so the button shows the old state until SetNowPlaying decides.
  nowPlayingButtons[which]->setChecked(!wanted);
  SetNowPlaying(which, wanted);
}

void TfrmMessenger::SetNowPlaying(TNowPlaying which, bool on) {
  if (exiting_)
    return;
  // Switching off also sets the status back to Available, whatever it was.
  if (!on) {
    nowPlayingButtons[which]->setChecked(false);
    tiNowPlaying[which]->SetEnabled(false);
    nowPlayingLast_[which].clear();
    ApplyStatus(kAvailable);
    return;
  }
  // The player that needs a user ID asks for it while the preference is empty. Cancel or a blank
  // ID leaves the button off. The ID is kept only when a preferences store is set, so without one
  // it is asked again next time.
  if (which == Steam && Prefs().steamUserID.isEmpty()) {
    const std::optional<QString> id = Dialogs.askText(
        QStringLiteral("Steam"),
        QStringLiteral("Please enter your Steam User ID. This can be edited in General Preferences also."));
    if (!id || id->trimmed().isEmpty())
      return;
    if (preferences_)
      preferences_->steamUserID = id->trimmed();
  }
  // Only one player at a time: every other button and timer goes off, and its last text is
  // forgotten.
  for (int i = 0; i < NowPlayingCount; ++i) {
    if (i == which)
      continue;
    nowPlayingButtons[i]->setChecked(false);
    tiNowPlaying[i]->SetEnabled(false);
    nowPlayingLast_[i].clear();
  }
  nowPlayingButtons[which]->setChecked(true);
  tiNowPlaying[which]->SetEnabled(true);
}

void TfrmMessenger::NowPlayingTimer(TNowPlaying which) {
  // While the user is idle, no player text replaces the Idle status.
  if (cbStatus->currentText() == kIdle)
    return;
  // Until the media texts are built in, every player reports that it is not
  // running, in the words its source would use.
  QString text = nowPlayingSources_[which]
                     ? nowPlayingSources_[which]()
                     : (which == Winamp || which == Steam ? QString()
                                                          : QStringLiteral("Player is not running"));
  // The player's marker is removed wherever it stands, in any case.
  text.remove(QString::fromLatin1(kNowPlaying[which].marker), Qt::CaseInsensitive);
  if (which == Winamp)
    text.remove(QStringLiteral(" - Winamp"), Qt::CaseInsensitive);
  // Two players mark a stop with "[stopped]"; the others with "is not running". An empty text
  // always counts as stopped.
  const bool stopsWithMark = which == Winamp || which == Steam;
  const bool stopped =
      text.isEmpty() || (stopsWithMark ? text.contains(QStringLiteral("[stopped]"))
                                       : text.contains(QStringLiteral("is not running")));
  const QString status = (which == Steam && !stopped) ? QStringLiteral("Steam: ") + text : text;
  QString &last = nowPlayingLast_[which];
  // An unchanged text sends nothing.
  if (status == last)
    return;
  if (stopped) {
    // On a stop the status goes back to Available only when the box still shows this player's last
    // text; a status typed since is kept.
    if (!last.isEmpty() && cbStatus->currentText() == last) {
      last.clear();
      ApplyStatus(kAvailable);
    }
    return;
  }
  last = status;
  ApplyStatus(status);
}

bool TfrmMessenger::RoomShowing() const { return room_ && room_->isVisible(); }

// Exit -------------------------------------------------------------------------------------

void TfrmMessenger::closeEvent(QCloseEvent *event) {
  // Once exiting, the close goes through.
  if (exiting_) {
    event->accept();
    return;
  }
  // The close box only hides the window to the notification area.
  event->ignore();
  hide();
  // The balloon shows only on the first hide of the run.
  if (!trayBalloonShown_) {
    trayBalloonShown_ = true;
    tray_->ShowBalloon(QStringLiteral("Minimised"),
                       QStringLiteral("Kivora Messenger has been minimised to your system tray."));
  }
}

void TfrmMessenger::miExitClick() {
  if (exiting_)
    return;
  // Exit only after the user confirms.
  if (!Dialogs.confirm(QStringLiteral("Are you sure you want to exit Kivora Messenger?")))
    return;
  ExitProgram();
}

void TfrmMessenger::ExitProgram() {
  if (exiting_)
    return;
  // Set first, so the events and timers that arrive during the steps below are dropped.
  exiting_ = true;
  {
    QLabel closing(QStringLiteral("Closing Kivora Messenger. Please wait.."));
    closing.setWindowFlags(Qt::SplashScreen);
    closing.setMargin(16);
    closing.show();
    closing.close();
  }
  // Conversation windows close themselves when the program quits; the
  // downloaded pictures of this run go.
  for (const QString &file : std::as_const(temporaryFiles_))
    QFile::remove(file);
  temporaryFiles_.clear();

  RemovePrivateTempFolder();
  // The view settings are taken from the controller, which the menu checks drive.
  settings_.compactList = contacts_->Compact();
  settings_.showOffline = contacts_->ShowOffline();
  settings_.displayPics = contacts_->DisplayPictures();
  settings_.autoLogin = cbAutoLogin->isChecked();
  settings_.invisible = cbVisible->isChecked();
  // An empty status is saved as Available.
  settings_.status = currentStatus_.isEmpty() ? kAvailable : currentStatus_;
  settings_.mainTop = y();
  settings_.mainLeft = x();
  settings_.mainWidth = width();
  settings_.mainHeight = height();
  accounts_.Save();
  settings_.Save(ProgramFile(QStringLiteral("Settings.ini")));

  // Every timer stops before the connections close, so no reconnect or retry fires.
  for (std::unique_ptr<TTimer> *timer :
       {&tiContactListRetry_, &tiAutoLogin, &tiGetServer, &tiReconnect, &tiMaintainence, &tiCMReconnect, &tiCMCheck,
        &tiGateKeeperTimeout, &tiCMRefreshContactList, &tiSetStatus, &tiIdle, &tiChatReconnect,
        &tiStat, &tiVis, &tiGame})
    (*timer)->SetEnabled(false);
  for (auto &timer : tiNowPlaying)
    timer->SetEnabled(false);
  // The chat connection is signed out only when connected; the contact one always.
  if (client_->IsConnected())
    client_->Logout();
  cmClient_->Logout();
  tray_->Remove();
  // exiting_ is set, so closeEvent lets this close through instead of hiding to the tray.
  close();
  if (OnExitFinished)
    OnExitFinished();
}

void TfrmMessenger::WriteLog(const QString &text) {
  // Each line is written with the clock's current time to "DebugLog.txt" in the program folder.
  WriteDebugLog(ProgramFile(QStringLiteral("DebugLog.txt")), clock_.Now(), text);
}
