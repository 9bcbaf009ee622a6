/*
 * Keeps a tree of rows in step with a TOfflineMessages list, where tree row i always stands for
 * message index i. The list's signals add, remove or clear rows, and the buttons pass the selected
 * row index back to the list for it to act on. Rows for messages already held are added at the end
 * of the constructor, so later changes come only through the signals.
 */
#include "shell/ui/FOfflinePMs.h"

#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "shell/COfflineMessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmOfflinePMs::TfrmOfflinePMs(TOfflineMessages &messages, QWidget *parent)
    : QWidget(parent, Qt::Window), messages_(messages) {
  setObjectName(QStringLiteral("frmOfflinePMs"));
  setWindowTitle(QStringLiteral("Offline Private Messages"));
  CloseWithEscape(this);
  resize(560, 320);
  // The default asks with a Yes/No box; Remove and Clear All act only on yes, so replacing this
  // changes only how the question is asked.
  Confirm = [this](const QString &question) {
    return AskYesNo(this, QStringLiteral("Kivora Messenger"), question);
  };

  auto *layout = new QVBoxLayout(this);
  lvMsgs = new QTreeWidget(this);
  lvMsgs->setObjectName(QStringLiteral("lvMsgs"));
  lvMsgs->setAccessibleName(QStringLiteral("Offline messages"));
  lvMsgs->setRootIsDecorated(false);
  lvMsgs->setSelectionMode(QAbstractItemView::SingleSelection);
  lvMsgs->setHeaderLabels(
      {QStringLiteral("Date/Time"), QStringLiteral("From User"), QStringLiteral("Message")});
  lvMsgs->header()->setStretchLastSection(true);
  layout->addWidget(lvMsgs, 1);

  btnRespond = MakeButton(this, "btnRespond", QStringLiteral("Respond To Selected Message"));
  btnRemove = MakeButton(this, "btnRemove", QStringLiteral("Remove"));
  btnRemove->setAccessibleName(QStringLiteral("Remove message"));
  btnClear = MakeButton(this, "btnClear", QStringLiteral("Clear All Messages"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  auto *row = new QHBoxLayout;
  row->addWidget(btnRespond);
  row->addWidget(btnRemove);
  row->addWidget(btnClear);
  row->addStretch(1);
  row->addWidget(btnClose);
  layout->addLayout(row);

  // Shared by the button and a double-click; SelectedRow gives -1 when there is no selection, so
  // both then do nothing.
  auto respond = [this] {
    const int selected = SelectedRow();
    if (selected >= 0)
      messages_.RespondTo(selected);
  };
  connect(btnRespond, &QPushButton::clicked, this, respond);
  connect(lvMsgs, &QTreeWidget::itemDoubleClicked, this, respond);
  connect(btnRemove, &QPushButton::clicked, this, [this] {
    const int selected = SelectedRow();
    // The selection is checked first, so no question is asked when nothing is selected.
    if (selected >= 0 &&
        Confirm(QStringLiteral("Are you sure you want to remove the selected message?")))
      messages_.Remove(selected);
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    if (Confirm(QStringLiteral("Are you sure you want to clear all messages?")))
      messages_.Clear();
  });
  // Only hides, so the window and its rows stay for the next time it is shown.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);

  connect(&messages, &TOfflineMessages::messageAdded, this, &TfrmOfflinePMs::AddRow);
  // takeTopLevelItem detaches the item and delete frees it; the removed index is the tree row
  // because rows mirror the list's order.
  connect(&messages, &TOfflineMessages::messageRemoved, this,
          [this](int row) { delete lvMsgs->takeTopLevelItem(row); });
  connect(&messages, &TOfflineMessages::cleared, lvMsgs, &QTreeWidget::clear);
  connect(&messages, &TOfflineMessages::showWanted, this, [this] {
    if (!isVisible())
      show();
  });
  // Each existing message gets a row, in order, so the indexes line up before any signal arrives.
  for (int i = 0; i < messages.Messages().size(); ++i)
    AddRow(i);
}

// Inserts at the given index rather than appending, so a message placed mid-list keeps tree and
// list aligned; the time uses the system locale's short format.
void TfrmOfflinePMs::AddRow(int row) {
  const TMsgContainer &m = messages_.Messages().at(row);
  // Item texts are plain text: the sender and the message show as written.
  auto *item = new QTreeWidgetItem(
      {QLocale::system().toString(m.sent, QLocale::ShortFormat), m.sender, m.plainText});
  lvMsgs->insertTopLevelItem(row, item);
}

int TfrmOfflinePMs::SelectedRow() const {
  // A current item can remain after its selection is cleared, so it counts only while it is also
  // selected.
  QTreeWidgetItem *item = lvMsgs->currentItem();
  return item && item->isSelected() ? lvMsgs->indexOfTopLevelItem(item) : -1;
}
