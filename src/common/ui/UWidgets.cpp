/*
 * Builds named, accessible controls and the input row for the program's windows, turns a path into
 * a style-sheet url, and makes pixmaps at screen resolution. It also installs two behaviours on
 * the application: window accessibility at start-up, and polishing that waits until a window is
 * shown.
 */
#include "common/ui/UWidgets.h"

#include "common/ui/UWindowAccessibility.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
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
  // The button gets the input's parent, so the input should already have one when it is passed in.
  QPushButton *send = MakeButton(input->parentWidget(), "btnSend", QStringLiteral("Send"));
  send->setAccessibleName(send->text());
  auto *row = new QHBoxLayout;
  // Stretch 1 gives the input all the width the button leaves.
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
  // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
  // before each quote would be doubled too. For example, C:\a"b becomes C:\\a\"b.
  quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
  return QStringLiteral("url(\"") + quoted + QStringLiteral("\")");
}

// Every program that makes windows with these builders gives them their role.
Q_COREAPP_STARTUP_FUNCTION(InstallWindowAccessibility)

QPixmap ScreenPixmap(int width, int height) {
  // At a scale of 1.5, ScreenPixmap(16, 10) has 24 by 15 pixels; at 2 it has 32 by 20.
  const qreal scale = qApp->devicePixelRatio();
  QPixmap pixmap(qRound(width * scale), qRound(height * scale));
  pixmap.setDevicePixelRatio(scale);
  // A new pixmap's contents are undefined, so it is cleared to transparent before anyone paints on
  // it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

namespace {

// Drops the polish a new widget asks for while its window is hidden: showing
// the window polishes it with all its controls, a control shown later
// polishes itself, and a picture taken of a hidden window polishes it first.
class TPolishWhenShown : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() != QEvent::PolishRequest || !object->isWidgetType())
      return false;
    const QWidget *window = static_cast<QWidget *>(object)->window();
    // True swallows the request, but only while the window is hidden; a widget in a shown window
    // is polished at once. Objects that are not widgets pass through.
    return !window->isVisible();
  }
};

} // namespace

void PolishWindowsWhenShown() {
  static TPolishWhenShown *filter = nullptr;
  // The static pointer keeps a second call from adding a second filter. With no application yet,
  // the call does nothing and can be made again later.
  if (filter || !QCoreApplication::instance())
    return;
  // As a child of the application, the filter lives as long as the application does.
  filter = new TPolishWhenShown(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

void ShowWindow(QWidget *window) {
  window->show();
  // The window is raised and then activated, so it comes to the front and takes the keyboard
  // focus.
  window->raise();
  window->activateWindow();
}
