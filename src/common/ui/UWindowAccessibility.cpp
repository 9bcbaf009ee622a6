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
  return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void InstallWindowAccessibility() {
  QAccessible::installFactory(WindowInterface);
}
