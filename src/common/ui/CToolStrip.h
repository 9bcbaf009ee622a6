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

// Gives a tool bar that is not in a main window the working "More" button
// (object name "btnMore") whose menu offers the controls that do not fit:
// a button by its caption (ticked when it is, its own menu when it has one),
// a choice box by its choices.
void GiveOverflowMenu(QToolBar *strip, const QString &accessibleName);

// Shows or hides a control of a tool bar (a strip or any QToolBar) by its
// action, as the bar lays its controls out by their actions: hiding the
// control itself would be undone at the bar's next layout. A control in no
// tool bar is shown or hidden directly.
void SetToolShown(QWidget *control, bool shown);
// Whether the control's action in its tool bar is shown.
bool ToolShown(const QWidget *control);
