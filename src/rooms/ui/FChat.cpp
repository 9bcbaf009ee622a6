/*
 * The room window: a tool bar, the member list beside the HTML chat display, the input row and a
 * status row. Built without a room, it only lays out its widgets and menus. With a room, BindRoom
 * wires the session's signals to the display, status line, member list and block button, and the
 * input's keys to sending, name completion and history. The member menu is built on each request,
 * and other parts extend it through memberMenuOpening. They extend the window through AddTool,
 * AddBelowInput, AddStatusPanel, AddToolsItems and SetFormatBar. Voice and cam state is read from
 * voice_ when present, else from the window's own flags.
 */
#include "rooms/ui/FChat.h"

#include "common/ui/UWidgets.h"
#include "compose/UPostLine.h"
#include "conversations/ui/FFormatBar.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChatLook.h"
#include "rooms/ui/FChatModeration.h"
#include "settings/ULanguage.h"

#include "common/ui/CToolStrip.h"
#include "common/ui/UMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The member icon set, drawn: a round face, grey when idle, a ring of the
// level colour in the level slots, a speaker mark when on voice, a bar across
// when voice-blocked, a dot when broadcasting a cam.
QIcon MemberIcon(int slot) {
  // Each slot's icon is drawn once and kept in this cache from then on.
  static QHash<int, QIcon> icons;
  if (const auto it = icons.constFind(slot); it != icons.constEnd())
    return *it;
  static const QSet<int> idle = {4, 5, 6, 11, 12, 13, 15, 18, 21};
  static const QSet<int> voice = {2, 3, 5, 6, 7, 9, 10, 12, 13, 14, 17, 18, 19, 20, 21};
  static const QSet<int> blocked = {3, 6, 10, 13, 20, 21};
  static const QSet<int> talking = {7, 14, 19};
  QPixmap pixmap = ScreenPixmap(16, 16);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Worked example, slot 13: it gets a ring (13 is at least 8) and a grey fill (it is in the idle
  // set). It also gets a white speaker mark (in the voice set but not talking) and the red bar
  // (blocked), but no dot (it is below 15).
  painter.setPen(slot >= 8 ? QPen(QColor(0x01, 0x8B, 0xFF), 2) : QPen(Qt::darkGray));
  painter.setBrush(idle.contains(slot) ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x3C, 0xB0, 0x3C));
  painter.drawEllipse(2, 2, 12, 12);
  if (voice.contains(slot)) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(talking.contains(slot) ? QColor(0xFF, 0x80, 0x00) : QColor(Qt::white));
    painter.drawRect(6, 5, 4, 6);
  }
  if (blocked.contains(slot)) {
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(3, 13, 13, 3);
  }
  if (slot >= 15) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(11, 0, 5, 5);
  }
  painter.end();
  return *icons.insert(slot, QIcon(pixmap));
}

} // namespace

// The widgets and menus are built in every case, and the room bindings and room files only when a
// session is given.
TfrmChat::TfrmChat(TRoomSession *room, const QString &programFolder, QWidget *parent)
    : QWidget(parent), room_(room) {
  setObjectName(QStringLiteral("frmChat"));
  setWindowTitle(QStringLiteral("Kivora Messenger"));
  resize(760, 520);
  programFolder_ = programFolder;
  BuildWidgets(programFolder);
  BuildMenus();
  if (room_) {
    BindRoom();
    BindMenus();
    LoadRoomFiles();
  }
}

TfrmChat::~TfrmChat() {
  if (chatIniFile_)
    chatIniFile_->Remove(&chatIni_);
}

