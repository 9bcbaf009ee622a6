/*
 * Shows the contact list panel and its hover card. The panel stacks two views over the
 * controller's models, contacts and status history. A search box sits above them, and an online
 * counter, a picture-download bar and page buttons sit below; its menus and view options call back
 * into TContactsController. Resting the mouse on a contact row starts a delay timer. If the cursor
 * is still on that contact and the main window is active when it fires, TfrmHint is filled and
 * shown beside the main window, and a second timer closes it once the cursor leaves it. The panel
 * installs the controller's callbacks and clears them in its destructor.
 */
#include "shell/ui/FContactTree.h"

#include "common/ui/UMessageBoxes.h"

#include "common/UText.h"
#include "platform/CClock.h"
#include "settings/UProgramFolder.h"
#include "shell/CContactsController.h"
#include "shell/CPictureFetcher.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
QLabel *PlainLabel(QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText); // names and status texts come from other users
  return label;
}

const QString kTitle = QStringLiteral("Kivora Messenger");

// The contact's downloaded picture, else the default picture, else a grey box,
// fitted into 96 x 96 and centred when smaller.
QPixmap CardPicture(const TBuddyItem &item) {
  const QSize box(96, 96);
  QImage picture;
  if (!item.pictureFile.isEmpty() && QFileInfo::exists(item.pictureFile))
    picture = LoadPictureFitted(item.pictureFile, box);
  if (picture.isNull()) {
    const QString fallback = ProgramFile(QStringLiteral("Images/DefaultDisplayPicture.png"));
    QImage image(fallback);
    // The default picture is refused when either side is above kMaxPictureSide, and it is only
    // ever scaled down: a 200 x 100 image becomes 96 x 48, while a 64 x 64 one stays as it is.
    if (!image.isNull() && image.width() <= kMaxPictureSide && image.height() <= kMaxPictureSide)
      picture = image.width() > 96 || image.height() > 96
                    ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : image;
  }
  QPixmap canvas(box);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  // A grey box stands in when neither picture could be used.
  if (picture.isNull())
    painter.fillRect(QRect(QPoint(), box), QColor(0xDD, 0xDD, 0xDD));
  else
    painter.drawImage((96 - picture.width()) / 2, (96 - picture.height()) / 2, picture);
  return canvas;
}
} // namespace

// ---------------------------------------------------------------- TfrmHint

