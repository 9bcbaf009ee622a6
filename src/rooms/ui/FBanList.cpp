/*
 * Windows for a room's name lists and its moderation log, both fed by TRoomModeration signals. A
 * TfrmBanList answers listReceived only for its own list kind, filling and showing itself. Add and
 * Remove pass the change to the moderation object and update the shown list without waiting for
 * the server. TfrmModLog adds a row for each logRow, and it closes and empties itself on
 * logCleared. When set, the AskName, AskYesNo and ShowError hooks replace the message boxes.
 */
#include "rooms/ui/FBanList.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char *ListObjectName(TModList list) {
  switch (list) {
  case TModList::Bans:
    return "frmBanList";
  case TModList::Moderators:
    return "frmModList";
  case TModList::VoiceBans:
    return "frmVoiceBanList";
  }
  // This is reached only for a value outside the three cases, and the window then gets an empty
  // object name.
  return "";
}

} // namespace

TfrmBanList::TfrmBanList(TRoomModeration &moderation, TModList list, QWidget *parent)
    : QWidget(parent, Qt::Window), moderation_(moderation), list_(list) {
  setObjectName(QLatin1String(ListObjectName(list)));
  const QString caption = TRoomModeration::ListCaption(list);
  setWindowTitle(caption);
  CloseWithEscape(this);
  setAccessibleName(caption);
  resize(260, 320);
  auto *layout = new QVBoxLayout(this);
  lbNames = MakeTextList(this, "lbNames", QStringLiteral("Names"));
  layout->addWidget(lbNames, 1);
  auto *buttons = new QHBoxLayout;
  btnAdd = MakeButton(this, "btnAdd", QStringLiteral("Add"));
  btnRemove = MakeButton(this, "btnRemove", QStringLiteral("Remove"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnRemove);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnAdd, &QPushButton::clicked, this, &TfrmBanList::Add);
  connect(btnRemove, &QPushButton::clicked, this, &TfrmBanList::Remove);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(&moderation_, &TRoomModeration::listReceived, this,
          [this](TModList received, const QStringList &names) {
            if (received == list_)
              ShowNames(names);
          });
}

void TfrmBanList::ShowNames(const QStringList &names) {
  lbNames->clear();
  lbNames->addItems(names);
  show();
  raise();
}

QStringList TfrmBanList::Names() const {
  QStringList names;
  for (int i = 0; i < lbNames->count(); ++i)
    names.append(lbNames->item(i)->text());
  return names;
}

void TfrmBanList::Add() {
  // A cancel or an empty answer leaves the list as it is.
  const std::optional<QString> name =
      AskName ? AskName() : AskText(this, QStringLiteral("User"), QStringLiteral("User"));
  if (!name || name->isEmpty())
    return;
  // The shown names go along so AddToList can judge the new one against them. An error leaves the
  // name out of the shown list.
  if (const std::optional<QString> error = moderation_.AddToList(list_, *name, Names())) {
    if (ShowError)
      ShowError(*error);
    else
      ShowErrorBox(this, windowTitle(), *error);
    return;
  }
  lbNames->addItem(*name);
}

void TfrmBanList::Remove() {
  QListWidgetItem *item = lbNames->currentItem();
  if (!item)
    return;
  const QString name = item->text();
  const QString question = TRoomModeration::RemoveQuestion(list_, name);
  // The global AskYesNo is named with "::" because the member hook of the same name hides it.
  if (!(AskYesNo ? AskYesNo(question) : ::AskYesNo(this, windowTitle(), question)))
    return;
  moderation_.RemoveFromList(list_, name);
  // takeItem hands the item over, so it has to be deleted here.
  delete lbNames->takeItem(lbNames->row(item));
}

// ---- the moderation log

TfrmModLog::TfrmModLog(TRoomModeration &moderation, QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmModLog"));
  setWindowTitle(QStringLiteral("Moderation Log"));
  CloseWithEscape(this);
  setAccessibleName(QStringLiteral("Moderation Log"));
  resize(480, 320);
  auto *layout = new QVBoxLayout(this);
  lvLog = new QTreeWidget(this);
  lvLog->setObjectName(QStringLiteral("lvLog"));
  lvLog->setAccessibleName(QStringLiteral("Moderation Log"));
  lvLog->setRootIsDecorated(false);
  lvLog->setHeaderLabels({QStringLiteral("Date/Time"), QStringLiteral("Action")});
  lvLog->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(lvLog, 1);
  auto *buttons = new QHBoxLayout;
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // A cleared log closes the window and drops its rows, and the next logRow shows the window
  // again.
  connect(&moderation, &TRoomModeration::logCleared, this, [this] {
    close();
    lvLog->clear();
  });
  connect(&moderation, &TRoomModeration::logRow, this, &TfrmModLog::AddRow);
}

void TfrmModLog::AddRow(const QDateTime &time, const QString &action) {
  // Times show in the system locale's short format, and a hidden window shows itself at the first
  // new row.
  lvLog->addTopLevelItem(
      new QTreeWidgetItem({QLocale::system().toString(time, QLocale::ShortFormat), action}));
  if (!isVisible())
    show();
}
