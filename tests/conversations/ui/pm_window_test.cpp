// The conversation window offscreen: one window per conversation, named
// controls, a hostile partner name shown as plain text, what the window
// forwards, and closing through the registry.

#include "conversations/CConversationManager.h"
#include "conversations/UConversationBinding.h"
#include "conversations/ui/FFormatBar.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMFiles.h"
#include "files/CFileTransfer.h"
#include "markup/display/CBriskEdit.h"
#include "markup/display/UDisplayMenus.h"
#include "platform/htmlview/CHtmlView.h"
#include "settings/CSettings.h"
#include "support/CVirtualClock.h"
#include "support/HtmlViewTesting.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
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
        qobject_cast<QTextEdit *>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
  }
  // Calls and files work alone; translation waits for the room's extras to
  // give the translator.
  EXPECT_TRUE(window->btnCall->isEnabled());
  EXPECT_TRUE(window->btnSendFile->isEnabled());
  EXPECT_FALSE(window->cbAutoTranslate->isEnabled());
}

// A screen reader announces the window as a window named by its title.
TEST_F(PMWindowTest, TheWindowIsAWindowNamedByItsTitle) {
  manager.OpenConversation(QStringLiteral("Kivi"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("Kivi"));
  ASSERT_NE(window, nullptr);
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Private Message - Kivi"));
  // Controls keep Qt's own roles.
  QAccessibleInterface *send = QAccessible::queryAccessibleInterface(window->btnSend);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->role(), QAccessible::Button);
  EXPECT_EQ(send->text(QAccessible::Name), QStringLiteral("Send"));
}

// The size box shows its whole value in every shipped skin: a skin leaves it
// at least as wide as the plain style needs it.
TEST_F(PMWindowTest, TheSizeBoxShowsTwoDigitsInEverySkin) {
  manager.Format().size = 10;
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  const QString before = qApp->styleSheet();
  qApp->setStyleSheet(QString());
  QComboBox *size = window->cbFontSize;
  EXPECT_EQ(size->currentText(), QStringLiteral("10"));
  const int plain = size->minimumSizeHint().width();
  for (const char *skin : {"BlueBrilliant.skn", "Graphite.skn"}) {
    QFile file(QStringLiteral(KIVORA_SOURCE_DIR "/data/Skins/") + QLatin1String(skin));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << skin;
    qApp->setStyleSheet(QString::fromLatin1(file.readAll()));
    window->resize(window->sizeHint());
    QApplication::processEvents();
    EXPECT_TRUE(size->isVisible()) << skin;
    EXPECT_GE(size->width(), plain) << skin;
  }
  qApp->setStyleSheet(before);
}

// The format controls never widen the window: a narrow window keeps them in
// the strip's "More" menu, and a new window is wide enough to show them all.
TEST_F(PMWindowTest, TheFormatControlsNeverWidenTheWindow) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  EXPECT_LE(window->minimumSizeHint().width(), 640); // half of 1280, for a scale of 2
  // As wide as it would like (the test screen may be narrower than that):
  // every control shows.
  window->resize(window->sizeHint().width(), window->height());
  QApplication::processEvents();
  EXPECT_TRUE(window->cbAutoTranslate->isVisible());
  window->resize(window->minimumSizeHint().width(), window->height());
  QApplication::processEvents();
  EXPECT_FALSE(window->cbAutoTranslate->isVisible());
  QToolButton *more = window->findChild<QToolButton *>(QStringLiteral("btnMore"));
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->isVisible());
  EXPECT_TRUE(more->isEnabled());
  EXPECT_EQ(more->accessibleName(), QStringLiteral("More"));
  // The translation choice is in its menu, and choosing there chooses it.
  emit more->menu()->aboutToShow();
  QMenu *choices = nullptr;
  for (QAction *item : more->menu()->actions())
    if (item->text() == window->cbAutoTranslate->accessibleName())
      choices = item->menu();
  ASSERT_NE(choices, nullptr);
  ASSERT_EQ(choices->actions().size(), window->cbAutoTranslate->count());
  const int last = window->cbAutoTranslate->count() - 1;
  choices->actions()[last]->trigger();
  EXPECT_EQ(window->cbAutoTranslate->currentIndex(), last);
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

