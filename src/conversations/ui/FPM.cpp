/*
 * Builds the private-message window of one conversation and the layer that opens, raises and
 * closes these windows. TfrmPM lays out its controls in BuildControls; BindConversation then ties
 * the TConversation's signals to the display, labels and input box, and ties the buttons back to
 * the conversation. The shell's hooks (AskYesNo, BlockUser, AddContact, IsContact, Flash and the
 * rest) are std::function members read when used, so a hook left unset turns its feature off.
 * TConversationWindows follows the manager: conversationOpened makes and shows a window,
 * conversationClosing detaches and closes it, and conversationWanted brings it forward. A window
 * the user closes empties its own conversation pointer before it asks the manager to close, so
 * Closing finds no attached window to close a second time.
 */
#include "conversations/ui/FPM.h"
#include "conversations/ui/FFormatBar.h"

#include "common/UColour.h"
#include "common/ui/CFontFaceBox.h"
#include "common/ui/CToolStrip.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "compose/UPMText.h"
#include "conversations/CConversationManager.h"
#include "conversations/ui/FPMCall.h"
#include "conversations/ui/FPMFiles.h"
#include "conversations/ui/FPMPictures.h"
#include "markup/display/CBriskEdit.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "platform/htmlview/CHtmlView.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The conversation is held through a QPointer, so it reads as null once the TConversation is gone
// or Detach is called; partner_ is a copy of the name, which the Block, Add and contact checks
// still use after that.
TfrmPM::TfrmPM(TConversationManager &manager, TConversation &conversation, QWidget *parent)
    : QWidget(parent, Qt::Window), manager_(manager), conversation_(&conversation),
      partner_(conversation.Partner()) {
  setObjectName(QStringLiteral("frmPM"));
  // Closing destroys the widget; its destroyed signal lets TConversationWindows drop the emptied
  // guard.
  setAttribute(Qt::WA_DeleteOnClose);
  // A window opened by an incoming message does not take the focus; conversationWanted activates
  // it when the user asks for it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Private Message - ") + partner_);
  // WindowAlpha is read on a 0–255 scale, e.g. 204 gives an opacity of 0.8; at 255 the opacity is
  // left untouched.
  const int alpha = manager_.Prefs().WindowAlpha();
  if (alpha < 255)
    setWindowOpacity(alpha / 255.0);
  // BindConversation connects to widgets that BuildControls creates (reInput, btnSend, display_,
  // the status labels), so this order is required.
  BuildControls();
  BindConversation();
  // Keyboard: typing starts in the message box; Ctrl+W closes, Ctrl+Tab
  // goes to the next open conversation.
  reInput->setFocus();
  CloseWithCtrlW(this);
  CycleWithCtrlTab(this);
  // The timer calls ShakeStep every kShakeStepMs (10 ms) while it is enabled; StartShake enables
  // it and ShakeStep disables it.
  tiShake_ = manager_.Clock().CreateTimer(kShakeStepMs, [this] { ShakeStep(); });
}

TfrmPM::~TfrmPM() = default;

