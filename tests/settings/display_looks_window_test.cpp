// The display-effect windows: name effects, tattoo selector, shadow editor,
// zoom, display backgrounds, the smiley picker, and the shared state that
// keeps the windows' Shadow and Tattoo buttons in step.

#include "markup/CSmileys.h"
#include "settings/CDisplayStyles.h"
#include "settings/ULanguage.h"
#include "settings/ui/CDisplayLooks.h"
#include "settings/ui/FColourEffects.h"
#include "settings/ui/FDisplayBackground.h"
#include "settings/ui/FShadowEditor.h"
#include "settings/ui/FSmileyPreview.h"
#include "settings/ui/FTattoo.h"
#include "settings/ui/FUsernameFade.h"
#include "settings/ui/FZoom.h"
#include "settings/ui/UTranslateWindow.h"

#include "support/HtmlViewTesting.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// The stored picture number 30 has no matching entry, so the picture list falls back to "None".
// Ticking one of fade or picture unticks the other, and reject() still copies every value back
// into the settings before OnClosed runs.
TEST(UsernameEffects, FadeAndPictureExcludeEachOtherAndEveryValueGoesBackAtClose) {
  QTemporaryDir folder;
  TFormattingSettings values;
  // The stored picture number is outside the list, so the window must not select an entry for it.
  values.usernameBG = "30"; // not a picture of the list
  values.usernameBGOn = true;
  TfrmUsernameFade window(values, folder.path());
  EXPECT_EQ(window.cbPicture->currentText(), "None");

  window.cbUseFade->setChecked(true);
  EXPECT_FALSE(window.cbUsePicture->isChecked());
  window.cbUsePicture->setChecked(true);
  EXPECT_FALSE(window.cbUseFade->isChecked());

  window.ChooseColour = [](const QColor &) { return QColor(0x11, 0x22, 0x33); };
  window.shpTo->click();
  // The picture is chosen after picture use was ticked last, so at close usernameFade is false and
  // usernameBGOn stays true.
  window.cbPicture->setCurrentIndex(5);
  window.cbShadow->setChecked(true);
  int closed = 0;
  window.OnClosed = [&] {
    ++closed;
    // The values are back before the settings are written.
    EXPECT_EQ(values.usernameBG, "5");
  };
  // OnClosed runs exactly once, and by then the picked fade colour, picture and shadow flag are
  // already in values; the fade-from colour keeps its default because only the "to" swatch was
  // clicked.
  window.reject(); // closing any way hands the values back
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(values.usernameFadeTo, QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(values.usernameFadeFrom, QColor(0x80, 0x00, 0x80));
  EXPECT_FALSE(values.usernameFade);
  EXPECT_TRUE(values.usernameBGOn);
  EXPECT_TRUE(values.usernameShadowEnabled);
}

// Only pictures 7, 13 and 2 exist on disk. Each case checks the sample's text colour and whether a
// background image is set: 0 means no picture, and 9 is a number whose file is missing, so both
// give black text and no image.
TEST(UsernameEffects, TheSampleShowsThePictureWithItsNameColour) {
  QTemporaryDir folder;
  // The files only need to exist, so a GIF header alone is enough content.
  for (const char *n : {"7", "13", "2"})
    WriteFile(folder.filePath(QStringLiteral("IDBackgrounds/%1.gif").arg(n)), "GIF89a");
  TFormattingSettings values;
  TfrmUsernameFade window(values, folder.path());
  const struct {
    int picture;
    QColor text;
    bool shown;
  } cases[] = {
      {7, QColor(0x40, 0x40, 0x40), true},
      {2, QColor(0xFF, 0xFF, 0xFF), true},
      {0, QColor(0, 0, 0), false},
      {9, QColor(0, 0, 0), false}, // 9 is missing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.picture);
    window.cbPicture->setCurrentIndex(c.picture);
    EXPECT_EQ(window.SampleTextColour(), c.text);
    EXPECT_EQ(!window.SamplePicture().isEmpty(), c.shown);
    EXPECT_EQ(window.lblSample->styleSheet().contains("background-image"), c.shown);
  }
  // Picture 13 takes the colour other members see it drawn in.
  window.cbPicture->setCurrentIndex(13);
  // Both checks together rule out the black and white used by the other pictures, so picture 13
  // gets a colour of its own.
  EXPECT_NE(window.SampleTextColour(), QColor(0, 0, 0));
  EXPECT_NE(window.SampleTextColour(), QColor(0xFF, 0xFF, 0xFF));
}

// The grid is 10 rows by 23 columns and fills column by column, so cell (row 0, column 1) is index
// 1 × 10 + 0 = 10, the eleventh character. Row 10 is past the last row and is ignored.
TEST(TattooSelector, ACellBecomesTheTattooAndUseOrCancelSwitchesIt) {
  TTattooSettings tattoo;
  TfrmTattoo window(tattoo);
  QList<bool> switched;
  window.OnSwitched = [&](bool on) { switched << on; };
  window.Open();
  EXPECT_EQ(window.grdTattoo->rowCount(), 10);
  EXPECT_EQ(window.grdTattoo->columnCount(), 23);
  window.CellClicked(0, 1); // column 1, row 0: the eleventh character
  EXPECT_EQ(tattoo.str, ",");
  EXPECT_EQ(window.lblPreview->text(), ",");
  window.CellClicked(10, 0); // outside the grid: nothing
  EXPECT_EQ(tattoo.str, ",");

  // The font dialog is replaced by a stub. It must receive the tattoo's current font (Webdings
  // 14), and the style it returns is copied into the tattoo settings and the grid font.
  window.EditFont = [](const TDisplayStyle &current) {
    EXPECT_EQ(current.face, "Webdings");
    EXPECT_EQ(current.size, 14);
    return std::optional<TDisplayStyle>(
        TDisplayStyle{"Wingdings", 18, QColor(0xFF, 0, 0), false, true, false});
  };
  window.btnChangeFont->click();
  EXPECT_EQ(tattoo.fontName, "Wingdings");
  EXPECT_EQ(tattoo.fontSize, 18);
  EXPECT_FALSE(tattoo.bold);
  EXPECT_TRUE(tattoo.italic);
  EXPECT_EQ(window.grdTattoo->font().family(), QFont("Wingdings").family());

  // Use switches the tattoo on and hides the selector. Cancel on a second opening switches it off,
  // and OnSwitched sees each change in order.
  window.btnUse->click();
  EXPECT_TRUE(tattoo.enabled);
  EXPECT_FALSE(window.isVisible());
  window.Open();
  window.btnCancel->click();
  EXPECT_FALSE(tattoo.enabled);
  EXPECT_EQ(switched, (QList<bool>{true, false}));
}

// A new TDisplayLooks over fresh settings, a fresh room look and a temporary folder is built for
// every test, and the fixture counts each OnOutgoingChanged call.
class DisplayLooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    looks = std::make_unique<TDisplayLooks>(settings, roomLook, folder.path(),
                                            folder.filePath("Backgrounds.ini"));
    looks->OnOutgoingChanged = [this] { ++outgoing; };
  }
  QTemporaryDir folder;
  TSettings settings;
  TRoomLook roomLook;
  std::unique_ptr<TDisplayLooks> looks;
  int outgoing = 0;
};