void TfrmChat::BuildWidgets(const QString &programFolder) {
  auto *layout = new QVBoxLayout(this);
  // column_ and mainLayout_ are the same layout, and AddBelowInput and SetFormatBar insert into it
  // by position.
  column_ = layout;
  mainLayout_ = layout;
  // The tool bar lays its controls out at their full width and puts what does
  // not fit into its "More tools" menu, so the window never has to be wider
  // than the screen and no caption is cut.
  tbTools = new QToolBar(this);
  tbTools->setObjectName(QStringLiteral("tbTools"));
  tbTools->setAccessibleName(QStringLiteral("Tools"));
  tbTools->setMovable(false);
  tbTools->setFloatable(false);
  tbTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  GiveOverflowMenu(tbTools, QStringLiteral("More tools"));
  layout->addWidget(tbTools);
  btnBlock = new QPushButton(QStringLiteral("Block"), this);
  btnBlock->setObjectName(QStringLiteral("btnBlock"));
  btnFollow = new QPushButton(QStringLiteral("Follow User"), this);
  btnFollow->setObjectName(QStringLiteral("btnFollow"));
  btnLeave = new QPushButton(QStringLiteral("Leave Chat"), this);
  btnLeave->setObjectName(QStringLiteral("miLeaveChat"));
  AddTool(btnBlock);
  AddTool(btnFollow);
  lookBar = new TChatLookBar(this);
  lookBar->hide(); // its buttons join the tool bar
  for (QToolButton *button : {lookBar->btnSmileys, lookBar->btnShadow, lookBar->btnTattoo,
                              lookBar->btnZoom, lookBar->btnGrinch})
    AddTool(button);

  auto *splitter = new QSplitter(this);
  displayArea_ = splitter;
  vstUserList = new QListView(splitter);
  vstUserList->setObjectName(QStringLiteral("vstUserList"));
  vstUserList->setAccessibleName(QStringLiteral("Members"));
  vstUserList->setUniformItemSizes(false);
  vstUserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  wbDisplay = new THtmlView(splitter, TRenderingEngine::CEF);
  wbDisplay->setObjectName(QStringLiteral("wbDisplay"));
  wbDisplay->setAccessibleName(QStringLiteral("Chat display"));
  wbDisplay->setMinimumHeight(150);
  display_ = new TChatDisplay(wbDisplay, programFolder, this);
  // The display takes all extra width, and the member list starts at 160 pixels.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({160, 600});
  layout->addWidget(splitter, 1);

  reInput = new QPlainTextEdit(this);
  btnSend = AddInputRow(layout, reInput, 60, this);
  reInput->setMinimumHeight(36);

  auto *status = new QHBoxLayout;
  slGeneral = new QLabel(this);
  slGeneral->setObjectName(QStringLiteral("slGeneral"));
  // Named by the text it shows, so a screen reader reads the notice itself.
  slGeneral->setTextFormat(Qt::PlainText);
  // The filter turns a double-click on the notice into PostStatusLine.
  slGeneral->installEventFilter(this);
  staUsers = new QLabel(QStringLiteral("Chatters: 0"), this);
  staUsers->setObjectName(QStringLiteral("staUsers"));
  staUsers->setAccessibleName(QStringLiteral("Chatters"));
  staUsers->setTextFormat(Qt::PlainText);
  status->addWidget(slGeneral, 1);
  status->addWidget(staUsers);
  status->addWidget(btnLeave);
  layout->addLayout(status);
  statusLayout_ = status;

  display_->LoadDisplayPage(false, false);
  // Every "about:blank" is removed and a leading "about:" is cut, so "about:blankuser:aJo%20Ann"
  // becomes "user:aJo%20Ann".
  display_->OnLinkClick = [this](const QString &address) {
    QString link = address;
    link.remove(QStringLiteral("about:blank"));
    if (link.startsWith(QLatin1String("about:")))
      link.remove(0, 6);
    const QString trimmed = link.trimmed();
    if (trimmed == QLatin1String("chatroomterms")) {
      if (OpenRoomTerms)
        OpenRoomTerms();
      return;
    }
    if (trimmed.startsWith(QLatin1String("acalib:"), Qt::CaseInsensitive)) {
      if (voice_)
        voice_->OpenWizard();
      return;
    }
    // This check is case-sensitive, unlike the "acalib:" check. The rest is percent-decoded, so
    // "Jo%20Ann" gives "Jo Ann". A name not in the list, or the user's own name, opens nothing.
    if (trimmed.startsWith(QLatin1String("user:a"))) {
      const QString name = QUrl::fromPercentEncoding(trimmed.mid(6).toUtf8());
      if (room_) {
        const int row = room_->Members().Find(name);
        if (row >= 0 && !room_->IsOwnName(name)) {
          vstUserList->setCurrentIndex(room_->Members().index(row));
          ShowMemberMenu(QCursor::pos());
        }
      }
      return;
    }
    // Other addresses open only for the web and file-transfer schemes.
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
        lower.startsWith(QLatin1String("ftp://")))
      QDesktopServices::openUrl(QUrl(trimmed));
    else if (lower.startsWith(QLatin1String("www.")))
      QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + trimmed));
  };
}