TfrmHint::TfrmHint(TContactsController &contacts, TClock &clock, QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      contacts_(contacts), clock_(clock) {
  setObjectName(QStringLiteral("frmHint"));
  // The card shows without taking focus from the main window, as a frameless tool window that
  // stays on top.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  imgPicture = new QLabel(this);
  imgPicture->setFixedSize(96, 96);
  lblName = PlainLabel(this);
  QFont bold = lblName->font();
  bold.setBold(true);
  lblName->setFont(bold);
  lblInfo = PlainLabel(this);
  lblInfo->setWordWrap(true);
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnViewProfile = new QPushButton(QStringLiteral("View Profile"), this);
  btnSendPM = new QPushButton(QStringLiteral("Send Private Message"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnViewProfile->setObjectName(QStringLiteral("btnViewProfile"));
  btnSendPM->setObjectName(QStringLiteral("btnSendPM"));

  auto *text = new QVBoxLayout;
  text->addWidget(lblName);
  text->addWidget(lblInfo);
  text->addStretch();
  auto *top = new QHBoxLayout;
  top->addWidget(imgPicture);
  top->addLayout(text, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnClose);
  buttons->addWidget(btnViewProfile);
  buttons->addWidget(btnSendPM);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // View Profile leaves the card open, while Send Private Message closes it first.
  connect(btnViewProfile, &QPushButton::clicked, this,
          [this] { contacts_.RequestProfileInfo(contact_); });
  connect(btnSendPM, &QPushButton::clicked, this, [this] {
    // The name is copied before the card closes, and the conversation opens with the copy.
    const QString name = contact_;
    close();
    contacts_.OpenConversationWith(name);
  });
  // Double clicks on the picture and the name reach eventFilter below.
  imgPicture->installEventFilter(this);
  lblName->installEventFilter(this);

  // Every kCheckMs this checks whether the cursor is still over the card's frame and closes the
  // card when it is not. hideEvent stops the timer and ShowBeside restarts it.
  tiCheck_ = clock.CreateTimer(kCheckMs, [this] {
    if (!frameGeometry().contains(QCursor::pos()))
      close();
  });
}

TfrmHint::~TfrmHint() = default;

void TfrmHint::Fill(const TBuddyItem &item) {
  // contact_ is the name the card's buttons and double clicks act on.
  contact_ = item.name;
  imgPicture->setPixmap(CardPicture(item));
  lblName->setText(item.name);
  // HoverCardLines gets the clock's time at each Fill, so time-based lines are worked out again on
  // every fill.
  lblInfo->setText(HoverCardLines(item, clock_.Now()).join(QLatin1Char('\n')));
  // adjustSize sets the size that ShowBeside places by, so Fill has to come before ShowBeside.
  adjustSize();
}

void TfrmHint::ShowBeside(const QWidget &window, int globalY) {
  const QRect frame = window.frameGeometry();
  // The card's right edge meets the window frame's left edge, centred on globalY. A frame at x 500
  // and a 300 x 120 card at y 400 give (200, 340).
  move(frame.left() - width(), globalY - height() / 2);
  show();
  tiCheck_->Restart();
}

bool TfrmHint::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == imgPicture || watched == lblName)) {
    const QString name = contact_;
    close();
    contacts_.OpenConversationWith(name);
    // Returning true consumes the double click.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TfrmHint::hideEvent(QHideEvent *event) {
  // Stops the leave check however the card is hidden: Close button, the check itself, or a new
  // hover.
  tiCheck_->SetEnabled(false);
  QFrame::hideEvent(event);
}

// ---------------------------------------------------------------- TContactListPanel

TContactListPanel::TContactListPanel(TContactsController &contacts, TClock &clock, QWidget *parent)
    : QWidget(parent), contacts_(contacts) {
  setObjectName(QStringLiteral("paContacts"));
  // The build steps create every control, menu, action and timer before the bind steps connect
  // them. BindController, which runs last, also sets the counter text once.
  BuildControls();
  BuildMenus();
  BuildViewOptions();
  BuildHoverCardAndTimers(clock);
  BindTrees();
  BindSearch();
  BindController();
}

void TContactListPanel::BuildControls() {
  edSearch = new QLineEdit(this);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  edSearch->setAccessibleName(QStringLiteral("Search contacts"));
  // The placeholder clears on focus and comes back when the box is left empty.
  edSearch->setPlaceholderText(QStringLiteral("Search.."));
  btnCancelSearch = new QToolButton(this);
  btnCancelSearch->setObjectName(QStringLiteral("btnCancelSearch"));
  btnCancelSearch->setText(QStringLiteral("X"));
  btnCancelSearch->setAccessibleName(QStringLiteral("Cancel search"));
  btnCancelSearch->setToolTip(QStringLiteral("Cancel search"));
  // The cancel button shows only while the controller reports a search, through SearchChanged set
  // in BindController.
  btnCancelSearch->hide();

  auto setUpTree = [this](QTreeView *tree, const char *name) {
    tree->setObjectName(QLatin1String(name));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // With custom context menus, right clicks go to BuddyMenu and StatusMenu.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setIconSize(QSize(32, 32));
  };
  vstBuddies = new QTreeView(this);
  setUpTree(vstBuddies, "vstBuddies");
  vstBuddies->setModel(&contacts_.Model());
  vstBuddies->setAccessibleName(QStringLiteral("Contacts"));
  // Mouse tracking makes the tree emit entered on hover alone, which starts the hover card. The
  // viewport filter watches for the mouse leaving.
  vstBuddies->setMouseTracking(true);
  vstBuddies->viewport()->installEventFilter(this);
  vstStatus = new QTreeView(this);
  setUpTree(vstStatus, "vstStatus");
  vstStatus->setModel(&contacts_.HistoryModel());
  vstStatus->setAccessibleName(QStringLiteral("Status History"));

  // Page 0 holds the contacts and page 1 the status history; ShowHistory switches between them.
  pages_ = new QStackedWidget(this);
  pages_->addWidget(vstBuddies);
  pages_->addWidget(vstStatus);

  lblOnline = PlainLabel(this);
  lblOnline->setObjectName(QStringLiteral("lblOnline"));
  btnStatusHistory = new QPushButton(QStringLiteral("Status History"), this);
  btnStatusHistory->setObjectName(QStringLiteral("btnStatusHistory"));
  btnStatusHistory->setFlat(true);
  btnContacts = new QPushButton(QStringLiteral("Contacts"), this);
  btnContacts->setObjectName(QStringLiteral("btnContacts"));
  btnContacts->setFlat(true);
  // Only one page button is visible at a time, the one that leads to the other page.
  btnContacts->hide();
  paAvProg = new QProgressBar(this);
  paAvProg->setObjectName(QStringLiteral("paAvProg"));
  // A range of 0 to 0 makes the bar a busy indicator. It shows only while PictureProgress says so.
  paAvProg->setRange(0, 0);
  paAvProg->setMaximumHeight(8);
  paAvProg->setTextVisible(false);
  paAvProg->hide();

  auto *searchRow = new QHBoxLayout;
  searchRow->addWidget(edSearch, 1);
  searchRow->addWidget(btnCancelSearch);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(lblOnline, 1);
  bottom->addWidget(btnStatusHistory);
  bottom->addWidget(btnContacts);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(searchRow);
  layout->addWidget(pages_, 1);
  layout->addWidget(paAvProg);
  layout->addLayout(bottom);
}

void TContactListPanel::BuildMenus() {
  // Menus.
  pmBuddy = new QMenu(this);
  pmBuddy->setObjectName(QStringLiteral("pmBuddy"));
  QAction *miSendPM = pmBuddy->addAction(QStringLiteral("Send Private Message"));
  QAction *miViewProfile = pmBuddy->addAction(QStringLiteral("View Profile"));
  QAction *miViewPic = pmBuddy->addAction(QStringLiteral("View Display Picture"));
  QAction *miRemove = pmBuddy->addAction(QStringLiteral("Remove Contact"));
  miViewPic->setObjectName(QStringLiteral("miViewDisplayPic"));
  // Every contact menu action works on SelectedContact, the tree's current row. BuddyMenu makes
  // the clicked row current before the menu pops up.
  connect(miViewPic, &QAction::triggered, this,
          [this] { contacts_.ViewDisplayPicture(SelectedContact()); });
  miSendPM->setObjectName(QStringLiteral("miSendPM"));
  miViewProfile->setObjectName(QStringLiteral("miViewProfile"));
  miRemove->setObjectName(QStringLiteral("miRemoveContact"));
  connect(miSendPM, &QAction::triggered, this,
          [this] { contacts_.OpenConversationWith(SelectedContact()); });
  connect(miViewProfile, &QAction::triggered, this,
          [this] { contacts_.ViewProfilePage(SelectedContact()); });
  connect(miRemove, &QAction::triggered, this,
          [this] { contacts_.RemoveContactByUser(SelectedContact()); });

  pmStatus = new QMenu(this);
  pmStatus->setObjectName(QStringLiteral("pmStatus"));
  QAction *miStatusPM = pmStatus->addAction(QStringLiteral("Send Private Message"));
  QAction *miStatusProfile = pmStatus->addAction(QStringLiteral("View Profile"));
  QAction *miFullStatus = pmStatus->addAction(QStringLiteral("View Full Status"));
  QAction *miCopyStatus = pmStatus->addAction(QStringLiteral("Copy Status"));
  // These use the status tree's current row; with no valid row, StatusName gives an empty name.
  connect(miStatusPM, &QAction::triggered, this,
          [this] { contacts_.OpenConversationWith(StatusName(vstStatus->currentIndex())); });
  connect(miStatusProfile, &QAction::triggered, this,
          [this] { contacts_.RequestProfileInfo(StatusName(vstStatus->currentIndex())); });
  connect(miFullStatus, &QAction::triggered, this, [this] {
    const QModelIndex at = vstStatus->currentIndex();
    if (!at.isValid())
      return;
    // The box reads "Status by", the name, "on", the long date and time, a dash, then the status
    // text.
    ShowInformationBox(this, kTitle,
                       QStringLiteral("Status by ") + StatusName(at) + QStringLiteral(" on ") +
                           LongDateTimeText(at.data(TStatusHistoryModel::TimeRole).toDateTime()) +
                           QStringLiteral(" - ") +
                           at.data(TStatusHistoryModel::StatusRole).toString());
  });
  connect(miCopyStatus, &QAction::triggered, this, [this] {
    const QModelIndex at = vstStatus->currentIndex();
    // Only the status text is copied, without the name or the time.
    if (at.isValid())
      QApplication::clipboard()->setText(at.data(TStatusHistoryModel::StatusRole).toString());
  });
}

void TContactListPanel::BuildViewOptions() {
  // View options.
  miCompact = new QAction(QStringLiteral("Compact List"), this);
  miShowOffline = new QAction(QStringLiteral("Show Offline Buddies"), this);
  miDispPics = new QAction(QStringLiteral("Show Display Pictures"), this);
  miCompact->setObjectName(QStringLiteral("miCompact"));
  miShowOffline->setObjectName(QStringLiteral("miShowOffline"));
  miDispPics->setObjectName(QStringLiteral("miDispPics"));
  for (QAction *option : {miCompact, miShowOffline, miDispPics})
    option->setCheckable(true);
  // The saved states are set before toggled is connected, so filling them in does not call the
  // controller's setters.
  miCompact->setChecked(contacts_.Compact());
  miShowOffline->setChecked(contacts_.ShowOffline());
  miDispPics->setChecked(contacts_.DisplayPictures());
  connect(miCompact, &QAction::toggled, this, [this](bool on) { contacts_.SetCompact(on); });
  connect(miShowOffline, &QAction::toggled, this,
          [this](bool on) { contacts_.SetShowOffline(on); });
  connect(miDispPics, &QAction::toggled, this,
          [this](bool on) { contacts_.SetDisplayPictures(on); });
}

void TContactListPanel::BuildHoverCardAndTimers(TClock &clock) {
  frmHint = new TfrmHint(contacts_, clock, this);

  // Timers.
  tiHint_ = clock.CreateTimer(kHintDelayMs, [this] { tiHintTimer(); });
  // Search delay: every edit restarts this timer, so a search runs only kSearchDelayMs after the
  // last keystroke, and the handler disables the timer so it runs once.
  tiBuddySearch_ = clock.CreateTimer(kSearchDelayMs, [this] {
    tiBuddySearch_->SetEnabled(false);
    contacts_.Search(edSearch->text());
  });
}

void TContactListPanel::BindTrees() {
  // Tree behaviour.
  connect(vstBuddies, &QTreeView::entered, this, &TContactListPanel::BuddyEntered);
  // viewportEntered comes when the mouse is over the viewport but not over a row; it stops a
  // pending card.
  connect(vstBuddies, &QTreeView::viewportEntered, this, [this] {
    tiHint_->SetEnabled(false);
    hoverContact_.clear();
  });
  // A double click, or Return on the chosen contact, opens the conversation.
  connect(vstBuddies, &QTreeView::activated, this, [this](const QModelIndex &index) {
    // An index that ItemAt maps to no item is ignored.
    if (const TBuddyItem *item = contacts_.Model().ItemAt(index))
      contacts_.OpenConversationWith(item->name);
  });
  connect(vstBuddies, &QTreeView::customContextMenuRequested, this, &TContactListPanel::BuddyMenu);
  connect(vstStatus, &QTreeView::activated, this,
          [this](const QModelIndex &index) { contacts_.OpenConversationWith(StatusName(index)); });
  connect(vstStatus, &QTreeView::customContextMenuRequested, this, &TContactListPanel::StatusMenu);
  // A rebuild selects the previously selected contact again when it is still there.
  connect(&contacts_.Model(), &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { selectedBeforeReset_ = SelectedContact(); });
  connect(&contacts_.Model(), &QAbstractItemModel::modelReset, this, [this] {
    // Only a name taken before the reset is looked up again; SelectContact ignores one that is
    // gone.
    if (!selectedBeforeReset_.isEmpty())
      SelectContact(selectedBeforeReset_);
  });
}

void TContactListPanel::BindSearch() {
  // Search box.
  connect(edSearch, &QLineEdit::textEdited, this, [this] { tiBuddySearch_->Restart(); });
  connect(edSearch, &QLineEdit::returnPressed, this, [this] {
    // Return searches at once and drops the pending delayed search.
    tiBuddySearch_->SetEnabled(false);
    contacts_.Search(edSearch->text());
  });
  connect(btnCancelSearch, &QToolButton::clicked, this, [this] {
    // Clearing the box starts no search of its own; CancelSearch ends the current one.
    edSearch->clear();
    contacts_.CancelSearch();
  });
  connect(btnStatusHistory, &QPushButton::clicked, this, [this] { ShowHistory(true); });
  connect(btnContacts, &QPushButton::clicked, this, [this] { ShowHistory(false); });
}

void TContactListPanel::BindController() {
  // The controller's outputs that belong to this panel.
  connect(&contacts_, &TContactsController::CounterChanged, this,
          [this] { lblOnline->setText(contacts_.CounterText()); });
  // These callbacks are plain functions on the controller that capture this, so the destructor
  // resets every one of them.
  contacts_.SearchChanged = [this](bool searching) { btnCancelSearch->setVisible(searching); };
  contacts_.PictureProgress = [this](bool visible) { paAvProg->setVisible(visible); };
  contacts_.ShowMessage = [this](const QString &text) { ShowInformationBox(this, kTitle, text); };
  contacts_.ShowError = [this](const QString &text) { ShowErrorBox(this, kTitle, text); };
  contacts_.AskYesNo = [this](const QString &question) { return AskYesNo(this, kTitle, question); };
  // Web pages open in the desktop's default browser.
  contacts_.OpenBrowser = [](const QUrl &url) { QDesktopServices::openUrl(url); };
  // Sets the counter's first text, before any CounterChanged arrives.
  lblOnline->setText(contacts_.CounterText());
}

TContactListPanel::~TContactListPanel() {
  // Clears each callback set in BindController so the controller cannot call into a destroyed
  // panel; the Qt connection ends by itself.
  contacts_.SearchChanged = nullptr;
  contacts_.PictureProgress = nullptr;
  contacts_.ShowMessage = nullptr;
  contacts_.ShowError = nullptr;
  contacts_.AskYesNo = nullptr;
  contacts_.OpenBrowser = nullptr;
}

QString TContactListPanel::SelectedContact() const {
  const TBuddyItem *item = contacts_.Model().ItemAt(vstBuddies->currentIndex());
  // Empty when the current index gives no contact item, for example when nothing is selected.
  return item ? item->name : QString();
}

void TContactListPanel::SelectContact(const QString &name) {
  const TBuddyItem *item = contacts_.Buddies().Find(name);
  // Nothing changes when the name is no longer among the buddies or has no row in the model.
  const QModelIndex at = item ? contacts_.Model().IndexOf(item) : QModelIndex();
  if (at.isValid())
    vstBuddies->setCurrentIndex(at);
}

void TContactListPanel::ShowHistory(bool history) {
  // The cast gives both branches of ?: the same pointer type.
  pages_->setCurrentWidget(history ? static_cast<QWidget *>(vstStatus) : vstBuddies);
  btnStatusHistory->setVisible(!history);
  btnContacts->setVisible(history);
}

QString TContactListPanel::StatusName(const QModelIndex &index) const {
  // An invalid index yields an empty QVariant, and so an empty name.
  return index.data(TStatusHistoryModel::NameRole).toString();
}

void TContactListPanel::BuddyEntered(const QModelIndex &index) {
  const TBuddyItem *item = contacts_.Model().ItemAt(index);
  // No card is prepared while the picture bar shows, and moving onto a non-contact row stops a
  // pending card.
  if (!item || paAvProg->isVisible()) {
    tiHint_->SetEnabled(false);
    return;
  }
  // A different contact closes any shown card and fills it again. The same contact only restarts
  // the delay, so moving within a row leaves the card as it is.
  if (!SameName(item->name, hoverContact_)) {
    hoverContact_ = item->name;
    frmHint->close();
    frmHint->Fill(*item);
  }
  tiHint_->Restart();
}

void TContactListPanel::tiHintTimer() {
  // The timer is disabled first, so each hover fires at most once.
  tiHint_->SetEnabled(false);
  QWidget *main = window();
  const QPoint cursor = vstBuddies->viewport()->mapFromGlobal(QCursor::pos());
  // The card shows only when the cursor is still over the list and the main window is the active
  // window.
  if (!vstBuddies->viewport()->rect().contains(cursor) || !main->isActiveWindow())
    return;
  const TBuddyItem *item = contacts_.Model().ItemAt(vstBuddies->indexAt(cursor));
  // The row under the cursor must still hold the contact the delay started for.
  if (!item || !SameName(item->name, hoverContact_))
    return;
  frmHint->Fill(*item); // presence may have moved on since the row was entered
  frmHint->ShowBeside(*main, QCursor::pos().y());
}

bool TContactListPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == vstBuddies->viewport() && event->type() == QEvent::Leave) {
    // Clearing hoverContact_ makes the next entry refill the card, even on the same row.
    tiHint_->SetEnabled(false);
    hoverContact_.clear();
  }
  // The event is never consumed here.
  return QWidget::eventFilter(watched, event);
}

void TContactListPanel::BuddyMenu(const QPoint &pos) {
  const QModelIndex at = vstBuddies->indexAt(pos);
  // Right clicks on empty space, or on a row without a contact item, open no menu.
  if (!contacts_.Model().ItemAt(at))
    return;
  // The row is made current first because the menu's actions read it through SelectedContact.
  vstBuddies->setCurrentIndex(at);
  pmBuddy->popup(vstBuddies->viewport()->mapToGlobal(pos));
}

void TContactListPanel::StatusMenu(const QPoint &pos) {
  const QModelIndex at = vstStatus->indexAt(pos);
  // Right clicks below the last row open no menu; otherwise the row is made current for the
  // actions to read.
  if (!at.isValid())
    return;
  vstStatus->setCurrentIndex(at);
  pmStatus->popup(vstStatus->viewport()->mapToGlobal(pos));
}
