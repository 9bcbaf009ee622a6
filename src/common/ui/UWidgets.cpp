#include "common/ui/UWidgets.h"

#include "common/ui/UWindowAccessibility.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption) {
  auto *button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(caption);
  return button;
}

QToolButton *MakeBarButton(QWidget *parent, const char *name, const QString &caption,
                           const QString &accessibleName, bool checkable) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setAccessibleName(accessibleName);
  button->setToolTip(accessibleName);
  button->setCheckable(checkable);
  return button;
}

QPushButton *AddInputRow(QBoxLayout *layout, QWidget *input, int maxHeight, QObject *filter) {
  input->setObjectName(QStringLiteral("reInput"));
  input->setAccessibleName(QStringLiteral("Message"));
  input->setMaximumHeight(maxHeight);
  input->installEventFilter(filter);
  QPushButton *send = MakeButton(input->parentWidget(), "btnSend", QStringLiteral("Send"));
  send->setAccessibleName(send->text());
  auto *row = new QHBoxLayout;
  row->addWidget(input, 1);
  row->addWidget(send);
  layout->addLayout(row);
  return send;
}

QListWidget *MakeTextList(QWidget *parent, const char *name, const QString &accessibleName) {
  auto *list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setAccessibleName(accessibleName);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

QString StyleSheetUrl(const QString &path) {
  QString quoted = path;
  quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
  return QStringLiteral("url(\"") + quoted + QStringLiteral("\")");
}

// Every program that makes windows with these builders gives them their role.
Q_COREAPP_STARTUP_FUNCTION(InstallWindowAccessibility)

void ShowWindow(QWidget *window) {
  window->show();
  window->raise();
  window->activateWindow();
}
