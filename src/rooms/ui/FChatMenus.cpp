// The room window's menus (the main menu with Chat and Tools, the status
// line's pmStatus, the display's pmDisp and pmLink, the member menu's items of
// this part), the Add button, name completion, "/screensafe", the toy and the
// room's own files.

#include "rooms/ui/FChat.h"

#include "common/UFiles.h"
#include "common/ui/UMessageBoxes.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CMultiLinePost.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChatToy.h"
#include "rooms/ui/FMultiLinePost.h"
#include "rooms/ui/FoPopup.h"
#include "settings/ULanguage.h"
#include "shell/CSessionSupervisor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Kivora Messenger");

// The object name lets BindMenus find the action again with findChild.
QAction *AddItem(QMenu *menu, const char *name, const QString &text) {
  QAction *action = menu->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

// An item of a part of the program that is not there yet: shown, disabled.
void AddLaterItem(QMenu *menu, const QString &text) {
  // The item has no object name; it is found later by its caption (AddToolsItems, BindToolsItem).
  menu->addAction(text)->setEnabled(false);
}

} // namespace

// Needs the window's layout to be a QVBoxLayout, with display_, slGeneral and reInput already
// built. It must run before BindMenus, which looks up these actions by name.
void TfrmChat::BuildMenus() {
  auto *layout = static_cast<QVBoxLayout *>(this->layout());
  mmMain = new QMenuBar(this);
  mmMain->setObjectName(QStringLiteral("mmMain"));
  mmMain->setAccessibleName(QStringLiteral("Main menu"));
  layout->setMenuBar(mmMain);
  // The menu bar's own overflow button.
  for (QAbstractButton *button : mmMain->findChildren<QAbstractButton *>())
    button->setAccessibleName(QStringLiteral("More menus"));

  QMenu *chat = mmMain->addMenu(QStringLiteral("Chat"));
  chat->setObjectName(QStringLiteral("miChat"));
  AddItem(chat, "miLeave", QStringLiteral("Leave Chat"));
  AddItem(chat, "miStopFollowing", QStringLiteral("Stop Following"));
  chat->addSeparator();
  AddItem(chat, "miCLS", QStringLiteral("Clear Chat Screen"));
  miStamps = AddItem(chat, "miStamps", QStringLiteral("Time Stamps"));
  miStamps->setCheckable(true);
  chat->addSeparator();
  AddItem(chat, "miExit", QStringLiteral("Exit"));

  pmTools = mmMain->addMenu(QStringLiteral("Tools"));
  pmTools->setObjectName(QStringLiteral("pmTools"));
  AddItem(pmTools, "miStatistics", QStringLiteral("Statistics"));
  AddItem(pmTools, "miVersion", QStringLiteral("Version Information"));
  AddItem(pmTools, "miMultiLine", QStringLiteral("Multi Line Post"));
  pmTools->addSeparator();
  AddItem(pmTools, "miLag", QStringLiteral("Messenger Lag Time"));
  AddLaterItem(pmTools, QStringLiteral("Voice Lag Time"));
  AddLaterItem(pmTools, QStringLiteral("Audio Settings"));
  AddLaterItem(pmTools, QStringLiteral("Video Settings"));
  pmTools->addSeparator();
  const std::pair<const char *, QString> players[] = {
      {"winamp", QStringLiteral("Winamp / AIMP2")},
      {"itunes", QStringLiteral("iTunes")},
      {"foobar", QStringLiteral("Foobar")},
      {"vlc", QStringLiteral("VLC")},
      {"xmp", QStringLiteral("XMPlay")},
  };
  // Each player item carries its source key as data. The Tools menu's triggered handler posts that
  // key, while items without data are ignored there.
  for (const auto &[source, caption] : players)
    pmTools->addAction(caption)->setData(QLatin1String(source));

  pmStatus = new QMenu(this);
  pmStatus->setObjectName(QStringLiteral("pmStatus"));
  AddItem(pmStatus, "miViewHistory", QStringLiteral("View History"));
  AddItem(pmStatus, "miClearHistory", QStringLiteral("Clear History"));
  AddItem(pmStatus, "miCopyStatus", QStringLiteral("Copy"));
  AddItem(pmStatus, "miPostStatus", QStringLiteral("Post To Chat"));

  // The display's menus, with the room's own items in the view menu.
  displayMenus_ = new TDisplayMenus(*display_, this);
  pmLink = displayMenus_->pmLink;
  pmDisp = displayMenus_->pmView;
  pmDisp->setObjectName(QStringLiteral("pmDisp"));
  miPause = AddItem(pmDisp, "miPause", QStringLiteral("Pause"));
  miPause->setCheckable(true);
  pmDisp->addSeparator();
  // The same QAction objects serve both the Chat menu and the view menu, so a checked Time Stamps
  // item shows the same state in both.
  pmDisp->addAction(findChild<QAction *>(QStringLiteral("miCLS")));
  pmDisp->addAction(miStamps);

  btnAdd = new QPushButton(QStringLiteral("Add"), this);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnAdd->setToolTip(QStringLiteral("Add the selected member to your contacts"));
  btnPrefs = new QPushButton(QStringLiteral("Preferences"), this);
  btnPrefs->setObjectName(QStringLiteral("btnPrefs"));
  btnRooms = new QPushButton(QStringLiteral("Chat Rooms"), this);
  btnRooms->setObjectName(QStringLiteral("btnRooms"));
  for (QPushButton *button : {btnAdd, btnPrefs, btnRooms})
    AddTool(button);
  connect(btnPrefs, &QPushButton::clicked, this, [this] {
    if (OpenPreferences)
      OpenPreferences();
  });
  connect(btnRooms, &QPushButton::clicked, this, [this] {
    if (OpenRooms)
      OpenRooms();
  });

  slGeneral->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(slGeneral, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmStatus->popup(slGeneral->mapToGlobal(at)); });

  // The editor posts each line through the room session, or drops it when there is none. It uses
  // the session's clock when a session exists and the system clock otherwise.
  multiLine_ = new TMultiLinePost(
      room_ ? room_->Clock() : SystemClock(),
      [this](const QString &line) {
        if (room_)
          room_->PostText(line, false);
      },
      this);
  multiLine_->setObjectName(QStringLiteral("multiLinePost"));
  // The editor's progress messages go to the status line.
  connect(multiLine_, &TMultiLinePost::progress, this, &TfrmChat::ShowStatus);
  OpenMultiLinePost = [this] {
    TfrmMultiLinePost editor(*multiLine_, this);
    editor.exec();
  };
  toy_ = new TChatToy(this, room_ ? room_->Clock() : SystemClock());
  // The popup opens at the input's text cursor. An empty Chosen() means no pick, and
  // CompleteInputName then leaves the input unchanged.
  PickName = [this](const QStringList &names) {
    TfoPopup popup(names, this);
    popup.PlaceAt(reInput, reInput->cursorRect());
    popup.exec();
    return popup.Chosen();
  };
}