void TfrmPM::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto *top = new QHBoxLayout;
  imgStatus = new QLabel(this);
  imgStatus->setObjectName(QStringLiteral("imgStatus"));
  imgStatus->setAccessibleName(QStringLiteral("Partner online"));
  imgStatus->setFixedSize(12, 12);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setText(partner_);
  lblStatus->setAccessibleDescription(QStringLiteral("Partner status"));
  spSkinSpeedButton2 =
      MakeBarButton(this, "spSkinSpeedButton2", QStringLiteral("Block"), QStringLiteral("Block"));
  btnAdd = MakeBarButton(this, "btnAdd", QStringLiteral("Add"), QStringLiteral("Add"));
  btnCall = MakeBarButton(this, "btnCall", QStringLiteral("Call"), QStringLiteral("Call"));
  btnSendFile =
      MakeBarButton(this, "btnSendFile", QStringLiteral("Send File"), QStringLiteral("Send File"));
  btnPictures = MakeBarButton(this, "btnPictures", QStringLiteral("Display Pictures"),
                              QStringLiteral("Display Pictures"), true);
  btnPictures->setEnabled(false); // for a contact only
  top->addWidget(imgStatus);
  top->addWidget(lblStatus, 1);
  top->addWidget(btnCall);
  top->addWidget(btnSendFile);
  top->addWidget(btnAdd);
  top->addWidget(btnPictures);
  top->addWidget(spSkinSpeedButton2);
  layout->addLayout(top);

  auto *middle = new QHBoxLayout;
  // view and view_ point to the same THtmlView; View() returns view_.
  view_ = view = new THtmlView(this, RenderingEngineFromText(manager_.Prefs().renderingEngine));
  view->setObjectName(QStringLiteral("wbDisplay"));
  view->setAccessibleName(QStringLiteral("Conversation"));
  view->setMinimumHeight(150);
  display_ = new TChatDisplay(view, manager_.ProgramFolder(), this);
  displayMenus_ = new TDisplayMenus(*display_, this); // the link and view menus of a right click
  middle->addWidget(view, 1);
  paAvatar = new QWidget(this);
  paAvatar->setObjectName(QStringLiteral("paAvatar"));
  paAvatar->setAccessibleName(QStringLiteral("Display pictures"));
  auto *avatars = new QVBoxLayout(paAvatar);
  imgUser = new QLabel(paAvatar);
  imgUser->setObjectName(QStringLiteral("imgUser"));
  imgUser->setAccessibleName(QStringLiteral("Partner's display picture"));
  imgMe = new QLabel(paAvatar);
  imgMe->setObjectName(QStringLiteral("imgMe"));
  imgMe->setAccessibleName(QStringLiteral("Your display picture"));
  avatars->addWidget(imgUser);
  avatars->addStretch(1);
  avatars->addWidget(imgMe);
  middle->addWidget(paAvatar);
  pictures = new TPMPictures(*this, partner_, manager_.ProgramFolder(), manager_.Clock());
  // pictureChanged is sent by the manager for every conversation, so each window acts only on its
  // own.
  connect(&manager_, &TConversationManager::pictureChanged, pictures,
          [this](TConversation *c, const QString &address, const QString &kind) {
            if (c == conversation_)
              pictures->ShowPartnerPicture(address, kind);
          });
  layout->addLayout(middle, 1);
  // The file-transfer and call panels sit below the display and above the format strip, in the
  // order they are added.
  files = new TPMFiles(*this, manager_, *conversation_);
  layout->addWidget(files->pOutgoing);
  layout->addWidget(files->pIncoming);
  call = new TPMCall(*this, manager_, *conversation_);
  layout->addWidget(call->paCall);
  setAcceptDrops(true);

  // The bar owns the format controls; this window only copies the pointers, so callers can reach
  // them under the window's own names.
  formatBar = new TFormatBar(manager_, this);
  tbBold = formatBar->tbBold;
  tbItalic = formatBar->tbItalic;
  tbUnderline = formatBar->tbUnderline;
  fcbFontFace = formatBar->fcbFontFace;
  cbFontSize = formatBar->cbFontSize;
  btnColour = formatBar->btnColour;
  pmColour = formatBar->pmColour;
  btnShadow =
      MakeBarButton(this, "btnShadow", QStringLiteral("Shadow"), QStringLiteral("Shadow"), true);
  btnTattoo =
      MakeBarButton(this, "btnTattoo", QStringLiteral("Tattoo"), QStringLiteral("Tattoo"), true);
  btnTattoo->setEnabled(false); // until bound to the display effects (FPMLook)
  btnBuzz = MakeBarButton(this, "btnBuzz", QStringLiteral("Buzz!"), QStringLiteral("Buzz!"));
  tiTimeStamps = MakeBarButton(this, "tiTimeStamps", QStringLiteral("Time Stamps"),
                               QStringLiteral("Time Stamps"), true);
  // The toggled handler is connected later, in BindConversation, so setting the default here does
  // not call SetTimeStampsShown.
  tiTimeStamps->setChecked(true);
  cbAutoTranslate = new QComboBox(this);
  cbAutoTranslate->setObjectName(QStringLiteral("cbAutoTranslate"));
  cbAutoTranslate->setAccessibleName(QStringLiteral("Auto translate"));
  cbAutoTranslate->addItem(QStringLiteral("Never Auto Translate"));
  cbAutoTranslate->setEnabled(false); // until the room's extras give the translator
  // The format controls never widen the window: what does not fit goes into
  // the strip's "More" menu.
  layout->addWidget(
      MakeToolStrip(this, "tbFormat", QStringLiteral("Format"),
                    {formatBar, btnShadow, btnTattoo, btnBuzz, tiTimeStamps, cbAutoTranslate}));

  reInput = new TBriskEdit(this);
  // With plain text only, pasted formatting is dropped and toPlainText is exactly what gets sent.
  reInput->setAcceptRichText(false);
  btnSend = AddInputRow(layout, reInput, 70, this);

  auto *status = new QHBoxLayout;
  slPMStarted = new QLabel(this);
  slPMStarted->setObjectName(QStringLiteral("slPMStarted"));
  slPMStarted->setTextFormat(Qt::PlainText);
  // A status label is read by its text; the description says what it is.
  slPMStarted->setAccessibleDescription(QStringLiteral("Conversation started"));
  slTyping = new QLabel(this);
  slTyping->setObjectName(QStringLiteral("slTyping"));
  slTyping->setTextFormat(Qt::PlainText);
  slTyping->setAccessibleDescription(QStringLiteral("Typing"));
  status->addWidget(slPMStarted, 1);
  status->addWidget(slTyping, 1);
  layout->addLayout(status);

  // The shared format is the formatting bar's; the text shadow is this
  // window's button.
  btnShadow->setChecked(manager_.Style().textShadow);
  connect(btnShadow, &QToolButton::toggled, this,
          [this](bool down) { manager_.Style().textShadow = down; });
  btnPictures->setChecked(manager_.picturesShown);
  ShowPictures(manager_.picturesShown);
  connect(btnPictures, &QToolButton::toggled, this, [this](bool shown) {
    manager_.picturesShown = shown; // the next window takes the last choice
    ShowPictures(shown);
  });
  // Wide enough for every control where the screen allows, measured in the
  // skin's sizes.
  ensurePolished();
  const QScreen *screen = QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() : 1024;
  // The width is capped at the primary screen's free width, or at 1024 when there is no screen.
  // For example, a hint of 1300 on a 1280-wide screen gives 1280. The height starts at
  // kMinHeightWithPictures (440).
  resize(std::min(sizeHint().width(), room), kMinHeightWithPictures);
}

