#include "common/ui/UWindowAccessibility.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>

namespace {

// Qt asks the factory installed last first, and QApplication installs its own
// after the start-up functions have run; its own answers for a window class
// without a meta-object of its own (plain "QWidget"). So the factory is
// installed again once QApplication is complete, which the first event for a
// widget shows (no widget exists before that).
class TFactoryOrder : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched->isWidgetType() && !done_) {
      done_ = true;
      QAccessible::removeFactory(&WindowAccessible);
      QAccessible::installFactory(&WindowAccessible);
      QCoreApplication::instance()->removeEventFilter(this);
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool done_ = false;
};

} // namespace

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
  // A frameless tool window that comes and goes by itself is a pop-up
  // notice: read by its text, not announced as a window.
  const Qt::WindowFlags flags = widget->windowFlags();
  if ((flags & Qt::FramelessWindowHint) && (flags & Qt::Tool) == Qt::Tool)
    return new QAccessibleWidget(widget, QAccessible::Notification);
  return new QAccessibleWidget(widget, QAccessible::Window);
}

void InstallWindowAccessibility() {
  QAccessible::installFactory(&WindowAccessible);
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(new TFactoryOrder(app));
}
