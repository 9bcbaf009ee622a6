/*
 * Adds a room window's extras: translation of posts, avatars, a custom button bar, invitations,
 * greeting editing and a video viewer. The constructor makes a translation-only HTTP client, a
 * translator over it and an outgoing queue. It then installs callbacks on the room session and the
 * conversation manager that capture this object, and the destructor saves the files and clears
 * those callbacks again. Switches are read from and written to the room window's Chat.ini record,
 * while Buttons.ini and AutoTranslate.ini are loaded at construction and written by Save.
 * Conversation windows register through ConversationWindowCreated, are held as guarded pointers,
 * and each display's link handler tries its own prefixes before passing a link to the handler
 * installed before it.
 */
#include "rooms/ui/FRoomExtras.h"

#include "common/CIniFile.h"
#include "common/UFiles.h"
#include "common/ui/CToolStrip.h"
#include "common/ui/UMessageBoxes.h"
#include "compose/CPostTranslations.h"
#include "compose/UPostLine.h"
#include "conversations/CConversationManager.h"
#include "conversations/UAvatars.h"
#include "conversations/ui/FPM.h"
#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "markup/display/UDisplayScript.h"
#include "platform/CClock.h"
#include "platform/CDirectHttpClient.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/UDisplayPictures.h"
#include "rooms/ui/FButtonBar.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatModeration.h"
#include "rooms/ui/FRoomExtrasWindows.h"
#include "settings/CPreferences.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Title of the yes/no box Ask opens when no AskYesNo replacement is set.
const QString kTitle = QStringLiteral("Kivora Messenger");
// Icon name passed with every system line this file shows.
const QString kInformation = QStringLiteral("Information.png");

// A tool bar button: assistive technology names it by its caption; the tool
// tip says what it does.
QToolButton *MakeToolButton(QWidget *parent, const char *name, const QString &caption,
                            const QString &description) {
  // Parented to the room window, so the widget tree deletes it; the object name lets findChild
  // locate it.
  auto *button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setAccessibleName(caption);
  button->setToolTip(description);
  return button;
}

} // namespace