void TfrmPM::ShowPictures(bool shown) {
  paAvatar->setVisible(shown);
  // Hiding the picture panel lowers the minimum height from 440 to 280, so the window can shrink.
  setMinimumHeight(shown ? kMinHeightWithPictures : kMinHeightWithoutPictures);
}

void TfrmPM::BindConversation() {
  TConversation &c = *conversation_;
  // The conversation asks the window for its state through these callbacks instead of holding the
  // widget.
  c.IsForeground = [this] { return isActiveWindow(); };
  c.CurrentInput = [this] { return reInput->toPlainText(); };
  // The line limit is set before the page loads, so the first rendered lines already keep to it.
  display_->SetLineLimit(c.LineLimit());
  display_->LoadDisplayPage(false, false);
  // The page may finish loading after the window is detached, so the conversation pointer is
  // checked first.
  view->OnDocumentComplete = [this](bool) {
    if (conversation_)
      conversation_->PageReady();
  };
  display_->OnLinkClick = [this](const QString &address) {
    if (!conversation_)
      return;
    // LinkClicked returns what the window should do. For an OpenFile action on "C:/x/report.pdf",
    // the user is asked "Are you sure you want to launch report.pdf?". With no AskYesNo hook, the
    // file opens without asking.
    const TLinkAction action = conversation_->LinkClicked(address);
    if (action.kind == TLinkAction::CancelFileOffer)
      files->CancelOfferLink();
    if (action.kind == TLinkAction::HideVideo)
      display_->ElementIDHide(action.element);
    if (action.kind == TLinkAction::OpenFile &&
        (!AskYesNo || AskYesNo(QStringLiteral("Are you sure you want to launch ") +
                               QFileInfo(action.file).fileName() + u'?')))
      QDesktopServices::openUrl(QUrl::fromLocalFile(action.file));
  };
  connect(&c, &TConversation::lineRendered, display_, &TChatDisplay::RenderLine);
  connect(&c, &TConversation::typingText, slTyping, &QLabel::setText);
  connect(&c, &TConversation::startedText, slPMStarted, &QLabel::setText);
  connect(&c, &TConversation::statusText, this, [this](const QString &text, bool online) {
    lblStatus->setText(text);
    // On the 12×12 label, a 6-pixel radius turns the background into a round dot, green when the
    // partner is online and grey when offline.
    imgStatus->setStyleSheet(online ? QStringLiteral("background: #00A000; border-radius: 6px;")
                                    : QStringLiteral("background: #A0A0A0; border-radius: 6px;"));
    imgStatus->setAccessibleName(online ? QStringLiteral("Partner online")
                                        : QStringLiteral("Partner offline"));
  });
  connect(&c, &TConversation::flashWanted, this, [this] {
    // With no Flash hook, nothing flashes.
    if (Flash)
      Flash(this);
  });
  connect(&c, &TConversation::shakeWanted, this, [this] { StartShake(); });
  connect(&c, &TConversation::messageBox, this, [this](const QString &text) { Message(text); });
  connect(&c, &TConversation::inputRestored, this, [this](const QString &text) {
    // Restored text goes before whatever the user has typed since, joined by a space. For example,
    // restoring "hello" with "there" in the box gives "hello there"; with an empty box, only
    // "hello".
    QString now = reInput->toPlainText();
    SetInput(now.isEmpty() ? text : text + u' ' + now);
  });
  connect(&c, &TConversation::openUrl, this,
          [](const QUrl &url) { QDesktopServices::openUrl(url); });
  // Set once, when the window is bound, from the manager's clock.
  slPMStarted->setText(QStringLiteral("PM Started: ") +
                       manager_.Clock().Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));

  connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
  connect(btnBuzz, &QToolButton::clicked, this, [this] {
    if (conversation_)
      conversation_->Buzz();
  });
  connect(tiTimeStamps, &QToolButton::toggled, this, [this](bool shown) {
    if (conversation_)
      conversation_->SetTimeStampsShown(shown);
    if (shown)
      display_->ShowStamps();
    else
      display_->HideStamps();
  });
  connect(spSkinSpeedButton2, &QToolButton::clicked, this, [this] { btnBlockClick(); });
  connect(btnSendFile, &QToolButton::clicked, files, &TPMFiles::btnSendFileClick);
  connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
  connect(reInput, &QTextEdit::textChanged, this, [this] {
    // Only real edits count as typing. settingInput_ hides the window's own changes, and an empty
    // box is not reported, so clearing the box after sending sends no typing notice.
    if (!settingInput_ && conversation_ && !reInput->toPlainText().isEmpty())
      conversation_->KeyPressed(reInput->toPlainText());
  });
  // The contact list announces every added contact; the Add button here turns off however the
  // person was added.
  connect(&manager_, &TConversationManager::contactEntered, this, [this](TConversation *c) {
    if (c == conversation_)
      ContactStateChanged(true);
  });
  // Copying from the display strips the time stamps from the selected text.
  displayMenus_->CopiedText = [](const QString &selected) { return WithoutTimeStamps(selected); };
  // The shell's hooks are set once the window is made.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // With no IsContact hook, the partner is treated as a stranger.
        ContactStateChanged(IsContact && IsContact(partner_));
        spSkinSpeedButton2->setEnabled(bool(BlockUser));
      },
      Qt::QueuedConnection);
}

