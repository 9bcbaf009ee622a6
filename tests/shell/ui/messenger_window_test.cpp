// The main window over the session: it shows what the session decides and
// forwards what the user does.

#include "shell/session_fixture.h"

#include "shell/ui/CTrayIcon.h"
#include "shell/ui/FContactTree.h"
#include "shell/ui/FMessenger.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

class MessengerWindowTest : public SessionTest {
protected:
  void CreateWindow() {
    CreateSession();
    window = std::make_unique<TfrmMessenger>(*session);
    window->Dialogs.error = [this](const QString &text) { errors.append(text); };
    window->Dialogs.confirm = [](const QString &) { return true; };
    window->Dialogs.askText = [](const QString &, const QString &) { return std::nullopt; };
  }
  void TearDown() override { window.reset(); }

  std::unique_ptr<TfrmMessenger> window;
};

TEST_F(MessengerWindowTest, FollowsTheSessionFromTheSignInPageToTheMessengerPage) {
  RememberAccount(QStringLiteral("alice"), QStringLiteral("alice-pw"), false);
  CreateWindow();
  EXPECT_EQ(window->cbUsername->currentText(), QStringLiteral("alice"));
  EXPECT_EQ(window->edPassword->text(), QStringLiteral("alice-pw"));
  EXPECT_EQ(window->pcPages->currentWidget(), window->tsLogin);

  window->btnLogin->click();
  ASSERT_TRUE(BothConnected());
  EXPECT_EQ(window->pcPages->currentWidget(), window->tsMsgr);
  EXPECT_EQ(window->miLogin->text(), QStringLiteral("&Logout"));
  EXPECT_EQ(window->lblStatus->text(), QStringLiteral("Logged In!"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivora Messenger - alice"));
  EXPECT_FALSE(window->paCMStatus->isVisibleTo(window.get()));

  // The status box applies what the user typed, cut to 250 characters.
  window->cbStatus->setEditText(QString(300, u'x'));
  emit window->cbStatus->lineEdit()->editingFinished();
  EXPECT_EQ(session->OwnStatus().Current(), QString(250, u'x'));
  EXPECT_FALSE(window->cbStatus->isEnabled());

  // A drop shows the contacts again, not the status history.
  window->contactPanel->btnStatusHistory->click();
  ASSERT_FALSE(window->contactPanel->vstBuddies->isVisibleTo(window->contactPanel));
  window->miLogin->trigger(); // Logout
  ASSERT_TRUE(Pump([this] { return window->pcPages->currentWidget() == window->tsLogin; }));
  EXPECT_EQ(window->miLogin->text(), QStringLiteral("&Login"));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivora Messenger"));
  EXPECT_TRUE(window->contactPanel->vstBuddies->isVisibleTo(window->contactPanel));
}

TEST_F(MessengerWindowTest, TheCloseBoxOnlyHidesTheWindowAndExitEndsTheSession) {
  CreateWindow();
  QStringList balloons;
  window->Tray().OnBalloon = [&](const QString &title, const QString &) { balloons.append(title); };
  window->Tray().TrayAreaAvailable = [] { return true; };
  window->show();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(session->IsExiting());
  window->show();
  window->close();
  EXPECT_EQ(balloons, QStringList{QStringLiteral("Minimised")}) << "told once per run";

  // Without a notification area the window is minimised instead: a hidden
  // window could not be brought back.
  window->Tray().TrayAreaAvailable = [] { return false; };
  window->show();
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMinimized());

  bool finished = false;
  window->OnExitFinished = [&] { finished = true; };
  window->cbAutoLogin->setChecked(true);
  window->miExit->trigger();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(session->IsExiting());
  EXPECT_FALSE(window->Tray().IsShown());
  TSettings saved;
  ASSERT_TRUE(saved.Load(ProgramFile(QStringLiteral("Settings.ini"))));
  EXPECT_TRUE(saved.autoLogin);
}

// Many desktops have no tray: the rooms are reached from the window itself,
// by its button and by the Messenger menu, once the rooms can be shown.
TEST_F(MessengerWindowTest, TheRoomsAreReachedFromTheWindowWithoutATray) {
  CreateWindow();
  auto *item = window->findChild<QAction *>(QStringLiteral("miJoinChat"));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(window->btnJoinChat->isEnabled());
  EXPECT_FALSE(item->isEnabled());
  int shown = 0;
  window->SetJoinChatHandler([&shown] { ++shown; });
  window->btnJoinChat->click();
  item->trigger();
  EXPECT_EQ(shown, 2);
}

// A person using a screen reader reaches every control by its name.
TEST_F(MessengerWindowTest, EveryControlHasAnAccessibleName) {
  CreateWindow();
  QStringList unnamed;
  for (QWidget *w : window->findChildren<QWidget *>()) {
    const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                         qobject_cast<QComboBox *>(w);
    if (!control || w->objectName().startsWith(QLatin1String("qt_")) ||
        (w->parent() && qobject_cast<QComboBox *>(w->parent())))
      continue; // Qt's own parts; a combo box's edit line is named by its box
    const auto *button = qobject_cast<QAbstractButton *>(w);
    const QString name =
        w->accessibleName().isEmpty() && button ? button->text() : w->accessibleName();
    if (name.trimmed().size() < 2)
      unnamed << QString::fromLatin1(w->metaObject()->className()) + u':' + w->objectName();
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
}

} // namespace
