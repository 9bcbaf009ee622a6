/*
 * Works out where a restored window goes from its saved corner and a list of screen rectangles,
 * and reads those rectangles from the running session.
 */
#include "settings/UWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

bool IsOnSomeScreen(const QRect &rect, const QList<QRect> &screens) {
  for (const QRect &screen : screens)
    if (screen.intersects(rect))
      return true;
  return false;
}

QPoint PlacedPosition(int savedTop, int savedLeft, const QRect &designed,
                      const QList<QRect> &screens) {
  if (savedTop == kNoSavedPosition || savedLeft == kNoSavedPosition || screens.isEmpty())
    return designed.topLeft();
  QRect desktop;
  for (const QRect &screen : screens)
    desktop = desktop.united(screen);
  // 64-bit sums: a saved value near the integer limits must not overflow.
  const qint64 top = savedTop, left = savedLeft;
  QPoint placed = designed.topLeft();
  // Example: desktop top 0, height 1080, window height 600. The top may be at most 0+1080-600 =
  // 480, so a saved top of 400 is applied and one of 500 keeps the designed top.
  if (top >= desktop.top() && qint64(desktop.top()) + desktop.height() - designed.height() >= top)
    placed.setY(savedTop);
  if (left >= desktop.left() && qint64(desktop.left()) + desktop.width() - designed.width() >= left)
    placed.setX(savedLeft);
  if (!IsOnSomeScreen(QRect(placed, designed.size()), screens))
    return designed.topLeft();
  return placed;
}

QList<QRect> ScreenGeometries() {
  QList<QRect> geometries;
  for (const QScreen *screen : QGuiApplication::screens())
    geometries << screen->availableGeometry();
  return geometries;
}