// Members are built in declaration order: translationHttp_ must come before translator_, which
// uses it, and translator_ before outgoing_ and extras_, which take it. Reordering the fields in
// the header would hand them an unbuilt object.
TRoomExtrasWindows::TRoomExtrasWindows(const TRoomExtrasSetup &setup, QObject *parent)
    : QObject(parent), session_(setup.session), room_(setup.room), window_(setup.window),
      conversations_(setup.conversations), preferences_(setup.preferences),
      programFolder_(setup.programFolder),
      translationHttp_(std::make_unique<TDirectHttpClient>(setup.http)),
      translator_(*translationHttp_, session_.Clock()), outgoing_(translator_),
      extras_(room_, translator_, session_.Clock()) {
  // Configure runs first so avatarFolder_ and the translator know the current server before
  // anything below uses them, and again on each state change of the session.
  Configure();
  connect(&session_, &TSessionSupervisor::stateChanged, this, [this] { Configure(); });
  // The translator is given the syntax code of every shared smiley.
  QStringList codes;
  for (const TSmiley &smiley : SharedSmileys().Entries())
    codes << smiley.syntax;
  translator_.smileyCodes = codes;

  // Loading looks the file up case-insensitively; File, used when saving, falls back to the folder
  // plus the exact name when no file exists yet.
  buttons_.Load(FindFileNoCase(programFolder_, QStringLiteral("Buttons.ini")));
  extras_.MemberLanguages().Load(
      FindFileNoCase(programFolder_, QStringLiteral("AutoTranslate.ini")));
  // The avatar, button bar and translation switches live in the room window's
  // "Chat.ini" record, which the window writes when it closes.
  TChatIni &chat = window_.ChatIni();
  // A stored avatar that IsAvatarName rejects is dropped; an empty choice stays empty.
  if (!chat.useAvatar.isEmpty() && !IsAvatarName(chat.useAvatar))
    chat.useAvatar.clear();

  // Avatars before names, in the room and in conversations.
  const auto markup = [this](const QString &avatar) {
    // The switch is read on every call, so turning avatars on or off affects later lines without
    // rebinding the callback; while off the markup is empty.
    return window_.ChatIni().avatars
               ? avatarMarkups_.Markup(avatar, avatarFolder_, preferences_.avatarBlockList)
               : QString();
  };
  // The room and the conversations share one markup function; the destructor clears both since it
  // captures this.
  room_.AvatarMarkup = markup;
  conversations_.AvatarMarkup = markup;
  conversations_.translator = &translator_;
  // The language a sender's messages are translated to comes from the member-language table loaded
  // from AutoTranslate.ini.
  conversations_.TranslationLanguageOf = [this](const QString &sender) {
    return extras_.MemberLanguages().LanguageOf(sender);
  };
  conversations_.InterfaceLanguage = [this] { return preferences_.language; };
  // Applies the stored avatar to the conversations' style; UseAvatar relies on the avatars switch
  // already being in Chat.ini.
  UseAvatar(chat.useAvatar);

  // The greeting lives in the messenger's settings.
  extras_.GreetingOn = [this] { return session_.Settings().autoGreetOn; };
  extras_.SetGreetingOn = [this](bool on) { session_.Settings().autoGreetOn = on; };
  extras_.GreetingMessage = [this] { return session_.Settings().autoGreetMessage; };
  connect(&extras_, &TRoomExtras::greetingEditorWanted, this, &TRoomExtrasWindows::EditGreeting);

  // Translations replace their post's text where it is shown.
  connect(&extras_.Posts(), &TPostTranslations::contentModified, &window_.Display(),
          &TChatDisplay::ModifyContent);
  // A translation notice shows in the room, or, outside a room, in every open
  // conversation, so a failure is never silent.
  connect(&translator_, &TTranslator::notice, this, [this](const QString &text) {
    // In a room the notice is one system line there; otherwise it goes to every conversation
    // window still open and holding a conversation.
    if (room_.InRoom()) {
      room_.ShowSystemLine(HtmlEscaped(text), kInformation);
      return;
    }
    for (const QPointer<TfrmPM> &pm : conversationWindows_)
      if (pm && pm->Conversation())
        pm->Conversation()->SystemLine(HtmlEscaped(text), kInformation);
  });
  // The room posts through this queue until the destructor unregisters it.
  room_.SetTranslationQueue(&outgoing_);
  // Each join empties the outgoing queue, so nothing queued before it is carried into the new
  // room.
  connect(&room_, &TRoomSession::joined, this, [this] { outgoing_.Clear(); });

  connect(&session_, &TSessionSupervisor::roomInvitation, this, &TRoomExtrasWindows::Invited);
  // Controls are built last: they read Chat.ini and the button list loaded above.
  BuildControls();
}

TRoomExtrasWindows::~TRoomExtrasWindows() {
  // Saving comes before the callbacks are cleared; all of them below capture this and would dangle
  // if the room or conversations called them afterwards.
  Save();
  room_.AvatarMarkup = nullptr;
  room_.OutgoingTranslation = nullptr;
  room_.SetTranslationQueue(nullptr);
  conversations_.AvatarMarkup = nullptr;
  conversations_.TranslationLanguageOf = nullptr;
  conversations_.translator = nullptr;
}

QString TRoomExtrasWindows::WebServer() const {
  return QStringLiteral("http://") + session_.Settings().network.webServer.ToText();
}

QString TRoomExtrasWindows::File(const QString &name) const {
  // For example, an existing "buttons.INI" is returned as found; with no match the result is the
  // program folder plus "/Buttons.ini".
  const QString found = FindFileNoCase(programFolder_, name);
  return found.isEmpty() ? programFolder_ + u'/' + name : found;
}

void TRoomExtrasWindows::Configure() {
  const TNetworkSettings &network = session_.Settings().network;
  // Re-derived on each configuration, and every live display is allowed pictures from the new
  // folder, so a server change reaches open windows.
  avatarFolder_ = AvatarFolderAddress(WebServer());
  ForEachDisplay([this](TChatDisplay &d) { d.AllowPicturesFrom(avatarFolder_); });
  translator_.Configure(TTranslator::ServiceOfName(network.translator), WebServer(),
                        network.translateServer, network.translateApiKey);
}

void TRoomExtrasWindows::Save() {
  SaveButtons();
  extras_.MemberLanguages().Save(File(QStringLiteral("AutoTranslate.ini")));
}

void TRoomExtrasWindows::SaveButtons() {
  (void)buttons_.Save(File(QStringLiteral("Buttons.ini")));
}

bool TRoomExtrasWindows::Ask(const QString &question) const {
  // The replaceable AskYesNo wins; otherwise the modal box parented to the room window is shown.
  return AskYesNo ? AskYesNo(question) : ::AskYesNo(&window_, kTitle, question);
}

