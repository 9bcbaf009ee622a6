#pragma once
// A row of controls that never widens its window: the controls that do not
// fit move into the menu of a "More" button at the row's end, as a tool bar
// does. The row is a fixed tool bar (not movable, not floatable) named for
// assistive technology, and its "More" button is named too.

#include <QList>
#include <QString>

class QToolBar;
class QWidget;

QToolBar *MakeToolStrip(QWidget *parent, const char *name, const QString &accessibleName,
                        const QList<QWidget *> &controls);

// Shows or hides a control, in a tool strip or elsewhere: a strip keeps its
// controls shown unless their place in it is hidden.
void ShowControl(QWidget *control, bool shown);
