#include "common/ui/CToolStrip.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

QToolBar *MakeToolStrip(QWidget *parent, const char *name, const QString &accessibleName,
                        const QList<QWidget *> &controls) {
  auto *strip = new QToolBar(parent);
  strip->setObjectName(QLatin1String(name));
  strip->setAccessibleName(accessibleName);
  strip->setMovable(false);
  strip->setFloatable(false);
  strip->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QWidget *control : controls)
    strip->addWidget(control);
  // Qt's own button that opens the controls that do not fit.
  if (auto *more = strip->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
    more->setAccessibleName(QStringLiteral("More"));
    more->setToolTip(QStringLiteral("More"));
  }
  return strip;
}

namespace {

// The action of the control in its tool bar, or nullptr.
QAction *ToolAction(const QWidget *control) {
  auto *bar = control ? qobject_cast<QToolBar *>(control->parentWidget()) : nullptr;
  if (!bar)
    return nullptr;
  for (QAction *action : bar->actions())
    if (bar->widgetForAction(action) == control)
      return action;
  return nullptr;
}

} // namespace

void SetToolShown(QWidget *control, bool shown) {
  if (QAction *action = ToolAction(control)) {
    action->setVisible(shown);
    // The bar lays its controls out later (one that does not fit goes into
    // the overflow menu); a hidden one goes at once.
    if (!shown)
      control->hide();
    return;
  }
  control->setVisible(shown);
}

bool ToolShown(const QWidget *control) {
  if (const QAction *action = ToolAction(control))
    return action->isVisible();
  return control->isVisibleTo(control->parentWidget());
}
