// Widgets of hidden windows are styled when their window is first shown.

#include "common/ui/UWidgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class PolishWhenShownTest : public ::testing::Test {
protected:
  void SetUp() override {
    PolishWindowsWhenShown();
    // A skin rule that shows whether a button was styled: its width.
    qApp->setStyleSheet(QStringLiteral("QPushButton { min-width: 321px; }"));
  }
  // The style sheet is global to the application, so it is cleared for the tests that follow.
  void TearDown() override { qApp->setStyleSheet(QString()); }

  static bool Polished(const QWidget *widget) {
    // Qt sets this attribute once the style has polished a widget.
    return widget->testAttribute(Qt::WA_WState_Polished);
  }
  static QPushButton *AddButton(QWidget *window) {
    auto *button = new QPushButton(QStringLiteral("OK"), window);
    window->layout()->addWidget(button);
    return button;
  }
};

TEST_F(PolishWhenShownTest, AHiddenWindowIsStyledWhenShown) {
  QWidget window;
  new QVBoxLayout(&window);
  QPushButton *button = AddButton(&window);
  // Queued events run first, so a polish that had only been posted would already have happened
  // before the negative checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Polished(&window));
  EXPECT_FALSE(Polished(button));

  window.show();
  EXPECT_TRUE(Polished(button));
  // The width shows that the style sheet rule took effect, not just that the attribute was set.
  EXPECT_GE(button->width(), 321);
}

TEST_F(PolishWhenShownTest, WidgetsOfShownWindowsAreStyledAtOnce) {
  QWidget window;
  new QVBoxLayout(&window);
  window.show();
  QPushButton *button = AddButton(&window);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Polished(button));
}

TEST_F(PolishWhenShownTest, AControlAddedWhileHiddenIsStyledWhenShownAgain) {
  QWidget window;
  new QVBoxLayout(&window);
  window.show();
  window.hide();
  QPushButton *button = AddButton(&window);
  QCoreApplication::processEvents();
  window.show();
  EXPECT_TRUE(Polished(button));
  EXPECT_GE(button->width(), 321);
}

TEST_F(PolishWhenShownTest, APictureOfAHiddenWindowIsStyled) {
  QWidget window;
  new QVBoxLayout(&window);
  QPushButton *button = AddButton(&window);
  QCoreApplication::processEvents();
  (void)window.grab();
  EXPECT_TRUE(Polished(button));
}

} // namespace
