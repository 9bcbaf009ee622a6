/*
 * Tests TfrmPrefs, the preferences window, which edits a TPreferences it is built on and, after
 * SetSettings, a TSettings as well. The fixture points the program folder at a temporary folder
 * holding small English and Spanish files and three skin files, so nothing reads the user's files,
 * and it clears the shared language after each test. The tests check that every loaded value shows
 * in its control, that edits reach the preferences at once while the block lists are written when
 * the window closes, and that work outside the window goes through std::function members the tests
 * assign (colour choice, unblocking, avatar and connection notices, skin application).
 */
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/FPrefs.h"
#include "settings/ui/UTranslateWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// Every key of the file set away from its default.
const char kPreferencesIni[] =
    "[Display]\r\n"
    "Limit=800\r\n"
    "Faces=0\r\nSizes=0\r\nColours=0\r\nStyles=0\r\nFades=0\r\nAlts=0\r\n"
    "UserNameFades=0\r\nUserNameFBG=0\r\nSmilies=0\r\nAdultSmilies=1\r\n"
    "Tattoos=0\r\nShadows=0\r\n"
    "MinSize=9\r\nMaxSize=20\r\n"
    "AlphaEnabled=1\r\nAlphaVal=200\r\n"
    "RenderingEngine=SHDocVW\r\n"
    "[Privacy]\r\n"
    "PMsAnyone=1\r\nPMsContactsOnly=0\r\nPMsNobody=0\r\n"
    "CallsAnyone=0\r\nCallsContactsOnly=0\r\nCallsNobody=1\r\n"
    "FilesAnyone=1\r\nFilesContactsOnly=0\r\nFilesNobody=0\r\n"
    "InvitesAnyone=0\r\nInvitesContactsOnly=0\r\nInvitesNobody=1\r\n"
    "ArchivesAnyone=0\r\nArchivesContactsOnly=0\r\nArchiveNever=1\r\n"
    "ReqShow=0\r\nReqReject=1\r\n"
    "[General]\r\n"
    "IdleTimer2=0\r\nIdleTimerLimit2=15\r\nUpdateCheck=0\r\n"
    "SteamUserID=steam42\r\nLanguage=Spanish\r\n"
    "[Alerts]\r\n"
    "PopupContactOnline=0\r\nPopupContactOffline=0\r\nPopupContactPM=0\r\n"
    "ShakeWindowBuzz=0\r\n"
    "[Chat]\r\n"
    "DoubleClickIggy=1\r\nVCBar=0\r\n"
    "VBorder=#010203\r\nVC1=#A0B0C0\r\nVC2=#112233\r\nVC3=#445566\r\n"
    "VCHighlight=#778899\r\n"
    "VCHighlightOn=0\r\nLoudMicDetect=0\r\nChatBuddyAlerts2=1\r\n"
    "AutoVoice=0\r\nAutoVideo=1\r\nIdleMuteVoice=1\r\n"
    "RenderImmediately=0\r\n"
    "[Sys]\r\nOverrideOS=Plan 9\r\n"
    "[Security]\r\nPMNoFilters=1\r\n"
    "[Blocking]\r\n"
    "LoudBlock=1\r\nLoudUnblock=1\r\n"
    "LoudBlockMsg=gone: <username>\r\n"
    "LoudUnblockMsg=back: <username> (<count>)\r\n";

// The check boxes and the state the file above gives each.
const std::pair<const char *, bool> kChecks[] = {
    {"cbFaces", false},
    {"cbSizes", false},
    {"cbColours", false},
    {"cbStyles", false},
    {"cbFades", false},
    {"cbAlts", false},
    {"cbUserNameFades", false},
    {"cbUserNameFBG", false},
    {"cbSmilies", false},
    {"cbAdultSmilies", true},
    {"cbTattoos", false},
    {"cbShadows", false},
    {"cbAlphaEnabled", true},
    {"cbReqShow", false},
    {"cbReqReject", true},
    {"cbIdle", false},
    {"cbUpdateCheck", false},
    {"cbPopupContactOnline", false},
    {"cbPopupContactOffline", false},
    {"cbPopupContactPM", false},
    {"cbShakeWindowBuzz", false},
    {"cbDoubleClickIggy", true},
    {"cbVCBar", false},
    {"cbVCHighlightOn", false},
    {"cbLoudMicDetect", false},
    {"cbChatBuddyAlerts", true},
    {"cbAutoVoice", false},
    {"cbAutoVideo", true},
    {"cbIdleMuteVoice", true},
    {"cbRenderImmediately", false},
    {"cbPMNoFilters", true},
    {"cbLoudBlock", true},
    {"cbLoudUnblock", true},
};