// Clicking the button down does not switch the tattoo on. It emits tattooChanged(false) to pop
// every button back up and opens the selector, and only Use sends true. Use and the later click-up
// each report one outgoing change, which gives 2.
TEST_F(DisplayLooksTest, TattooButtonsStayUpUntilTheSelectorIsUsed) {
  QSignalSpy states(looks.get(), &TDisplayLooks::tattooChanged);
  looks->TattooButtonClicked(true);
  // Clicked down, the button goes back up and the selector opens.
  ASSERT_EQ(states.count(), 1);
  EXPECT_FALSE(states.takeFirst().at(0).toBool());
  EXPECT_TRUE(looks->TattooWindow().isVisible());
  looks->TattooWindow().btnUse->click();
  ASSERT_EQ(states.count(), 1);
  EXPECT_TRUE(states.takeFirst().at(0).toBool());
  EXPECT_TRUE(looks->Tattoo());
  // Clicked up: off, every button up.
  looks->TattooButtonClicked(false);
  ASSERT_EQ(states.count(), 1);
  EXPECT_FALSE(states.takeFirst().at(0).toBool());
  EXPECT_FALSE(settings.tattoo.enabled);
  EXPECT_EQ(outgoing, 2);
}

// None of the three effect windows exists as a top-level widget until its first opening, which the
// object-name search over the application's top-level widgets shows.
TEST_F(DisplayLooksTest, TheEffectWindowsAreMadeWhenFirstOpened) {
  const auto made = [](const char *name) {
    for (QWidget *window : QApplication::topLevelWidgets())
      if (window->objectName() == QLatin1String(name))
        return true;
    return false;
  };
  for (const char *name : {"frmDisplayBackground", "frmShadowEditor", "frmTattoo"})
    EXPECT_FALSE(made(name)) << name;
  looks->TattooButtonClicked(true);
  looks->ShowBackgrounds();
  looks->EditShadow("chat");
  for (const char *name : {"frmDisplayBackground", "frmShadowEditor", "frmTattoo"})
    EXPECT_TRUE(made(name)) << name;
}

