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

void ShowControl(QWidget *control, bool shown) {
  if (auto *strip = qobject_cast<QToolBar *>(control->parentWidget()))
    for (QAction *place : strip->actions())
      if (strip->widgetForAction(place) == control) {
        place->setVisible(shown);
        // The strip lays its controls out later; a hidden one goes at once.
        if (!shown)
          control->hide();
        return;
      }
  control->setVisible(shown);
}