// The window waits for its page and nothing else: a message that opens it
// shows, after the start line, once the display page has loaded, with the
// clock standing still.
TEST_F(PMWindowTest, AMessageThatOpensTheWindowShowsWhenThePageIsLoaded) {
  manager.Open(QStringLiteral("bob"), QStringLiteral("hello there"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Conversation()->Ready());
  window->show();
  auto *view = window->findChild<THtmlView *>(QStringLiteral("wbDisplay"));
  ASSERT_NE(view, nullptr);
  const QString shown = QStringLiteral("document.getElementById('display').innerText");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->IsReady() && Evaluate(*view, shown).toString().contains(u"hello"); },
      kHtmlViewWait));
  EXPECT_TRUE(window->Conversation()->Ready());
  const QString text = Evaluate(*view, shown).toString();
  EXPECT_LT(text.indexOf(QStringLiteral("Private Message started with")),
            text.indexOf(QStringLiteral("hello there")));
  EXPECT_GE(text.indexOf(QStringLiteral("Private Message started with")), 0);
}

TEST_F(PMWindowTest, BuzzShakesTheWindowOnTheClockAndPutsItBack) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  window->Conversation()->PageReady();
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

// Add opens the dialog, which answers later: whichever window or menu made the
// partner a contact, his window then disables Add and enables the pictures.
TEST_F(PMWindowTest, AddFollowsTheContactListNotTheClick) {
  QStringList contacts;
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  QStringList asked;
  window->AddContact = [&asked](const QString &name) { asked << name; };
  window->IsContact = [&contacts](const QString &name) { return contacts.contains(name); };
  QTest::qWait(0); // the hooks are read once the window is made
  EXPECT_TRUE(window->btnAdd->isEnabled());
  EXPECT_FALSE(window->btnPictures->isEnabled());

  window->btnAdd->click();
  EXPECT_EQ(asked, QStringList{"bob"});
  EXPECT_TRUE(window->btnAdd->isEnabled()) << "the dialog has not answered yet";

  // Another person entered: nothing changes here.
  manager.ContactEntered(QStringLiteral("carol"));
  EXPECT_TRUE(window->btnAdd->isEnabled());
  contacts << "bob";
  manager.ContactEntered(QStringLiteral("BOB"));
  EXPECT_FALSE(window->btnAdd->isEnabled());
  EXPECT_TRUE(window->btnPictures->isEnabled());

  // A window opened for a contact starts that way.
  manager.OpenConversation(QStringLiteral("dan"));
  TfrmPM *second = windows.WindowOf(QStringLiteral("dan"));
  ASSERT_NE(second, nullptr);
  second->AddContact = window->AddContact;
  second->IsContact = [](const QString &) { return true; };
  QTest::qWait(0);
  EXPECT_FALSE(second->btnAdd->isEnabled());
  EXPECT_TRUE(second->btnPictures->isEnabled());
}

// The pictures follow the last choice of any window, with the least height
// that fits them.
TEST_F(PMWindowTest, ThePictureToggleSetsTheLeastHeightAndIsShared) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  window->IsContact = [](const QString &) { return true; };
  QTest::qWait(0);
  EXPECT_TRUE(window->btnPictures->isChecked());
  EXPECT_TRUE(window->paAvatar->isVisible());
  EXPECT_EQ(window->minimumHeight(), 440);
  window->btnPictures->click();
  EXPECT_FALSE(window->paAvatar->isVisible());
  EXPECT_EQ(window->minimumHeight(), 280);

  manager.OpenConversation(QStringLiteral("carol"));
  TfrmPM *second = windows.WindowOf(QStringLiteral("carol"));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->btnPictures->isChecked());
  EXPECT_FALSE(second->paAvatar->isVisible());
  EXPECT_EQ(second->minimumHeight(), 280);
}

TEST_F(PMWindowTest, OtherColourTakesThePickedColourAndUnticksThePresets) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  window->pmColour->actions()[1]->trigger(); // red
  EXPECT_EQ(window->pmColour->actions()[1]->text(), QStringLiteral("     *"));
  EXPECT_EQ(manager.Format().colour, QColor(0xFF, 0, 0));
  QColor offered;
  window->formatBar->PickColour = [&offered](const QColor &current) {
    offered = current;
    return QColor(0x12, 0x34, 0x56);
  };
  auto *other = window->pmColour->findChild<QAction *>(QStringLiteral("miOtherColour"));
  ASSERT_NE(other, nullptr);
  other->trigger();
  EXPECT_EQ(offered, QColor(0xFF, 0, 0));
  EXPECT_EQ(manager.Format().colour, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(manager.Format().effect, TColourEffect::None);
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(window->pmColour->actions()[i]->text(), QStringLiteral("     *")) << i;
  // A cancelled dialog changes nothing.
  window->formatBar->PickColour = [](const QColor &) { return QColor(); };
  other->trigger();
  EXPECT_EQ(manager.Format().colour, QColor(0x12, 0x34, 0x56));
}

