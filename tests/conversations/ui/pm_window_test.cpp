// The conversation window offscreen: one window per conversation, named
// controls, a hostile partner name shown as plain text, what the window
// forwards, and closing through the registry.

#include "conversations/CConversationManager.h"
#include "conversations/UConversationBinding.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMFiles.h"
#include "files/CFileTransfer.h"
#include "markup/display/CBriskEdit.h"
#include "settings/CSettings.h"
#include "support/CVirtualClock.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PMWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    prefs.pms = TWhoRule::Anyone;
    manager.SetPreferences(&prefs);
    manager.SetProgramFolder(folder.path());
    manager.OwnName = [] { return QStringLiteral("me"); };
    manager.SendMessage = [this](const QString &to, const QString &text) {
      sent << to + u'|' + text;
    };
  }
  QTemporaryDir folder; // the program folder the display page writes into
  TVirtualClock clock;
  TPreferences prefs;
  TConversationManager manager{clock};
  TConversationWindows windows{manager};
  QStringList sent;
};

TEST_F(PMWindowTest, EveryControlIsNamedAndNamesStayText) {
  const QString hostile = QStringLiteral("<b>x</b><img src=y>");
  manager.OpenConversation(hostile);
  TfrmPM *window = windows.WindowOf(hostile);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->lblStatus->textFormat(), Qt::PlainText);
  EXPECT_EQ(window->lblStatus->text(), hostile);
  EXPECT_EQ(window->slTyping->textFormat(), Qt::PlainText);
  for (QWidget *w : window->findChildren<QWidget *>()) {
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) ||
        qobject_cast<QTextEdit *>(w))
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
  // Translation and the tattoo are not built yet; calls and files are.
  EXPECT_TRUE(window->btnCall->isEnabled());
  EXPECT_TRUE(window->btnSendFile->isEnabled());
  EXPECT_FALSE(window->cbAutoTranslate->isEnabled());
}

TEST_F(PMWindowTest, AStoredFaceNotInstalledIsKeptUntilTheUserChoosesAnother) {
  // The face a peer sees is the one stored, even where this machine lacks it.
  manager.Format().face = QStringLiteral("No Such Face Here");
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  auto *faces = window->findChild<QComboBox *>(QStringLiteral("fcbFontFace"));
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->currentText(), QStringLiteral("No Such Face Here"));

  // A change of size writes the format back: the face stays as stored.
  faces->showPopup(); // lists the installed faces
  faces->hidePopup();
  window->cbFontSize->setCurrentText(QStringLiteral("14"));
  EXPECT_EQ(manager.Format().face, QStringLiteral("No Such Face Here"));
  EXPECT_EQ(manager.Format().size, 14);

  // Choosing an installed face sends that one.
  ASSERT_GT(faces->count(), 1);
  const int other = faces->currentIndex() == 0 ? 1 : 0;
  const QString chosen = faces->itemText(other);
  faces->setCurrentIndex(other);
  EXPECT_EQ(manager.Format().face, chosen);
}

// The formatting bar edits the one shared format, reports each change so it
// is saved at once, and what is saved is what the bar shows: Bold switched off
// is saved off; a plain colour ends the colour effect.
TEST_F(PMWindowTest, TheFormattingBarWritesTheSharedFormatAndReportsIt) {
  int edits = 0;
  QObject::connect(&manager, &TConversationManager::formatEdited, [&edits] { ++edits; });
  manager.Format().bold = true;
  manager.Format().effect = TColourEffect::Blend;
  manager.Format().colourList = QStringLiteral("#FF0000,#0000FF");
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->tbBold->isChecked());
  EXPECT_EQ(edits, 0); // showing the format is no edit
  window->tbBold->click();
  EXPECT_FALSE(manager.Format().bold);
  EXPECT_EQ(edits, 1);
  window->pmColour->findChild<QAction *>(QStringLiteral("N2"))->trigger();
  EXPECT_EQ(manager.Format().colour, QColor(0xFF, 0, 0));
  EXPECT_EQ(manager.Format().effect, TColourEffect::None);
  EXPECT_EQ(edits, 2);
  // Another window's bar follows.
  manager.OpenConversation(QStringLiteral("carol"));
  TfrmPM *other = windows.WindowOf(QStringLiteral("carol"));
  ASSERT_NE(other, nullptr);
  other->tbItalic->click();
  EXPECT_TRUE(window->tbItalic->isChecked());
  EXPECT_EQ(edits, 3);
  TSettings settings;
  settings.formatting.bold = true;
  settings.formatting.specEff = true;
  StoreOutgoingFormat(manager, settings);
  EXPECT_FALSE(settings.formatting.bold);
  EXPECT_FALSE(settings.formatting.specEff);
  EXPECT_EQ(settings.formatting.colour, QColor(0xFF, 0, 0));
}