// Opening the editor with the room shadow button fills it from the room look and targets "chat".
// Closing it writes the style and colour back into roomLook and emits textShadowChanged a second
// time, with true.
TEST_F(DisplayLooksTest, TheShadowEditorStoresInTheTargetItWasOpenedFor) {
  QSignalSpy states(looks.get(), &TDisplayLooks::textShadowChanged);
  roomLook.shadowColour = QColor(0x10, 0x20, 0x30);
  looks->ShadowButtonClicked(true);
  EXPECT_TRUE(roomLook.shadow);
  TfrmShadowEditor &editor = looks->ShadowWindow();
  ASSERT_TRUE(editor.isVisible());
  EXPECT_EQ(editor.Target(), "chat");
  EXPECT_EQ(editor.ChosenColour(), QColor(0x10, 0x20, 0x30));
  EXPECT_TRUE(editor.rbStandard->isChecked());
  editor.rbHeavy->setChecked(true);
  editor.ChooseColour = [](const QColor &) { return QColor(0xAA, 0xBB, 0xCC); };
  editor.shpColour->click();
  editor.close();
  EXPECT_EQ(roomLook.shadowType, "Heavy");
  EXPECT_EQ(roomLook.shadowColour, QColor(0xAA, 0xBB, 0xCC));
  // Closing for "chat" sets every conversation's button to the room's.
  ASSERT_EQ(states.count(), 2);
  EXPECT_TRUE(states.at(1).at(0).toBool());

  // The stored type is lower case, yet the letterpress option is checked, so the type matches
  // whatever its case. A "user" target writes into the formatting settings and leaves the room
  // look's "Heavy" as it was.
  settings.formatting.userShadowType = "letterpress";
  looks->EditShadow("user");
  // Opened from the modal name effects window, it must take input itself.
  EXPECT_EQ(editor.windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(editor.rbLetterpress->isChecked());
  EXPECT_EQ(editor.ChosenColour(), QColor(0, 0, 0));
  editor.rbStandard->setChecked(true);
  editor.close();
  EXPECT_EQ(settings.formatting.userShadowType, "Standard");
  EXPECT_EQ(roomLook.shadowType, "Heavy");

  // Turning the room shadow off also hides an open editor and emits false last.
  looks->ShadowButtonClicked(false);
  EXPECT_FALSE(roomLook.shadow);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_FALSE(states.last().at(0).toBool());
}

TEST_F(DisplayLooksTest, BackgroundsFollowTheEngineAndTheSeasonalMode) {
  const QString picture = folder.filePath("b.png");
  WriteFile(picture, "png");
  WriteFile(folder.filePath("xmascefbg.png"), "png"); // found without regard to case
  looks->Backgrounds().image = picture;
  looks->Backgrounds().pm = false;
  bool cef = true, seasonal = false;
  looks->UsesCef = [&] { return cef; };
  looks->SeasonalMode = [&] { return seasonal; };
  EXPECT_TRUE(looks->CurrentBackgrounds().room.contains("/b.png"));
  EXPECT_EQ(looks->CurrentBackgrounds().conversation, "#F4F4F4");
  seasonal = true;
  EXPECT_TRUE(looks->CurrentBackgrounds().room.contains("/xmascefbg.png"));
  EXPECT_TRUE(looks->CurrentBackgrounds().conversation.contains("/xmascefbg.png"));
  cef = false;
  EXPECT_TRUE(looks->CurrentBackgrounds().room.startsWith("url('file://"));
  EXPECT_TRUE(looks->CurrentBackgrounds().room.contains("/b.png"));
}

// The slider holds ten times the factor: 1.5 shows as 15, moving to -3 hands on -0.3, and Reset
// hands on 0.0. Setting the value while opening sends nothing, so only the two user changes reach
// the callback.
TEST(ZoomWindow, TheSliderShowsItsPercentageAndHandsOnTheFactor) {
  TfrmZoom window;
  QList<double> factors;
  window.ShowZoom(
      1.5, [&](double f) { factors << f; }, QPoint(300, 400));
  EXPECT_EQ(window.tbZoom->value(), 15);
  EXPECT_EQ(window.lblPercent->text(), "250%");
  EXPECT_TRUE(factors.isEmpty()); // opening is not a change
  window.tbZoom->setValue(-3);
  EXPECT_EQ(window.lblPercent->text(), "-60%");
  window.btnReset->click();
  EXPECT_EQ(window.lblPercent->text(), "100%");
  EXPECT_EQ(factors, (QList<double>{-0.3, 0.0}));
  EXPECT_EQ(window.tbZoom->minimum(), -10);
  EXPECT_EQ(window.tbZoom->maximum(), 20);
}

// Every choice calls ApplyBackgrounds at once. A missing picture clears the image but still
// applies. The sequence of two more picks and the right-alignment choice brings the count to 5,
// and by the close the count is 6.
TEST(DisplayBackgroundsWindow, ChoicesApplyAtOnceAndClosingWritesTheFile) {
  QTemporaryDir folder;
  const QString file = folder.filePath("Backgrounds.ini");
  const QString picture = folder.filePath("p.jpg");
  WriteFile(picture, "jpg");
  TBackgroundSettings settings;
  TfrmDisplayBackground window(settings, file);
  int applied = 0;
  window.ApplyBackgrounds = [&] { ++applied; };
  QString chosen = picture;
  window.ChoosePicture = [&] { return chosen; };
  window.show();
  window.btnSelectImage->click();
  EXPECT_EQ(settings.image, picture);
  EXPECT_EQ(applied, 1);
  chosen = folder.filePath("missing.png");
  window.btnSelectImage->click();
  EXPECT_TRUE(settings.image.isEmpty());
  EXPECT_EQ(applied, 2);
  window.btnSelectImage->click();
  chosen = picture;
  window.btnSelectImage->click();
  window.rbHRight->click();
  EXPECT_TRUE(settings.hRight);
  EXPECT_EQ(applied, 5);
  window.cbPM->setChecked(false);
  // Closing writes the settings to the file, so a fresh TBackgroundSettings loaded from it
  // compares equal, including the unticked PM box.
  window.btnClose->click();
  EXPECT_EQ(applied, 6);
  TBackgroundSettings saved;
  saved.Load(file);
  EXPECT_EQ(saved, settings);
  EXPECT_FALSE(saved.pm);
  EXPECT_TRUE(saved.hRight);
  window.btnClear->click();
  EXPECT_TRUE(settings.image.isEmpty());
}

// Links have the form "smiley:a<index>" with a zero-based index into the catalogue. Index 5 is
// past the two entries and a non-smiley link is ignored. "a1" picks ":D", hands it on with the
// picker's tag 7, and finishes the dialog once.
TEST(SmileyPickerWindow, AClickedEntryHandsItsCodeAndTagAndCloses) {
  QTemporaryDir folder;
  TSmileys smileys;
  smileys.SetProgramFolder(folder.path());
  smileys.AddSmiley(":)", "{path}\\Smileys\\smile.rtf", false);
  smileys.AddSmiley(":D", "{path}\\Smileys\\grin.rtf", false);
  auto picker = std::make_unique<TfrmSmileyPreview>(smileys, TRenderingEngine::CEF, folder.path());
  picker->tag = 7;
  QStringList picked;
  picker->OnPicked = [&](const QString &code, int tag) {
    picked << code + u'/' + QString::number(tag);
  };
  QSignalSpy finished(picker.get(), &QDialog::finished);
  picker->LinkClicked("smiley:a5");
  picker->LinkClicked("http://example.com/");
  EXPECT_TRUE(picked.isEmpty());
  EXPECT_EQ(finished.count(), 0);
  picker->LinkClicked("smiley:a1");
  EXPECT_EQ(picked, QStringList{":D/7"});
  EXPECT_EQ(finished.count(), 1);
}

// The picker goes above the pointer when there is room: 500 − 200 = 300. If 150 − 200 would be
// negative, it stays at the pointer's height. A pointer above the screen top, at −40, is clamped
// to 0.
TEST(SmileyPickerWindow, PlacedAtThePointerAboveIt) {
  const struct {
    QPoint pointer;
    int height;
    QPoint place;
  } cases[] = {
      {{100, 500}, 200, {100, 300}},
      {{100, 150}, 200, {100, 150}}, // taller than the room above the pointer
      {{100, -40}, 200, {100, 0}},   // a negative height counts as 0
  };
  for (const auto &c : cases)
    EXPECT_EQ(SmileyPickerPlace(c.pointer, c.height), c.place);
}

// The codes and the file path carry markup and event handlers. The page must show them only as
// text, so no handler ever sets window.pwned, all three entries still render as img.smile, and the
// first title holds the raw code.
TEST(SmileyPickerWindow, AHostileCatalogueNeverRunsScript) {
  QTemporaryDir folder;
  WriteFile(folder.filePath("Smileys/ok.gif"), "GIF89a");
  TSmileys smileys;
  smileys.SetProgramFolder(folder.path());
  smileys.AddSmiley("\"><img src=x onerror=\"window.pwned=1\">", "{path}\\Smileys\\ok.rtf", false);
  smileys.AddSmiley(":x", "{path}\\Smileys\\a\" onerror=\"window.pwned=2\" x=\".rtf", false);
  smileys.AddSmiley("</a><script>window.pwned=3</script>", "{path}\\Smileys\\c.rtf", false);
  TfrmSmileyPreview picker(smileys, TRenderingEngine::CEF, folder.path());
  picker.show();
  // The picker loads its page a second after it shows, once its view is up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker.wbSmileys->IsReady(); }, kHtmlViewWait));
  picker.LoadPage();
  // Scripts wait for the page to load; the entries' own handlers get a moment.
  EXPECT_EQ(Evaluate(*picker.wbSmileys, "document.readyState").toString(), "complete");
  // The short wait gives any injected onerror handler time to fire before the check.
  QTest::qWait(300);
  EXPECT_EQ(Evaluate(*picker.wbSmileys, "typeof window.pwned").toString(), "undefined");
  EXPECT_EQ(Evaluate(*picker.wbSmileys, "document.querySelectorAll('img.smile').length").toInt(),
            3);
  EXPECT_EQ(Evaluate(*picker.wbSmileys, "document.querySelector('img.smile').getAttribute('title')")
                .toString(),
            "\"><img src=x onerror=\"window.pwned=1\">");
  // A click on an entry reaches the picker, not the outside.
  QStringList picked;
  picker.OnPicked = [&](const QString &code, int) { picked << code; };
  // The trailing "0" gives the script a plain return value. The click on the second entry must
  // reach OnPicked with ":x".
  Evaluate(*picker.wbSmileys, "document.querySelectorAll('a.hlink')[1].click(); 0");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }, kHtmlViewWait));
  EXPECT_EQ(picked, QStringList{":x"});
}