// A partner's message to a window that is not in front flashes it through
// the alerts' helper, once per message.
TEST_F(PMWindowTest, AMessageFlashesTheWindowThroughTheAlerts) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  QList<QWidget *> flashed;
  window->Flash = [&flashed](QWidget *shown) { flashed << shown; };
  window->Conversation()->PageReady();
  flashed.clear(); // the start line
  manager.PrivateMessageReceived(QStringLiteral("bob"), QStringLiteral("hi"));
  EXPECT_EQ(flashed, QList<QWidget *>{window});
}

// Copy leaves the time stamps behind; the hide link of a video hides it.
TEST_F(PMWindowTest, CopyDropsStampsAndVideoLinksReachTheirActions) {
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->DisplayMenus().CopiedText);
  EXPECT_EQ(window->DisplayMenus().CopiedText(QStringLiteral("[10:00:00] bob: hi")),
            QStringLiteral("bob: hi"));
  const TLinkAction hide = window->Conversation()->LinkClicked(QStringLiteral("youtube:yAbC_12"));
  EXPECT_EQ(hide.kind, TLinkAction::HideVideo);
  EXPECT_EQ(hide.element, QStringLiteral("yAbC_12"));
  // The viewer item works once the room's extras give the viewer.
  window->DisplayMenus().Popup(QStringLiteral("http://www.youtube.com/watch?v=AbC_12"), {});
  EXPECT_FALSE(window->DisplayMenus().miViewVideoViewer->isEnabled());
  QStringList viewed;
  window->DisplayMenus().ViewVideoInViewer = [&viewed](const QString &link) { viewed << link; };
  window->DisplayMenus().Popup(QStringLiteral("http://www.youtube.com/watch?v=AbC_12"), {});
  window->DisplayMenus().pmLink->hide();
  ASSERT_TRUE(window->DisplayMenus().miViewVideoViewer->isEnabled());
  window->DisplayMenus().miViewVideoViewer->trigger();
  EXPECT_EQ(viewed, QStringList{"http://www.youtube.com/watch?v=AbC_12"});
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

// Send File starts where a file can be picked: the desktop folder when there
// is one, else the home folder; never a folder name in the name box.
TEST_F(PMFilesTest, SendFileStartsInAnExistingFolder) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  QStringList folders;
  window->files->ChooseFileToSend = [&folders](const QString &folder) {
    folders << folder;
    return QString();
  };
  window->btnSendFile->click();
  ASSERT_TRUE(QDir(home.path()).mkdir("Desktop"));
  clock.Advance(TPMFiles::kSendFileMs);
  window->btnSendFile->click();
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_EQ(folders, (QStringList{home.path(), home.filePath("Desktop")}));
}

// A dropped file meets the privacy rule of Send File.
TEST_F(PMFilesTest, ADroppedFileMeetsThePrivacyRule) {
  const QString path = folder.filePath("drop.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  QStringList shown, asked, offered;
  manager.OfferFile = [&offered](const QString &to, const QString &name, std::int64_t) {
    offered << to + u'|' + name;
  };
  manager.OpenConversation(QStringLiteral("bob"));
  TfrmPM *window = windows.WindowOf(QStringLiteral("bob"));
  ASSERT_NE(window, nullptr);
  window->ShowMessage = [&shown](const QString &text) { shown << text; };
  window->AskYesNo = [&asked](const QString &question) {
    asked << question;
    return true;
  };
  auto drop = [&] {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    window->FilesDropped(data);
  };
  prefs.files = TWhoRule::Nobody;
  drop();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Your privacy preferences prevent you from sending a file"));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(offered.isEmpty());
  prefs.files = TWhoRule::Anyone;
  drop();
  EXPECT_EQ(asked, QStringList{"Are you sure you want to send file \"drop.txt\" to bob?"});
  EXPECT_EQ(offered, QStringList{"bob|drop.txt"});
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
