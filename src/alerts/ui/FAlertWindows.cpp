/*
 * Builds four top-level windows over one shared TAlerts: alert history, custom text alerts, alert
 * log and recent links. Each window shows a list taken from TAlerts and refills it through
 * FillList when TAlerts signals a change. Each window sends its questions, file choice, colour
 * choice and link opening through a public Dialogs set of callables, which StandardAlertDialogs
 * fills with real dialogs parented to that window. The custom alerts window and the links window
 * load their files from the program folder when built and save them when destroyed, so hiding
 * either window writes nothing.
 */
#include "alerts/ui/FAlertWindows.h"

#include "alerts/CAlerts.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/UProgramFolder.h"
#include "settings/USettingValues.h"
#include "settings/ui/UTranslateWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Kivora Messenger");

// Escape closes the window, and the caption doubles as its accessible name.
void SetUpWindow(QWidget *window, const char *name, const QString &caption) {
  window->setObjectName(QString::fromLatin1(name));
  window->setWindowTitle(caption);
  CloseWithEscape(window);
  window->setAccessibleName(caption);
}

QCheckBox *MakeCheckBox(QWidget *parent, const char *name, const QString &caption) {
  auto *box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// A row of buttons under a window's list.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  for (QPushButton *button : buttons)
    row->addWidget(button);
  return row;
}

void CopySelected(const QListWidget *list) {
  // Copies nothing when the list has no current row.
  if (const QListWidgetItem *item = list->currentItem())
    QGuiApplication::clipboard()->setText(item->text());
}

void FillList(QListWidget *list, const QStringList &lines) {
  // Keeps the selected row across a refill, clamped to the new last row. Row 5 with 3 items left
  // selects row 2. An empty or unselected list gives -1, which leaves no selection.
  const int row = list->currentRow();
  list->clear();
  list->addItems(lines);
  list->setCurrentRow(std::min(row, int(list->count()) - 1));
}

} // namespace

TAlertDialogs StandardAlertDialogs(QWidget *window) {
  // Each callable captures window as its dialog's parent, so the window must outlive the returned
  // set.
  TAlertDialogs dialogs;
  dialogs.confirm = [window](const QString &question) {
    return AskYesNo(window, kTitle, question);
  };
  dialogs.inform = [window](const QString &text) { ShowInformationBox(window, kTitle, text); };
  dialogs.saveFileName = [window](const QString &filter) {
    // The window asks about an existing file itself.
    return QFileDialog::getSaveFileName(window, QStringLiteral("Save"), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  dialogs.chooseColour = [window](const QColor &start) -> std::optional<QColor> {
    const QColor colour = QColorDialog::getColor(start, window);
    // A cancelled colour dialog gives an invalid colour, which becomes nullopt so the caller keeps
    // its old colour.
    if (!colour.isValid())
      return std::nullopt;
    return colour;
  };
  // The result of openUrl is ignored, so a failed launch is silent.
  dialogs.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
  return dialogs;
}

// Alert History ---------------------------------------------------------------------------

TfrmChatStatusMsgs::TfrmChatStatusMsgs(TAlerts &alerts, QWidget *parent)
    : QWidget(parent, Qt::Window), alerts_(alerts) {
  SetUpWindow(this, "frmChatStatusMsgs", QStringLiteral("Alert History"));
  // Dialogs is filled before any handler below is connected, because several of them call it.
  Dialogs = StandardAlertDialogs(this);
  auto *layout = new QVBoxLayout(this);
  lbHistory = MakeTextList(this, "lbHistory", QStringLiteral("Alerts"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  btnCopy = MakeButton(this, "btnCopy", QStringLiteral("Copy"));
  btnClear = MakeButton(this, "btnClear", QStringLiteral("Clear"));
  btnPost = MakeButton(this, "btnPost", QStringLiteral("Post To Chat"));
  layout->addWidget(lbHistory, 1);
  layout->addLayout(ButtonRow({btnCopy, btnPost, btnClear, btnClose}));
  resize(420, 300);

  // Close only hides the window, so it and its connections stay alive to be shown again.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
  connect(btnCopy, &QPushButton::clicked, this, [this] { CopySelected(lbHistory); });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (Dialogs.confirm(QStringLiteral("Are you sure you want to clear this list?")))
      alerts_.ClearHistory();
  });
  connect(&alerts_, &TAlerts::historyChanged, this, &TfrmChatStatusMsgs::Fill);
  connect(btnPost, &QPushButton::clicked, this, &TfrmChatStatusMsgs::PostSelected);
  connect(lbHistory, &QListWidget::itemDoubleClicked, this, &TfrmChatStatusMsgs::PostSelected);
  // A refused message offers to let its sender through, with the text as it came.
  pmHistory = new QMenu(this);
  pmHistory->setObjectName(QStringLiteral("pmHistory"));
  QAction *allow = pmHistory->addAction(QStringLiteral("Allow Private Message"));
  allow->setObjectName(QStringLiteral("miAllowPM"));
  connect(allow, &QAction::triggered, this, [this] {
    // AllowPrivateMessage may be unset, and then the action does nothing even for a refused entry.
    const auto refused = alerts_.RefusedAt(lbHistory->currentRow());
    if (refused && AllowPrivateMessage)
      AllowPrivateMessage(refused->sender, refused->text);
  });
  lbHistory->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lbHistory, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = lbHistory->indexAt(at);
    // The menu opens only on rows that hold a refused message; other rows and empty space get no
    // menu.
    if (!index.isValid() || !alerts_.RefusedAt(index.row()))
      return;
    // The row must be made current, because the menu action reads currentRow rather than the
    // clicked point.
    lbHistory->setCurrentRow(index.row());
    pmHistory->popup(lbHistory->viewport()->mapToGlobal(at));
  });
  connect(&alerts_, &TAlerts::alertHistoryRequested, this, [this] {
    show();
    raise();
    // The newest entry is at the bottom, so the window opens scrolled there.
    lbHistory->scrollToBottom();
  });
  // Fills once here, so the list is not empty until the first historyChanged.
  Fill();
  // This window takes the chosen language when it is created.
  TranslateWindow(this);
}

