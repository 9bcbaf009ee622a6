/*
 * Main window of the messenger. It holds two stacked pages, the sign-in page and the messenger
 * page, and it drives both from TSessionSupervisor and that session's TOwnStatus: their signals
 * call ShowState, ShowStatus, ShowVisibility and the other Show methods. User actions go back to
 * the session and to handlers installed from outside with the Set*Handler methods and
 * SetContactActions, and each of these also enables the buttons and menu items that start out
 * disabled. Every message box goes through the replaceable Dialogs members, and the contacts
 * controller's messages are routed through them too. The close box only hides the window.
 * ExitProgram does the real shutdown: it saves the placement and calls session_.Shutdown.
 */
#include "shell/ui/FMessenger.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/UWindowPlacement.h"
#include "shell/CContactsController.h"
#include "shell/ui/CTrayIcon.h"
#include "shell/ui/FContactTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This text is the window title, the title of every Dialogs box and the tray icon's text.
// ShowState appends the user name to it while signed in.
const QString kTitle = QStringLiteral("Kivora Messenger");
// The designed size is used only as a starting point: the constructor grows it to minimumSizeHint
// before applying it.
constexpr int kDesignedWidth = 305;
constexpr int kDesignedHeight = 620;

// Plain text format makes session-provided status texts show literally, even when they contain
// markup.
QLabel *MakePlainLabel(QWidget *parent, const char *name) {
  auto *label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A status panel (paStatus, paCMStatus): a framed row holding one label.
QFrame *MakeStatusPanel(QWidget *parent, const char *name, QLabel *&label, const char *labelName) {
  auto *panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  auto *layout = new QHBoxLayout(panel);
  label = MakePlainLabel(panel, labelName);
  layout->addWidget(label);
  // Panels start hidden. BindSession shows paStatus on the first status text, and it sets
  // paCMStatus visible according to cmStatusChanged.
  panel->hide();
  return panel;
}

} // namespace

TfrmMessenger::TfrmMessenger(TSessionSupervisor &session, QWidget *parent)
    : QMainWindow(parent), session_(session), ownStatus_(session.OwnStatus()) {
  setObjectName(QStringLiteral("frmMessenger"));
  setWindowTitle(kTitle);
  ShowSplash();

  // Replacing these three members redirects every error box, yes/no question and text prompt of
  // this window. That includes those of the contacts controller and TOwnStatus, which are wired to
  // Dialogs further down.
  Dialogs.error = [this](const QString &text) { ShowErrorBox(this, kTitle, text); };
  Dialogs.confirm = [this](const QString &text) { return AskYesNo(this, kTitle, text); };
  Dialogs.askText = [this](const QString &title, const QString &prompt) {
    return AskText(this, title, prompt);
  };

  pcPages = new QStackedWidget(this);
  setCentralWidget(pcPages);
  // The construction order is required. BuildMenus adds the contact panel's view actions, so the
  // messenger page must exist first. The tray icon takes pmTray, so BuildMenus must come before
  // it.
  BuildLoginPage();
  BuildMessengerPage();
  BuildMenus();
  tray_ = new TTrayIcon(ProgramIcon(), kTitle, pmTray, this);
  tray_->OnDoubleClick = [this] { ShowWindow(); };
  tray_->Show();
  // Binding happens once every widget exists, because BindOwnStatus writes the current status into
  // cbStatus, cbOnline and lblGame straight away.
  BindSession();
  BindOwnStatus();

  // Designed placement, then the remembered one. The window is at least as
  // large as its controls need (a skin or a language can make them wider than
  // designed), and placed by that size, so its right edge stays on the screen.
  const QSize designed = QSize(kDesignedWidth, kDesignedHeight).expandedTo(minimumSizeHint());
  resize(designed);
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(std::max(0, screen->availableGeometry().width() - designed.width() - 70), 70);
  // The remembered size and position in the settings override the designed placement. ShowState
  // then picks the page that matches the session's current state.
  ApplySettings();
  ShowState(session_.State());
}

TfrmMessenger::~TfrmMessenger() {
  // The contact panel (a child widget, otherwise deleted after this window's
  // members) unbinds itself from the contact list first.
  delete contactPanel;
  contactPanel = nullptr;
}

// Construction -----------------------------------------------------------------

