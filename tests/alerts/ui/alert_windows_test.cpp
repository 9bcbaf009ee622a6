// The pop-ups, the alert windows and the preferences' Alerts page, offscreen.

#include "../alerts_fixture.h"

#include "alerts/ui/FAlertPopup.h"
#include "alerts/ui/FAlertWindows.h"
#include "settings/ui/FPrefs.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {

using PopupTest = AlertsFixture;

// Two pop-ups are shown 1000 ms apart. The first fills 250 x 45 within 10 px of the available
// area's bottom-right corner, and the second sits right above it with the same right edge. A
// pop-up starts narrower than its place and grows about its centre.
TEST_F(PopupTest, PopUpsStackUpwardsAtTheBottomRightTakeNoFocusAndGoAfter2500Ms) {
  TPopupStack stack(alerts, clock);
  alerts.Popup(QStringLiteral("<b>bob</b> is now online"), piOnline);
  clock.Advance(1000);
  alerts.Popup(QStringLiteral("You are now showing as offline."), piOffline);
  ASSERT_EQ(stack.Shown().size(), 2u);
  TfrmAlertPopup *first = stack.Shown()[0];
  TfrmAlertPopup *second = stack.Shown()[1];

  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect place = first->Place();
  EXPECT_EQ(place.size(), QSize(250, 45));
  EXPECT_LE(place.right(), area.right());
  EXPECT_GE(place.right(), area.right() - 10);
  EXPECT_LE(place.bottom(), area.bottom());
  EXPECT_GE(place.bottom(), area.bottom() - 10);
  EXPECT_LT(second->Place().bottom(), place.top()) << "the second sits above";
  EXPECT_EQ(second->Place().right(), place.right());
  EXPECT_LT(first->width(), 250) << "it grows from its centre";
  EXPECT_TRUE(place.contains(first->geometry().center()));
  // Frameless, never focused and shown without activating, so a pop-up does not take the keyboard
  // from the window in use.
  EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(first->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
  // A name is shown as written, never as markup.
  EXPECT_EQ(first->lblHeader->textFormat(), Qt::PlainText);
  EXPECT_EQ(first->Text(), QStringLiteral("<b>bob</b> is now online"));

  // At 2500 ms the first pop-up is gone. Its slot stays as nullptr, so the list still has two
  // entries, and the new pop-up fills slot 0 rather than going above the second.
  clock.Advance(1500);
  EXPECT_EQ(stack.Shown().size(), 2u);
  EXPECT_EQ(stack.Shown()[0], nullptr) << "the first went after 2,500 ms";
  alerts.Popup(QStringLiteral("ann is now online"), piOnline);
  ASSERT_NE(stack.Shown()[0], nullptr);
  EXPECT_EQ(stack.Shown()[0]->Text(), QStringLiteral("ann is now online"))
      << "a new pop-up takes the lowest free place";
  // At 5000 ms both remaining pop-ups have reached 2500 ms (the second was shown at 1000, the new
  // one at 2500), and the list empties.
  clock.Advance(2500);
  EXPECT_TRUE(stack.Shown().empty());
}

class AlertWindowsTest : public AlertsFixture {
protected:
  AlertWindowsTest() {
    // Each confirmation question is recorded and answered with the current value of answer, so a
    // test can refuse and then accept the same action.
    dialogs.confirm = [this](const QString &question) {
      questions.append(question);
      return answer;
    };
    dialogs.inform = [this](const QString &text) { notes.append(text); };
    dialogs.saveFileName = [this](const QString &) { return saveName; };
    dialogs.chooseColour = [](const QColor &) { return std::optional<QColor>(); };
    // Opened URLs are only recorded, so nothing is launched.
    dialogs.openUrl = [this](const QUrl &url) { opened.append(url.toString()); };
  }
  TAlertDialogs dialogs;
  QStringList questions, notes, opened;
  bool answer = true;
  QString saveName;
};

// Every pop-up's picture ships with the program: none falls back to a dot.
TEST_F(PopupTest, EachPopUpShowsItsShippedPicture) {
  // Points the program folder at the source tree's data, where the shipped images live, and
  // compares each pop-up's icon pixel by pixel with the file it should show.
  const QString shipped = QStringLiteral(KIVORA_SOURCE_DIR "/data");
  SetProgramFolder(shipped);
  const struct {
    TPopupIcon icon;
    const char *file;
  } cases[] = {{piOnline, "ContactOnline.png"},
               {piOffline, "ContactOffline.png"},
               {piMessage, "Message.png"}};
  for (const auto &c : cases) {
    const QImage picture(shipped + QStringLiteral("/Images/") + QLatin1String(c.file));
    ASSERT_FALSE(picture.isNull()) << c.file;
    TfrmAlertPopup popup(QStringLiteral("bob: hi"), c.icon, clock);
    // Both images are converted to one format first, so only the pixels are compared and not how
    // each image was stored.
    EXPECT_EQ(
        popup.imgIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        picture.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << c.file;
  }
  // Restores the fixture's temporary folder as the program folder.
  SetProgramFolder(folder.path());
}

TEST_F(PopupTest, AWindowFlashesOnlyOutsideGameMode) {
  QWidget window;
  window.show();
  // A shown window flashes only with Game Mode off; in Game Mode, or with no window, FlashWindow
  // returns false.
  EXPECT_TRUE(FlashWindow(alerts, &window));
  alerts.SetGameMode(true);
  EXPECT_FALSE(FlashWindow(alerts, &window));
  alerts.SetGameMode(false);
  EXPECT_FALSE(FlashWindow(alerts, nullptr));
}

TEST_F(AlertWindowsTest, AlertHistoryShowsTheLinesOpensOnRequestAndClearsWhenConfirmed) {
  TfrmChatStatusMsgs history(alerts);
  history.Dialogs = dialogs;
  EXPECT_EQ(history.windowTitle(), QStringLiteral("Alert History"));
  // Lines reach the history window as they are added, but the window stays hidden until
  // OpenAlertHistory is called.
  alerts.AddStatusLine(QStringLiteral("12:00 one"), false);
  alerts.AddStatusLine(QStringLiteral("12:01 two"), false);
  ASSERT_EQ(history.lbHistory->count(), 2);
  EXPECT_EQ(history.lbHistory->item(1)->text(), QStringLiteral("12:01 two"));
  EXPECT_FALSE(history.isVisible());
  alerts.OpenAlertHistory();
  EXPECT_TRUE(history.isVisible());

  // Clearing asks first: a refused confirmation keeps both lines, and an accepted one empties the
  // list.
  answer = false;
  history.btnClear->click();
  EXPECT_EQ(history.lbHistory->count(), 2);
  answer = true;
  history.btnClear->click();
  EXPECT_EQ(history.lbHistory->count(), 0);
  EXPECT_EQ(questions.last(), QStringLiteral("Are you sure you want to clear this list?"));
  EXPECT_FALSE(history.lbHistory->accessibleName().isEmpty());
}

// A refused message keeps its sender and text as they came: a name that
// looks like the line's own words is not read back out of the line.
TEST_F(AlertWindowsTest, AlertHistoryPostsToChatAndAllowsARefusedSender) {
  TfrmChatStatusMsgs history(alerts);
  history.Dialogs = dialogs;
  QStringList posted, allowed;
  history.PostToChat = [&posted](const QString &text) { posted.append(text); };
  history.AllowPrivateMessage = [&allowed](const QString &sender, const QString &text) {
    allowed << sender << text;
  };
  // Row 0 is a plain status line and row 1 a refused message kept with its sender and raw text.
  // The sender contains " Message: ", so reading the name back out of the line would give the
  // wrong name.
  alerts.AddStatusLine(QStringLiteral("12:00 Paused"), true);
  const QString sender = QStringLiteral("eve Message: x");
  alerts.AddRefusedMessage(QStringLiteral("12:01 Rejected Message From: ") + sender +
                               QStringLiteral(" Message: hi there"),
                           true, {sender, QStringLiteral("<font inf IDC:$FF>hi there")});

  history.lbHistory->setCurrentRow(0);
  // Posting to chat also asks first, and it sends the row's text unchanged.
  answer = false;
  history.btnPost->click();
  EXPECT_TRUE(posted.isEmpty());
  answer = true;
  history.btnPost->click();
  EXPECT_EQ(posted, QStringList{QStringLiteral("12:00 Paused")});
  EXPECT_EQ(questions.last(), QStringLiteral("Are you sure you want to post that entry to chat?"));

  // A plain status line has no refused message attached.
  EXPECT_FALSE(alerts.RefusedAt(0));
  history.lbHistory->setCurrentRow(1);
  // The allow action in the history's context menu passes the stored sender and text, markup
  // included.
  history.pmHistory->findChild<QAction *>(QStringLiteral("miAllowPM"))->trigger();
  EXPECT_EQ(allowed, (QStringList{sender, QStringLiteral("<font inf IDC:$FF>hi there")}));

  // The kept messages follow their lines when old lines are dropped.
  for (int i = 0; i < 49; ++i)
    alerts.AddStatusLine(QStringLiteral("filler"), true);
  // The 2 + 49 lines exceed what the history keeps by one, so the first line is dropped and the
  // refused message moves with its line to row 0. One more line drops that line too, leaving no
  // row with a refused message.
  EXPECT_TRUE(alerts.RefusedAt(0));
  EXPECT_EQ(alerts.RefusedAt(0)->sender, sender);
  alerts.AddStatusLine(QStringLiteral("one more"), true);
  for (int row = 0; row < alerts.History().size(); ++row)
    EXPECT_FALSE(alerts.RefusedAt(row)) << row;
}

TEST_F(AlertWindowsTest, CustomTextAlertsRefusesADuplicateTriggerAndWritesItsFilesAtTheEnd) {
  {
    TfrmCustomAlerts window(alerts);
    window.Dialogs = dialogs;
    window.edTrigger->setText(QStringLiteral("Pizza"));
    window.btnAddTriggerClick();
    // "PIZZA" matches the stored "pizza", so the user is told and the list keeps one entry.
    window.edTrigger->setText(QStringLiteral("PIZZA"));
    window.btnAddTriggerClick();
    EXPECT_EQ(notes, QStringList{QStringLiteral("That trigger already exists.")});
    ASSERT_EQ(window.lbTriggers->count(), 1);
    EXPECT_EQ(window.lbTriggers->item(0)->text(), QStringLiteral("pizza"));

    window.show();
    // Unchecking detection hides the trigger panel and updates the shared settings at once.
    // Username is then turned off, so the saved file shows Username=0.
    window.cbAlert->setChecked(false);
    EXPECT_FALSE(window.paTriggers->isVisible()) << "detection off hides the trigger panel";
    EXPECT_FALSE(alerts.CustomAlerts().settings.alert);
    window.cbAlert->setChecked(true);
    window.cbUsername->setChecked(false);
  }
  QFile triggers(folder.path() + QStringLiteral("/CustomAlertTriggers.txt"));
  ASSERT_TRUE(triggers.open(QIODevice::ReadOnly));
  EXPECT_EQ(triggers.readAll(), QByteArray("pizza\r\n"));
  QFile settings(folder.path() + QStringLiteral("/CustomAlerts.ini"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  const QByteArray ini = settings.readAll();
  EXPECT_TRUE(ini.contains("Username=0")) << ini.constData();
  // The highlight colour is written with a # prefix; here it is the default yellow.
  EXPECT_TRUE(ini.contains("HC=#FFFF00")) << ini.constData();
}

TEST_F(AlertWindowsTest, AlertLogSavesAskingBeforeOverwriting) {
  TfrmAlertLog log(alerts);
  log.Dialogs = dialogs;
  alerts.AddLogEntry(QStringLiteral("bob"), QStringLiteral("pizza"), QStringLiteral("pizza!"));
  ASSERT_EQ(log.lbLog->count(), 1);
  saveName = folder.path() + QStringLiteral("/log.txt");
  // An existing file makes saving ask first. If refused, the file keeps "old"; if accepted, it is
  // replaced by the log with CR LF line ends.
  WriteTestFile(saveName, "old");
  answer = false;
  log.btnSaveClick();
  EXPECT_EQ(questions, QStringList{QStringLiteral("That file already exists! Overwrite?")});
  QFile file(saveName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old"));
  file.close();
  answer = true;
  log.btnSaveClick();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().endsWith("] User: bob Alert: pizza Text: pizza!\r\n"));
}

TEST_F(AlertWindowsTest, LinksLaunchOnlyWebAddresses) {
  // The window reads Links.txt from the program folder when it is built, so all three saved lines
  // appear as rows.
  WriteTestFile(folder.path() + QStringLiteral("/Links.txt"),
                "javascript:alert(1)\r\nfile:///etc/passwd\r\nwww.example.org\r\n");
  TfrmLinks links(alerts);
  links.Dialogs = dialogs;
  ASSERT_EQ(links.lbLinks->count(), 3);
  for (int row = 0; row < 3; ++row) {
    links.lbLinks->setCurrentRow(row);
    links.btnLaunchClick();
  }
  EXPECT_EQ(opened, QStringList{QStringLiteral("http://www.example.org")});
  // A link added to the alerts appears in the open window, and removing row 0 drops the javascript
  // line.
  alerts.AddLink(QStringLiteral("http://new.example"));
  EXPECT_EQ(links.lbLinks->count(), 4);
  links.lbLinks->setCurrentRow(0);
  links.btnRemove->click();
  EXPECT_EQ(links.lbLinks->item(0)->text(), QStringLiteral("file:///etc/passwd"));
}

using PrefsAlertsPageTest = AlertsFixture;

TEST_F(PrefsAlertsPageTest, TheSoundListShowsTheSelectedEventsFileAndOnlyItsPopupOption) {
  TfrmPrefs prefsWindow(prefs);
  prefsWindow.pcPrefs->setCurrentWidget(prefsWindow.tsAlerts);
  prefsWindow.show();
  QListWidget *list = prefsWindow.cliSounds;
  ASSERT_EQ(list->count(), 12);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Contact Offline"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Contact Online"));
  EXPECT_EQ(list->item(11)->text(), QStringLiteral("Mic Unlock Shortcut"));

  // Event 0 sits on the "Contact Online" row (row 1), so the rows do not follow event numbers; its
  // file is shown on that row and on no other.
  prefs.alertSounds.Find(0)->file = QStringLiteral("/sounds/hi.wav");
  const struct {
    const char *row;
    const char *option; // "" for none
    const char *file;
  } cases[] = {{"Contact Online", "cbPopupContactOnline", "/sounds/hi.wav"},
               {"Contact Offline", "cbPopupContactOffline", ""},
               {"Incoming Private Message", "cbPopupContactPM", ""},
               {"Buzz Alert", "cbShakeWindowBuzz", ""},
               {"Hang Up Call", "", ""}};
  // Selecting each row shows its sound file and makes only its own option box visible; "Hang Up
  // Call" shows none.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    list->setCurrentItem(list->findItems(QString::fromLatin1(c.row), Qt::MatchExactly).first());
    EXPECT_EQ(prefsWindow.edSound->text(), QString::fromLatin1(c.file));
    for (QCheckBox *box : {prefsWindow.cbPopupContactOnline, prefsWindow.cbPopupContactOffline,
                           prefsWindow.cbPopupContactPM, prefsWindow.cbShakeWindowBuzz})
      EXPECT_EQ(box->isVisible(), box->objectName() == QLatin1String(c.option))
          << box->objectName().toStdString();
  }
  prefsWindow.cbShakeWindowBuzz->setChecked(false);
  EXPECT_FALSE(prefs.shakeWindowBuzz);
}

TEST_F(PrefsAlertsPageTest, DisableAllEnableAllLoadSoundAndPlaySound) {
  TfrmPrefs prefsWindow(prefs);
  // Disable All and Enable All set the enabled flag of all 12 events; checking a row's box in
  // between enables that event.
  prefsWindow.btnDisableAll->click();
  for (int event = 0; event < 12; ++event)
    EXPECT_FALSE(prefs.alertSounds.Find(event)->enabled) << event;
  prefsWindow.cliSounds->item(2)->setCheckState(Qt::Checked); // "File Transfer Fail"
  EXPECT_TRUE(prefs.alertSounds.Find(2)->enabled);
  prefsWindow.btnEnableAll->click();
  for (int event = 0; event < 12; ++event)
    EXPECT_TRUE(prefs.alertSounds.Find(event)->enabled) << event;

  prefsWindow.cliSounds->setCurrentRow(1); // "Contact Online"
  QString chosen = folder.path() + QStringLiteral("/gone.wav");
  prefsWindow.ChooseSoundFile = [&chosen](const QString &) { return chosen; };
  // Loading a file that does not exist leaves the event's file empty; an existing file is stored
  // and shown in the edit box.
  prefsWindow.btnLoadSoundClick();
  EXPECT_TRUE(prefs.alertSounds.Find(0)->file.isEmpty()) << "a missing file is not stored";
  chosen = Sound("Buzz.wav");
  prefsWindow.btnLoadSoundClick();
  EXPECT_EQ(prefs.alertSounds.Find(0)->file, chosen);
  EXPECT_EQ(prefsWindow.edSound->text(), chosen);

  // Playing previews the selected event's file through the alerts. previewEnded is wired to
  // SoundEnded so the button can turn back when the preview stops by itself.
  prefsWindow.PlaySound = [this](int event) {
    return alerts.PreviewSound(alerts.SoundFileOf(event));
  };
  prefsWindow.StopSound = [this] { alerts.StopPreview(); };
  QObject::connect(&alerts, &TAlerts::previewEnded, &prefsWindow,
                   [&prefsWindow] { prefsWindow.SoundEnded(); });
  prefsWindow.btnPlaySound->click();
  EXPECT_EQ(player.Files(), QStringList{chosen});
  EXPECT_EQ(prefsWindow.btnPlaySound->text(), QStringLiteral("Stop Sound"));
  clock.Advance(1000);
  EXPECT_EQ(prefsWindow.btnPlaySound->text(), QStringLiteral("Play Sound"))
      << "the button turns back when the sound ends";
  // The first click plays and the second stops the preview at once, and the button returns to Play
  // Sound.
  prefsWindow.btnPlaySound->click();
  prefsWindow.btnPlaySound->click();
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(prefsWindow.btnPlaySound->text(), QStringLiteral("Play Sound"));
}

TEST_F(PrefsAlertsPageTest, ClosingTheWindowWritesThePreferences) {
  TfrmPrefs prefsWindow(prefs);
  QList<bool> saved;
  // Closing saves the preferences and reports true once; loading them into a fresh object shows
  // event 7 still disabled by Disable All.
  prefsWindow.OnSaved = [&saved](bool ok) { saved.append(ok); };
  prefsWindow.show();
  prefsWindow.btnDisableAll->click();
  prefsWindow.btnClose->click();
  EXPECT_EQ(saved, QList<bool>{true});
  TPreferences read;
  read.Load(folder.path());
  EXPECT_FALSE(read.alertSounds.Find(7)->enabled);
}

} // namespace
