#pragma once
// What a screen reader hears of the program's top-level windows.

// Installs the accessibility factory that gives every top-level window built
// on a plain QWidget the role of a window (Qt reports such a widget as a
// nameless "filler"), named by its title unless it has an accessible name of
// its own. Qt's own window classes (main windows, dialogs, menus) keep the
// roles Qt gives them; a frameless tool window (a pop-up notice) is a
// notification. Call once, after the application object exists.
void InstallWindowAccessibility();