TEST_F(PMWindowTest, SendsWhatIsTypedAndClosesThroughTheRegistry) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("BOB"));
  ASSERT_NE(window, nullptr);
  window->reInput->setPlainText(QStringLiteral("hi bob"));
  QTest::keyClick(window->reInput, Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(sent[0].endsWith(QStringLiteral("hi bob")));
  EXPECT_TRUE(window->reInput->toPlainText().isEmpty());
  // Up brings the line back.
  QTest::keyClick(window->reInput, Qt::Key_Up);
  EXPECT_EQ(window->reInput->toPlainText(), QStringLiteral("hi bob"));

  // A refused send (the same text within a second) comes back to the input.
  window->reInput->setPlainText(QStringLiteral("hi bob"));
  clock.Advance(400);
  QTest::keyClick(window->reInput, Qt::Key_Return);
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(window->reInput->toPlainText(), QStringLiteral("hi bob"));

  // A second conversation's window is placed 20 pixels right and down.
  manager.OpenConversation(QStringLiteral("carol"));
  TfrmPM *second = windows.WindowOf(QStringLiteral("carol"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pos(), window->pos() + QPoint(20, 20));

  window->close();
  EXPECT_EQ(manager.Find(QStringLiteral("bob")), nullptr);
  manager.CloseAll();
  EXPECT_TRUE(manager.Conversations().empty());
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(windows.Windows().isEmpty());
}

TEST_F(PMWindowTest, BuzzShakesTheWindowOnTheClockAndPutsItBack) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  window->Conversation()->ViewCreated();
  clock.Advance(TConversation::kInitMs);
  const QRect home = window->geometry();
  window->btnBuzz->click();
  EXPECT_EQ(sent, QStringList{"bob|<buzz>"});
  EXPECT_TRUE(window->Shaking());
  clock.Advance(TfrmPM::kShakeStepMs * TfrmPM::kShakeMoves);
  EXPECT_TRUE(window->Shaking());
  clock.Advance(TfrmPM::kShakeStepMs);
  EXPECT_FALSE(window->Shaking());
  EXPECT_EQ(window->geometry(), home);
}

class PMFilesTest : public PMWindowTest {
protected:
  void SetUp() override {
    PMWindowTest::SetUp();
    prefs.files = TWhoRule::Anyone;
    manager.AcceptFile = [this](const QString &p) { ops << "AcceptFile(" + p + ")"; };
    manager.RejectFile = [this](const QString &p) { ops << "RejectFile(" + p + ")"; };
    manager.CancelFile = [this](const QString &p) { ops << "CancelFile(" + p + ")"; };
  }
  QStringList ops;
};

TEST_F(PMFilesTest, AnOfferOpensTheRequestDialogAndItsAnswersGoOnce) {
  const struct {
    bool accept;
    QString save; // empty: the save dialog is cancelled
    QStringList ops;
  } cases[] = {
      {false, "", {"RejectFile(bob)"}},
      {true, "", {"RejectFile(bob)"}},
      {true, "chosen.bin", {"AcceptFile(bob)"}},
  };
  for (const auto &c : cases) {
    ops.clear();
    manager.FileOffered("bob", "../../x.bin", 10);
    TfrmPM *window = windows.WindowOf("bob");
    ASSERT_NE(window, nullptr);
    TfrmFileTransferRequest *dialog = window->files->RequestDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->edFrom->text(), "bob");
    EXPECT_EQ(dialog->edFile->text(), "x.bin");
    const QString save = c.save.isEmpty() ? QString() : folder.filePath(c.save);
    window->files->ChooseSavePath = [&](const QString &) { return save; };
    (c.accept ? dialog->btnAccept : dialog->btnReject)->click();
    EXPECT_EQ(ops, c.ops);
    window->close();
    QTest::qWait(0);
  }
}

TEST_F(PMFilesTest, RefusedPeersAndStrayEventsTouchNothing) {
  prefs.files = TWhoRule::Nobody;
  manager.FileOffered("bob", "x.bin", 10);
  EXPECT_EQ(ops, QStringList{"RejectFile(bob)"});
  EXPECT_EQ(windows.WindowOf("bob"), nullptr);
  prefs.files = TWhoRule::Anyone;
  manager.OpenConversation("bob");
  manager.FileReceiveConnect("bob", "127.0.0.1", "1");
  manager.FileSendConnect("bob", "127.0.0.1", "1");
  EXPECT_EQ(manager.Find("bob")->Files().Client(), nullptr);
}

} // namespace