// Needs a room session, because it dereferences room_ both here and in the handlers.
void TfrmChat::BindMenus() {
  TRoomSession &room = *room_;
  auto item = [this](const char *name) { return findChild<QAction *>(QLatin1String(name)); };
  // A test hook in AskYesNo takes precedence; otherwise a message box asks the question.
  auto ask = [this](const QString &question) {
    return AskYesNo ? AskYesNo(question) : ::AskYesNo(this, kTitle, question);
  };
  // Leave Chat goes through close(), the same path as closing the window itself.
  connect(item("miLeave"), &QAction::triggered, this, &QWidget::close);
  connect(item("miStopFollowing"), &QAction::triggered, &room, &TRoomSession::StopFollowing);
  connect(item("miCLS"), &QAction::triggered, this, &TfrmChat::ClearChatScreen);
  connect(miStamps, &QAction::toggled, this, &TfrmChat::SetTimeStamps);
  connect(item("miExit"), &QAction::triggered, this, [this, ask] {
    if (ask(QStringLiteral("Are you sure you want to exit Kivora Messenger?")) && ExitProgram)
      ExitProgram();
  });

  connect(item("miStatistics"), &QAction::triggered, this,
          [this] { room_->PostText(room_->StatisticsText(), false); });
  connect(item("miVersion"), &QAction::triggered, this, [this] {
    room_->PostText(QStringLiteral("Kivora Messenger: ") + room_->VersionText(), false);
  });
  connect(item("miMultiLine"), &QAction::triggered, this, [this] { OpenMultiLinePost(); });
  connect(item("miLag"), &QAction::triggered, &room, &TRoomSession::LagTest);
  // This fires for every item of the Tools menu, including Statistics and Lag. Only the player
  // items carry data, so only they post anything.
  connect(pmTools, &QMenu::triggered, this, [this](QAction *action) {
    if (!action->data().toString().isEmpty())
      room_->PostSystemText(action->data().toString());
  });

  connect(item("miViewHistory"), &QAction::triggered, this, [this] {
    if (ViewHistory)
      ViewHistory();
  });
  connect(item("miClearHistory"), &QAction::triggered, this, [this] {
    if (ClearHistory)
      ClearHistory();
    // After the history is cleared, the status line returns to the welcome text.
    ShowStatus(LangText(u"txt_chat_welcome", QStringLiteral("Welcome to Chat")));
  });
  connect(item("miCopyStatus"), &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(slGeneral->text()); });
  connect(item("miPostStatus"), &QAction::triggered, this, [this] {
    // An empty status line is not posted.
    if (!slGeneral->text().isEmpty())
      room_->PostText(slGeneral->text(), false);
  });

  // Pausing only stops the display from scrolling to new lines; the lines still arrive.
  connect(miPause, &QAction::toggled, this, [this](bool paused) {
    display_->SetAutoScroll(!paused);
    ShowStatus(paused ? QStringLiteral("Paused") : QStringLiteral("Unpaused"));
  });

  connect(btnAdd, &QPushButton::clicked, this, [this] {
    // The member list is repainted after the contact is added.
    room_->AddContact(SelectedMember());
    room_->Members().Repaint();
  });
  connect(vstUserList, &QListView::clicked, this, [this] {
    const QString name = SelectedMember();
    // A click on the user's own name leaves the Add button as it was. For anyone else, the button
    // is enabled unless the name is already a contact; when IsContact is unset, it stays enabled.
    if (!room_->IsOwnName(name))
      btnAdd->setEnabled(!room_->IsContact || !room_->IsContact(name));
  });
  connect(vstUserList, &QListView::doubleClicked, this,
          [this] { room_->MemberDoubleClicked(SelectedMember()); });
  // Each join enables the Add button again.
  connect(&room, &TRoomSession::joined, this, [this] { btnAdd->setEnabled(true); });
  connect(&room, &TRoomSession::screenSafeWanted, this, &TfrmChat::ScreenSafe);
  connect(&room, &TRoomSession::toyWanted, toy_, &TChatToy::Start);
}

