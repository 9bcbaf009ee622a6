#pragma once
// Small builders every window uses for its controls: the object name is the
// control's name (window texts are translated by it), and a control without a
// caption of its own gets an accessible name saying what it is.

#include <QPixmap>
#include <QString>

class QBoxLayout;
class QObject;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;

// A tool button with a short caption; the accessible name (and tool tip)
// says what it does.
QToolButton *MakeBarButton(QWidget *parent, const char *name, const QString &caption,
                           const QString &accessibleName, bool checkable = false);
// A push button; its caption is also what a screen reader says.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption);
// The input row of a room or conversation: the message box (named "reInput",
// at most maxHeight high, the given event filter watching it) and the "Send"
// button beside it, added to the layout. Returns the button.
QPushButton *AddInputRow(QBoxLayout *layout, QWidget *input, int maxHeight, QObject *filter);
// A list of plain texts with the accessible name given.
QListWidget *MakeTextList(QWidget *parent, const char *name, const QString &accessibleName);
// A file as a Qt style sheet's url(...): the path quoted, its backslashes
// and quotes escaped, so a file name cannot end the rule.
QString StyleSheetUrl(const QString &path);

// A transparent picture of the given size in points, with as many pixels as
// the screen has for it (twice as many at a scale factor of 2), so what is
// painted on it in points stays sharp.
QPixmap ScreenPixmap(int width, int height);

// Widgets are polished (their style and the skin's rules worked out and kept
// for each) when their window is first shown, not at once after they are
// made: a long-lived window that stays hidden costs no style work or memory
// for it. Installed once on the application.
void PolishWindowsWhenShown();

// Shows a window in front of the others, with the keyboard focus.
void ShowWindow(QWidget *window);