void TfrmPM::ContactStateChanged(bool contact) {
  // Add needs the AddContact hook and a partner who is not yet a contact; the picture toggle works
  // only for a contact.
  btnAdd->setEnabled(AddContact && !contact);
  btnPictures->setEnabled(contact);
}

void TfrmPM::Message(const QString &text) {
  // The ShowMessage hook comes first; without it, a standard information box opens over this
  // window.
  if (ShowMessage)
    ShowMessage(text);
  else
    ShowInformationBox(this, QStringLiteral("Kivora Messenger"), text);
}

void TfrmPM::SetInput(const QString &text) {
  // The flag stays raised across setPlainText, so the textChanged handler does not report this
  // change as typing; the cursor is then moved to the end of the text.
  settingInput_ = true;
  reInput->setPlainText(text);
  QTextCursor cursor = reInput->textCursor();
  cursor.movePosition(QTextCursor::End);
  reInput->setTextCursor(cursor);
  settingInput_ = false;
}

bool TfrmPM::eventFilter(QObject *watched, QEvent *event) {
  // These keys are handled only while a conversation is attached; after that, the box behaves as a
  // plain editor.
  if (watched == reInput && event->type() == QEvent::KeyPress && conversation_) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter sends the message; Shift+Enter falls through and adds a new line.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & Qt::ShiftModifier)) {
      btnSendClick();
      return true;
    }
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      // Up and Down walk through the sent lines. An empty result, past either end of the history,
      // clears the box.
      const std::optional<QString> line =
          key->key() == Qt::Key_Up ? conversation_->HistoryBack() : conversation_->HistoryForward();
      SetInput(line.value_or(QString()));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmPM::btnSendClick() {
  if (!conversation_)
    return;
  // The text is read before SetInput clears the box. The clearing goes through SetInput, so no
  // typing notice is sent for it.
  const QString text = reInput->toPlainText();
  SetInput(QString());
  conversation_->Send(text);
  reInput->setFocus();
}

