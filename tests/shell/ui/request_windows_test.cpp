// The request windows and the offline messages window on the offscreen
// platform: what the buttons send, plain text, and accessible names.

#include "shell/session_fixture.h"

#include "shell/CContactRequests.h"
#include "shell/COfflineMessages.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FOfflinePMs.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Each test starts signed in, with both connections up and the request and offline-message helpers
// built over the same session.
class RequestWindowsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    // The preferences are attached before the helpers are built. Later a test changes this same
    // object in place.
    session->SetPreferences(&prefs);
    requests = std::make_unique<TContactRequests>(*session);
    offline = std::make_unique<TOfflineMessages>(*session);
    SignIn();
    ASSERT_TRUE(BothConnected());
  }
  // Counts the recorded commands on alice's contact connection that carry the given opcode; the
  // comparison adds 0 or 1 for each command.
  int SentCount(std::uint8_t opcode) {
    int n = 0;
    for (const TReceivedCommand &c : net->CommandsOf(TServerRole::Contact, QStringLiteral("alice")))
      n += c.opcode == opcode;
    return n;
  }
  // A push button may be named by its text alone. Line edits, text boxes and trees must set an
  // accessible name.
  static void ExpectAccessibleNames(QWidget *window) {
    for (QWidget *w : window->findChildren<QWidget *>()) {
      if (qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w) ||
          qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTreeWidget *>(w)) {
        const QString name = w->accessibleName().isEmpty() && qobject_cast<QPushButton *>(w)
                                 ? static_cast<QPushButton *>(w)->text()
                                 : w->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << w->objectName().toStdString();
      }
    }
  }

  TPreferences prefs;
  std::unique_ptr<TContactRequests> requests;
  std::unique_ptr<TOfflineMessages> offline;
};

TEST_F(RequestWindowsTest, YesThenTheCloseBoxSendsOneAddAndNoDenial) {
  const QString hostile = QStringLiteral("<b>bob</b>");
  // The window has no parent and frees itself; the QPointer becomes null once it is deleted.
  auto *window = new TfrmAdded(*requests, QStringLiteral("bob"), hostile);
  QPointer<TfrmAdded> alive(window);
  window->show();
  // The edit shows the sender's markup as plain characters.
  EXPECT_EQ(window->edMsg->toPlainText(), hostile) << "shown as written, never as markup";
  ExpectAccessibleNames(window);
  window->btnYes->click();
  EXPECT_TRUE(Pump([&] { return alive.isNull(); })) << "closed and freed";
  // The state request is sent after the answer, so once its command shows up, the commands sent
  // before it have been recorded and can be counted.
  const int markers = SentCount(0x9E);
  session->CMClient().RequestContactStates(); // a marker behind the answer
  ASSERT_TRUE(Pump([&] { return SentCount(0x9E) > markers; }));
  EXPECT_EQ(SentCount(0x55), 1);
  EXPECT_EQ(SentCount(0x57), 0);

  // The close box alone refuses.
  auto *second = new TfrmAdded(*requests, QStringLiteral("carol"), QString());
  second->show();
  second->close();
  ASSERT_TRUE(Pump([&] { return SentCount(0x57) == 1; }));
}

TEST_F(RequestWindowsTest, TheOfflineWindowListsRespondsAndRemoves) {
  // Set before the first offline message arrives.
  prefs.pms = TWhoRule::Anyone;
  TfrmOfflinePMs window(*offline);
  ExpectAccessibleNames(&window);
  QStringList delivered;
  offline->DeliverToConversation = [&](const QString &to, const QString &text, bool,
                                       const QDateTime &) { delivered.append(to + u'|' + text); };
  // Two messages share time t and one comes 60 seconds later. Row 1 holds the markup sender, whose
  // name and text stay literal in columns 1 and 2.
  const QDateTime t(QDate(2024, 1, 10), QTime(9, 0));
  offline->HandleOfflineMessage(QStringLiteral("bob"), t.addSecs(60), QStringLiteral("later"));
  offline->HandleOfflineMessage(QStringLiteral("<i>x</i>"), t,
                                QStringLiteral("<script>1</script>"));
  offline->HandleOfflineMessage(QStringLiteral("bob"), t, QStringLiteral("earlier"));
  EXPECT_TRUE(window.isVisible()) << "shown when a message came";
  ASSERT_EQ(window.lvMsgs->topLevelItemCount(), 3);
  EXPECT_EQ(window.lvMsgs->topLevelItem(1)->text(1), QStringLiteral("<i>x</i>"));
  EXPECT_EQ(window.lvMsgs->topLevelItem(1)->text(2), QStringLiteral("<script>1</script>"));

  // Respond on row 0 delivers bob's messages oldest first, after one leading delivery, so
  // "earlier" comes before "later".
  window.lvMsgs->setCurrentItem(window.lvMsgs->topLevelItem(0));
  window.btnRespond->click();
  EXPECT_EQ(delivered, (QStringList{QStringLiteral("bob|\x03"), QStringLiteral("bob|earlier"),
                                    QStringLiteral("bob|later")}));

  QStringList asked;
  // The hook records the question and answers yes, so Remove goes ahead without a real dialog.
  window.Confirm = [&](const QString &q) {
    asked.append(q);
    return true;
  };
  window.btnRemove->click();
  EXPECT_EQ(asked,
            QStringList{QStringLiteral("Are you sure you want to remove the selected message?")});
  // Remove takes out one message both from the store and from the list; the markup sender's
  // message is then first in the store.
  ASSERT_EQ(offline->Messages().size(), 2);
  EXPECT_EQ(window.lvMsgs->topLevelItemCount(), 2);
  EXPECT_EQ(offline->Messages().first().text, QStringLiteral("<script>1</script>"));
  // Clear empties the list and the store; Close hides the window.
  window.btnClear->click();
  EXPECT_EQ(window.lvMsgs->topLevelItemCount(), 0);
  EXPECT_TRUE(offline->Messages().isEmpty());
  window.btnClose->click();
  EXPECT_FALSE(window.isVisible());
}

} // namespace
