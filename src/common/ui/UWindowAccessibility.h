#pragma once
// The role of the program's own top-level windows for assistive technology.
// Qt reports a window made from a plain QWidget (the conversation, archive and
// room windows, the preferences ...) as a "client" area, which a screen reader
// presents as a filler without a name; such a window is reported as a window
// named by its title, as a QMainWindow is; a frameless tool window (a pop-up
// notice) is a notification. Dialogs, main windows, menus and tool tips keep
// Qt's own roles. Installed when the application starts
// (UWidgets.cpp), so every window and every window test has it.

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessible interface of one of the program's windows made from a plain
// QWidget: role Window (Notification for a pop-up notice), named by its title
// unless it has a name of its own.
// Nothing for any other object.
QAccessibleInterface *WindowAccessible(const QString &className, QObject *object);

// Puts WindowAccessible in front of Qt's own interfaces.
void InstallWindowAccessibility();
