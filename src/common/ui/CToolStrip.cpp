#include "common/ui/CToolStrip.h"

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
