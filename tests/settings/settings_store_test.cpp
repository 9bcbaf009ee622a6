/*
 * Tests for the two settings stores: TSettings, saved in a single Settings.ini file, and
 * TPreferences, saved in a folder as Preferences.ini plus two block-list text files. They check
 * the values written for defaults, the fallback for malformed values, round trips compared with
 * operator==, which keys a save keeps or leaves out, and that a failed write leaves the old file.
 * Loading TSettings applies its cipher settings globally (DefaultKeyString changes after a load),
 * so every TSettings test holds a CipherGuard. Files are checked through TIniFile reads with "?"
 * as the fallback, so a missing key reads as "?" and stays distinct from an empty value.
 */
#include "common/CIniFile.h"
#include "protocol/UCipher.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "test_files.h"

namespace {

// Restores the cipher's keys after a test that loads key settings.
struct CipherGuard {
  // Applying a default-constructed TCipherSettings undoes whatever key settings a Load made
  // current. Because this happens in a destructor, it also runs when an assertion ends the test
  // early.
  ~CipherGuard() { ApplyCipherSettings(TCipherSettings()); }
};

// One row of the expected file contents: a section, a key and the exact text stored for it.
struct Expected {
  const char *section;
  const char *key;
  const char *text;
};

} // namespace

// Load returns false for a missing file and leaves the object equal to a default-constructed one.
// Save then writes every documented key with its default text.
TEST(SettingsFile, MissingFileKeepsDefaultsAndSavedDefaultsMatchTheDocumentedValues) {
  QTemporaryDir dir;
  CipherGuard guard;
  TSettings settings;
  EXPECT_FALSE(settings.Load(dir.filePath("Settings.ini")));
  EXPECT_EQ(settings, TSettings());
  ASSERT_TRUE(settings.Save(dir.filePath("Settings.ini")));

  const TIniFile ini(dir.filePath("Settings.ini"));
  const Expected expected[] = {
      {"Auth", "Username", ""},
      {"Auth", "Password", ""},
      {"Auth", "AutoLogin", "0"},
      {"Auth", "Invisible", "0"},
      {"Display", "Skin", "BlueBrilliant"},
      {"Main", "Status", "Available"},
      {"Main", "AX", "2147483647"},
      {"Main", "AY", "2147483647"},
      {"Main", "Token", ""},
      {"Formatting", "Colour", "#000000"},
      {"Formatting", "Blend", "1"},
      {"Formatting", "ChunkyBlend", "0"},
      {"Formatting", "FontSize", "10"},
      {"Formatting", "FontName", "Arial"},
      {"Formatting", "UsernameFadeFrom", "#800080"},
      {"Formatting", "UsernameFadeTo", "#C0C0C0"},
      {"Formatting", "UserShadowColour", "#000000"},
      {"Sound", "MicVolume", "500"},
      {"Sound", "SoundVolume", "250"},
      {"PMLocation", "LastTop", "0"},
      {"Contacts", "Compact", "0"},
      {"Contacts", "ShowOffline", "1"},
      {"Contacts", "DisplayPics", "1"},
      {"Connection", "CallPort", "9515"},
      {"Connection", "FTPort", "9517"},
      {"Connection", "UPnP", "1"},
      {"Connection", "StaticPorts", "0"},
      {"AG", "AGO", "0"},
      {"Tattoo", "Enabled", "0"},
      {"Tattoo", "Str", "a"},
      {"TattooFont", "Name", "Webdings"},
      {"TattooFont", "Size", "14"},
      {"TattooFont", "Colour", "#114789"},
      {"TattooFont", "Bold", "1"},
      {"TattooFont", "Underline", "0"},
      {"TattooFont", "Italic", "0"},
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(std::string(e.section) + "/" + e.key);
    // ValueExists separates a key that was written with an empty value, such as Username, from a
    // key that was never written.
    EXPECT_TRUE(ini.ValueExists(e.section, e.key));
    EXPECT_EQ(ini.ReadString(e.section, e.key, "?"), e.text);
  }
  // Addresses and keys at their defaults are not written.
  EXPECT_FALSE(ini.SectionExists("Network") && !ini.ReadSection("Network").isEmpty());
  EXPECT_TRUE(ini.ReadSection("Advanced").isEmpty());
  EXPECT_EQ(settings.network.fallbackChatServer, (THostPort{"127.0.0.1", 7065}));
  EXPECT_EQ(settings.cipher.defaultKeyString, QString::fromLatin1(BuiltInDefaultKeyString()));
}