void TfrmChat::BindRoom() {
  TRoomSession &room = *room_;
  TRoomMembers &members = room.Members();
  moderation = new TChatModeration(*this, room.Moderation());
  AddTool(moderation->btnRoomMod);
  SetToolShown(moderation->btnRoomMod, false); // until the rights offer it
  // Through this signal, the moderation object adds its items to each member menu as it opens.
  connect(this, &TfrmChat::memberMenuOpening, moderation,
          [this](QMenu *menu, const QString &name) { moderation->AddMemberItems(*menu, name); });
  // The member model asks for each row's icon by slot, and MemberIcon draws it.
  members.IconForSlot = [](int slot) { return QVariant::fromValue(MemberIcon(slot)); };
  vstUserList->setModel(&members);
  // The session asks through this whether the window is the active one.
  room.IsForeground = [this] { return isActiveWindow(); };
  connect(&room, &TRoomSession::lineRendered, this, &TfrmChat::AddLine);
  // A cleared display also empties the line record, so AddLine's trimming starts over.
  connect(&room, &TRoomSession::displayCleared, this, [this] {
    lines_.clear();
    display_->LoadDisplayPage(false, false);
  });
  connect(&room, &TRoomSession::joined, this, [this](const QString &caption) {
    roomName_ = room_->RoomName();
    setWindowTitle(caption);
    // Only a join while the window is hidden shows it, loads the saved formatting and focuses the
    // input. A join while it is shown only changes the name and caption.
    if (!isVisible()) {
      show();
      if (formatBar_)
        formatBar_->LoadFormat(); // the saved formatting
      reInput->setFocus();
    }
  });
  connect(&room, &TRoomSession::statusLine, this, &TfrmChat::ShowStatus);
  connect(&room, &TRoomSession::refusedMessage, this,
          [this](const QString &line) { ShowStatus(line); });
  // Text that could not go comes back after what the input holds, a line each.
  connect(&room, &TRoomSession::inputRestored, this, [this](const QString &text) {
    const QString held = reInput->toPlainText();
    reInput->setPlainText(held.isEmpty() ? text : held + u'\n' + text);
    reInput->moveCursor(QTextCursor::End);
  });
  connect(&room, &TRoomSession::windowHidden, this, &QWidget::hide);
  connect(&room, &TRoomSession::errorBox, this, [this](const QString &text) {
    ShowErrorBox(this, QStringLiteral("Kivora Messenger"), text);
  });
  vstUserList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vstUserList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = vstUserList->indexAt(at);
    if (!index.isValid())
      return;
    vstUserList->setCurrentIndex(index);
    ShowMemberMenu(vstUserList->viewport()->mapToGlobal(at));
  });
  // The count label uses the language text, falling back to "Chatters".
  connect(&members, &TRoomMembers::countChanged, this, [this](int count) {
    staUsers->setText(LangText(u"txt_bottom_stat_chatters", QStringLiteral("Chatters")) +
                      QStringLiteral(": ") + QString::number(count));
  });
  connect(btnSend, &QPushButton::clicked, this, &TfrmChat::SendInput);
  connect(btnLeave, &QPushButton::clicked, this, &QWidget::close);
  connect(btnBlock, &QPushButton::clicked, this, [this] { room_->ToggleBlock(SelectedMember()); });
  connect(btnFollow, &QPushButton::clicked, this,
          [this] { room_->ToggleFollow(SelectedMember()); });
  // The block button names what it would do to the selected member, however
  // the member came to be selected and whenever the block list changes.
  connect(vstUserList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfrmChat::UpdateBlockButton);
  connect(&room, &TRoomSession::blockListChanged, this, &TfrmChat::UpdateBlockButton);
  // Both joined slots run, in the order they were connected.
  connect(&room, &TRoomSession::joined, this, &TfrmChat::UpdateBlockButton);
}

void TfrmChat::ShowMemberMenu(const QPoint &at) {
  const QString name = SelectedMember();
  const TUser *user = room_->Members().Member(name);
  if (!user || room_->IsOwnName(name))
    return; // the user's own row opens no menu
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("pmUser"));
  menu.setAccessibleName(QStringLiteral("Member"));
  menu.addAction(QStringLiteral("Send Private Message"),
                 [this, name] { emit room_->conversationWanted(name); });
  QAction *follow =
      menu.addAction(QStringLiteral("Follow User"), [this, name] { room_->ToggleFollow(name); });
  follow->setCheckable(true);
  // This is ticked when the followed name equals this one, letter case ignored. The block tick
  // comes from the member's own flag.
  follow->setChecked(room_->Followed().compare(name, Qt::CaseInsensitive) == 0);
  QAction *block =
      menu.addAction(QStringLiteral("Block"), [this, name] { room_->ToggleBlock(name); });
  block->setCheckable(true);
  block->setChecked(user->blocked);
  AddMemberItems(menu, name);
  menu.addAction(QStringLiteral("Copy"), [name] { QGuiApplication::clipboard()->setText(name); });
  // This is emitted last, so listeners add their items after Copy. exec blocks until the menu
  // closes, and the menu is destroyed on return.
  emit memberMenuOpening(&menu, name);
  menu.exec(at);
}