void TfrmPM::btnBlockClick() {
  // With no BlockUser hook, Block does nothing; the button also stays disabled in that case.
  if (!BlockUser)
    return;
  if (IsBlocked && IsBlocked(partner_)) {
    Message(QStringLiteral("This user is already blocked from contacting you!"));
    return;
  }
  const QString question = QStringLiteral("Are you sure you wish to block ") + partner_ + u'?';
  // The AskYesNo hook comes first; otherwise the standard yes/no box is shown.
  const bool yes = AskYesNo ? AskYesNo(question)
                            : ::AskYesNo(this, QStringLiteral("Kivora Messenger"), question);
  if (!yes)
    return;
  BlockUser(partner_);
  // Closing runs closeEvent, which ends the conversation with the manager.
  close();
}

void TfrmPM::btnAddClick() {
  // The add dialog answers later; the contact list's contactEntered then
  // disables Add, whichever window the person was added from.
  if (AddContact)
    AddContact(partner_);
}

bool TfrmPM::Shaking() const {
  return tiShake_->Enabled();
}

void TfrmPM::StartShake() {
  // A buzz that arrives during a shake is ignored, so shakeHome_ keeps the place the window had
  // before it started to move.
  if (tiShake_->Enabled())
    return;
  shakeHome_ = geometry();
  // 201 moves at 10 ms each, plus one more tick to restore the place, shake the window for about
  // two seconds.
  shakeLeft_ = kShakeMoves;
  tiShake_->SetEnabled(true);
}

void TfrmPM::ShakeStep() {
  // Post-decrement: starting from 201, the ticks that see 201 down to 1 move the window, and the
  // tick that sees 0 stops the timer and puts the window back.
  if (shakeLeft_-- <= 0) {
    tiShake_->SetEnabled(false);
    setGeometry(shakeHome_);
    return;
  }
  QRandomGenerator *random = QRandomGenerator::global();
  // Each axis moves by -3 to 3 pixels: bounded(4) gives 0–3 and a coin flip sets the sign. Moves
  // add up from the current place, and the final setGeometry undoes them.
  auto step = [random] {
    const int d = int(random->bounded(4));
    return random->bounded(2) ? d : -d;
  };
  move(pos() + QPoint(step(), step()));
}

void TfrmPM::dragEnterEvent(QDragEnterEvent *event) {
  // Only drags that carry URLs are accepted, so dropEvent sees URL data only.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TfrmPM::dropEvent(QDropEvent *event) {
  FilesDropped(*event->mimeData());
}