void TfrmChatStatusMsgs::PostSelected() {
  const QListWidgetItem *item = lbHistory->currentItem();
  // Nothing happens without a current row or a PostToChat handler, and the user must still
  // confirm.
  if (!item || !PostToChat)
    return;
  if (Dialogs.confirm(QStringLiteral("Are you sure you want to post that entry to chat?")))
    PostToChat(item->text());
}

void TfrmChatStatusMsgs::Fill() {
  FillList(lbHistory, alerts_.History());
  lbHistory->scrollToBottom();
}

// Custom Text Alerts ----------------------------------------------------------------------

TfrmCustomAlerts::TfrmCustomAlerts(TAlerts &alerts, QWidget *parent)
    : QWidget(parent, Qt::Window), alerts_(alerts) {
  SetUpWindow(this, "frmAlerts", QStringLiteral("Custom Text Alerts"));
  Dialogs = StandardAlertDialogs(this);
  // Loads before the check boxes are set, so the window opens showing the files' values.
  alerts_.CustomAlerts().Load(ProgramFolder());

  auto *layout = new QVBoxLayout(this);
  cbAlert = MakeCheckBox(this, "cbAlert", QStringLiteral("Detect Triggers and Alert"));
  cbUsername = MakeCheckBox(this, "cbUsername", QStringLiteral("Alert on User Name"));
  cbTriggers = MakeCheckBox(this, "cbTriggers", QStringLiteral("Alert on Triggers Set"));
  cbHighlight = MakeCheckBox(this, "cbHighlight", QStringLiteral("Colour Highlight On Alert:"));
  shHighlight = new QToolButton(this);
  shHighlight->setObjectName(QStringLiteral("shHighlight"));
  shHighlight->setAccessibleName(QStringLiteral("Highlight colour"));
  shHighlight->setFixedSize(40, 20);
  cbPlaySound = MakeCheckBox(this, "cbPlaySound", QStringLiteral("Play Alert Sound On Alert"));
  layout->addWidget(cbAlert);
  // Every option except the master switch sits in this frame, so hiding the frame when detection
  // is off hides them all.
  paTriggers = new QFrame(this);
  paTriggers->setObjectName(QStringLiteral("paTriggers"));
  auto *panel = new QVBoxLayout(paTriggers);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(cbUsername);
  panel->addWidget(cbTriggers);
  auto *highlightRow = new QHBoxLayout;
  highlightRow->addWidget(cbHighlight);
  highlightRow->addWidget(shHighlight);
  highlightRow->addStretch(1);
  panel->addLayout(highlightRow);
  panel->addWidget(cbPlaySound);
  lbTriggers = MakeTextList(paTriggers, "lbTriggers", QStringLiteral("Alert triggers"));
  edTrigger = new QLineEdit(paTriggers);
  edTrigger->setObjectName(QStringLiteral("edTrigger"));
  edTrigger->setAccessibleName(QStringLiteral("New alert trigger"));
  btnAddTrigger = MakeButton(paTriggers, "btnAddTrigger", QStringLiteral("Add Alert Trigger"));
  btnRemoveTrigger =
      MakeButton(paTriggers, "btnRemoveTrigger", QStringLiteral("Remove Alert Trigger"));
  panel->addWidget(lbTriggers, 1);
  panel->addWidget(edTrigger);
  panel->addLayout(ButtonRow({btnAddTrigger, btnRemoveTrigger}));
  layout->addWidget(paTriggers, 1);
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  layout->addLayout(ButtonRow({btnClose}));
  resize(320, 400);

  // A reference into the shared TAlerts, captured by the handlers below; it stays valid as long as
  // alerts_ does.
  TCustomAlertSettings &settings = alerts_.CustomAlerts().settings;
  const std::pair<QCheckBox *, bool TCustomAlertSettings::*> flags[] = {
      {cbAlert, &TCustomAlertSettings::alert},
      {cbUsername, &TCustomAlertSettings::userName},
      {cbTriggers, &TCustomAlertSettings::triggers},
      {cbHighlight, &TCustomAlertSettings::highlight},
      {cbPlaySound, &TCustomAlertSettings::playSound}};
  // ShowSettings sets the boxes before the toggled handlers are connected, so filling them does
  // not write back into settings.
  ShowSettings();
  // Each box writes its own field. Every toggle recomputes the frame's visibility from the alert
  // flag, though only cbAlert can change it.
  for (const auto &[box, field] : flags)
    connect(box, &QCheckBox::toggled, this, [this, &settings, field](bool on) {
      settings.*field = on;
      paTriggers->setVisible(settings.alert);
    });
  connect(shHighlight, &QToolButton::clicked, this, [this, &settings] {
    // Cancelling the dialog leaves the previous colour and swatch.
    if (const std::optional<QColor> colour = Dialogs.chooseColour(settings.highlightColour)) {
      settings.highlightColour = *colour;
      ShowSwatch();
    }
  });
  connect(btnAddTrigger, &QPushButton::clicked, this, &TfrmCustomAlerts::btnAddTriggerClick);
  connect(edTrigger, &QLineEdit::returnPressed, this, &TfrmCustomAlerts::btnAddTriggerClick);
  connect(btnRemoveTrigger, &QPushButton::clicked, this, [this] {
    // With no row selected, currentRow is -1, which RemoveTrigger ignores, and the refill keeps
    // the selection clamped.
    alerts_.CustomAlerts().RemoveTrigger(lbTriggers->currentRow());
    FillTriggers();
  });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
}

