#pragma once
// The keys every desktop program's windows answer to.

class QWidget;

// Ctrl+W closes the window.
void CloseWithCtrlW(QWidget *window);
// Escape closes a window that is a dialog in all but name (dialogs do so
// themselves).
void CloseWithEscape(QWidget *window);
// Ctrl+Tab and Ctrl+Shift+Tab move to the next and the previous shown window
// of the same kind (the same object name), in the order they were made.
void CycleWithCtrlTab(QWidget *window);