void TfrmPM::FilesDropped(const QMimeData &data) {
  const QList<QUrl> urls = data.urls();
  // Only the first URL is used, and only if it is a local file; any others are ignored.
  if (!urls.isEmpty() && urls.first().isLocalFile())
    files->OfferPath(urls.first().toLocalFile()); // the same rules as Send File
}

void TfrmPM::closeEvent(QCloseEvent *event) {
  // Stopping the timer keeps ShakeStep from moving a window that is closing.
  tiShake_->SetEnabled(false);
  if (conversation_) {
    TConversation *c = conversation_;
    // The pointer is emptied before manager_.Close, so the manager's closing signal finds no
    // attached window to close again, and the guarded callbacks above stop acting.
    conversation_ = nullptr;
    manager_.Close(c->Partner());
  }
  event->accept();
}

// ---- the window layer

TConversationWindows::TConversationWindows(TConversationManager &manager, QObject *parent)
    : QObject(parent), manager_(manager) {
  connect(&manager_, &TConversationManager::conversationOpened, this,
          &TConversationWindows::Opened);
  connect(&manager_, &TConversationManager::conversationClosing, this,
          &TConversationWindows::Closing);
  // A window opened by a message waits behind; one the user asked for comes
  // forward.
  connect(&manager_, &TConversationManager::conversationWanted, this,
          [this](TConversation *conversation) {
            // showNormal also restores a minimised window before it is raised and activated.
            for (TfrmPM *window : Windows())
              if (window->Conversation() == conversation) {
                window->showNormal();
                window->raise();
                window->activateWindow();
              }
          });
}

TConversationWindows::~TConversationWindows() {
  for (const QPointer<TfrmPM> &w : windows_)
    if (w) {
      // Detached first, so the window does not report its own closing back to the manager while it
      // is deleted.
      w->Detach();
      delete w.data();
    }
}

TfrmPM *TConversationWindows::WindowOf(const QString &partner) const {
  // Partner names are compared without regard to case; detached windows are skipped, and the first
  // match is returned.
  for (const QPointer<TfrmPM> &w : windows_)
    if (w && w->Conversation() &&
        w->Conversation()->Partner().compare(partner, Qt::CaseInsensitive) == 0)
      return w;
  return nullptr;
}

QList<TfrmPM *> TConversationWindows::Windows() const {
  QList<TfrmPM *> list;
  for (const QPointer<TfrmPM> &w : windows_)
    if (w)
      list << w.data();
  return list;
}

void TConversationWindows::Opened(TConversation *conversation) {
  auto *window = new TfrmPM(manager_, *conversation);
  // Size: the remembered one, else the last window's.
  const QList<TfrmPM *> open = Windows();
  // Size: the remembered size if it is valid and non-empty, otherwise the size of the last open
  // window, otherwise whatever size the window gave itself.
  if (size_.isValid() && !size_.isEmpty())
    window->resize(size_);
  else if (!open.isEmpty())
    window->resize(open.last()->size());
  if (!open.isEmpty()) {
    // Each new window opens kCascade (20) pixels right of and below the last open window; a last
    // window at (100, 80) puts the new one at (120, 100). The first window keeps its own place.
    lastPlace_ = open.last()->pos() + QPoint(kCascade, kCascade);
    window->move(lastPlace_);
  }
  windows_ << window;
  // By the time a window says it is destroyed it is only a QObject, and its
  // guards are already empty: drop every empty guard.
  connect(window, &QObject::destroyed, this, [this] {
    windows_.removeIf([](const QPointer<TfrmPM> &open) { return open.isNull(); });
  });
  // Listeners bind their controls before the window is shown.
  emit windowCreated(*window);
  window->show();
}

void TConversationWindows::Closing(TConversation *conversation) {
  for (const QPointer<TfrmPM> &w : windows_) {
    if (!w || w->Conversation() != conversation)
      continue;
    // The size of the closing window is kept for the next window. Detaching first stops its
    // closeEvent from calling manager_.Close again. Only the first match is handled.
    size_ = w->size();
    w->Detach();
    w->close();
    return;
  }
  // The window closed itself first: remember its size.
  for (const QPointer<TfrmPM> &w : windows_)
    if (w && !w->Conversation() && w->isVisible())
      size_ = w->size();
}