// TPreferences loads from and saves to a folder rather than a single file. With no files present,
// Load returns false and the object keeps its defaults. Save writes Preferences.ini and also
// creates both block-list files, even when the lists are empty.
TEST(PreferencesFile, MissingFilesKeepDefaultsAndSavedDefaultsMatchTheDocumentedValues) {
  QTemporaryDir dir;
  TPreferences prefs;
  EXPECT_FALSE(prefs.Load(dir.path()));
  EXPECT_EQ(prefs, TPreferences());
  // The accessors derive their values from the stored fields: a default window alpha of 255 and a
  // line limit of 400.
  EXPECT_EQ(prefs.WindowAlpha(), 255);
  EXPECT_EQ(prefs.LineLimit(), 400);
  ASSERT_TRUE(prefs.Save(dir.path()));

  const TIniFile ini(dir.filePath("Preferences.ini"));
  const Expected expected[] = {
      {"Display", "Limit", "400"},
      {"Display", "Faces", "1"},
      {"Display", "AdultSmilies", "0"},
      {"Display", "MinSize", "7"},
      {"Display", "MaxSize", "17"},
      {"Display", "AlphaEnabled", "0"},
      {"Display", "AlphaVal", "255"},
      {"Display", "RenderingEngine", "CEF"},
      {"Privacy", "PMsAnyone", "0"},
      {"Privacy", "PMsContactsOnly", "1"},
      {"Privacy", "PMsNobody", "0"},
      {"Privacy", "ArchiveNever", "0"},
      {"Privacy", "ArchivesContactsOnly", "1"},
      {"Privacy", "ReqShow", "1"},
      {"Privacy", "ReqReject", "0"},
      {"General", "IdleTimer2", "1"},
      {"General", "IdleTimerLimit2", "10"},
      {"General", "UpdateCheck", "1"},
      {"General", "SteamUserID", ""},
      {"General", "Language", "English"},
      {"Alerts", "Buzz", ""},
      {"Alerts", "BuzzEnabled", "1"},
      {"Alerts", "KeyOffEnabled", "1"},
      {"Alerts", "PopupContactPM", "1"},
      {"Alerts", "ShakeWindowBuzz", "1"},
      {"Chat", "DoubleClickIggy", "0"},
      {"Chat", "VBorder", "#808080"},
      {"Chat", "VC1", "#F4F4F4"},
      {"Chat", "VC2", "#008000"},
      {"Chat", "VC3", "#FF0000"},
      {"Chat", "VCHighlight", "#DDDDDD"},
      {"Chat", "ChatBuddyAlerts2", "0"},
      {"Chat", "AutoVoice", "1"},
      {"Chat", "AutoVideo", "0"},
      {"Chat", "RenderImmediately", "1"},
      {"Sys", "OverrideOS", ""},
      {"Security", "PMNoFilters", "0"},
      {"Blocking", "LoudBlock", "0"},
      {"Blocking", "LoudBlockMsg", "<username> has been blocked."},
      {"Blocking", "LoudUnblockMsg", "<username> has been unblocked."},
  };
  for (const Expected &e : expected) {
    SCOPED_TRACE(std::string(e.section) + "/" + e.key);
    EXPECT_EQ(ini.ReadString(e.section, e.key, "?"), e.text);
  }
  // The voice set-up owns its keys; saving the preferences leaves them out.
  EXPECT_FALSE(ini.SectionExists("VoiceConfig"));
  EXPECT_TRUE(QFile::exists(dir.filePath("BlockList.txt")));
  EXPECT_TRUE(QFile::exists(dir.filePath("AvatarBlockList.txt")));
}

