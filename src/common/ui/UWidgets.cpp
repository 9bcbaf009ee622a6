#include "common/ui/UWidgets.h"

#include <QListWidget>
#include <QPushButton>

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QListWidget *MakeTextList(QWidget *parent, const char *name, const QString &accessibleName) {
  auto *list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setAccessibleName(accessibleName);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}
