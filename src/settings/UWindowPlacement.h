#pragma once
// Where a window goes when its saved position is restored.
//
// The screens are an input (their available geometries) so that the rule is
// the same with one monitor, several, or none at all in tests.

#include <QList>
#include <QPoint>
#include <QRect>

// The value "AX"/"AY" hold when no position was ever saved.
inline constexpr int kNoSavedPosition = 2147483647;

// The top-left corner for a window of the designed geometry whose saved top is
// savedTop and saved left savedLeft. Nothing is applied when either value is
// kNoSavedPosition. Otherwise each coordinate is applied when the window fits
// there: the top when it is not above the desktop and the desktop's height
// minus the window's height is at least the top; the left likewise with the
// widths. A position that would leave the window on no screen at all
// (negative values included) is not applied.
QPoint PlacedPosition(int savedTop, int savedLeft, const QRect &designed,
                      const QList<QRect> &screens);

// True when the rectangle overlaps at least one of the screens.
bool IsOnSomeScreen(const QRect &rect, const QList<QRect> &screens);

// The available geometries of the screens of this session.
QList<QRect> ScreenGeometries();