// Changes made while the window exists reach the files only here, when it is deleted, and not when
// it is hidden.
TfrmCustomAlerts::~TfrmCustomAlerts() {
  // Failures to write are not reported.
  (void)alerts_.CustomAlerts().Save(ProgramFolder());
}

void TfrmCustomAlerts::ShowSettings() {
  const TCustomAlertSettings &settings = alerts_.CustomAlerts().settings;
  cbAlert->setChecked(settings.alert);
  cbUsername->setChecked(settings.userName);
  cbTriggers->setChecked(settings.triggers);
  cbHighlight->setChecked(settings.highlight);
  cbPlaySound->setChecked(settings.playSound);
  paTriggers->setVisible(settings.alert);
  ShowSwatch();
  FillTriggers();
}

void TfrmCustomAlerts::ShowSwatch() {
  const QColor colour = alerts_.CustomAlerts().settings.highlightColour;
  // The swatch is painted by a style sheet from the #rrggbb name. The tooltip shows the same name
  // in upper case.
  shHighlight->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
  shHighlight->setToolTip(colour.name().toUpper());
}

void TfrmCustomAlerts::FillTriggers() {
  FillList(lbTriggers, alerts_.CustomAlerts().Triggers());
}

void TfrmCustomAlerts::btnAddTriggerClick() {
  // The edit box is cleared only on success. A duplicate stays in the box after the notice, and
  // empty or blank text is ignored silently.
  switch (alerts_.CustomAlerts().AddTrigger(edTrigger->text())) {
  case TCustomAlerts::TAddResult::Added:
    edTrigger->clear();
    FillTriggers();
    break;
  case TCustomAlerts::TAddResult::Exists:
    Dialogs.inform(QStringLiteral("That trigger already exists."));
    break;
  case TCustomAlerts::TAddResult::Empty:
    break;
  }
}

// Alert Log -------------------------------------------------------------------------------