void TfrmChat::AddMemberItems(QMenu &menu, const QString &name) {
  // The name is captured by value, so each item acts on the member the menu was opened for, even
  // if the selection changes.
  menu.addAction(QStringLiteral("View Profile"), [this, name] { room_->ViewProfile(name); });
  menu.addAction(QStringLiteral("View Display Picture"),
                 [this, name] { room_->ViewDisplayPicture(name); });
  QAction *add = menu.addAction(QStringLiteral("Add To Contact List"),
                                [this, name] { room_->AddContact(name); });
  add->setEnabled(!room_->IsContact || !room_->IsContact(name));
  QAction *voice = menu.addAction(QStringLiteral("Block Voice"),
                                  [this, name] { room_->ToggleVoiceBlock(name); });
  voice->setCheckable(true);
  // The check mark shows whether the member is currently on the voice block list; triggering the
  // item toggles that entry.
  voice->setChecked(room_->VoiceBlocks().Contains(name));
}

void TfrmChat::ClearChatScreen() {
  const QString question = QStringLiteral("Are you sure you want to clear the chat screen?");
  if (AskYesNo ? !AskYesNo(question) : !::AskYesNo(this, kTitle, question))
    return;
  // As "/cls": the page reloads and its background comes back.
  if (room_) {
    room_->ClearDisplay();
    return;
  }
  // Without a session, the window clears its own lines and reloads the display page itself.
  lines_.clear();
  display_->LoadDisplayPage(false, false);
}

void TfrmChat::SetTimeStamps(bool shown) {
  chatIni_.timeStamps = shown;
  // This guard stops recursion, because setChecked emits toggled, which calls this method again.
  // For example, LoadRoomFiles passing true while the item is unchecked leads to setChecked(true),
  // then toggled, then SetTimeStamps(true), which now finds the states equal and stops.
  if (miStamps->isChecked() != shown)
    miStamps->setChecked(shown);
  if (room_)
    room_->timeStamps = shown;
  if (shown)
    display_->ShowStamps();
  else
    display_->HideStamps();
}