// Each test gets its own temporary program folder, removed when the fixture is destroyed.
class PrefsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // From here on Preferences.ini, the block lists, Languages and Skins are read from and written
    // to the temporary folder.
    SetProgramFolder(folder.path());
    // The frmOther key lets the language test check that windows other than Preferences are
    // retranslated too.
    WriteFile(folder.filePath("Languages/English.txt"),
              "d_frmPrefs_wnd_title:=Preferences\r\n"
              "d_frmPrefs_chk_box_cbFaces:=Show Font Faces\r\n"
              "d_frmOther_btn_btnGo:=Go\r\n");
    WriteFile(folder.filePath("Languages/Spanish.txt"),
              "d_frmPrefs_wnd_title:=Preferencias\r\n"
              "d_frmPrefs_chk_box_cbFaces:=Mostrar tipos\r\n"
              "d_frmOther_btn_btnGo:=Ir\r\n");
    // Both extension spellings must be listed as skins; the .txt file must not be.
    WriteFile(folder.filePath("Skins/BlueBrilliant.skn"), "QWidget { color: #000080; }");
    WriteFile(folder.filePath("Skins/Night.SKN"), "QWidget { color: #FFFFFF; }");
    WriteFile(folder.filePath("Skins/readme.txt"), "not a skin");
  }
  // The language tests load texts into the shared CurrentLanguage; clearing it keeps later tests
  // on the built-in English.
  void TearDown() override { CurrentLanguage().Clear(); }

  QString File(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

  QTemporaryDir folder;
};

// Every key of the file differs from its default, so a control that shows the default instead of
// the loaded value fails.
TEST_F(PrefsWindowTest, EveryPreferenceIsShownInItsControlAndSavedBackUnchanged) {
  WriteFile(File("Preferences.ini"), kPreferencesIni);
  WriteFile(File("BlockList.txt"), "mallory\r\ntrudy\r\n");
  WriteFile(File("AvatarBlockList.txt"), "eve\r\n");
  TPreferences preferences;
  ASSERT_TRUE(preferences.Load(folder.path()));
  // A copy taken before the window exists, to show that filling the controls writes nothing back.
  const TPreferences loaded = preferences;
  TfrmPrefs window(preferences);

  for (const auto &[name, on] : kChecks) {
    SCOPED_TRACE(name);
    const auto *box = window.findChild<QCheckBox *>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), on);
  }
  const std::pair<QComboBox *, const char *> combos[] = {
      {window.cbLim, "800"},      {window.cbMin, "9"},
      {window.cbMax, "20"},       {window.cbRenderingEngine, "SHDocVW"},
      {window.cbIdleLimit, "15"}, {window.cbLanguage, "Spanish"}};
  for (const auto &[combo, text] : combos)
    EXPECT_EQ(combo->currentText(), QLatin1String(text)) << combo->objectName().toStdString();
  EXPECT_EQ(window.tbAlpha->value(), 200);
  for (const char *name :
       {"rbPMsAnyone", "rbCallsNobody", "rbFilesAnyone", "rbInvitesNobody", "rbArchiveNever"})
    EXPECT_TRUE(window.findChild<QRadioButton *>(QString::fromLatin1(name))->isChecked()) << name;
  // The radio buttons of a group are exclusive, so the loaded Anyone choice leaves ContactsOnly
  // unchecked.
  EXPECT_FALSE(window.findChild<QRadioButton *>("rbPMsContactsOnly")->isChecked());
  const std::pair<QLineEdit *, const char *> edits[] = {
      {window.edSteamUserID, "steam42"},
      {window.edOSOverride, "Plan 9"},
      {window.edLoudBlock, "gone: <username>"},
      {window.edLoudUnblock, "back: <username> (<count>)"}};
  for (const auto &[edit, text] : edits)
    EXPECT_EQ(edit->text(), QLatin1String(text)) << edit->objectName().toStdString();
  // Each colour button shows its colour in its tooltip as written in the file.
  const std::pair<const char *, const char *> swatches[] = {{"btnVBorder", "#010203"},
                                                            {"btnVC1", "#A0B0C0"},
                                                            {"btnVC2", "#112233"},
                                                            {"btnVC3", "#445566"},
                                                            {"btnVCHighlight", "#778899"}};
  for (const auto &[name, colour] : swatches)
    EXPECT_EQ(window.findChild<QPushButton *>(QString::fromLatin1(name))->toolTip(),
              QLatin1String(colour))
        << name;
  // The block list keeps the file's order: its second line is row 1.
  ASSERT_EQ(window.liBlock->count(), 2);
  EXPECT_EQ(window.liBlock->item(1)->text(), "trudy");
  ASSERT_EQ(window.liAvatarBlock->count(), 1);
  EXPECT_EQ(window.liAvatarBlock->item(0)->text(), "eve");

  // Filling the controls fires their change signals; this shows those signals do not alter any
  // stored value.
  EXPECT_EQ(preferences, loaded) << "showing the preferences changes none";
  window.show();
  window.close();
  TPreferences reread;
  ASSERT_TRUE(reread.Load(folder.path()));
  // Closing writes the preferences, and reading them back gives exactly what was loaded, so every
  // key survives a save.
  EXPECT_EQ(reread, loaded);
}