void TfrmMessenger::ShowSplash() {
  // Only a 32-bit picture with alpha makes a splash; anything else shows none.
  const QString file = ProgramFile(QStringLiteral("Images/Splash.bmp"));
  if (!QFile::exists(file))
    return;
  const QImage image(file);
  if (image.isNull() || image.depth() != 32 || !image.hasAlphaChannel())
    return;
  auto *splash = new QSplashScreen(QPixmap::fromImage(image));
  // The splash frees itself when the queued close call below runs, so no member has to keep it.
  splash->setAttribute(Qt::WA_DeleteOnClose);
  splash->show();
  // Gone when the main window is shown.
  QMetaObject::invokeMethod(
      this, [splash] { splash->close(); }, Qt::QueuedConnection);
}

void TfrmMessenger::BuildLoginPage() {
  tsLogin = new QWidget(pcPages);
  tsLogin->setObjectName(QStringLiteral("tsLogin"));
  auto *layout = new QVBoxLayout(tsLogin);
  auto *form = new QFormLayout;
  cbUsername = new QComboBox(tsLogin);
  cbUsername->setObjectName(QStringLiteral("cbUsername"));
  cbUsername->setEditable(true);
  // Typed names are not added to the list. The list only ever holds the session's AccountNames,
  // refilled by FillUserNames.
  cbUsername->setInsertPolicy(QComboBox::NoInsert);
  cbUsername->setAccessibleName(QStringLiteral("Username"));
  edPassword = new QLineEdit(tsLogin);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setAccessibleName(QStringLiteral("Password"));
  auto *lblUsername = new QLabel(QStringLiteral("Username:"), tsLogin);
  lblUsername->setObjectName(QStringLiteral("lblUsername"));
  lblUsername->setBuddy(cbUsername);
  auto *lblPassword = new QLabel(QStringLiteral("Password:"), tsLogin);
  lblPassword->setObjectName(QStringLiteral("lblPassword"));
  lblPassword->setBuddy(edPassword);
  form->addRow(lblUsername, cbUsername);
  form->addRow(lblPassword, edPassword);
  layout->addLayout(form);

  cbAutoLogin = new QCheckBox(QStringLiteral("Login Automatically"), tsLogin);
  cbAutoLogin->setObjectName(QStringLiteral("cbAutoLogin"));
  cbVisible = new QCheckBox(QStringLiteral("Login as Invisible To Everybody"), tsLogin);
  cbVisible->setObjectName(QStringLiteral("cbVisible"));
  layout->addWidget(cbAutoLogin);
  layout->addWidget(cbVisible);

  btnLogin = MakeButton(tsLogin, "btnLogin", QStringLiteral("Login"));
  btnLogin->setDefault(true);
  btnAccountSave = MakeButton(tsLogin, "btnAccountSave", QStringLiteral("Save"));
  btnAccountSave->setAccessibleName(QStringLiteral("Save account"));
  btnAccountRemove = MakeButton(tsLogin, "btnAccountRemove", QStringLiteral("Remove"));
  btnAccountRemove->setAccessibleName(QStringLiteral("Remove account"));
  btnCreate = MakeButton(tsLogin, "btnCreate", QStringLiteral("Create Account"));
  auto *accountButtons = new QHBoxLayout;
  accountButtons->addWidget(btnAccountSave);
  accountButtons->addWidget(btnAccountRemove);
  layout->addWidget(btnLogin);
  layout->addLayout(accountButtons);
  layout->addWidget(btnCreate);

  imgConnecting = new QLabel(tsLogin);
  imgConnecting->setObjectName(QStringLiteral("imgConnecting"));
  imgConnecting->setAccessibleName(QStringLiteral("Connecting"));
  imgConnecting->setFixedSize(82, 81);
  imgConnecting->hide();
  layout->addWidget(imgConnecting, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  paStatus = MakeStatusPanel(tsLogin, "paStatus", lblStatus, "lblStatus");
  layout->addWidget(paStatus);

  // The current fields are pushed to the session before every Login(true), so a login never uses
  // stale details. Both the Login button and Enter in the password box use this lambda.
  auto login = [this] {
    PassSignInDetails();
    session_.Login(true);
  };
  connect(btnLogin, &QPushButton::clicked, this, login);
  connect(edPassword, &QLineEdit::returnPressed, this, login);
  connect(btnAccountSave, &QPushButton::clicked, this, [this] {
    // The name list is refilled only when the session reports that it stored the account.
    if (session_.RememberAccount(cbUsername->currentText(), edPassword->text()))
      FillUserNames();
  });
  connect(btnAccountRemove, &QPushButton::clicked, this, [this] {
    if (session_.ForgetAccount(cbUsername->currentText()))
      FillUserNames();
  });
  connect(btnCreate, &QPushButton::clicked, this, [this] {
    // New accounts are made on the network's web site.
    const THostPort &web = session_.Settings().network.webServer;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(web.host);
    if (web.port != kDefaultWebPort)
      url.setPort(web.port);
    url.setPath(QStringLiteral("/"));
    QDesktopServices::openUrl(url);
  });
  connect(cbUsername, &QComboBox::currentTextChanged, this, [this](const QString &name) {
    // The session is asked for a stored password. When it has one, that password replaces the
    // password box; otherwise the box keeps what was typed. Either way the details are passed on
    // afterwards.
    if (const std::optional<QString> password = session_.SelectAccount(name))
      edPassword->setText(*password);
    PassSignInDetails();
  });
  connect(edPassword, &QLineEdit::textChanged, this, [this] { PassSignInDetails(); });
  connect(cbVisible, &QCheckBox::toggled, this, [this] { PassSignInDetails(); });
  // Auto-login goes straight to the session. PassSignInDetails carries only the name, the password
  // and the invisibility flag.
  connect(cbAutoLogin, &QCheckBox::toggled, this, [this](bool on) { session_.SetAutoLogin(on); });
  pcPages->addWidget(tsLogin);
}

void TfrmMessenger::PassSignInDetails() {
  session_.SetSignInDetails(cbUsername->currentText(), edPassword->text(), cbVisible->isChecked());
}

void TfrmMessenger::BuildMessengerPage() {
  tsMsgr = new QWidget(pcPages);
  tsMsgr->setObjectName(QStringLiteral("tsMsgr"));
  auto *layout = new QVBoxLayout(tsMsgr);
  BuildStatusRow(layout);
  BuildNowPlayingRow(layout);
  BuildToolBar(layout);
  BuildContactPanel(layout);
  paCMStatus = MakeStatusPanel(tsMsgr, "paCMStatus", lblCMStatus, "lblCMStatus");
  layout->addWidget(paCMStatus);
  pcPages->addWidget(tsMsgr);
}

void TfrmMessenger::BuildStatusRow(QVBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  imgMe = new QToolButton(tsMsgr);
  imgMe->setObjectName(QStringLiteral("imgMe"));
  imgMe->setAccessibleName(QStringLiteral("Change your display picture"));
  imgMe->setToolTip(imgMe->accessibleName());
  imgMe->setAutoRaise(true);
  row->addWidget(imgMe);
  cbOnline = new QToolButton(tsMsgr);
  cbOnline->setObjectName(QStringLiteral("cbOnline"));
  cbOnline->setCheckable(true);
  cbOnline->setAutoRaise(true);
  connect(cbOnline, &QToolButton::clicked, this, [this] {
    // The toggle's state is the session's: undo the button's own flip first.
    cbOnline->setChecked(ownStatus_.Visible());
    ownStatus_.ToggleVisibility();
  });
  cbStatus = new QComboBox(tsMsgr);
  cbStatus->setObjectName(QStringLiteral("cbStatus"));
  cbStatus->setAccessibleName(QStringLiteral("Status"));
  cbStatus->setEditable(true);
  cbStatus->setInsertPolicy(QComboBox::NoInsert);
  cbStatus->addItems({kStatusAvailable, kStatusBusy, kStatusIdle});
  cbStatus->lineEdit()->setMaxLength(32767);
  // Finishing an edit and picking a list entry both apply the box's text. ShowStatus writes the
  // shown text back with cbStatus's signals blocked.
  connect(cbStatus->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { ownStatus_.Apply(cbStatus->currentText()); });
  connect(cbStatus, &QComboBox::activated, this,
          [this](int) { ownStatus_.Apply(cbStatus->currentText()); });
  lblGame = new QLabel(tsMsgr);
  lblGame->setObjectName(QStringLiteral("lblGame"));
  lblGame->setProperty("buttonLabel", true);
  lblGame->setCursor(Qt::PointingHandCursor);
  // Clicks on this label are caught in eventFilter, which toggles game mode on a left-button
  // release.
  lblGame->installEventFilter(this);
  row->addWidget(cbOnline);
  row->addWidget(cbStatus, 1);
  row->addWidget(lblGame);
  layout->addLayout(row);
}

void TfrmMessenger::BuildNowPlayingRow(QVBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  // There is one checkable button per entry of TOwnStatus::kNowPlaying. The loop index is also the
  // TNowPlaying value and the slot in nowPlayingButtons; nowPlayingChanged later uses the same
  // index to tick the right button.
  for (int i = 0; i < TOwnStatus::NowPlayingCount; ++i) {
    const TOwnStatus::TNowPlayingSource &source = TOwnStatus::kNowPlaying[i];
    auto *button = new QToolButton(tsMsgr);
    button->setObjectName(QString::fromLatin1(source.name));
    button->setText(QString::fromLatin1(source.caption));
    // A one-letter caption says little: the tooltip and the accessible name say what it does.
    const QString tip =
        LangText(QString::fromLatin1(source.tipKey), QString::fromLatin1(source.tip));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCheckable(true);
    const auto which = static_cast<TNowPlaying>(i);
    connect(button, &QToolButton::clicked, this, [this, which](bool wanted) {
      // The button's own flip is undone; the session decides.
      nowPlayingButtons[which]->setChecked(ownStatus_.NowPlaying(which));
      ownStatus_.SetNowPlaying(which, wanted);
    });
    nowPlayingButtons[i] = button;
    row->addWidget(button);
  }
  row->addStretch(1);
  // Blinks while alerts wait unread; a click opens the alert history.
  btnAlerts = new QToolButton(tsMsgr);
  btnAlerts->setObjectName(QStringLiteral("btnAlerts"));
  btnAlerts->setText(QStringLiteral("Alerts"));
  btnAlerts->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The button stays disabled until SetAlertsHandler installs a non-empty handler.
  btnAlerts->setEnabled(false);
  connect(btnAlerts, &QToolButton::clicked, this, [this] {
    if (openAlerts_)
      openAlerts_();
  });
  row->addWidget(btnAlerts);
  layout->addLayout(row);
}

void TfrmMessenger::BuildToolBar(QVBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  // This helper builds a disabled tool button tied to a TContactActions member through a pointer
  // to member. The click calls whatever function is stored there at click time, so
  // SetContactActions can fill it in later and then enable the button.
  auto make = [this, row](const char *name, const QString &caption, const QString &tip,
                          std::function<void()> TContactActions::*action) {
    auto *button = new QToolButton(tsMsgr);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setEnabled(false);
    connect(button, &QToolButton::clicked, this, [this, action] {
      if (contactActions_.*action)
        (contactActions_.*action)();
    });
    row->addWidget(button);
    return button;
  };
  btnAdd = make("btnAdd", QStringLiteral("Add"), QStringLiteral("Add Contact"),
                &TContactActions::addContact);
  btnMessage = make("btnMessage", QStringLiteral("Message"),
                    QStringLiteral("Send a Private Message"), &TContactActions::sendMessage);
  // Join Chat calls showJoinChat_ rather than a TContactActions member, so it is
  // SetJoinChatHandler, not SetContactActions, that enables it.
  btnJoinChat = new QToolButton(tsMsgr);
  btnJoinChat->setObjectName(QStringLiteral("btnJoinChat"));
  btnJoinChat->setText(QStringLiteral("Join Chat"));
  btnJoinChat->setToolTip(QStringLiteral("Join a chat room"));
  btnJoinChat->setEnabled(false);
  connect(btnJoinChat, &QToolButton::clicked, this, [this] {
    if (showJoinChat_)
      showJoinChat_();
  });
  row->addWidget(btnJoinChat);
  row->addStretch(1);
  layout->addLayout(row);
}

void TfrmMessenger::BuildContactPanel(QVBoxLayout *layout) {
  TContactsController &contacts = session_.Contacts();
  // The panel's parent is tsMsgr, which owns it. The destructor deletes it early, ahead of this
  // window's members.
  contactPanel = new TContactListPanel(contacts, session_.Clock(), tsMsgr);
  // The panel keeps the contact counter.
  lblOnline = contactPanel->lblOnline;
  // The panel's questions and refusals go through the window's dialogs, so
  // nothing blocks where the dialogs are replaced.
  contacts.ShowMessage = [this](const QString &text) { Dialogs.error(text); };
  contacts.ShowError = [this](const QString &text) { Dialogs.error(text); };
  contacts.AskYesNo = [this](const QString &question) { return Dialogs.confirm(question); };
  layout->addWidget(contactPanel, 1);
}

void TfrmMessenger::BuildMenus() {
  QMenu *menu = menuBar()->addMenu(QStringLiteral("&Messenger"));
  menu->setObjectName(QStringLiteral("miMessenger"));
  miLogin = menu->addAction(QStringLiteral("&Login"));
  miLogin->setObjectName(QStringLiteral("miLogin"));
  connect(miLogin, &QAction::triggered, this, [this] {
    PassSignInDetails();
    // After the fields are passed, the session either logs in or logs out. ShowState later renames
    // this item from session_.Connected().
    session_.ToggleLogin();
  });
  miPreferences = menu->addAction(QStringLiteral("&Preferences"));
  miPreferences->setObjectName(QStringLiteral("miPreferences"));
  miPreferences->setEnabled(false);
  connect(miPreferences, &QAction::triggered, this, [this] {
    if (showPreferences_)
      showPreferences_();
  });
  miArchive_ = menu->addAction(QStringLiteral("Message &Archive"));
  miArchive_->setObjectName(QStringLiteral("miArchive"));
  miArchive_->setEnabled(false);
  connect(miArchive_, &QAction::triggered, this, [this] {
    if (showArchive_)
      showArchive_();
  });
  // The rooms are reached from the main window as well as from the tray: many
  // desktops show no tray at all.
  miJoinChat_ = menu->addAction(QStringLiteral("&Join Chat"));
  miJoinChat_->setObjectName(QStringLiteral("miJoinChat"));
  miJoinChat_->setEnabled(false);
  connect(miJoinChat_, &QAction::triggered, this, [this] {
    if (showJoinChat_)
      showJoinChat_();
  });
  menu->addSeparator();
  // This follows the same pattern as the tool bar buttons: a disabled menu item calling a
  // TContactActions member that is looked up at trigger time.
  auto contactItem = [this, menu](const char *name, const QString &caption,
                                  std::function<void()> TContactActions::*action) {
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setEnabled(false);
    connect(item, &QAction::triggered, this, [this, action] {
      if (contactActions_.*action)
        (contactActions_.*action)();
    });
    return item;
  };
  miAddContact =
      contactItem("miAddContact", QStringLiteral("A&dd Contact"), &TContactActions::addContact);
  miSendPM = contactItem("miSendPM", QStringLiteral("&Send a Private Message"),
                         &TContactActions::sendMessage);
  miOfflinePMs = contactItem("miOfflinePMs", QStringLiteral("&Offline Private Messages"),
                             &TContactActions::offlineMessages);
  menu->addSeparator();
  miExit = menu->addAction(QStringLiteral("E&xit"));
  miExit->setObjectName(QStringLiteral("miExit"));
  connect(miExit, &QAction::triggered, this, [this] { miExitClick(); });

  QMenu *view = menuBar()->addMenu(QStringLiteral("&Contacts"));
  view->setObjectName(QStringLiteral("miContacts"));
  // These are the contact panel's own checkable actions, so this needs contactPanel to exist.
  // ApplySettings sets their check state from the settings.
  view->addAction(contactPanel->miCompact);
  view->addAction(contactPanel->miShowOffline);
  view->addAction(contactPanel->miDispPics);

  miTools = menuBar()->addMenu(QStringLiteral("&Tools"));
  miTools->setObjectName(QStringLiteral("miTools"));
  miMyStyle = menuBar()->addMenu(QStringLiteral("M&y Style"));
  miMyStyle->setObjectName(QStringLiteral("miMyStyle"));
  miHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  miHelpMenu->setObjectName(QStringLiteral("miHelpMenu"));

  // pmTray must exist before the constructor creates tray_, which takes it as its menu.
  pmTray = new QMenu(this);
  pmTray->setObjectName(QStringLiteral("pmTray"));
  QAction *show = pmTray->addAction(QStringLiteral("Show Kivora Messenger"));
  show->setObjectName(QStringLiteral("miTrayShow"));
  connect(show, &QAction::triggered, this, [this] { ShowWindow(); });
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

// An empty function disables both Preferences items, and a non-empty one enables them. The other
// Set*Handler methods follow the same rule for their own controls.
void TfrmMessenger::SetPreferencesHandler(std::function<void()> show) {
  showPreferences_ = std::move(show);
  miTrayPreferences_->setEnabled(bool(showPreferences_));
  miPreferences->setEnabled(bool(showPreferences_));
}

// Tools and Help items are added by outside code. They are enabled at once and call open directly.
QAction *TfrmMessenger::AddToolsItem(const char *name, const QString &caption,
                                     std::function<void()> open) {
  return AddMenuItem(miTools, name, caption, std::move(open));
}

QAction *TfrmMessenger::AddHelpItem(const char *name, const QString &caption,
                                    std::function<void()> open) {
  return AddMenuItem(miHelpMenu, name, caption, std::move(open));
}

QAction *TfrmMessenger::AddMenuItem(QMenu *menu, const char *name, const QString &caption,
                                    std::function<void()> open) {
  QAction *item = menu->addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  connect(item, &QAction::triggered, this, std::move(open));
  return item;
}

QAction *TfrmMessenger::AddMyStyleItem(const char *name, const QString &caption,
                                       std::function<void()> open) {
  QAction *item = miMyStyle->addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  connect(item, &QAction::triggered, this, std::move(open));
  return item;
}

void TfrmMessenger::SetAlertsHandler(std::function<void()> open) {
  openAlerts_ = std::move(open);
  btnAlerts->setEnabled(bool(openAlerts_));
}

// When lit, the button gets a warning icon, a dynamic property named lit and an accessible
// description. When not lit, all three are cleared.
void TfrmMessenger::ShowUnreadAlerts(bool lit) {
  btnAlerts->setIcon(lit ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
  btnAlerts->setProperty("lit", lit);
  btnAlerts->setAccessibleDescription(lit ? QStringLiteral("Unread alerts") : QString());
}

void TfrmMessenger::SetJoinChatHandler(std::function<void()> show) {
  showJoinChat_ = std::move(show);
  miTrayJoinChat_->setEnabled(bool(showJoinChat_));
  miJoinChat_->setEnabled(bool(showJoinChat_));
  btnJoinChat->setEnabled(bool(showJoinChat_));
}

void TfrmMessenger::SetArchiveHandler(std::function<void()> show) {
  showArchive_ = std::move(show);
  miArchive_->setEnabled(bool(showArchive_));
}

// Each button and menu item follows whether its own action is set. offlineMessages has only a menu
// item, no button.
void TfrmMessenger::SetContactActions(TContactActions actions) {
  contactActions_ = std::move(actions);
  btnAdd->setEnabled(bool(contactActions_.addContact));
  miAddContact->setEnabled(bool(contactActions_.addContact));
  btnMessage->setEnabled(bool(contactActions_.sendMessage));
  miSendPM->setEnabled(bool(contactActions_.sendMessage));
  miOfflinePMs->setEnabled(bool(contactActions_.offlineMessages));
}

void TfrmMessenger::BindSession() {
  TSessionSupervisor &s = session_;
  connect(&s, &TSessionSupervisor::stateChanged, this, &TfrmMessenger::ShowState);
  // Any status text shows the sign-in page's status panel. This binding never hides it.
  connect(&s, &TSessionSupervisor::statusTextChanged, this, [this](const QString &text) {
    lblStatus->setText(text);
    paStatus->show();
  });
  connect(&s, &TSessionSupervisor::cmStatusChanged, this, [this](const QString &text, bool shown) {
    lblCMStatus->setText(text);
    paCMStatus->setVisible(shown);
  });
  connect(&s, &TSessionSupervisor::connectingChanged, this, &TfrmMessenger::ShowConnecting);
  connect(&s, &TSessionSupervisor::errorRaised, this,
          [this](const QString &text) { Dialogs.error(text); });
}

void TfrmMessenger::BindOwnStatus() {
  TOwnStatus &o = ownStatus_;
  connect(&o, &TOwnStatus::statusChanged, this, &TfrmMessenger::ShowStatus);
  connect(&o, &TOwnStatus::boxEnabledChanged, cbStatus, &QWidget::setEnabled);
  connect(&o, &TOwnStatus::visibilityChanged, this, &TfrmMessenger::ShowVisibility);
  connect(&o, &TOwnStatus::visibilityToggleEnabledChanged, cbOnline, &QWidget::setEnabled);
  connect(&o, &TOwnStatus::gameModeChanged, this, &TfrmMessenger::ShowGameMode);
  connect(&o, &TOwnStatus::nowPlayingChanged, this,
          [this](int which, bool on) { nowPlayingButtons[which]->setChecked(on); });
  connect(&o, &TOwnStatus::notice, this,
          [this](const QString &title, const QString &text) { tray_->ShowBalloon(title, text); });
  // TOwnStatus asks for the Steam ID through Dialogs.askText, so a replaced prompt answers it.
  o.AskSteamUserID = [this] {
    return Dialogs.askText(QStringLiteral("Steam"),
                           QStringLiteral("Please enter your Steam User ID. This can be edited in "
                                          "General Preferences also."));
  };
  // These calls make the widgets match the current status before any signal arrives.
  ShowStatus(o.Shown());
  ShowVisibility(o.Visible());
  ShowGameMode(o.GameMode());
}

void TfrmMessenger::ApplySettings() {
  const TSettings &settings = session_.Settings();
  contactPanel->miCompact->setChecked(settings.compactList);
  contactPanel->miShowOffline->setChecked(settings.showOffline);
  contactPanel->miDispPics->setChecked(settings.displayPics);
  {
    // The blockers keep the loaded values from calling SetAutoLogin or PassSignInDetails back into
    // the session.
    const QSignalBlocker blockAuto(cbAutoLogin);
    const QSignalBlocker blockVisible(cbVisible);
    cbAutoLogin->setChecked(settings.autoLogin);
    cbVisible->setChecked(settings.invisible);
  }
  // A stored size of zero or less keeps the designed size. The position then comes from
  // MainWindowPosition, given the current geometry and the screens.
  if (settings.mainWidth > 0 && settings.mainHeight > 0)
    resize(settings.mainWidth, settings.mainHeight);
  move(settings.MainWindowPosition(geometry(), ScreenGeometries()));
  // Skins: the program has no skinning component; the skin name is kept and
  // saved unchanged.
  FillUserNames();
  FocusSignIn();
}

// The list is refilled with signals blocked, so clearing it does not look up an empty name. The
// selected account's password is then fetched once, with an empty box when there is none, and the
// details are passed on.
void TfrmMessenger::FillUserNames() {
  {
    const QSignalBlocker block(cbUsername);
    cbUsername->clear();
    cbUsername->addItems(session_.AccountNames());
    cbUsername->setCurrentText(session_.SelectedAccount());
  }
  const std::optional<QString> password = session_.SelectAccount(cbUsername->currentText());
  edPassword->setText(password.value_or(QString()));
  PassSignInDetails();
}

// Showing the session ---------------------------------------------------------------

void TfrmMessenger::FocusSignIn() {
  // The keyboard goes where typing starts: the name, else the password.
  if (cbUsername->currentText().isEmpty())
    cbUsername->setFocus();
  else if (edPassword->text().isEmpty())
    edPassword->setFocus();
  else
    btnLogin->setFocus();
}

// Only SignedIn shows the messenger page; every other state shows the sign-in page. Focus and the
// history reset happen only on SignedOut.
void TfrmMessenger::ShowState(TSignInState state) {
  pcPages->setCurrentWidget(state == TSignInState::SignedIn ? tsMsgr : tsLogin);
  if (state == TSignInState::SignedOut)
    FocusSignIn();
  if (state == TSignInState::SignedOut)
    contactPanel->ShowHistory(false); // the contacts, not the status history, after a drop
  // Two clients side by side tell their accounts apart by the title.
  if (state == TSignInState::SignedIn)
    setWindowTitle(kTitle + QStringLiteral(" - ") + session_.UserName());
  else if (state == TSignInState::SignedOut)
    setWindowTitle(kTitle);
  // The Login/Logout caption follows session_.Connected() rather than the state value passed in.
  miLogin->setText(session_.Connected() ? QStringLiteral("&Logout") : QStringLiteral("&Login"));
  if (state == TSignInState::Authenticating)
    lblOnline->setText(LangText(u"txt_msgr_online", QStringLiteral("Online")) +
                       QStringLiteral(": 0/0"));
}

// The counter text comes from the contacts controller, which builds it.
void TfrmMessenger::RefreshLanguageTexts() {
  lblOnline->setText(session_.Contacts().CounterText());
}

// The movie is created on the first show and reused after that. If the GIF file is missing, the
// label stays hidden and nothing else changes. Hiding stops the movie.
void TfrmMessenger::ShowConnecting(bool shown) {
  if (!shown) {
    if (connectingMovie_)
      connectingMovie_->stop();
    imgConnecting->hide();
    return;
  }
  const QString file = ProgramFile(QStringLiteral("Images/Connecting.gif"));
  if (!QFile::exists(file))
    return;
  if (!connectingMovie_) {
    connectingMovie_ = new QMovie(file, QByteArray(), this);
    imgConnecting->setMovie(connectingMovie_);
  }
  imgConnecting->show();
  connectingMovie_->start();
}

void TfrmMessenger::ShowStatus(const QString &shown) {
  const QSignalBlocker block(cbStatus);
  cbStatus->setEditText(shown);
}

void TfrmMessenger::ShowVisibility(bool visible) {
  cbOnline->setChecked(visible);
  cbOnline->setText(visible ? QStringLiteral("Online") : QStringLiteral("Invisible"));
  cbOnline->setToolTip(visible ? QStringLiteral("You are showing as online.")
                               : QStringLiteral("You are showing as offline."));
  // The accessible name follows the visible text, so screen readers hear Online or Invisible.
  cbOnline->setAccessibleName(cbOnline->text());
}

void TfrmMessenger::ShowGameMode(bool on) {
  lblGame->setText(on ? QStringLiteral("Game Mode: On") : QStringLiteral("Game Mode: Off"));
}

// The :: prefix calls the free ShowWindow function with this window, not this member function.
void TfrmMessenger::ShowWindow() {
  ::ShowWindow(this);
}

// Only a left-button release on lblGame is consumed. Every other event goes to the base class.
bool TfrmMessenger::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lblGame && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    ownStatus_.ToggleGameMode();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Exit -------------------------------------------------------------------------------------

void TfrmMessenger::closeEvent(QCloseEvent *event) {
  // exiting_ is set only by ExitProgram, and it lets the close() there actually close the window.
  if (exiting_) {
    event->accept();
    return;
  }
  event->ignore();
  // Every other close is refused. Without a tray area the window is minimised instead of hidden.
  if (!tray_->HasTrayArea()) {
    // Without a notification area a hidden window could not be found again.
    showMinimized();
    return;
  }
  // The close box only hides the window to the notification area.
  hide();
  // The balloon appears only the first time the window is hidden to the tray during this window's
  // life.
  if (!trayBalloonShown_) {
    trayBalloonShown_ = true;
    tray_->ShowBalloon(QStringLiteral("Minimised"),
                       QStringLiteral("Kivora Messenger has been minimised to your system tray."));
  }
}

// The question goes through Dialogs.confirm, so a replaced confirm decides the exit without a box.
// A call during an exit that has already started does nothing.
void TfrmMessenger::miExitClick() {
  if (exiting_)
    return;
  if (!Dialogs.confirm(QStringLiteral("Are you sure you want to exit Kivora Messenger?")))
    return;
  ExitProgram();
}

void TfrmMessenger::ExitProgram() {
  if (exiting_)
    return;
  // exiting_ is set first, so re-entry returns at once and the close() below gets past closeEvent.
  exiting_ = true;
  {
    QLabel closing(QStringLiteral("Closing Kivora Messenger. Please wait.."));
    closing.setWindowFlags(Qt::SplashScreen);
    closing.setMargin(16);
    closing.show();
    closing.close();
  }
  // OnExitStarting runs before the placement is recorded and the session shuts down.
  if (OnExitStarting)
    OnExitStarting();
  TSettings &settings = session_.Settings();
  // The placement is written into the settings before Shutdown, whose result reports which files
  // failed to save.
  settings.mainTop = y();
  settings.mainLeft = x();
  settings.mainWidth = width();
  settings.mainHeight = height();
  const TSaveResult saved = session_.Shutdown();
  // The tray icon is removed before the window closes.
  tray_->Remove();
  close();
  // A save failure is reported only after the window has closed, listing the failed files
  // comma-separated. OnExitFinished still runs afterwards.
  if (!saved.Ok())
    Dialogs.error(QStringLiteral("Could not save ") + saved.failedFiles.join(QStringLiteral(", ")) +
                  QStringLiteral(". Your changes to them are lost."));
  if (OnExitFinished)
    OnExitFinished();
}