void TfrmChat::CompleteInputName() {
  if (!room_)
    return;
  const QString input = reInput->toPlainText();
  // One match is used directly, several go to the pick list, and no match or an empty pick leaves
  // the input as it is.
  const TNameCompletion completion = CompleteName(input, room_->Members().Names());
  QString name;
  if (completion.matches.size() == 1)
    name = completion.matches.first();
  else if (completion.matches.size() > 1 && PickName)
    name = PickName(completion.matches);
  if (name.isEmpty())
    return;
  reInput->setPlainText(ApplyCompletion(input, completion, name));
  // The cursor goes to the end, so the user can keep typing after the name.
  reInput->moveCursor(QTextCursor::End);
}

void TfrmChat::ScreenSafe() {
  // screen() can be null before the window is placed, so the primary screen is used instead. The
  // available geometry leaves out areas such as task bars.
  const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
  if (where)
    move(where->availableGeometry().topLeft());
}

// ---- the room's own files

void TfrmChat::LoadRoomFiles() {
  // Without a program folder, nothing is loaded and no file object is created here.
  if (programFolder_.isEmpty())
    return;
  ownChatIni_ =
      std::make_unique<TChatIniFile>(FindFileNoCase(programFolder_, QStringLiteral("Chat.ini")));
  chatIniFile_ = ownChatIni_.get();
  // The window's record is added to its own file object. The lines below then apply the record's
  // values to the window and the session.
  chatIniFile_->Add(chatIni_);
  if (room_) {
    room_->LoadVoiceBlockList(FindFileNoCase(programFolder_, QStringLiteral("VoiceBlockList.txt")));
    room_->voiceBarColours = chatIni_.SentVoiceBarColours();
  }
  SetTimeStamps(chatIni_.timeStamps);
  // The list keeps its saved width, and the rest gets at least 200. For example, a window 800 wide
  // with a list of 250 gives {250, 550}; a window 300 wide gives {250, 200}.
  if (chatIni_.userListWidth > 0)
    if (auto *splitter = qobject_cast<QSplitter *>(vstUserList->parentWidget()))
      splitter->setSizes({chatIni_.userListWidth, std::max(200, width() - chatIni_.userListWidth)});
  // A maximized window does not take its saved geometry here; showEvent maximizes it on its saved
  // monitor instead.
  if (!chatIni_.maximized && chatIni_.window.isValid())
    setGeometry(chatIni_.window);
}

void TfrmChat::UseChatIniFile(TChatIniFile &shared) {
  // From here on, the shared file holds the record and does the writing, and the window's own file
  // object is released.
  shared.Adopt(chatIni_);
  chatIniFile_ = &shared;
  ownChatIni_.reset();
}

void TfrmChat::SaveRoomFiles() {
  StoreRoomFiles();
  // The result of Save is not checked.
  if (chatIniFile_)
    (void)chatIniFile_->Save();
}

void TfrmChat::StoreRoomFiles() {
  if (programFolder_.isEmpty())
    return;
  chatIni_.userListWidth = vstUserList->width();
  // indexOf gives -1 when the window's screen is not in the list, and showEvent then skips the
  // move.
  chatIni_.monitor = int(QGuiApplication::screens().indexOf(screen()));
  chatIni_.maximized = isMaximized();
  // The geometry is kept only while the window is not maximized, so the saved normal size survives
  // a maximized session.
  if (!chatIni_.maximized)
    chatIni_.window = geometry();
  if (room_)
    (void)room_->SaveVoiceBlockList(
        FindFileNoCase(programFolder_, QStringLiteral("VoiceBlockList.txt")));
}

void TfrmChat::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // This acts only once, on the first show, and only when the window was saved maximized.
  if (!chatIni_.maximized || shownBefore_)
    return;
  shownBefore_ = true;
  // Maximized on the monitor it was on, a moment after it first shows.
  QTimer::singleShot(100, this, [this] {
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (chatIni_.monitor >= 0 && chatIni_.monitor < screens.size())
      move(screens[chatIni_.monitor]->availableGeometry().topLeft());
    showMaximized();
  });
}