void TRoomExtrasWindows::BuildControls() {
  QWidget *parent = &window_;
  BuildViewMenu();

  btnInvite = MakeToolButton(parent, "btnInvite", QStringLiteral("Invite"),
                             QStringLiteral("Invite a contact to this room"));
  btnAvatars = MakeToolButton(parent, "btnAvatars", QStringLiteral("Avatars"),
                              QStringLiteral("Show avatars"));
  btnAvatars->setCheckable(true);
  btnAvatars->setChecked(window_.ChatIni().avatars);
  btnAvatar = MakeToolButton(parent, "btnAvatar", QStringLiteral("Avatar"),
                             QStringLiteral("Choose your avatar"));
  btnViewDisplayPics =
      MakeToolButton(parent, "btnViewDisplayPics", QStringLiteral("Display Pictures"),
                     QStringLiteral("Display Pictures"));
  // The owner's greeting is worked from "Room Moderation": its two items
  // switch the greeting and open its editor.
  room_.Moderation().AutoGreetSwitch = [this] { return session_.Settings().autoGreetOn; };
  // Without a moderation object the greeting items stay unconnected. ToggleGreeting returns the
  // resulting state, and the item is set to it with its signals blocked so the correction emits
  // nothing from the item.
  if (TChatModeration *moderation = window_.moderation) {
    connect(moderation, &TChatModeration::autoGreetToggled, this, [this, moderation](bool wanted) {
      const bool on = extras_.ToggleGreeting(wanted);
      const QSignalBlocker quiet(moderation->miAutoGreet);
      moderation->miAutoGreet->setChecked(on);
    });
    connect(moderation, &TChatModeration::autoGreetEditWanted, this,
            &TRoomExtrasWindows::EditGreeting);
  }

  cbAutoTranslate = new QComboBox(parent);
  cbAutoTranslate->setObjectName(QStringLiteral("cbAutoTranslate"));
  cbAutoTranslate->setAccessibleName(QStringLiteral("Auto translate what you post"));
  cbAutoTranslate->addItems(OutgoingTranslationChoices());
  // Index 0 is the first choice; any other choice warns in the room when the translator is not set
  // up, but the choice is kept.
  connect(cbAutoTranslate, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index > 0 && !translator_.SetUp())
      room_.ShowSystemLine(HtmlEscaped(TTranslator::NotSetUpText()), kInformation);
  });
  // Read at send time, so the combo's current text and the interface language in effect then
  // decide the translation.
  room_.OutgoingTranslation = [this] {
    return OutgoingTranslation(cbAutoTranslate->currentText(), preferences_.language);
  };

  // The tools are added in this order, and the order is their order in the window.
  for (QWidget *w : std::initializer_list<QWidget *>{btnInvite, btnAvatars, btnAvatar,
                                                     btnViewDisplayPics, cbAutoTranslate})
    window_.AddTool(w);

  buttonBar = new TButtonBarWidget(buttons_, parent);
  buttonBar->OnClick = [this](int entry, bool rightClick) { ButtonClicked(entry, rightClick); };
  // Applies the stored place and visibility; SetButtonBar also writes them back to Chat.ini and
  // syncs the View menu.
  SetButtonBar(window_.ChatIni().buttonBar, window_.ChatIni().buttonsTop);
  SetAutoTranslatorShown(window_.ChatIni().showAutoTranslate);

  connect(btnInvite, &QToolButton::clicked, this, &TRoomExtrasWindows::Invite);
  connect(btnAvatars, &QToolButton::toggled, this, &TRoomExtrasWindows::SetAvatarsShown);
  connect(btnAvatar, &QToolButton::clicked, this, &TRoomExtrasWindows::OpenCatalogue);
  connect(btnViewDisplayPics, &QToolButton::clicked, this,
          &TRoomExtrasWindows::ShowDisplayPictures);

  // The member menu's translation choices.
  connect(&window_, &TfrmChat::memberMenuOpening, this, [this](QMenu *menu, const QString &member) {
    QMenu *languages = menu->addMenu(QStringLiteral("Auto Translate Text To"));
    languages->setObjectName(QStringLiteral("miAutoTranslate"));
    for (const QString &item : extras_.MemberMenuItems(member))
      languages->addAction(item, this,
                           [this, member, item] { extras_.ChooseMemberLanguage(member, item); });
  });
  // The room display's links that belong to the extras; the rest go on.
  TChatDisplay &display = window_.Display();
  // The handler installed before this one is kept and called for links this handler does not take.
  auto previous = display.OnLinkClick;
  display.OnLinkClick = [this, previous](const QString &address) {
    // Every "about:blank" is removed, then a leading "about:" (six characters) is cut:
    // "about:youtube:v1" becomes "youtube:v1", and mid(8) then hides the element "v1".
    QString link = address;
    link.remove(QStringLiteral("about:blank"));
    if (link.startsWith(QLatin1String("about:")))
      link.remove(0, 6);
    const QString trimmed = link.trimmed();
    if (trimmed.startsWith(QLatin1String("usertext:a_"))) {
      // A text link is consumed even when TextLinkNumber returns 0; only a nonzero number opens
      // the translate menu.
      if (const int number = extras_.Posts().TextLinkNumber(trimmed))
        TextMenu(number, extras_.Posts());
      return;
    }
    if (const std::optional<QString> avatar = AvatarOfDisplayLink(trimmed)) {
      AvatarMenu(*avatar, false);
      return;
    }
    if (trimmed.startsWith(QLatin1String("youtube:"))) {
      window_.Display().ElementIDHide(trimmed.mid(8));
      return;
    }
    // An "aban:" link that AvatarOfDisplayLink did not accept is swallowed rather than passed on.
    if (trimmed.startsWith(QLatin1String("aban:")))
      return; // not an avatar name: nothing
    // The earlier handler receives the original address, not the normalized one.
    if (previous)
      previous(address);
  };
  window_.DisplayMenus().ViewVideoInViewer = [this](const QString &link) {
    ViewVideoInViewer(link);
  };
}