// Every window must have a title, and each named child that is not a Qt-internal widget or a label
// must expose a non-empty accessible name.
TEST(DisplayEffectWindows, EveryControlHasAnAccessibleName) {
  QTemporaryDir folder;
  TSettings settings;
  TRoomLook roomLook;
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  TfrmUsernameFade names(settings.formatting, folder.path());
  for (QWidget *top :
       std::initializer_list<QWidget *>{&looks.BackgroundsWindow(), &looks.ShadowWindow(),
                                        &looks.TattooWindow(), looks.frmZoom, &names}) {
    SCOPED_TRACE(top->objectName().toStdString());
    top->show();
    EXPECT_FALSE(top->windowTitle().isEmpty());
    for (QWidget *widget : top->findChildren<QWidget *>()) {
      if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")) ||
          widget->inherits("QLabel"))
        continue;
      QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(face, nullptr);
      EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
    }
    top->hide();
  }
}

// After Spanish is loaded, windows built afterwards read the language in their constructors. The
// long-lived windows owned by TDisplayLooks change only when TranslateWindow is called, in both
// directions.
TEST(DisplayEffectWindows, TheShippedLanguagesTranslateThemBothWays) {
  QTemporaryDir folder;
  TSettings settings;
  TRoomLook roomLook;
  TDisplayLooks looks(settings, roomLook, folder.path(), folder.filePath("Backgrounds.ini"));
  TSmileys smileys;
  const QString languages = QStringLiteral(KIVORA_SOURCE_DIR "/data/Languages");
  LoadLanguage(languages, "Spanish");
  // Windows made for each opening take the language themselves.
  TfrmUsernameFade names(settings.formatting, folder.path());
  TfoSpecialEffects effects(folder.path(), smileys);
  const std::pair<QAbstractButton *, const char *> made[] = {
      {names.btnDone, "Hecho"}, {effects.rbChunky, "Alternar por tramos"}};
  for (const auto &[control, text] : made)
    EXPECT_EQ(control->text(), QString::fromUtf8(text));
  // Long-lived windows follow a change of language.
  const std::pair<QWidget *, const char *> windows[] = {
      {&looks.BackgroundsWindow(), "Fondos de pantalla"},
      {&looks.ShadowWindow(), "Sombra"},
      {&looks.TattooWindow(), "Selector de tatuaje"},
      {looks.frmZoom, "Nivel de zoom"}};
  for (const auto &[window, title] : windows)
    TranslateWindow(window);
  EXPECT_EQ(looks.ShadowWindow().rbHeavy->text(), "Gruesa");
  EXPECT_EQ(looks.BackgroundsWindow().cbPM->text(),
            QString::fromUtf8("Aplicar también a las ventanas de mensajes privados"));
  for (const auto &[window, title] : windows)
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(title));
  LoadLanguage(languages, "English");
  for (const auto &[window, title] : windows)
    TranslateWindow(window);
  EXPECT_EQ(looks.ShadowWindow().rbHeavy->text(), "Heavy");
  EXPECT_EQ(looks.TattooWindow().windowTitle(), "Tattoo Selector");
  EXPECT_EQ(looks.BackgroundsWindow().btnSelectImage->text(), "Select Image..");
  // The language is process-wide, so it is cleared to keep later tests on the built-in texts.
  CurrentLanguage().Clear();
}

} // namespace
