// What a screen reader hears of the top-level windows, and the keys every
// window answers to.

#include "common/ui/UWindowAccessibility.h"
#include "common/ui/UWindowKeys.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Roles and names are read through the same interface that a screen reader queries.
QAccessible::Role RoleOf(QWidget *widget) {
  return QAccessible::queryAccessibleInterface(widget)->role();
}

QString NameOf(QWidget *widget) {
  return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST(WindowAccessibility, TopLevelWindowsAreWindowsNamedByTheirTitle) {
  // Installed before the first query, so every widget made below is read through it.
  InstallWindowAccessibility();
  QWidget window;
  window.setWindowTitle(QStringLiteral("Private Message - Kivi"));
  auto *child = new QWidget(&window);
  QWidget notice(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  notice.setAccessibleName(QStringLiteral("bob is now online"));
  QDialog dialog;

  EXPECT_EQ(RoleOf(&window), QAccessible::Window);
  EXPECT_EQ(NameOf(&window), QStringLiteral("Private Message - Kivi"));
  window.setWindowTitle(QStringLiteral("Lobby - Chat"));
  // The name follows the current title, not the title the window had when it was made.
  EXPECT_EQ(NameOf(&window), QStringLiteral("Lobby - Chat"));
  // A frameless tool window is read as a notification, named by its accessible name rather than by
  // a title.
  EXPECT_EQ(RoleOf(&notice), QAccessible::Notification);
  EXPECT_EQ(NameOf(&notice), QStringLiteral("bob is now online"));
  // Qt's own window classes and inner widgets keep their roles.
  EXPECT_EQ(RoleOf(&dialog), QAccessible::Dialog);
  EXPECT_NE(RoleOf(child), QAccessible::Window);
}

// A window with a text box, shown and active, as a person would type in it.
std::unique_ptr<QWidget> ShownWindow(const QString &kind) {
  auto window = std::make_unique<QWidget>();
  // The objectName marks the window's kind, and Ctrl+Tab moves only among windows of the same
  // kind.
  window->setObjectName(kind);
  auto *layout = new QVBoxLayout(window.get());
  // The line edit takes focus once the window is active, so keys reach a child rather than the
  // window itself.
  layout->addWidget(new QLineEdit(window.get()));
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  return window;
}

TEST(WindowKeys, CtrlWAndEscapeClose) {
  auto conversation = ShownWindow(QStringLiteral("frmPM"));
  CloseWithCtrlW(conversation.get());
  // The key goes to the focused child when there is one, so Ctrl+W must work from inside a text
  // box.
  QTest::keyClick(conversation->focusWidget() ? conversation->focusWidget() : conversation.get(),
                  Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(conversation->isVisible());

  auto directory = ShownWindow(QStringLiteral("frmRoomList"));
  CloseWithEscape(directory.get());
  QTest::keyClick(directory.get(), Qt::Key_Escape);
  EXPECT_FALSE(directory->isVisible());
}

TEST(WindowKeys, CtrlTabMovesAmongWindowsOfTheSameKindInTheOrderMade) {
  auto first = ShownWindow(QStringLiteral("frmPM"));
  auto other = ShownWindow(QStringLiteral("frmChat")); // another kind: skipped
  auto second = ShownWindow(QStringLiteral("frmPM"));
  // Every window gets the handler, including the one of another kind, which Ctrl+Tab still passes
  // over.
  for (QWidget *w : {first.get(), other.get(), second.get()})
    CycleWithCtrlTab(w);

  first->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first.get()));
  // Ctrl+Tab from the first window goes to the next window of the same kind in the order made,
  // skipping the window of the other kind.
  QTest::keyClick(first.get(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitForWindowActive(second.get()));
  // From the last it comes round to the first; Ctrl+Shift+Tab goes back.
  QTest::keyClick(second.get(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitForWindowActive(first.get()));
  QTest::keyClick(first.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitForWindowActive(second.get()));
}

} // namespace