// No Preferences.ini exists here, so the window starts from default preferences.
TEST_F(PrefsWindowTest, ChangesApplyAtOnceAndBlockListsAreWrittenAtClose) {
  TPreferences preferences;
  TfrmPrefs window(preferences);
  int displayChanges = 0;
  QObject::connect(&window, &TfrmPrefs::displayChanged, [&displayChanges] { ++displayChanges; });
  window.findChild<QCheckBox *>("cbAlphaEnabled")->setChecked(true);
  window.tbAlpha->setValue(190);
  EXPECT_TRUE(preferences.alphaEnabled);
  EXPECT_EQ(preferences.WindowAlpha(), 190);
  // Each of the two edits emits displayChanged once.
  EXPECT_EQ(displayChanges, 2);
  // The caption of cbLim sits in a label named "lbl" plus the control's name.
  const auto *limitLabel = window.findChild<QLabel *>("lblcbLim");
  ASSERT_NE(limitLabel, nullptr);
  EXPECT_EQ(limitLabel->text(), "Display Line Limit:");
  window.cbLim->setCurrentText("1000");
  EXPECT_EQ(preferences.LineLimit(), 1000);
  window.findChild<QRadioButton *>("rbArchiveNever")->setChecked(true);
  EXPECT_EQ(preferences.archives, TWhoRule::Nobody);
  // ChooseColour receives the current colour; an invalid QColor means the choice was cancelled and
  // the stored colour stays.
  window.ChooseColour = [](const QColor &) { return QColor(0x12, 0x34, 0x56); };
  window.findChild<QPushButton *>("btnVC2")->click();
  EXPECT_EQ(preferences.vc2, QColor(0x12, 0x34, 0x56));
  window.ChooseColour = [](const QColor &) { return QColor(); }; // cancelled
  window.findChild<QPushButton *>("btnVC2")->click();
  EXPECT_EQ(preferences.vc2, QColor(0x12, 0x34, 0x56));
  // The typed "!" lands after the default message, and the preference follows each key press.
  QTest::keyClicks(window.edLoudBlock, "!");
  EXPECT_EQ(preferences.loudBlockMsg, "<username> has been blocked.!");

  ASSERT_EQ(preferences.blockList.Block("Mallory", "me"), TBlockList::TBlockResult::Added);
  ASSERT_EQ(preferences.blockList.Block("trudy", "me"), TBlockList::TBlockResult::Added);
  // The names were blocked after the window was built, so the lists must be refilled to show them.
  window.FillBlockLists();
  window.liBlock->setCurrentRow(0);
  // With no UnblockUser set, Unblock removes the selected name itself.
  window.btnUnblock->click();
  EXPECT_FALSE(preferences.blockList.Contains(u"mallory"));
  ASSERT_EQ(window.liBlock->count(), 1);
  window.show();
  window.close();
  // After the unblock only the second name is left in the file written at close.
  EXPECT_EQ(ReadFile(File("BlockList.txt")).trimmed(), "trudy");
  TPreferences reread;
  reread.Load(folder.path());
  // Choices made in the window are also saved at close.
  EXPECT_EQ(reread.archives, TWhoRule::Nobody);
  EXPECT_EQ(reread.alphaVal, 190);
}

