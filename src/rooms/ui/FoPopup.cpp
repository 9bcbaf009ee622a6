/*
 * A frameless popup dialog of names that starts on the first name and is sized for at most eight
 * rows; PlaceAt positions it. Enter, Return or a double click stores the current name in chosen_
 * and accepts the dialog, after which the caller reads Chosen.
 */
#include "rooms/ui/FoPopup.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

TfoPopup::TfoPopup(const QStringList &names, QWidget *parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("foPopup"));
  setAccessibleName(QStringLiteral("Matching names"));
  setToolTip(QStringLiteral("Press escape to close"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  lbNames = new QListWidget(this);
  lbNames->setObjectName(QStringLiteral("lbNames"));
  lbNames->setAccessibleName(QStringLiteral("Matching names"));
  lbNames->setToolTip(QStringLiteral("Press escape to close"));
  lbNames->addItems(names);
  lbNames->setCurrentRow(0);
  lbNames->installEventFilter(this);
  layout->addWidget(lbNames);
  // The height fits the row count, capped at 8. For example, 3 names give 3 row heights plus both
  // frames plus 2 pixels, while 20 names get 8 rows and a scroll.
  const int rows = std::min<int>(int(names.size()), 8);
  resize(160, rows * lbNames->sizeHintForRow(0) + 2 * lbNames->frameWidth() + 2);
  connect(lbNames, &QListWidget::itemDoubleClicked, this, [this] { Pick(); });
}

void TfoPopup::PlaceAt(QWidget *input, const QRect &caret) {
  const QPoint local(caret.left(), caret.top() + input->height() - height() - 7);
  move(input->mapToGlobal(local));
}

bool TfoPopup::eventFilter(QObject *watched, QEvent *event) {
  // Keys go to the list, not the dialog, so Return and Enter are caught here; returning true keeps
  // the list from handling them as well.
  if (watched == lbNames && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Pick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfoPopup::Pick() {
  // With no current item, nothing is stored and the popup stays open.
  if (QListWidgetItem *item = lbNames->currentItem()) {
    chosen_ = item->text();
    accept();
  }
}