void TfrmChat::UpdateBlockButton() {
  const TUser *user = room_ ? room_->Members().Member(SelectedMember()) : nullptr;
  // The button reads "Unblock" only for a selected, blocked member who is not the user. With
  // nothing selected it reads "Block".
  const bool blocked = user && !room_->IsOwnName(user->name) && user->blocked;
  btnBlock->setText(blocked ? LangText(u"txt_unblock", QStringLiteral("Unblock"))
                            : LangText(u"txt_block", QStringLiteral("Block")));
}

QString TfrmChat::SelectedMember() const {
  const QModelIndex index = vstUserList->currentIndex();
  // The name is empty when no row is current.
  return index.isValid() ? index.data(TRoomMembers::NameRole).toString() : QString();
}

void TfrmChat::AddLine(const QString &html, const QString &user) {
  // "Display Line Limit:" as the preferences stand now.
  if (room_)
    display_->SetLineLimit(room_->LineLimit());
  // The record keeps what the display keeps, so a long session does not grow.
  lines_.append(html);
  // Example: with a limit of 3 and three lines kept, a fourth is appended and the oldest removed,
  // leaving three.
  while (lines_.size() > display_->LineLimit())
    lines_.removeFirst();
  display_->RenderLine(html, user);
}

void TfrmChat::SendInput() {
  const QString text = reInput->toPlainText();
  // The input is emptied before sending, and text the session cannot send comes back through
  // inputRestored.
  reInput->clear();
  if (room_)
    room_->Send(text);
}

