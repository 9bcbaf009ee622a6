#include "common/ui/UWindowAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

QAccessibleInterface *WindowAccessible(const QString &className, QObject *object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  // Asked once per class of the object, most derived first: answer at the
  // object's own class, and only for a window whose nearest Qt class is
  // QWidget itself.
  if (!widget->isWindow() || className != QLatin1String(object->metaObject()->className()))
    return nullptr;
  const QMetaObject *meta = object->metaObject();
  while (meta && !QByteArrayView(meta->className()).startsWith("Q"))
    meta = meta->superClass();
  if (meta != &QWidget::staticMetaObject)
    return nullptr;
  if (widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
    return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

void InstallWindowAccessibility() {
  QAccessible::installFactory(&WindowAccessible);
}