// Showing requests and rejecting them are one choice.
TEST_F(PrefsWindowTest, ShowMeRequestsTakesBackTheAutomaticRejection) {
  // Showing requests and rejecting them automatically exclude each other: checking either box
  // clears the other box and its preference.
  TPreferences preferences;
  preferences.reqShow = false;
  preferences.reqReject = true;
  TfrmPrefs window(preferences);
  auto *show = window.findChild<QCheckBox *>("cbReqShow");
  auto *reject = window.findChild<QCheckBox *>("cbReqReject");
  ASSERT_TRUE(show && reject);
  show->click();
  EXPECT_TRUE(preferences.reqShow);
  EXPECT_FALSE(preferences.reqReject);
  EXPECT_FALSE(reject->isChecked());
  reject->click();
  EXPECT_TRUE(preferences.reqReject);
  EXPECT_FALSE(preferences.reqShow);
}

// The Blocking page lists the names as they stand when it opens, and its
// Unblock goes through the room, which announces it and lets the member be
// heard again.
TEST_F(PrefsWindowTest, TheBlockingPageShowsTheListAsItStandsAndUnblocksThroughTheRoom) {
  // The name is blocked after the window was built, yet shown once the window is shown, so showing
  // refills the list.
  TPreferences preferences;
  TfrmPrefs window(preferences);
  ASSERT_EQ(preferences.blockList.Block("mallory", "me"), TBlockList::TBlockResult::Added);
  window.show();
  ASSERT_EQ(window.liBlock->count(), 1);
  QStringList unblocked;
  // The window hands the selected name to UnblockUser; here the hook does the unblocking, and the
  // window then lists what is left.
  window.UnblockUser = [&](const QString &name) {
    unblocked << name;
    preferences.blockList.Unblock(name);
  };
  window.liBlock->setCurrentRow(0);
  window.btnUnblock->click();
  EXPECT_EQ(unblocked, QStringList{"mallory"});
  EXPECT_EQ(window.liBlock->count(), 0);
  window.close();
}

// Only the avatar list reports to OnAvatarUnblocked. Rows keep the order of blocking: "3.png" is
// row 0 and "12.png" row 1, although sorting would put "12.png" first.
TEST_F(PrefsWindowTest, UnblockingAnAvatarTellsTheDisplaysWhichOne) {
  TPreferences preferences;
  TfrmPrefs window(preferences);
  QStringList shownAgain;
  window.OnAvatarUnblocked = [&shownAgain](const QString &avatar) { shownAgain << avatar; };
  ASSERT_EQ(preferences.avatarBlockList.Block("3.png", QString()), TBlockList::TBlockResult::Added);
  ASSERT_EQ(preferences.avatarBlockList.Block("12.png", QString()),
            TBlockList::TBlockResult::Added);
  ASSERT_EQ(preferences.blockList.Block("mallory", "me"), TBlockList::TBlockResult::Added);
  window.FillBlockLists();
  // A user unblocked is no avatar.
  window.liBlock->setCurrentRow(0);
  window.btnUnblock->click();
  EXPECT_TRUE(shownAgain.isEmpty());
  window.liAvatarBlock->setCurrentRow(1);
  window.btnAvatarUnblock->click();
  EXPECT_EQ(shownAgain, QStringList{"12.png"});
  EXPECT_FALSE(preferences.avatarBlockList.Contains(u"12.png"));
  // Nothing selected: nothing unblocked, nothing reported.
  window.liAvatarBlock->setCurrentRow(-1);
  window.btnAvatarUnblock->click();
  EXPECT_EQ(shownAgain, QStringList{"12.png"});
}