void TRoomExtrasWindows::BuildViewMenu() {
  // The View menu sits between the Chat and Tools menus.
  pmView = new QMenu(QStringLiteral("View"), window_.mmMain);
  pmView->setObjectName(QStringLiteral("pmView"));
  // Inserting before the Tools menu's action places View directly in front of it.
  window_.mmMain->insertMenu(window_.pmTools->menuAction(), pmView);
  miButtonBar = pmView->addAction(QStringLiteral("Button Bar"));
  miButtonBar->setObjectName(QStringLiteral("miButtonBar"));
  miButtonBar->setCheckable(true);
  QMenu *position = pmView->addMenu(QStringLiteral("Position"));
  position->setObjectName(QStringLiteral("miButtonBarPosition"));
  auto *places = new QActionGroup(position);
  miButtonsTop = position->addAction(QStringLiteral("Top"));
  miButtonsTop->setObjectName(QStringLiteral("miButtonsTop"));
  miButtonsBottom = position->addAction(QStringLiteral("Bottom"));
  miButtonsBottom->setObjectName(QStringLiteral("miButtonsBottom"));
  // The action group makes Top and Bottom exclusive checks.
  for (QAction *place : {miButtonsTop, miButtonsBottom}) {
    place->setCheckable(true);
    places->addAction(place);
  }
  // The triggered flag is the new check state; the position is kept from Chat.ini.
  connect(miButtonBar, &QAction::triggered, this,
          [this](bool on) { SetButtonBar(on, window_.ChatIni().buttonsTop); });
  connect(miButtonsTop, &QAction::triggered, this,
          [this] { SetButtonBar(window_.ChatIni().buttonBar, true); });
  connect(miButtonsBottom, &QAction::triggered, this,
          [this] { SetButtonBar(window_.ChatIni().buttonBar, false); });

  // "Invite User" in the Chat menu, after "Stop Following"; only in a room.
  if (auto *chat = window_.findChild<QMenu *>(QStringLiteral("miChat"))) {
    miInvite = new QAction(QStringLiteral("Invite User"), chat);
    miInvite->setObjectName(QStringLiteral("miInvite"));
    const QList<QAction *> items = chat->actions();
    const qsizetype follow =
        items.indexOf(window_.findChild<QAction *>(QStringLiteral("miStopFollowing")));
    chat->insertAction(follow >= 0 && follow + 1 < items.size() ? items[follow + 1] : nullptr,
                       miInvite);
    // The enabled state is refreshed on each showing, since room membership changes in between.
    connect(chat, &QMenu::aboutToShow, this, [this] { miInvite->setEnabled(room_.InRoom()); });
    connect(miInvite, &QAction::triggered, this, &TRoomExtrasWindows::Invite);
  }

  // The input box's menu: its editing items and the translation switch.
  miShowAutoTranslate = new QAction(QStringLiteral("Show Auto Translator Options"), this);
  miShowAutoTranslate->setObjectName(QStringLiteral("miShowAutoTranslate"));
  miShowAutoTranslate->setCheckable(true);
  connect(miShowAutoTranslate, &QAction::triggered, this,
          &TRoomExtrasWindows::SetAutoTranslatorShown);
  window_.reInput->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(window_.reInput, &QWidget::customContextMenuRequested, this,
          &TRoomExtrasWindows::InputMenu);
}

