#include "common/ui/UAccessibleWindows.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class TAccessibleWindow : public QAccessibleWidget {
public:
  explicit TAccessibleWindow(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// Asked for each class of an object, most derived first: a plain widget that
// is a window gets the window role; dialogs, main windows, menus and the
// other kinds the toolkit knows keep their own.
QAccessibleInterface *WindowFactory(const QString &className, QObject *object) {
  if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
    return nullptr;
  auto *widget = static_cast<QWidget *>(object);
  const Qt::WindowType type = widget->windowType();
  if (!widget->isWindow() || (type != Qt::Window && type != Qt::Dialog))
    return nullptr; // pop-ups and tool tips are not windows of their own
  return new TAccessibleWindow(widget);
}

} // namespace

void InstallWindowAccessibility() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  QAccessible::installFactory(WindowFactory);
}