// The file uses CRLF line ends and a bad value in nearly every typed key. A boolean needs a
// number, and any non-zero number is true (Invisible=-1, Bold=2). A colour is read from "#RRGGBB"
// or "$RRGGBB"; anything else, including three digits or an empty value, gives black. A "$"
// integer is hexadecimal, so $10 gives 16, while "loud" keeps 500. Free text is read as given.
TEST(SettingsFile, MalformedValuesFallBackByType) {
  QTemporaryDir dir;
  CipherGuard guard;
  WriteFile(dir.filePath("Settings.ini"), "[Auth]\r\nAutoLogin=yes\r\nInvisible=-1\r\n"
                                          "[Formatting]\r\nBlend=abc\r\nBold=2\r\nItalic=0\r\n"
                                          "Colour=$FF0000\r\nUsernameFadeFrom=#F00\r\n"
                                          "UsernameFadeTo=\r\nUserShadowColour=zz00zz\r\n"
                                          "FontSize=huge\r\n"
                                          "[Sound]\r\nMicVolume=loud\r\nSoundVolume=$10\r\n"
                                          "[Network]\r\nWebServer=web.example:99999\r\n"
                                          "FallbackChatServer=chat.example\r\n"
                                          "UpdateHost=[::1]:8081\r\n"
                                          "MainRoomVoicePort=70000\r\n"
                                          "[Advanced]\r\nMachineKeyTable=ab,cd\r\n");
  TSettings s;
  ASSERT_TRUE(s.Load(dir.filePath("Settings.ini")));
  EXPECT_FALSE(s.autoLogin);       // not a number: default
  EXPECT_TRUE(s.invisible);        // any non-zero number is true
  EXPECT_TRUE(s.formatting.blend); // default true kept
  EXPECT_TRUE(s.formatting.bold);
  EXPECT_FALSE(s.formatting.italic);
  EXPECT_EQ(s.formatting.colour, QColor(255, 0, 0));
  EXPECT_EQ(s.formatting.usernameFadeFrom, QColor(0, 0, 0)); // three digits: black
  EXPECT_EQ(s.formatting.usernameFadeTo, QColor(0, 0, 0));   // empty: black
  EXPECT_EQ(s.formatting.userShadowColour, QColor(0, 0, 0));
  EXPECT_EQ(s.formatting.fontSize, "huge"); // texts read as given
  EXPECT_EQ(s.micVolume, 500);
  EXPECT_EQ(s.soundVolume, 16);
  // The port 99999 is out of range, so the whole address keeps its default, not just the port.
  EXPECT_EQ(s.network.webServer, TNetworkSettings().webServer);
  // A host given without a port keeps the default port, 7065.
  EXPECT_EQ(s.network.fallbackChatServer, (THostPort{"chat.example", 7065}));
  // The square brackets around an IPv6 host are removed, and the port after them is read.
  EXPECT_EQ(s.network.updateHost, (THostPort{"::1", 8081}));
  EXPECT_EQ(s.network.mainRoomVoicePort, 6102); // not a port: default
  // A two-entry key table is not kept; loading replaces it with the built-in fallback table.
  EXPECT_EQ(s.cipher.machineKeyTable, BuiltInFallbackTable());
}

