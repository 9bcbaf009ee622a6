#pragma once
// Small builders every window uses for its controls: the object name is the
// control's name (window texts are translated by it), and a control without a
// caption of its own gets an accessible name saying what it is.

#include <QString>

class QListWidget;
class QPushButton;
class QWidget;

// A push button; its caption is also what a screen reader says.
QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption);
// A list of plain texts with the accessible name given.
QListWidget *MakeTextList(QWidget *parent, const char *name, const QString &accessibleName);