// Until SetSettings the connection controls have nothing to edit and stay disabled. The defaults
// shown are those of a new TSettings.
TEST_F(PrefsWindowTest, ConnectionTakesPortsFrom1To65535AndSwitchesIntoTheSettingsAtOnce) {
  TPreferences preferences;
  TSettings settings;
  TfrmPrefs window(preferences);
  EXPECT_FALSE(window.edCallPort->isEnabled()) << "nothing to edit before the settings come";
  window.SetSettings(&settings);
  EXPECT_EQ(window.edCallPort->text(), "9515");
  EXPECT_EQ(window.edFTPort->text(), "9517");
  EXPECT_TRUE(window.cbUPnP->isChecked());
  EXPECT_FALSE(window.cbStaticPorts->isChecked());
  int changes = 0;
  window.OnConnectionChanged = [&changes] { ++changes; };

  // Typed a key at a time, the value changes only while the text is a port;
  // leaving the box with a text that is none shows the port in use again.
  const struct {
    const char *typed;
    const char *shown;
    // A key press that would make the text no port is refused: "65536" stops at "6553", "70000" at
    // "7000", and "-5" loses its "-". Leaving the box with no port, such as "0" or an empty text,
    // shows the port in use again and stores nothing.
    const char *stored; // "9515": unchanged
  } cases[] = {{"8080", "8080", "8080"},    {"0", "9515", "9515"},    {"65536", "6553", "6553"},
               {"65535", "65535", "65535"}, {"1", "1", "1"},          {"-5", "5", "5"},
               {"", "9515", "9515"},        {"70000", "7000", "7000"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // Reset before each case, so a port stored by the previous case cannot change the outcome.
    settings.callPort = "9515";
    changes = 0;
    window.edCallPort->clear();
    QTest::keyClicks(window.edCallPort, QString::fromLatin1(c.typed));
    QFocusEvent left(QEvent::FocusOut);
    QApplication::sendEvent(window.edCallPort, &left);
    EXPECT_EQ(window.edCallPort->text(), QLatin1String(c.shown));
    EXPECT_EQ(settings.callPort, QLatin1String(c.stored));
    // OnConnectionChanged is called exactly when the stored port ends up different from 9515.
    EXPECT_EQ(changes > 0, qstrcmp(c.stored, "9515") != 0);
  }
  changes = 0;
  // Each of the two check boxes switches its setting at once and reports one change.
  window.cbUPnP->setChecked(false);
  window.cbStaticPorts->setChecked(true);
  EXPECT_FALSE(settings.upnp);
  EXPECT_TRUE(settings.staticPorts);
  EXPECT_EQ(changes, 2);
}

// The list holds each .skn file's name without its extension, whatever its case, plus the stored
// choice even when its file is gone, all in name order. The stored choice is selected, and filling
// the list calls ApplySkin for none of them.
TEST_F(PrefsWindowTest, SkinsListTheSknFilesApplyAtOnceAndKeepAChoiceWhoseFileIsGone) {
  TPreferences preferences;
  TSettings settings;
  settings.skin = "Gone";
  TfrmPrefs window(preferences);
  QStringList applied;
  window.ApplySkin = [&applied](const QString &file) { applied << QFileInfo(file).fileName(); };
  window.SetSettings(&settings);
  QStringList listed;
  for (int row = 0; row < window.lbSkins->count(); ++row)
    listed << window.lbSkins->item(row)->text();
  EXPECT_EQ(listed, (QStringList{"BlueBrilliant", "Gone", "Night"}));
  EXPECT_EQ(window.lbSkins->currentItem()->text(), "Gone");
  EXPECT_TRUE(applied.isEmpty()) << "filling the list applies nothing";

  // Selecting a row stores its name and applies the file with its real spelling, "Night.SKN".
  window.lbSkins->setCurrentRow(2);
  EXPECT_EQ(settings.skin, "Night");
  EXPECT_EQ(applied, QStringList{"Night.SKN"});
  window.btnSetDefaultSkin->click();
  EXPECT_EQ(settings.skin, "BlueBrilliant");
  EXPECT_EQ(applied.last(), "BlueBrilliant.skn");
  QFile::remove(File("Skins/BlueBrilliant.skn"));
  // After a refresh the chosen skin stays selected although its file was removed.
  window.btnRefreshSkins->click();
  EXPECT_EQ(window.lbSkins->currentItem()->text(), "BlueBrilliant");
}

// The fixture's two language files fill the list, and English is selected while no language is
// stored.
TEST_F(PrefsWindowTest, ChoosingALanguageRetranslatesOpenWindowsAndEnglishRestoresThem) {
  TPreferences preferences;
  TfrmPrefs window(preferences);
  QWidget other;
  other.setObjectName("frmOther");
  auto *go = new QPushButton("Go", &other);
  go->setObjectName("btnGo");
  window.show();
  other.show();
  int refreshed = 0;
  QObject::connect(&window, &TfrmPrefs::languageChanged, [&refreshed] { ++refreshed; });
  ASSERT_EQ(window.cbLanguage->count(), 2);
  EXPECT_EQ(window.cbLanguage->currentText(), "English");

  // The change happens when the chosen text is activated. It stores the language, retranslates
  // every open window, including frmOther, and emits languageChanged once.
  window.cbLanguage->setCurrentIndex(1);
  emit window.cbLanguage->textActivated("Spanish");
  EXPECT_EQ(preferences.language, "Spanish");
  EXPECT_EQ(window.windowTitle(), "Preferencias");
  EXPECT_EQ(window.findChild<QCheckBox *>("cbFaces")->text(), "Mostrar tipos");
  EXPECT_EQ(go->text(), "Ir");
  EXPECT_EQ(refreshed, 1);

  window.cbLanguage->setCurrentIndex(0);
  // Going back loads the English file, which lists the English texts, so the first texts come
  // back.
  emit window.cbLanguage->textActivated("English");
  EXPECT_EQ(window.windowTitle(), "Preferences");
  EXPECT_EQ(go->text(), "Go");
  EXPECT_EQ(refreshed, 2);

  // "Refresh List": a language whose file is gone falls back to English.
  preferences.language = "Klingon";
  // A stored language with no file falls back to English and counts as a language change.
  window.btnRefreshLanguagesClick();
  EXPECT_EQ(window.cbLanguage->currentText(), "English");
  EXPECT_EQ(preferences.language, "English");
  EXPECT_EQ(refreshed, 3);
}

// Switching to the shipped Spanish and back to the shipped English gives every
// control of the window its first text again.
TEST_F(PrefsWindowTest, TheShippedEnglishRestoresEveryTextOfTheWindow) {
  // Uses the shipped language files instead of the fixture's small ones.
  const QString shipped = QStringLiteral(KIVORA_SOURCE_DIR "/data/Languages");
  TPreferences preferences;
  TfrmPrefs window(preferences);
  // Each text is paired with its control's name, so texts swapped between controls also show as a
  // difference.
  auto texts = [&window] {
    QStringList all{window.windowTitle()};
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
      all << button->objectName() + u'=' + button->text();
    for (const QLabel *label : window.findChildren<QLabel *>())
      all << label->objectName() + u'=' + label->text();
    for (const QGroupBox *box : window.findChildren<QGroupBox *>())
      all << box->objectName() + u'=' + box->title();
    return all;
  };
  const QStringList english = texts();
  LoadLanguage(shipped, "Spanish");
  TranslateWindow(&window);
  // Spanish must change at least one text, or the restore check below would pass without testing
  // anything.
  EXPECT_NE(texts(), english);
  LoadLanguage(shipped, "English");
  TranslateWindow(&window);
  EXPECT_EQ(texts(), english);
}

// Each named control other than a label, skipping Qt's own children named "qt_", must give a
// screen reader a name.
TEST_F(PrefsWindowTest, EveryControlHasAnAccessibleName) {
  TPreferences preferences;
  TfrmPrefs window(preferences);
  window.show();
  for (QWidget *widget : window.findChildren<QWidget *>()) {
    if (qobject_cast<QLabel *>(widget) || widget->objectName().isEmpty() ||
        widget->objectName().startsWith(QLatin1String("qt_")))
      continue;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
  }
}

} // namespace

namespace {

// The shipped skins are style sheets Qt accepts.
TEST(ShippedSkins, TheStandardSkinAndOneMoreShipAsStyleSheets) {
  // The shipped Skins folder must hold exactly these two .skn files; each must be non-empty and
  // have as many "{" as "}".
  const QDir skins(QStringLiteral(KIVORA_SOURCE_DIR "/data/Skins"));
  EXPECT_EQ(skins.entryList({"*.skn"}, QDir::Files, QDir::Name),
            (QStringList{"BlueBrilliant.skn", "Graphite.skn"}));
  for (const QString &name : skins.entryList({"*.skn"}, QDir::Files)) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray sheet = ReadFile(skins.filePath(name));
    ASSERT_FALSE(sheet.isEmpty());
    QWidget widget;
    widget.setStyleSheet(QString::fromUtf8(sheet));
    EXPECT_EQ(sheet.count('{'), sheet.count('}'));
  }
}

} // namespace
