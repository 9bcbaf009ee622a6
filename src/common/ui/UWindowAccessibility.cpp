#include "UWindowAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// The first class of the object's ancestry that comes from Qt itself.
const QMetaObject *NearestQtClass(const QObject *object) {
  const QMetaObject *meta = object->metaObject();
  while (meta && meta->className()[0] != 'Q')
    meta = meta->superClass();
  return meta;
}

QAccessibleInterface *WindowInterface(const QString &, QObject *object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  if (!widget->isWindow())
    return nullptr;
  const QMetaObject *qtClass = NearestQtClass(widget);
  if (qtClass != &QWidget::staticMetaObject)
    return nullptr;
  // A frameless tool window that comes and goes by itself is a pop-up
  // notice: read by its text, not announced as a window.
  const Qt::WindowFlags flags = widget->windowFlags();
  if ((flags & Qt::FramelessWindowHint) && (flags & Qt::Tool) == Qt::Tool)
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void InstallWindowAccessibility() {
  QAccessible::installFactory(WindowInterface);
}