void TRoomExtrasWindows::InputMenu(const QPoint &at) {
  // A new standard menu each time, deleted when exec returns; the shared action is not owned by it
  // and survives.
  std::unique_ptr<QMenu> menu(window_.reInput->createStandardContextMenu());
  menu->setObjectName(QStringLiteral("pmInput"));
  menu->addSeparator();
  menu->addAction(miShowAutoTranslate);
  menu->exec(window_.reInput->mapToGlobal(at));
}

// Writes both switches to Chat.ini before moving the widget.
void TRoomExtrasWindows::SetButtonBar(bool shown, bool top) {
  TChatIni &chat = window_.ChatIni();
  chat.buttonBar = shown;
  chat.buttonsTop = top;
  miButtonBar->setChecked(shown);
  (top ? miButtonsTop : miButtonsBottom)->setChecked(true);
  QBoxLayout *column = window_.Column();
  // The bar is removed first so the display area's index is not counted with the bar above it. For
  // example, display at 2: top inserts at 2, bottom at 3.
  column->removeWidget(buttonBar);
  column->insertWidget(column->indexOf(window_.DisplayArea()) + (top ? 0 : 1), buttonBar);
  buttonBar->SetTop(top);
  buttonBar->setVisible(shown);
}

void TRoomExtrasWindows::SetAutoTranslatorShown(bool shown) {
  window_.ChatIni().showAutoTranslate = shown;
  miShowAutoTranslate->setChecked(shown);
  // The room's combo and each live conversation window's combo follow one switch.
  SetToolShown(cbAutoTranslate, shown);
  for (const QPointer<TfrmPM> &pm : conversationWindows_)
    if (pm)
      SetToolShown(pm->cbAutoTranslate, shown);
}

void TRoomExtrasWindows::TextMenu(int number, TPostTranslations &posts) {
  // Without a set-up translator only a notice is shown in the room, even for a conversation's
  // post.
  if (!translator_.SetUp()) {
    room_.ShowSystemLine(HtmlEscaped(TTranslator::NotSetUpText()), kInformation);
    return;
  }
  QMenu menu(&window_);
  menu.setObjectName(QStringLiteral("pmText"));
  menu.setAccessibleName(QStringLiteral("Translate"));
  // The guarded pointer makes a chosen item do nothing if the post list was destroyed while the
  // menu was open.
  QPointer<TPostTranslations> target(&posts);
  for (const QString &item : OneTextTranslationItems())
    menu.addAction(item, this, [target, number, item] {
      if (target)
        target->TranslatePost(number, item);
    });
  // exec blocks until the menu closes; the menu lives on the stack.
  menu.exec(QCursor::pos());
}

void TRoomExtrasWindows::ForEachDisplay(const std::function<void(TChatDisplay &)> &run) {
  // The room display first, then each conversation window not yet destroyed.
  run(window_.Display());
  for (const QPointer<TfrmPM> &pm : conversationWindows_)
    if (pm)
      run(pm->Display());
}

void TRoomExtrasWindows::SetAvatarsShown(bool shown) {
  window_.ChatIni().avatars = shown;
  ForEachDisplay([shown](TChatDisplay &d) {
    if (shown)
      d.ShowAllAvatars();
    else
      d.HideAllAvatars();
  });
  // Re-run so the style header carries the chosen avatar only while avatars are shown.
  UseAvatar(window_.ChatIni().useAvatar); // the style header carries the avatar only while shown
}

void TRoomExtrasWindows::UseAvatar(const QString &avatar) {
  TChatIni &chat = window_.ChatIni();
  chat.useAvatar = avatar;
  // For example, with avatars off the style's avatar is empty while the stored choice is kept for
  // when they return.
  conversations_.Style().avatar = chat.avatars ? avatar : QString();
}

