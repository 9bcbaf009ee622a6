/*
 * Tests the language layer: TLanguage reading "key:=value" lines and looking keys up with a
 * fallback, finding and loading language files in a folder, choosing the start-up language, and
 * TranslateWindow rewriting control texts from keys built as d_<window>_<kind>_<control>. Most
 * tests load texts into the process-wide CurrentLanguage, so each of those holds a LanguageGuard
 * that empties it at scope end and keeps later tests on the built-in English. The ShippedLanguages
 * tests read the real data/Languages folder rather than temporary files. The last test pins the
 * per-language room widths.
 */
#include "common/UText.h"
#include "settings/CPreferences.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/UTranslateWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// The folder comes from a compile-time define, so these tests check the language files kept with
// the sources, not copies made for the test.
QString ShippedLanguages() {
  return QStringLiteral(KIVORA_SOURCE_DIR "/data/Languages");
}

// Runs even when an EXPECT fails, so texts loaded into the shared language by one test cannot
// change what the next test sees.
struct LanguageGuard {
  ~LanguageGuard() { CurrentLanguage().Clear(); }
};

} // namespace

TEST(Language, LookupRules) {
  TLanguage language;
  // Each line is split at its first ":=", so "txt_expr" keeps "a:=b:=c". Keys match without regard
  // to case, and of two keys differing only in case the first one wins. Neither keys nor values
  // are trimmed, so " txt_spaced" keeps its leading blank. Lines without ":=" give no entry.
  language.LoadFromText(u"[txt_values]\r\n"
                        u"txt_Greeting:=Hola\r\n"
                        u"txt_greeting:=second is ignored\r\n"
                        u"txt_empty:=\r\n"
                        u"txt_blanks:=  two blanks kept  \r\n"
                        u"txt_expr:=a:=b:=c\n"
                        u"no separator here\n"
                        u"txt_colon:x=not an entry\n"
                        u" txt_spaced:=key keeps its blank\n");
  // Each key is looked up with "default" as the fallback, so "default" in the table means the key
  // was not found.
  const struct {
    const char *key;
    const char *expected;
  } cases[] = {
      {"txt_greeting", "Hola"},
      {"TXT_GREETING", "Hola"},
      {"txt_empty", ""},
      {"txt_blanks", "  two blanks kept  "},
      {"txt_expr", "a:=b:=c"},
      {"txt_missing", "default"},
      {"no separator here", "default"},
      {"txt_colon:x", "default"},
      {"txt_spaced", "default"},
      {" txt_spaced", "key keeps its blank"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    // An empty stored value counts as found: "txt_empty" gives "", not "default".
    EXPECT_EQ(language.Lookup(QString::fromLatin1(c.key), "default"), c.expected);
  }
  // The count pins how many of the nine input lines become entries.
  EXPECT_EQ(language.Items().size(), 6u);

  // A file that cannot be opened leaves the language empty rather than keeping the earlier texts,
  // so every lookup falls back.
  language.LoadFromFile("/nonexistent/Spanish.txt");
  EXPECT_TRUE(language.Items().empty());
  EXPECT_EQ(language.Lookup(u"txt_greeting", "Hello"), "Hello");
}

// Folder and file names are matched without regard to case: "languages" is found, and
// "spanish.TXT" is listed and loaded as "Spanish". Only .txt files count, so readme.md is left
// out.
TEST(Language, FilesAreFoundWithoutRegardToCaseAndReadAsEightBitText) {
  QTemporaryDir dir;
  LanguageGuard guard;
  // The one non-ASCII byte must come out as a single character, the one whose UTF-8 form is the
  // two bytes expected below.
  WriteFile(dir.filePath("languages/spanish.TXT"), "txt_msgr_online:=Conectados \xF1\r\n");
  WriteFile(dir.filePath("languages/German.txt"), "");
  WriteFile(dir.filePath("languages/readme.md"), "");
  const QString folder = LanguageFolder(dir.path());
  EXPECT_EQ(folder, dir.filePath("languages"));
  EXPECT_EQ(LanguageNames(folder), (QStringList{"German", "spanish"}));

  // The request "Spanish" finds the file named "spanish.TXT".
  LoadLanguage(folder, "Spanish");
  EXPECT_EQ(LangText(u"txt_msgr_online"), QString::fromUtf8("Conectados \xC3\xB1"));
  // With no file for the name, LangText falls back to its built-in English text; a key it has no
  // text for comes back as the key itself.
  LoadLanguage(folder, "Klingon");
  EXPECT_EQ(LangText(u"txt_msgr_online"), "Online");
  EXPECT_EQ(LangText(u"txt_not_a_known_key"), "txt_not_a_known_key");
}

// The stored name is matched without regard to case and the listed spelling is returned; with no
// match English is chosen, and with no English either the result is empty.
TEST(Language, StartUpChoice) {
  const struct {
    QStringList names;
    const char *stored;
    const char *expected;
  } cases[] = {
      {{"English", "Spanish"}, "Spanish", "Spanish"},
      {{"English", "Spanish"}, "spanish", "Spanish"},
      {{"English", "Spanish"}, "French", "English"},
      {{"Spanish"}, "French", ""},
      {{}, "English", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ChooseLanguage(c.names, c.stored), c.expected);
  }
}

// Each control kind has its own key part: wnd_title, btn, btn_speed for tool buttons, chk_box for
// check and radio buttons, std_lbl, link_lbl, btn_lbl for labels marked with the buttonLabel
// property, grpbox_lbl, and menu_item for both menus and actions. The key's case does not matter
// (rbChoice is given in capitals). A line edit, a control with no name and a key for another
// window change nothing; "btn3" keeps its text although a key for it exists.
TEST(Language, WindowsAreTranslatedByControlKind) {
  LanguageGuard guard;
  QWidget window;
  window.setObjectName("frmTest");
  window.setWindowTitle("Test Window");
  auto make = [&](auto *widget, const char *name, const char *text) {
    widget->setObjectName(name);
    widget->setText(text);
    return widget;
  };
  auto *button = make(new QPushButton(&window), "btnLogin", "Login");
  auto *placeholder = make(new QPushButton(&window), "btn3", "Three");
  auto *tool = make(new QToolButton(&window), "btnTool", "Tool");
  auto *check = make(new QCheckBox(&window), "cbOption", "Option");
  auto *radio = make(new QRadioButton(&window), "rbChoice", "Choice");
  auto *label = make(new QLabel(&window), "lblInfo", "Info");
  auto *link = make(new QLabel(&window), "lblLink", "<a href=\"x\">Link</a>");
  auto *buttonLabel = make(new QLabel(&window), "lblAct", "Act");
  buttonLabel->setProperty("buttonLabel", true);
  auto *edit = make(new QLineEdit(&window), "edName", "typed");
  auto *nameless = make(new QPushButton(&window), "", "Nameless");
  auto *box = new QGroupBox("Group", &window);
  box->setObjectName("gbGroup");
  auto *nested = make(new QCheckBox(box), "cbNested", "Nested");
  auto *menu = new QMenu("File", &window);
  menu->setObjectName("miFile");
  auto *action = new QAction("Exit", &window);
  action->setObjectName("miExit");
  menu->addAction(action);
  auto *untouched = make(new QCheckBox(&window), "cbUntouched", "Untouched");

  CurrentLanguage().LoadFromText(u"d_frmTest_wnd_title:=Ventana\n"
                                 u"d_frmTest_btn_btnLogin:=Entrar\n"
                                 u"d_frmTest_btn_btn3:=Tres\n"
                                 u"d_frmTest_btn_speed_btnTool:=Herramienta\n"
                                 u"d_frmTest_chk_box_cbOption:=Opcion\n"
                                 u"D_FRMTEST_CHK_BOX_RBCHOICE:=Eleccion\n"
                                 u"d_frmTest_std_lbl_lblInfo:=Informacion\n"
                                 u"d_frmTest_link_lbl_lblLink:=<a href=\"x\">Enlace</a>\n"
                                 u"d_frmTest_btn_lbl_lblAct:=Actuar\n"
                                 u"d_frmTest_std_lbl_edName:=wrong kind\n"
                                 u"d_frmTest_grpbox_lbl_gbGroup:=Grupo\n"
                                 u"d_frmTest_chk_box_cbNested:=Anidado\n"
                                 u"d_frmTest_menu_item_miFile:=Archivo\n"
                                 u"d_frmTest_menu_item_miExit:=Salir\n"
                                 u"d_frmOther_chk_box_cbUntouched:=another window's key\n");
  // Running it twice gives the same texts as running it once.
  TranslateWindow(&window);
  TranslateWindow(&window); // harmless the second time
  EXPECT_EQ(window.windowTitle(), "Ventana");
  EXPECT_EQ(button->text(), "Entrar");
  EXPECT_EQ(placeholder->text(), "Three");
  EXPECT_EQ(tool->text(), "Herramienta");
  EXPECT_EQ(check->text(), "Opcion");
  EXPECT_EQ(radio->text(), "Eleccion");
  EXPECT_EQ(label->text(), "Informacion");
  EXPECT_EQ(link->text(), "<a href=\"x\">Enlace</a>");
  EXPECT_EQ(buttonLabel->text(), "Actuar");
  EXPECT_EQ(edit->text(), "typed");
  EXPECT_EQ(nameless->text(), "Nameless");
  EXPECT_EQ(box->title(), "Grupo");
  EXPECT_EQ(nested->text(), "Anidado");
  EXPECT_EQ(menu->title(), "Archivo");
  EXPECT_EQ(action->text(), "Salir");
  EXPECT_EQ(untouched->text(), "Untouched");

  // Back to English without a file: the translated texts stay.
  CurrentLanguage().Clear();
  // A cleared language has no keys, and controls without a key keep their current text, so the
  // Spanish text stays; going back needs a file that lists the English text, as the next lines do.
  TranslateWindow(&window);
  EXPECT_EQ(button->text(), "Entrar");
  // An English file that lists the English texts restores them.
  CurrentLanguage().LoadFromText(u"d_frmTest_btn_btnLogin:=Login\n");
  // TranslateAllWindows reaches this window although it was never shown.
  TranslateAllWindows();
  EXPECT_EQ(button->text(), "Login");
}

// What a screen reader reads follows the language: a control named by its
// caption takes the new caption, one with a name of its own ("Bold" for "B")
// takes that name's key, and English puts both back.
TEST(Language, ScreenReaderNamesFollowTheLanguage) {
  LanguageGuard guard;
  QWidget window;
  window.setObjectName("frmTest");
  auto *shadow = new QToolButton(&window);
  shadow->setObjectName("btnShadow");
  shadow->setText("&Shadow");
  shadow->setAccessibleName("Shadow");
  auto *bold = new QToolButton(&window);
  bold->setObjectName("tbBold");
  bold->setText("B");
  bold->setAccessibleName("Bold");
  auto *size = new QLineEdit(&window);
  size->setObjectName("cbFontSize");
  size->setAccessibleName("Font size");

  struct Case {
    const char16_t *file;
    const char *shadow, *bold, *size;
  };
  const Case cases[] = {{u"d_frmTest_btn_speed_btnShadow:=&Sombra\n"
                         u"d_frmTest_acc_name_tbBold:=Negrita\n"
                         u"d_frmTest_acc_name_cbFontSize:=Tamano de letra\n",
                         "Sombra", "Negrita", "Tamano de letra"},
                        {u"d_frmTest_btn_speed_btnShadow:=&Shadow\n"
                         u"d_frmTest_acc_name_tbBold:=Bold\n"
                         u"d_frmTest_acc_name_cbFontSize:=Font size\n",
                         "Shadow", "Bold", "Font size"}};
  for (const Case &c : cases) {
    CurrentLanguage().LoadFromText(c.file);
    TranslateWindow(&window);
    EXPECT_EQ(shadow->accessibleName(), c.shadow);
    EXPECT_EQ(bold->text(), "B");
    EXPECT_EQ(bold->accessibleName(), c.bold);
    EXPECT_EQ(size->accessibleName(), c.size);
  }
}

// "<missing>" is never a real text, so an absent key fails with a visible value. Each preference
// check box caption is looked up under d_frmPrefs_chk_box_ followed by its control name.
TEST(ShippedLanguages, EnglishListsEveryBuiltInTextAndEveryPreferenceCaption) {
  TLanguage english;
  english.LoadFromFile(ShippedLanguages() + "/English.txt");
  ASSERT_FALSE(english.Items().empty());
  for (const TLanguageItem &item : BuiltInTexts()) {
    SCOPED_TRACE(item.key.toStdString());
    EXPECT_EQ(english.Lookup(item.key, "<missing>"), item.value);
  }
  for (const TPreferenceFlag &flag : PreferenceFlags()) {
    SCOPED_TRACE(flag.controlName);
    EXPECT_EQ(english.Lookup(QLatin1String("d_frmPrefs_chk_box_") + QLatin1String(flag.controlName),
                             "<missing>"),
              QLatin1String(flag.caption));
  }
}

// Each of the six tooltip keys must give exactly the English sentence paired with it.
TEST(ShippedLanguages, EnglishNamesWhatEachNowPlayingButtonDoes) {
  // The buttons show one letter; their tooltips come from these keys.
  TLanguage english;
  english.LoadFromFile(ShippedLanguages() + "/English.txt");
  const std::pair<const char *, const char *> tips[] = {
      {"txt_msgr_now_playing_winamp", "Show the song Winamp is playing as your status"},
      {"txt_msgr_now_playing_foobar", "Show the song foobar2000 is playing as your status"},
      {"txt_msgr_now_playing_xmp", "Show the song XMPlay is playing as your status"},
      {"txt_msgr_now_playing_vlc", "Show what VLC is playing as your status"},
      {"txt_msgr_now_playing_itunes", "Show the song iTunes is playing as your status"},
      {"txt_msgr_now_playing_steam", "Show the game you are playing on Steam as your status"},
  };
  for (const auto &[key, text] : tips) {
    SCOPED_TRACE(key);
    EXPECT_EQ(english.Lookup(QString::fromLatin1(key), "<missing>"), QLatin1String(text));
  }
}

// Items are compared by position, so Spanish must list the same keys in the same order as English,
// not only the same set.
TEST(ShippedLanguages, SpanishTranslatesExactlyTheEnglishKeys) {
  TLanguage english, spanish;
  english.LoadFromFile(ShippedLanguages() + "/English.txt");
  spanish.LoadFromFile(ShippedLanguages() + "/Spanish.txt");
  ASSERT_EQ(spanish.Items().size(), english.Items().size());
  int translated = 0;
  for (size_t i = 0; i < english.Items().size(); ++i) {
    const TLanguageItem &en = english.Items()[i];
    const TLanguageItem &es = spanish.Items()[i];
    SCOPED_TRACE(en.key.toStdString());
    EXPECT_EQ(es.key, en.key);
    EXPECT_FALSE(es.value.isEmpty());
    // Texts that end in a blank are followed by more text; the translation too.
    EXPECT_EQ(es.value.endsWith(u' '), en.value.endsWith(u' '));
    translated += es.value != en.value;
  }
  // More than 90% of the texts must differ from English; with 200 entries, 200 * 9 / 10 = 180, so
  // at least 181 must be translated.
  EXPECT_GT(translated, int(english.Items().size()) * 9 / 10);
  EXPECT_EQ(spanish.Lookup(u"txt_chat_welcome", ""), QString::fromUtf8("Bienvenido al chat"));
  // The shipped folder holds exactly these two language files.
  EXPECT_EQ(LanguageNames(ShippedLanguages()), (QStringList{"English", "Spanish"}));
}

// The widths are fixed pixel values per language; Spanish gets wider controls than English, and
// changing a layout means changing these numbers too.
TEST(Language, RoomWidthsFollowTheLanguage) {
  const TRoomWidths spanish = RoomWidthsForLanguage("Spanish");
  const TRoomWidths other = RoomWidthsForLanguage("English");
  EXPECT_EQ(spanish.addButton, 51);
  EXPECT_EQ(spanish.displayPicturesButton, 95);
  EXPECT_EQ(spanish.userTalkingTime, 251);
  EXPECT_EQ(spanish.ownTalkingTime, 198);
  EXPECT_EQ(other.blockButton, 41);
  EXPECT_EQ(other.displayPicturesButton, 85);
  EXPECT_EQ(other.userTalkingTime, 161);
  EXPECT_EQ(other.ownTalkingTime, 138);
}
