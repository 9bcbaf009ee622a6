/*
 * Shows the stored private-message archives: a list of partners, each partner's days, and the
 * chosen day rendered into a chat display page. RefreshClick reads the partners from
 * TMessageArchive. Choosing a partner fills the days. Choosing a day reads all its lines, and then
 * a timer renders up to kLinesPerTick of them per tick. While loading_ is set, both lists are
 * disabled and refresh, delete and new choices are ignored until FinishLoad. Saving, deleting,
 * finding and opening links go through the Dialogs callbacks and OpenUrl, which the constructor
 * sets up and which can be replaced.
 */
#include "conversations/ui/FPMArchive.h"

#include "common/UFiles.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "conversations/UArchiveView.h"
#include "markup/CQenAdvRC.h"
#include "markup/ULinks.h"
#include "markup/display/CChatDisplay.h"
#include "platform/CClock.h"
#include "platform/htmlview/CHtmlView.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// Used as the caption of the window and of its confirmation and error boxes.
const QString kTitle = QStringLiteral("Private Message Archive");

QAction *MakeAction(QMenu *menu, const char *name, const QString &caption) {
  // The object name lets the action be found by name.
  QAction *action = menu->addAction(caption);
  action->setObjectName(QLatin1String(name));
  return action;
}

QTreeWidget *MakeList(QWidget *parent, const char *name, const QString &accessibleName,
                      const QStringList &headers) {
  // The lists are flat and allow one selection, so the root is not decorated and a row index is
  // enough to identify an item.
  auto *list = new QTreeWidget(parent);
  list->setObjectName(QLatin1String(name));
  list->setAccessibleName(accessibleName);
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformRowHeights(true);
  return list;
}

} // namespace

TfrmPMArchive::TfrmPMArchive(TMessageArchive &archive, TClock &clock, QString programFolder,
                             const TPreferences *preferences, QWidget *parent)
    : QWidget(parent, Qt::Window), archive_(archive), preferences_(preferences),
      renderer_(std::make_unique<TQenAdvRC>()) {
  setObjectName(QStringLiteral("frmPMArchive"));
  setWindowTitle(kTitle);
  CloseWithEscape(this);
  resize(720, 480);
  Dialogs.confirm = [this](const QString &question) { return AskYesNo(this, kTitle, question); };
  Dialogs.saveFileName = [this]() -> std::optional<QString> {
    // The dialog does not ask about overwriting, because SaveAsPlainTextClick asks for itself
    // through Dialogs.confirm. An empty name means the user cancelled and becomes nullopt.
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save as Plain Text"), QString(), QStringLiteral("Text Files (*.txt)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
      return std::nullopt;
    return name;
  };
  Dialogs.find = [this](const QString &prompt) {
    return AskText(this, QStringLiteral("Find"), prompt);
  };
  Dialogs.error = [this](const QString &text) { ShowErrorBox(this, kTitle, text); };
  OpenUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };

  BuildControls();
  // The display needs the view that BuildControls creates, so it is made afterwards.
  display = new TChatDisplay(view, std::move(programFolder), this);
  display->OnLinkClick = [this](const QString &address) { LinkClicked(address); };
  // User names in the view are links of the program's own: a right click on
  // one does nothing here either.
  display->OnLinkRightClick = [](const QString &) {};
  // The page is loaded once, before the view is first shown; each day shown
  // replaces its lines. A load of its own for each day could cut short the
  // page load still under way, which the view would wait for in vain.
  display->LoadDisplayPage(false, false);

  tiLoad = clock.CreateTimer(kLoadIntervalMs, [this] { tiLoadTimer(); });
}

TfrmPMArchive::~TfrmPMArchive() = default;