bool TfrmChat::eventFilter(QObject *watched, QEvent *event) {
  if (watched == slGeneral && event->type() == QEvent::MouseButtonDblClick && room_) {
    room_->PostStatusLine(slGeneral->text());
    return true;
  }
  if (watched == reInput && event->type() == QEvent::KeyPress && room_) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter sends whatever modifiers are held, so it never puts a line break into the input. Keys
    // are handled here only while a room is bound.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      SendInput();
      return true;
    }
    // This acts only at the end of a non-empty input, so Right still moves the cursor anywhere
    // else.
    if (key->key() == Qt::Key_Right && reInput->textCursor().atEnd() &&
        !reInput->toPlainText().isEmpty()) {
      CompleteInputName();
      return true;
    }
    // Up and Down are consumed even when history gives no line, so they never move the cursor
    // within the input.
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      const auto line = key->key() == Qt::Key_Up ? room_->HistoryBack() : room_->HistoryForward();
      if (line) {
        reInput->setPlainText(*line);
        reInput->moveCursor(QTextCursor::End);
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmChat::closeEvent(QCloseEvent *event) {
  // The question is asked only for a visible window bound to a room and not shutting down, and a
  // No keeps the window open. In any other case it closes without asking and without leaving.
  if (!shuttingDown_ && room_ && isVisible()) {
    const QString question = QStringLiteral("Are you sure you want to leave chat?");
    if (AskYesNo ? !AskYesNo(question)
                 : !::AskYesNo(this, QStringLiteral("Kivora Messenger"), question)) {
      event->ignore();
      return;
    }
    room_->Leave();
    if (voice_)
      voice_->VoiceOff();
  }
  QWidget::closeEvent(event);
}

QString TfrmChat::RoomName() const {
  // Without a session, the name set by SetRoomName is used.
  return room_ ? room_->RoomName() : roomName_;
}

void TfrmChat::SetRoomName(const QString &room) {
  roomName_ = room;
  setWindowTitle(room.isEmpty() ? QStringLiteral("Kivora Messenger")
                                : room + QStringLiteral(" - Chat"));
}

void TfrmChat::ShowInformation(const QString &text, const QString &icon) {
  // The text is kept as plain text, and the display gets it HTML-escaped.
  information_.append(text);
  if (room_)
    room_->ShowSystemLine(HtmlEscaped(text), icon);
}

void TfrmChat::ShowStatus(const QString &text) {
  slGeneral->setText(text);
}

QString TfrmChat::StatusText() const {
  return slGeneral->text();
}

void TfrmChat::EndVoiceSession() {
  voiceSession_ = false;
  if (voice_)
    voice_->VoiceOff();
}

bool TfrmChat::HasVoiceSession() const {
  // When voice_ is present its panels decide; otherwise the flag that EndVoiceSession clears
  // decides.
  return voice_ ? voice_->PanelsVisible() : voiceSession_;
}

bool TfrmChat::VoicePanelVisible() const {
  return HasVoiceSession();
}

bool TfrmChat::SpeakersMuted() const {
  return voice_ ? voice_->SpeakersMuted() : speakersMuted_;
}

void TfrmChat::SetSpeakersMuted(bool muted) {
  // The value is kept here too, so SpeakersMuted can answer when voice_ is not set.
  speakersMuted_ = muted;
  if (voice_)
    voice_->SetSpeakersMuted(muted);
}

void TfrmChat::AddBelowInput(QWidget *bar) {
  // count() - 1 is the status row, the last item, so a bar lands just above it and below the input
  // row.
  mainLayout_->insertWidget(mainLayout_->count() - 1, bar);
}

void TfrmChat::AddStatusPanel(QWidget *panel, int fromEnd) {
  // Example, as built: the status row holds the notice, the count and the leave button. fromEnd 1
  // puts a panel before the leave button, and 2 puts it before the count.
  statusLayout_->insertWidget(statusLayout_->count() - fromEnd, panel);
}

void TfrmChat::OpenMemberMenu(const QString &name) {
  if (!room_)
    return;
  const int row = room_->Members().Find(name);
  if (row < 0)
    return;
  vstUserList->setCurrentIndex(room_->Members().index(row));
  ShowMemberMenu(QCursor::pos());
}

void TfrmChat::AddToolsItems(const QList<QAction *> &items, const QString &placeholder) {
  // The voice and video items go where the Tools menu keeps their place: in
  // place of the disabled item that stood for them, else before "Audio
  // Settings".
  QAction *before = nullptr;
  // The last disabled action whose text is the placeholder is the one chosen.
  for (QAction *action : pmTools->actions())
    if (!placeholder.isEmpty() && action->text() == placeholder && !action->isEnabled())
      before = action;
  if (before) {
    pmTools->insertActions(before, items);
    pmTools->removeAction(before);
    before->deleteLater();
    return;
  }
  for (QAction *action : pmTools->actions())
    if (action->text() == u"Audio Settings")
      before = action;
  // When neither is found, before stays null and the items go at the end of the menu.
  pmTools->insertActions(before, items);
}

void TfrmChat::BindToolsItem(const QString &caption, std::function<void()> action) {
  for (QAction *item : pmTools->actions())
    if (item->text() == caption) {
      item->setEnabled(true);
      // Only the first item with this caption is enabled and bound, and each call adds one more
      // connection.
      connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
      return;
    }
}

void TfrmChat::EndCamSession() {
  camSession_ = false;
  if (cams_)
    cams_->EndVideo();
}

void TfrmChat::AddTool(QWidget *control) {
  // (One that does not fit is offered by the bar's "More tools" menu.)
  tbTools->addWidget(control);
  // Example: a button captioned "Block" whose accessible name is "Block a member" gets that name
  // as its tool tip if it has none, then loses the accessible name.
  if (auto *button = qobject_cast<QAbstractButton *>(control)) {
    // A button with a caption is named by it (and follows it when it
    // changes); what it does goes into its tool tip.
    if (!button->text().isEmpty() && !button->accessibleName().isEmpty() &&
        button->accessibleName() != button->text()) {
      if (button->toolTip().isEmpty())
        button->setToolTip(button->accessibleName());
      button->setAccessibleName(QString());
    }
  }
}

void TfrmChat::SetFormatBar(TFormatBar *bar) {
  formatBar_ = bar;
  bar->setParent(this);
  // Over the input row, at its natural width.
  for (int i = 0; i < mainLayout_->count(); ++i)
    if (QLayout *row = mainLayout_->itemAt(i)->layout(); row && row->indexOf(reInput) >= 0) {
      auto *barRow = new QHBoxLayout;
      barRow->addWidget(bar);
      barRow->addStretch(1);
      // The bar's row goes in just before the layout row that holds reInput. With no such row, the
      // bar is parented but laid out nowhere.
      mainLayout_->insertLayout(i, barRow);
      break;
    }
  bar->LoadFormat();
}
