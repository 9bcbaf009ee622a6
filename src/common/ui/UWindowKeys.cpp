/*
 * Gives windows keyboard shortcuts that close them or step among the shown windows with the same
 * object name. CycleWithCtrlTab stamps each window with a rising counter in a dynamic property,
 * and WindowsOfKind sorts by it. Only windows passed to CycleWithCtrlTab take part in the
 * stepping.
 */
#include "UWindowKeys.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace {

const char *const kMadeProperty = "kivoraWindowMade";

void AddShortcut(QWidget *window, const QKeySequence &keys, void (*act)(QWidget *)) {
  auto *shortcut = new QShortcut(keys, window);
  // With this context the keys work anywhere inside this window, but not in another window.
  shortcut->setContext(Qt::WindowShortcut);
  // With the window as context object, the connection ends when the window is destroyed.
  QObject::connect(shortcut, &QShortcut::activated, window, [window, act] { act(window); });
}

// The shown windows of the window's kind, oldest first.
QList<QWidget *> WindowsOfKind(const QWidget *window) {
  QList<QWidget *> windows;
  for (QWidget *other : QApplication::topLevelWidgets())
    if (other->isVisible() && other->objectName() == window->objectName() &&
        other->property(kMadeProperty).isValid())
      windows.append(other);
  std::sort(windows.begin(), windows.end(), [](const QWidget *a, const QWidget *b) {
    return a->property(kMadeProperty).toLongLong() < b->property(kMadeProperty).toLongLong();
  });
  return windows;
}

void Step(QWidget *window, int by) {
  const QList<QWidget *> windows = WindowsOfKind(window);
  const qsizetype at = windows.indexOf(window);
  if (windows.size() < 2 || at < 0)
    return;
  // The size is added before the modulo so the index stays non-negative when stepping back. With
  // three windows, at 0 and by -1, (0 - 1 + 3) % 3 = 2, the newest.
  QWidget *next = windows[(at + by + windows.size()) % windows.size()];
  next->raise();
  next->activateWindow();
}

} // namespace

void CloseWithCtrlW(QWidget *window) {
  AddShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_W), [](QWidget *w) { w->close(); });
}

void CloseWithEscape(QWidget *window) {
  AddShortcut(window, QKeySequence(Qt::Key_Escape), [](QWidget *w) { w->close(); });
}

void CycleWithCtrlTab(QWidget *window) {
  static qint64 made = 0;
  window->setProperty(kMadeProperty, ++made);
  AddShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Tab), [](QWidget *w) { Step(w, 1); });
  // Both Backtab forms are bound, so Shift with Tab steps back whether or not the Shift modifier
  // comes with Backtab.
  AddShortcut(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
              [](QWidget *w) { Step(w, -1); });
  AddShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_Backtab), [](QWidget *w) { Step(w, -1); });
}