bool TRoomExtrasWindows::AvatarsShown() const {
  return window_.ChatIni().avatars;
}

const QString &TRoomExtrasWindows::ChosenAvatar() const {
  return window_.ChatIni().useAvatar;
}

void TRoomExtrasWindows::AvatarMenu(const QString &avatar, bool fromCatalogue) {
  QMenu menu(&window_);
  menu.setObjectName(QStringLiteral("pmAvatar"));
  menu.addAction(QStringLiteral("Block Avatar"), this, [this, avatar] {
    // Every change is confirmed through Ask, which tests can replace.
    if (Ask(QStringLiteral("Are you sure you want to block Avatar ") + avatar + u'?'))
      BlockAvatar(avatar);
  });
  menu.addAction(QStringLiteral("Use Avatar"), this, [this, avatar, fromCatalogue] {
    if (!Ask(QStringLiteral("Are you sure you want to use Avatar ") + avatar + u'?'))
      return;
    UseAvatar(avatar);
    // Only a choice made from the catalogue closes the catalogue.
    if (fromCatalogue && avatars_)
      avatars_->close();
  });
  menu.exec(QCursor::pos());
}

// The name is lowercased in the block list, which is saved at once; stripping uses the name as
// given.
void TRoomExtrasWindows::BlockAvatar(const QString &avatar) {
  (void)preferences_.avatarBlockList.Block(avatar.toLower(), QString());
  (void)preferences_.avatarBlockList.Save(File(QStringLiteral("AvatarBlockList.txt")));
  const QString file = AvatarFolderAddress(WebServer()) + avatar;
  ForEachDisplay([&file](TChatDisplay &d) { d.StripAvatar(file); });
}

void TRoomExtrasWindows::AvatarUnblocked(const QString &avatar) {
  // Names IsAvatarName rejects are ignored.
  if (!IsAvatarName(avatar))
    return;
  const QString file = AvatarFolderAddress(WebServer()) + avatar;
  ForEachDisplay([&file](TChatDisplay &d) { d.ShowAvatar(file); });
}

void TRoomExtrasWindows::OpenCatalogue() {
  // Made once and reused; its callbacks capture this.
  if (!avatars_) {
    avatars_ = std::make_unique<TfrmAvatars>(&window_);
    avatars_->OnLink = [this](const QUrl &url) {
      if (const std::optional<QString> avatar = AvatarOfCatalogueLink(url.toString())) {
        AvatarMenu(*avatar, true);
        return;
      }
      // Pages of the catalogue itself: only on the web server's host.
      if (CatalogueMayLoad(url, session_.Settings().network.webServer.host))
        avatars_->view->LoadUrl(url);
    };
    avatars_->OnUseNone = [this] { UseAvatar(QString()); };
  }
  // Reopened each time with a fresh address carrying the session's web token and whether the view
  // uses the CEF engine.
  avatars_->Open(QUrl(AvatarCatalogueAddress(WebServer(), session_.WebToken(),
                                             avatars_->view->Engine() == TRenderingEngine::CEF)));
}

void TRoomExtrasWindows::ShowDisplayPictures() {
  // Made once; its member menu offers a private message and the profile page.
  if (!pictures_) {
    pictures_ = std::make_unique<TfrmMultiDisplayPic>(&window_);
    pictures_->OnMember = [this](const QString &name) {
      QMenu menu(pictures_.get());
      menu.addAction(QStringLiteral("Send a Private Message"), this,
                     [this, name] { conversations_.OpenConversation(name); });
      menu.addAction(QStringLiteral("View Profile"), this,
                     [this, name] { session_.Contacts().ViewProfilePage(name); });
      menu.exec(QCursor::pos());
    };
  }
  QStringList names;
  TRoomMembers &members = room_.Members();
  // Member names in row order, resolved against the web server root.
  for (int row = 0; row < members.Count(); ++row)
    names << members.At(row).name;
  pictures_->Open(DisplayPicturesPage(WebServer(), room_.RoomName(), names),
                  QUrl(WebServer() + u'/'));
}

void TRoomExtrasWindows::EditGreeting() {
  TfrmAutoGreet editor(&window_);
  editor.edMessage->setPlainText(session_.Settings().autoGreetMessage);
  // The trimmed text is stored only on acceptance; cancelling leaves the greeting as it was.
  if (editor.exec() == QDialog::Accepted)
    session_.Settings().autoGreetMessage = editor.edMessage->toPlainText().trimmed();
}