TfrmAlertLog::TfrmAlertLog(TAlerts &alerts, QWidget *parent)
    : QWidget(parent, Qt::Window), alerts_(alerts) {
  SetUpWindow(this, "frmAlertLog", QStringLiteral("Alert Log"));
  Dialogs = StandardAlertDialogs(this);
  auto *layout = new QVBoxLayout(this);
  lbLog = MakeTextList(this, "lbLog", QStringLiteral("Alert log"));
  btnClear = MakeButton(this, "btnClear", QStringLiteral("Clear"));
  btnSave = MakeButton(this, "btnSave", QStringLiteral("Save"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  layout->addWidget(lbLog, 1);
  layout->addLayout(ButtonRow({btnSave, btnClear, btnClose}));
  // This window loads and saves no file of its own; the log goes to disk only through btnSave, to
  // a file the user picks.
  resize(520, 300);
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (Dialogs.confirm(QStringLiteral("Are you sure you want to clear this list?")))
      alerts_.ClearLog();
  });
  connect(btnSave, &QPushButton::clicked, this, &TfrmAlertLog::btnSaveClick);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
  // Refills whenever TAlerts reports a change to the log, including one made by ClearLog.
  connect(&alerts_, &TAlerts::logChanged, this, &TfrmAlertLog::Fill);
  Fill();
}

void TfrmAlertLog::Fill() {
  FillList(lbLog, alerts_.Log());
}

void TfrmAlertLog::btnSaveClick() {
  const QString fileName = Dialogs.saveFileName(QStringLiteral("Text File (*.txt)"));
  // An empty name means the save dialog was cancelled.
  if (fileName.isEmpty())
    return;
  // The overwrite question is asked here because the save dialog was told not to ask it.
  if (QFile::exists(fileName) &&
      !Dialogs.confirm(QStringLiteral("That file already exists! Overwrite?")))
    return;
  // Failures to write are not reported.
  (void)WriteLineList(fileName, alerts_.Log());
}

// Links -----------------------------------------------------------------------------------

TfrmLinks::TfrmLinks(TAlerts &alerts, QWidget *parent)
    : QWidget(parent, Qt::Window), alerts_(alerts) {
  SetUpWindow(this, "frmLinks", QStringLiteral("Links"));
  Dialogs = StandardAlertDialogs(this);
  // The in-memory list is replaced only if the links file exists.
  alerts_.Links().Load(ProgramFolder());
  auto *layout = new QVBoxLayout(this);
  lbLinks = MakeTextList(this, "lbLinks", QStringLiteral("Recent links"));
  btnLaunch = MakeButton(this, "btnLaunch", QStringLiteral("Launch"));
  btnCopy = MakeButton(this, "btnCopy", QStringLiteral("Copy"));
  btnRemove = MakeButton(this, "btnRemove", QStringLiteral("Remove"));
  btnClear = MakeButton(this, "btnClear", QStringLiteral("Clear"));
  layout->addWidget(lbLinks, 1);
  layout->addLayout(ButtonRow({btnLaunch, btnCopy, btnRemove, btnClear}));
  resize(420, 300);
  connect(btnLaunch, &QPushButton::clicked, this, &TfrmLinks::btnLaunchClick);
  connect(lbLinks, &QListWidget::itemDoubleClicked, this, &TfrmLinks::btnLaunchClick);
  connect(btnCopy, &QPushButton::clicked, this, [this] { CopySelected(lbLinks); });
  connect(btnRemove, &QPushButton::clicked, this, [this] {
    alerts_.Links().Remove(lbLinks->currentRow());
    // The list view is not refilled here directly; it is refilled by the linksChanged connection
    // below.
    alerts_.LinksEdited();
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (Dialogs.confirm(
            QStringLiteral("Are you sure you want to clear your previous links list?"))) {
      alerts_.Links().Clear();
      // Clearing goes through the same LinksEdited path as a single removal.
      alerts_.LinksEdited();
    }
  });
  connect(&alerts_, &TAlerts::linksChanged, this, &TfrmLinks::Fill);
  Fill();
}

// Edits made through this window reach the file only when the window is deleted.
TfrmLinks::~TfrmLinks() {
  // Failures to write are not reported.
  (void)alerts_.Links().Save(ProgramFolder());
}

void TfrmLinks::Fill() {
  FillList(lbLinks, alerts_.Links().Links());
}

void TfrmLinks::btnLaunchClick() {
  const QListWidgetItem *item = lbLinks->currentItem();
  if (!item)
    return;
  // Only web and ftp addresses leave the program.
  if (const std::optional<QUrl> url = LaunchableUrl(item->text()))
    Dialogs.openUrl(*url);
}