// Combo-backed texts fall back: Limit 450, MinSize 3 and IdleTimerLimit2 7 load as their defaults,
// while MaxSize 20 is kept. The engine name is matched without regard to case. Radio groups are
// stored as one flag per choice: with none set, the designed default is used; with two set, the
// later one wins. Device IDs are read from VoiceConfig, and a non-number gives -1.
TEST(PreferencesFile, MalformedValuesFallBackAndCombosKeepTheirDefaults) {
  QTemporaryDir dir;
  WriteFile(
      dir.filePath("Preferences.ini"),
      "[Display]\r\nLimit=450\r\nMinSize=3\r\nMaxSize=20\r\nAlphaEnabled=1\r\nAlphaVal=100\r\n"
      "RenderingEngine=shdocvw\r\nFaces=no\r\nSizes=0\r\n"
      "[Privacy]\r\nPMsAnyone=0\r\nPMsContactsOnly=0\r\nPMsNobody=0\r\n"
      "CallsAnyone=1\r\nCallsNobody=1\r\nFilesAnyone=1\r\nFilesContactsOnly=0\r\n"
      "[General]\r\nIdleTimerLimit2=7\r\nLanguage=Spanish\r\n"
      "[Chat]\r\nVC1=$00FF00\r\nVC2=nope\r\n"
      "[VoiceConfig]\r\nAudioDeviceInID=2\r\nAudioDeviceOutID=x\r\n");
  TPreferences p;
  ASSERT_TRUE(p.Load(dir.path()));
  EXPECT_EQ(p.limit, "400");
  EXPECT_EQ(p.minSize, "7");
  EXPECT_EQ(p.maxSize, "20");
  // With AlphaEnabled=1, an AlphaVal of 100 loads as 180, and WindowAlpha reports the same value.
  EXPECT_EQ(p.alphaVal, 180);
  EXPECT_EQ(p.WindowAlpha(), 180);
  EXPECT_EQ(p.renderingEngine, "SHDocVW");
  EXPECT_TRUE(p.faces);
  EXPECT_FALSE(p.sizes);
  EXPECT_EQ(p.pms, TWhoRule::ContactsOnly); // none chosen: the designed choice
  EXPECT_EQ(p.calls, TWhoRule::Nobody);     // the later radio button wins
  EXPECT_EQ(p.files, TWhoRule::Anyone);
  EXPECT_EQ(p.idleTimerLimit, "10");
  EXPECT_EQ(p.language, "Spanish");
  EXPECT_EQ(p.vc1, QColor(0, 255, 0));
  EXPECT_EQ(p.vc2, QColor(0, 0, 0));
  EXPECT_EQ(p.audioDeviceInID, 2);
  EXPECT_EQ(p.audioDeviceOutID, -1);

  // A file with only an unknown engine name: the default "CEF" stands. The return value of Load is
  // not checked because only that field is under test.
  WriteFile(dir.filePath("Preferences.ini"), "[Display]\r\nRenderingEngine=Gecko\r\n");
  TPreferences q;
  q.Load(dir.path());
  EXPECT_EQ(q.renderingEngine, "CEF");
}