void TRoomExtrasWindows::Invite() {
  // Outside a room the command does nothing.
  if (!room_.InRoom())
    return;
  TfrmInvite invite(&window_);
  QStringList names;
  const TBuddyItemCollection &buddies = session_.Contacts().Buddies();
  for (int i = 0; i < buddies.Count(); ++i)
    names << buddies.At(i)->name;
  // Contacts are offered in case-insensitive order.
  names.sort(Qt::CaseInsensitive);
  invite.SetContacts(names);
  // InRoom is checked again because the dialog's event loop may have let the room be left
  // meanwhile; an empty user sends nothing.
  if (invite.exec() == QDialog::Accepted && !invite.User().isEmpty() && room_.InRoom())
    session_.Client().InviteToRoom(invite.User());
}

void TRoomExtrasWindows::Invited(const QString &inviter, const QString &room) {
  // Invitations with no room, or from an inviter the conversations refuse, get no reply.
  if (room.isEmpty() || !conversations_.AcceptsInvitation(inviter))
    return; // dropped without a word
  // A top-level box that deletes itself when closed; accepting joins the room captured with the
  // invitation.
  auto *box = new TfrmInvited();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->SetInvitation(inviter, room);
  connect(box, &QDialog::accepted, this, [this, room] { session_.Client().JoinRoom(room); });
  box->show();
}

void TRoomExtrasWindows::ButtonClicked(int entry, bool rightClick) {
  if (rightClick) {
    // The menu ButtonMenu returns is destroyed right after exec returns.
    ButtonMenu(entry)->exec(QCursor::pos());
    return;
  }
  // A click on a place with no entry opens the editor to add a button.
  if (entry < 0 || entry >= buttons_.Count()) {
    EditButton(-1);
    return;
  }
  const TMarroButton button = buttons_.Entries()[entry];
  const QString member = window_.SelectedMemberName();
  // An auto-send button posts its command with the selected member; otherwise the command, with
  // the member name filled in, is inserted at the input's cursor.
  if (button.autoSend) {
    room_.SendWithMember(button.command, member);
    return;
  }
  window_.reInput->insertPlainText(FillMemberName(button.command, member));
  window_.reInput->setFocus();
}

std::unique_ptr<QMenu> TRoomExtrasWindows::ButtonMenu(int entry) {
  auto menu = std::make_unique<QMenu>(&window_);
  menu->setObjectName(QStringLiteral("pmBtn"));
  menu->addAction(QStringLiteral("Add"), this, [this] { EditButton(-1); });
  // A button past the end of the list is captioned with its number.
  const bool hasEntry = entry >= 0 && entry < buttons_.Count();
  // A copy of the button is captured, not the index; for an entry past the list, say 5, the
  // captions read "Modify 6" and "Remove 6", disabled.
  const TMarroButton button = hasEntry ? buttons_.Entries()[entry] : TMarroButton();
  const QString caption = hasEntry ? button.name : QString::number(entry + 1);
  QAction *modify = menu->addAction(QStringLiteral("Modify ") + caption, this, [this, button] {
    // The copy is looked up again when chosen, since the list may have changed; if it is gone,
    // find yields the end, index equals Count, and -2 makes EditButton do nothing.
    const int index = int(std::find(buttons_.Entries().begin(), buttons_.Entries().end(), button) -
                          buttons_.Entries().begin());
    EditButton(index < buttons_.Count() ? index : -2);
  });
  QAction *remove = menu->addAction(QStringLiteral("Remove ") + caption, this, [this, button] {
    // Removes by name; saving and redrawing happen only if an entry was removed.
    if (buttons_.Remove(button.name)) {
      SaveButtons();
      buttonBar->Redraw();
    }
  });
  modify->setEnabled(hasEntry);
  remove->setEnabled(hasEntry);
  QMenu *import = menu->addMenu(QStringLiteral("Import"));
  import->setObjectName(QStringLiteral("miImport"));
  import->addAction(QStringLiteral("Q!Marro Buttons"), this, &TRoomExtrasWindows::ImportButtons);
  return menu;
}