void TfrmPMArchive::BuildControls() {
  auto *layout = new QVBoxLayout(this);

  auto *menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("mmArchive"));
  menuBar->setAccessibleName(QStringLiteral("Menu"));
  // pmUsers is both the Contact menu of the bar and the right-click menu of the partner list.
  pmUsers = menuBar->addMenu(QStringLiteral("Contact"));
  pmUsers->setObjectName(QStringLiteral("pmUsers"));
  miDeleteAll = MakeAction(pmUsers, "miDeleteAll", QStringLiteral("Delete All Archives"));
  connect(miDeleteAll, &QAction::triggered, this, [this] { miDeleteAllClick(); });
  pmView = menuBar->addMenu(QStringLiteral("View"));
  pmView->setObjectName(QStringLiteral("pmView"));
  miCopy = MakeAction(pmView, "miCopy", QStringLiteral("Copy"));
  miSelectAll = MakeAction(pmView, "miSelectAll", QStringLiteral("Select All"));
  miFind = MakeAction(pmView, "miFind", QStringLiteral("Find"));
  connect(miCopy, &QAction::triggered, this, [this] { view->Copy(); });
  connect(miSelectAll, &QAction::triggered, this, [this] { view->SelectAll(); });
  connect(miFind, &QAction::triggered, this, [this] { miFindClick(); });
  layout->setMenuBar(menuBar);
  // The button the menu bar shows when its menus do not fit.
  if (auto *more = menuBar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
    more->setAccessibleName(QStringLiteral("More menus"));

  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("spArchive"));
  auto *lists = new QSplitter(Qt::Vertical, splitter);
  lvUsers = MakeList(lists, "lvUsers", QStringLiteral("Contacts"),
                     {QStringLiteral("Contact"), QStringLiteral("Days")});
  lvUsers->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lvUsers, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmUsers->popup(lvUsers->viewport()->mapToGlobal(at)); });
  // Activation (Enter or a double click) and a single click both lead to the same handler, which
  // is given the row of the item.
  connect(lvUsers, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem *item) { lvUsersClick(lvUsers->indexOfTopLevelItem(item)); });
  connect(lvUsers, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item) { lvUsersClick(lvUsers->indexOfTopLevelItem(item)); });
  lvDates = MakeList(lists, "lvDates", QStringLiteral("Days"), {QStringLiteral("Date")});
  connect(lvDates, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem *item) { lvDatesClick(lvDates->indexOfTopLevelItem(item)); });
  connect(lvDates, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item) { lvDatesClick(lvDates->indexOfTopLevelItem(item)); });

  auto *right = new QWidget(splitter);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  view = new THtmlView(right, RenderingEngineFromText(Prefs().renderingEngine));
  view->setObjectName(QStringLiteral("wbArchive"));
  view->setAccessibleName(QStringLiteral("Archived conversation"));
  view->OnContextMenu = [this](const QPoint &at) { pmView->popup(at); };
  rightLayout->addWidget(view, 1);
  lblImport = new QLabel(right);
  lblImport->setObjectName(QStringLiteral("lblImport"));
  lblImport->setAccessibleName(QStringLiteral("Loading progress"));
  lblImport->setTextFormat(Qt::PlainText);
  rightLayout->addWidget(lblImport);
  // The right-hand side with the view takes any extra width.
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter, 1);

  auto *buttons = new QHBoxLayout;
  spSkinButton2 = MakeButton(this, "spSkinButton2", QStringLiteral("Refresh"));
  spSkinButton3 = MakeButton(this, "spSkinButton3", QStringLiteral("Save as Plain Text"));
  spSkinButton4 = MakeButton(this, "spSkinButton4", QStringLiteral("Delete"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addWidget(spSkinButton2);
  buttons->addWidget(spSkinButton3);
  buttons->addWidget(spSkinButton4);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(spSkinButton2, &QPushButton::clicked, this, [this] { RefreshClick(); });
  connect(spSkinButton3, &QPushButton::clicked, this, [this] { SaveAsPlainTextClick(); });
  connect(spSkinButton4, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmPMArchive::Open() {
  // Refreshing first means the lists are current every time the window is opened.
  RefreshClick();
  ShowWindow(this);
}

// ---------------------------------------------------------------- lists

void TfrmPMArchive::RefreshClick() {
  // While a day is loading, Refresh is ignored, so lines_ and the lists stay consistent.
  if (loading_)
    return;
  // The listed partner's name is kept across the reload. If that partner is still in the archive,
  // the partner is selected again and the days are filled again; otherwise the day list stays
  // empty. The page already shown is not cleared.
  const QString keep = listedPartner_;
  partners_ = archive_.Refresh();
  FillUsers();
  days_.clear();
  listedPartner_.clear();
  lvDates->clear();
  for (int row = 0; row < int(partners_.size()); ++row)
    if (!keep.isEmpty() && partners_[size_t(row)].partner == keep) {
      lvUsers->setCurrentItem(lvUsers->topLevelItem(row));
      lvUsersClick(row);
    }
}

void TfrmPMArchive::FillUsers() {
  lvUsers->clear();
  for (const TPMAItem &item : partners_) {
    auto *row = new QTreeWidgetItem(lvUsers);
    row->setText(0, item.partner);
    // The Days column shows how many archive files each partner has.
    row->setText(1, QString::number(item.files.size()));
  }
}

void TfrmPMArchive::lvUsersClick(int row) {
  if (loading_ || row < 0 || row >= int(partners_.size()))
    return;
  const TPMAItem &item = partners_[size_t(row)];
  // listedPartner_ is the name the day's lines are rendered against later.
  listedPartner_ = item.partner;
  days_ = archive_.Days(item);
  FillDates();
}

void TfrmPMArchive::FillDates() {
  lvDates->clear();
  for (const TDateStrContainer &day : days_)
    (new QTreeWidgetItem(lvDates))->setText(0, archive_.DayCaption(day));
}

int TfrmPMArchive::CurrentUserRow() const {
  QTreeWidgetItem *item = lvUsers->currentItem();
  return item ? lvUsers->indexOfTopLevelItem(item) : -1;
}

void TfrmPMArchive::SetListsEnabled(bool enabled) {
  lvUsers->setEnabled(enabled);
  lvDates->setEnabled(enabled);
}

// ---------------------------------------------------------------- the timed load

void TfrmPMArchive::lvDatesClick(int row) {
  if (loading_ || row < 0 || row >= int(days_.size()))
    return;
  // The whole day is read at once; the timer then renders it in slices from next_.
  shownFile_ = days_[size_t(row)].path;
  lines_ = archive_.ReadLines(shownFile_);
  next_ = 0;
  loading_ = true;
  // The lists are disabled so no other day or partner can be picked while this day loads.
  SetListsEnabled(false);
  lblImport->setText(QStringLiteral("Loading, please wait.."));
  display->SetLineLimit(ArchiveLineLimit(Prefs())); // as the preferences stand now
  ClearView();
  tiLoad->SetEnabled(true);
}

void TfrmPMArchive::ClearView() {
  // Passing the largest int removes every line from the page, which was loaded once in the
  // constructor, instead of reloading the page.
  display->RemoveElements(std::numeric_limits<int>::max());
  display->InitDisplay();
}

void TfrmPMArchive::tiLoadTimer() {
  // The IsClosing hook ends the load early when the window is closing.
  if (IsClosing && IsClosing()) {
    FinishLoad();
    return;
  }
  // The render settings are read once per tick, so a preference change takes effect from the next
  // slice.
  const TRenderCall call = DisplayRenderCall(Prefs());
  const int total = int(lines_.size());
  for (int n = 0; n < kLinesPerTick && next_ < total; ++n, ++next_) {
    display->RenderLine(ArchiveLineHtml(lines_[next_], listedPartner_, *renderer_, call),
                        listedPartner_);
    // For example, with 250 lines, rendering line index 9 shows "10 / 250..". A day with no lines
    // skips the loop and finishes on its first tick.
    lblImport->setText(QStringLiteral("%1 / %2..").arg(next_ + 1).arg(total));
  }
  if (next_ >= total)
    FinishLoad();
}

void TfrmPMArchive::FinishLoad() {
  // Stops the timer, drops the read lines and lets the lists be used again.
  tiLoad->SetEnabled(false);
  loading_ = false;
  lines_.clear();
  lblImport->clear();
  SetListsEnabled(true);
}

// ---------------------------------------------------------------- buttons and menus

void TfrmPMArchive::SaveAsPlainTextClick() {
  // There is nothing to save until a day has been shown.
  if (shownFile_.isEmpty())
    return;
  const std::optional<QString> fileName = Dialogs.saveFileName();
  if (!fileName)
    return;
  if (QFileInfo::exists(*fileName) &&
      !Dialogs.confirm(QStringLiteral("File already exists! Overwrite?")))
    return;
  QPointer<TfrmPMArchive> self(this);
  const QString target = *fileName;
  // The text is taken from the display element, or from the body if there is none, as the page
  // shows it. The result arrives later, so the QPointer checks that the window still exists before
  // reporting an error.
  view->RunScript(QStringLiteral("(document.getElementById('display') || document.body).innerText"),
                  [self, target](const QVariant &text) {
                    if (!self)
                      return;
                    if (!WriteFileAtomically(target, text.toString().toUtf8()))
                      self->Dialogs.error(QStringLiteral("Could not write ") + target);
                  });
}

void TfrmPMArchive::DeleteClick() {
  if (loading_ || shownFile_.isEmpty())
    return;
  if (!Dialogs.confirm(
          QStringLiteral("Are you sure you wish to delete this archived conversation?")))
    return;
  // After the file is deleted, the view is cleared and the lists are refreshed, so the partner's
  // Days count drops or the partner disappears.
  archive_.RemoveFile(shownFile_);
  shownFile_.clear();
  ClearView();
  RefreshClick();
}

void TfrmPMArchive::miDeleteAllClick() {
  const int row = CurrentUserRow();
  if (loading_ || row < 0 || row >= int(partners_.size()))
    return;
  const TPMAItem &item = partners_[size_t(row)];
  // For example, 3 files give "...delete all archives (3) with chatter" followed by the partner's
  // name.
  const QString question =
      QStringLiteral("Are you sure you want to delete all archives (%1) with chatter %2?")
          .arg(QString::number(item.files.size()), item.partner);
  if (!Dialogs.confirm(question))
    return;
  archive_.RemovePartner(item.partner);
  shownFile_.clear();
  ClearView();
  RefreshClick();
}

void TfrmPMArchive::miFindClick() {
  const std::optional<QString> text = Dialogs.find(QStringLiteral("Find what:"));
  // A cancelled or empty search does nothing.
  if (text && !text->isEmpty())
    view->Find(*text);
}

void TfrmPMArchive::LinkClicked(const QString &address) {
  // User names and every other address of the program's own do nothing here.
  if (const std::optional<QUrl> url = ExternalLinkUrl(address); url && OpenUrl)
    OpenUrl(*url);
}