// Every field of TSettings is set away from its default, saved and loaded into a fresh object.
// operator== then has to find them equal, so any field that is missed by Save or by Load fails
// here.
TEST(SettingsFile, EveryValueSurvivesSaveAndLoad) {
  QTemporaryDir dir;
  CipherGuard guard;
  TSettings s;
  s.autoLogin = s.invisible = true;
  s.skin = "Dark Steel";
  s.status = "Out to lunch, back at 2";
  s.mainTop = 40;
  s.mainLeft = -1200;
  s.mainWidth = 300;
  s.mainHeight = 640;
  s.token = "dG9rZW4=";
  TFormattingSettings &f = s.formatting;
  f.colour = QColor(0x12, 0x34, 0x56);
  f.blendSelection = "#FF0000,#00FF00";
  f.chunkyBlend = f.bold = f.italic = f.underline = f.custCol = f.specEff = true;
  f.blend = false;
  f.fontSize = "12";
  f.fontName = QString::fromUtf8("Ç Sans");
  f.usernameFade = f.usernameBGOn = f.usernameShadowEnabled = true;
  f.usernameFadeFrom = QColor(1, 2, 3);
  f.usernameFadeTo = QColor(4, 5, 6);
  f.usernameBG = "bg7.png";
  f.userShadowType = "Glow";
  f.userShadowColour = QColor(7, 8, 9);
  s.micVolume = 0;
  s.soundVolume = 999;
  s.lastOpenLocation = "/home/u/Pictures";
  s.lastSendLocation = "/tmp";
  s.pmTop = 1;
  s.pmLeft = 2;
  s.pmWidth = 3;
  s.pmHeight = 4;
  s.compactList = true;
  s.showOffline = s.displayPics = s.upnp = false;
  s.staticPorts = true;
  s.callPort = "9600";
  s.ftPort = "9601";
  s.autoGreetMessage = "Welcome to <b>my</b> room!";
  s.autoGreetOn = true;
  s.tattoo = {true, "z", "Symbol", 20, QColor(0xAB, 0xCD, 0xEF), false, true, true};
  s.network.locatorPrimary = {"locator.example", 80};
  s.network.gatekeeperAlternate = {"::1", 81};
  s.network.updateHost = {"updates.example", 8088};
  s.network.mainRoomVoicePort = 40123;
  s.cipher.defaultKeyString = "another-key";
  // Seven entries, unlike the rejected two-entry table in the malformed-values test.
  s.cipher.machineKeyTable = QStringList{"one", "two", "three", "four", "five", "six", "seven"};
  s.cipher.archiveKey = "archive-key-2";
  ASSERT_TRUE(s.Save(dir.filePath("Settings.ini")));

  TSettings loaded;
  ASSERT_TRUE(loaded.Load(dir.filePath("Settings.ini")));
  EXPECT_EQ(loaded, s);
  // Loading makes the key settings current.
  EXPECT_EQ(DefaultKeyString(), QByteArray("another-key"));
  // Masking keeps only the read bits for group and others; an empty result means the saved file is
  // readable by neither.
  EXPECT_EQ(QFile::permissions(dir.filePath("Settings.ini")) &
                (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());
}

// Round trip for TPreferences. PreferenceFlags lists member pointers to the boolean fields, so
// flipping each through p.*flag.field moves every flag away from its default without naming the
// flags.
TEST(PreferencesFile, EveryValueSurvivesSaveAndLoad) {
  QTemporaryDir dir;
  TPreferences p;
  for (const TPreferenceFlag &flag : PreferenceFlags())
    p.*flag.field = !(p.*flag.field);
  p.limit = "1000";
  p.minSize = "9";
  p.maxSize = "19";
  p.alphaVal = 200;
  p.renderingEngine = "SHDocVW";
  p.pms = TWhoRule::Anyone;
  p.calls = TWhoRule::Nobody;
  p.files = TWhoRule::Anyone;
  p.invites = TWhoRule::Nobody;
  p.archives = TWhoRule::Nobody;
  p.idleTimerLimit = "20";
  p.steamUserID = "7656119";
  p.language = "Spanish";
  for (int i = 0; i < kAlertEventCount; ++i)
    *p.alertSounds.Find(i) = {QStringLiteral("Alerts/sound%1.wav").arg(i), i % 2 == 0};
  p.vBorder = QColor(1, 1, 1);
  p.vc1 = QColor(2, 2, 2);
  p.vc2 = QColor(3, 3, 3);
  p.vc3 = QColor(4, 4, 4);
  p.vcHighlight = QColor(5, 5, 5);
  p.overrideOS = "Debian GNU/Linux 12";
  p.loudBlockMsg = "<username> is gone (<count> blocked)";
  p.loudUnblockMsg = "<username> is back at <time>";
  p.blockList.Block("Troll", "me");
  p.blockList.Block("spammer", "me");
  p.avatarBlockList.Block("12.png", "me");
  // The block lists are saved into their own text files, and the reload must bring back both
  // entries and the one avatar entry.
  ASSERT_TRUE(p.Save(dir.path()));

  TPreferences loaded;
  ASSERT_TRUE(loaded.Load(dir.path()));
  EXPECT_EQ(loaded, p);

  // The voice devices have their own save.
  p.audioDeviceInID = 3;
  p.audioDeviceOutID = 0;
  ASSERT_TRUE(p.SaveVoiceDevices(dir.path()));
  TPreferences again;
  again.Load(dir.path());
  EXPECT_EQ(again, p);
}

// The standard list holds twelve rows in display order, each with an empty, enabled sound. Find
// maps an event number to a row by the row's text, not by its position. So event 0 gives row 1,
// event 1 gives row 0, event 9 gives row 9, and event 12 has no row and gives nullptr.
TEST(PreferencesFile, TheSoundListHasOneCheckedRowPerEventInItsOwnOrder) {
  const TAlertSoundList list = TAlertSoundList::Standard();
  const char *const rows[] = {"Contact Offline",
                              "Contact Online",
                              "File Transfer Fail",
                              "File Transfer Successful",
                              "Hang Up Call",
                              "Incoming Call Ring Tone",
                              "Incoming File Transfer Request",
                              "Incoming Private Message",
                              "Outgoing Call Ringing",
                              "Buzz Alert",
                              "Mic Lock Shortcut",
                              "Mic Unlock Shortcut"};
  ASSERT_EQ(list.Count(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(list.At(row).text, rows[row]);
    EXPECT_EQ(list.At(row).sound, TAlertSound({"", true}));
  }
  // Events are found by their row text: event 0 is "Contact Online", row 1.
  EXPECT_EQ(list.Find(0), &list.At(1).sound);
  EXPECT_EQ(list.Find(1), &list.At(0).sound);
  EXPECT_EQ(list.Find(9), &list.At(9).sound);
  EXPECT_EQ(list.Find(12), nullptr);
}

// The existing file holds Buzz keys and voice devices, while the list has one real event row and
// one row whose text matches no event. Save writes the keys only for the matched row. It keeps the
// keys the file already had, and it adds no keys for events that have no row, so it edits the
// existing file rather than rewriting it from the list.
TEST(PreferencesFile, AnAlertEventIsWrittenOnlyWhenTheSoundListHasARowForIt) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("Preferences.ini"),
            "[Alerts]\r\nBuzz=Alerts/mine.wav\r\nBuzzEnabled=0\r\n"
            "[VoiceConfig]\r\nAudioDeviceInID=3\r\nAudioDeviceOutID=1\r\n");
  TPreferences prefs;
  prefs.alertSounds = TAlertSoundList();
  prefs.alertSounds.Append("Contact Online", {"Alerts/hello.wav", false});
  prefs.alertSounds.Append("Not An Event", {"Alerts/other.wav", true});
  ASSERT_TRUE(prefs.Save(dir.path()));

  const TIniFile ini(dir.filePath("Preferences.ini"));
  EXPECT_EQ(ini.ReadString("Alerts", "ContactOnline", "?"), "Alerts/hello.wav");
  EXPECT_EQ(ini.ReadString("Alerts", "ContactOnlineEnabled", "?"), "0");
  // No row: the file keeps what it had, and a key it lacked stays missing.
  EXPECT_EQ(ini.ReadString("Alerts", "Buzz", "?"), "Alerts/mine.wav");
  EXPECT_EQ(ini.ReadString("Alerts", "BuzzEnabled", "?"), "0");
  for (const char *key : {"ContactOffline", "ContactOfflineEnabled", "KeyOff", "KeyOffEnabled"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(ini.ValueExists("Alerts", key));
  }
  // Saving the preferences never touches the voice set-up's devices.
  EXPECT_EQ(ini.ReadString("VoiceConfig", "AudioDeviceInID", "?"), "3");
  EXPECT_EQ(ini.ReadString("VoiceConfig", "AudioDeviceOutID", "?"), "1");

  // Loading fills only the rows the list has.
  TPreferences loaded;
  loaded.alertSounds = TAlertSoundList();
  // A row given only its text. Loading then fills its sound from the file's Buzz keys.
  loaded.alertSounds.Append("Buzz Alert");
  ASSERT_TRUE(loaded.Load(dir.path()));
  EXPECT_EQ(loaded.alertSounds.Count(), 1);
  // The single row sits at index 0, yet Find(9) reaches it, because the lookup goes by the row's
  // text.
  EXPECT_EQ(*loaded.alertSounds.Find(9), TAlertSound({"Alerts/mine.wav", false}));
  // Load still reads the devices that Save left in the file.
  EXPECT_EQ(loaded.audioDeviceInID, 3);
}

// The archive key is written only when it differs from the built-in key. Returning to the built-in
// key removes it from the file, and an empty value in the file loads as the built-in key.
TEST(SettingsFile, TheArchiveKeyIsWrittenOnlyWhenChanged) {
  QTemporaryDir dir;
  CipherGuard guard;
  const QString file = dir.filePath("Settings.ini");
  TSettings s;
  EXPECT_EQ(s.cipher.archiveKey, "qwmtpa71z");
  ASSERT_TRUE(s.Save(file));
  EXPECT_FALSE(TIniFile(file).ValueExists("Advanced", "ArchiveKey"));

  s.cipher.archiveKey = "my own key";
  ASSERT_TRUE(s.Save(file));
  EXPECT_EQ(TIniFile(file).ReadString("Advanced", "ArchiveKey", "?"), "my own key");
  TSettings loaded;
  ASSERT_TRUE(loaded.Load(file));
  EXPECT_EQ(loaded.cipher.archiveKey, "my own key");

  // Back to the built-in key: the key leaves the file; an empty value reads
  // as the built-in key.
  s.cipher.archiveKey = "qwmtpa71z";
  ASSERT_TRUE(s.Save(file));
  EXPECT_FALSE(TIniFile(file).ValueExists("Advanced", "ArchiveKey"));
  WriteFile(file, "[Advanced]\r\nArchiveKey=\r\n");
  TSettings empty;
  ASSERT_TRUE(empty.Load(file));
  EXPECT_EQ(empty.cipher.archiveKey, "qwmtpa71z");
}

// Load reads the old Username and Password, but Save writes both back as empty. The Token text is
// written back unchanged, and an unknown section and a leading comment survive, so Save updates
// the existing file in place.
TEST(SettingsFile, TheOlderAccountIsWrittenEmptyAndTheTokenUnchanged) {
  QTemporaryDir dir;
  CipherGuard guard;
  WriteFile(dir.filePath("Settings.ini"),
            "; kept comment\r\n[Auth]\r\nUsername=alice\r\nPassword=c2VjcmV0\r\n"
            "[Main]\r\nToken=not*really=base64\r\n[Custom]\r\nMine=1\r\n");
  TSettings s;
  s.Load(dir.filePath("Settings.ini"));
  EXPECT_EQ(s.authUsername, "alice");
  EXPECT_EQ(s.authPassword, "c2VjcmV0");
  ASSERT_TRUE(s.Save(dir.filePath("Settings.ini")));
  const TIniFile ini(dir.filePath("Settings.ini"));
  EXPECT_EQ(ini.ReadString("Auth", "Username", "?"), "");
  EXPECT_EQ(ini.ReadString("Auth", "Password", "?"), "");
  EXPECT_EQ(ini.ReadString("Main", "Token", "?"), "not*really=base64");
  EXPECT_EQ(ini.ReadString("Custom", "Mine", "?"), "1");
  EXPECT_TRUE(ReadFile(dir.filePath("Settings.ini")).startsWith("; kept comment\r\n"));
}

// The first save stores "Away". The second tries texts containing CR or LF, which are skipped. So
// the file keeps "Away", the greeting is never written and loads empty, and the embedded "[Auth]"
// line never becomes a key.
TEST(SettingsFile, ATextWithALineBreakIsSkippedAndCannotAddKeys) {
  QTemporaryDir dir;
  CipherGuard guard;
  TSettings s;
  s.status = "Away";
  ASSERT_TRUE(s.Save(dir.filePath("Settings.ini")));
  s.status = "Busy\r\n[Auth]\r\nAutoLogin=1";
  s.autoGreetMessage = "hi\nthere";
  ASSERT_TRUE(s.Save(dir.filePath("Settings.ini")));
  TSettings loaded;
  loaded.Load(dir.filePath("Settings.ini"));
  EXPECT_EQ(loaded.status, "Away");
  EXPECT_EQ(loaded.autoGreetMessage, "");
  EXPECT_FALSE(loaded.autoLogin);
}

// Checks that a save which fails partway leaves the previous file byte for byte, and leaves no
// temporary file beside it.
TEST(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
  QTemporaryDir dir;
  CipherGuard guard;
  TSettings s;
  s.status = "Away";
  ASSERT_TRUE(s.Save(dir.filePath("Settings.ini")));
  const QByteArray before = ReadFile(dir.filePath("Settings.ini"));
  // A file-size limit makes every write past a few bytes fail, whoever runs
  // the test (folder permissions do not bind the superuser).
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default, exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process. With the signal
  // ignored, the oversized write fails with an error instead, and Save can report it.
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // Only the soft limit is lowered, so the saved hard limit allows restoring it afterwards.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  s.status = "Busy";
  const bool saved = s.Save(dir.filePath("Settings.ini"));
  // The limit and the signal handler are restored before any check runs, so a failing expectation
  // cannot leave the process unable to write.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(dir.filePath("Settings.ini")), before);
  // Only Settings.ini remains; a temporary file left over from the failed write would appear in
  // this list.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Settings.ini"});
}