void TRoomExtrasWindows::EditButton(int entry) {
  // -2 marks a button removed while its menu was open; -1 adds a new button.
  if (entry == -2)
    return; // the entry is gone
  TfrmButtons dialog(&window_);
  const QString oldName = entry >= 0 ? buttons_.Entries()[entry].name : QString();
  if (entry >= 0)
    dialog.SetButton(buttons_.Entries()[entry]);
  if (dialog.exec() != QDialog::Accepted)
    return;
  const TMarroButton button = dialog.Button();
  // When the old name still exists the entry is modified under it, so a rename replaces it;
  // otherwise the result is added or updated by its own name.
  if (entry >= 0 && buttons_.Find(oldName))
    (void)buttons_.Modify(oldName, button);
  else
    buttons_.AddOrUpdate(button);
  SaveButtons();
  buttonBar->Redraw();
}

void TRoomExtrasWindows::ImportButtons() {
  if (!Ask(QStringLiteral("Are you sure you want to import Q!Marro buttons? If so, click yes, "
                          "then find your Buttons.ini file inside your Q!Marro's installation "
                          "folder /config.")))
    return;
  const QString file =
      QFileDialog::getOpenFileName(&window_, QStringLiteral("Import"), QString(),
                                   QStringLiteral("Button Configuration File (*.ini)"));
  // A cancelled file dialog returns an empty path and nothing is imported.
  if (file.isEmpty())
    return;
  // Imported entries are saved and the bar redrawn at once.
  buttons_.Import(file);
  SaveButtons();
  buttonBar->Redraw();
}

void TRoomExtrasWindows::ViewVideoInViewer(const QString &link) {
  // Made once on first use.
  if (!viewer_)
    viewer_ = std::make_unique<TfrmYouTube>(programFolder_, &window_);
  // Placed only while hidden, so an open viewer the user moved keeps its place. For example, left
  // 100, display width 800 and viewer width 400 give x 492.
  if (!viewer_->isVisible()) {
    const QRect room = window_.frameGeometry();
    viewer_->move(room.left() + window_.DisplayArea()->width() - viewer_->width() - 8,
                  room.top() + 112);
  }
  viewer_->ShowLink(link);
}

void TRoomExtrasWindows::ConversationWindowCreated(TfrmPM &window) {
  // Kept as a guarded pointer so display-wide actions skip windows closed later.
  conversationWindows_.append(&window);
  window.Display().AllowPicturesFrom(avatarFolder_);
  window.DisplayMenus().ViewVideoInViewer = [this](const QString &link) {
    ViewVideoInViewer(link);
  };
  TConversation *conversation = window.Conversation();
  // A window without a conversation gets only pictures and the video item.
  if (!conversation)
    return;
  window.cbAutoTranslate->clear();
  window.cbAutoTranslate->addItems(OutgoingTranslationChoices());
  window.cbAutoTranslate->setEnabled(true);
  QPointer<TConversation> guarded(conversation);
  // The conversation is the connection's context, so the link ends with it; the first choice never
  // triggers the not-set-up warning.
  connect(window.cbAutoTranslate, &QComboBox::currentTextChanged, conversation,
          [this, guarded](const QString &choice) {
            if (!guarded)
              return;
            guarded->SetAutoTranslateChoice(choice);
            if (choice != OutgoingTranslationChoices().first() && !translator_.SetUp())
              guarded->SystemLine(HtmlEscaped(TTranslator::NotSetUpText()), kInformation);
          });
  connect(conversation, &TConversation::contentModified, &window.Display(),
          &TChatDisplay::ModifyContent);
  // A new window starts with avatars hidden when the switch is off, matching the room.
  if (!window_.ChatIni().avatars)
    window.Display().HideAllAvatars();
  SetToolShown(window.cbAutoTranslate, window_.ChatIni().showAutoTranslate);
  TChatDisplay &display = window.Display();
  auto previous = display.OnLinkClick;
  // Unlike the room's handler, no "about:" prefix is removed here, and text links are taken only
  // when the conversation has translations.
  display.OnLinkClick = [this, previous, guarded](const QString &address) {
    const QString trimmed = address.trimmed();
    if (guarded && guarded->Translations() && trimmed.startsWith(QLatin1String("usertext:a_"))) {
      if (const int number = guarded->Translations()->TextLinkNumber(trimmed))
        TextMenu(number, *guarded->Translations());
      return;
    }
    if (const std::optional<QString> avatar = AvatarOfDisplayLink(trimmed)) {
      AvatarMenu(*avatar, false);
      return;
    }
    if (previous)
      previous(address);
  };
}
