// The colour effects window: the colour list rules, the mixer, the kind and
// its preview, presets and the fade-file import.

#include "markup/CSmileys.h"
#include "markup/display/CBriskEdit.h"
#include "settings/CSettings.h"
#include "settings/ui/FColourEffects.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// Builds the window on an empty temporary folder and replaces its prompt, message and
// random-channel hooks with lambdas. No real dialog opens, and each question and message is
// recorded for the checks.
class SpecialEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<TfoSpecialEffects>(folder.path(), smileys);
    // Records each prompt as "title|prompt" and answers with whatever the test last put in answer,
    // where nullopt stands for a cancelled prompt.
    window->AskText = [this](const QString &title, const QString &prompt,
                             const QString &) -> std::optional<QString> {
      asked << title + u'|' + prompt;
      return answer;
    };
    window->ShowMessage = [this](const QString &text) { messages << text; };
    // Each call hands out the next channel value (0, 1, 2 and so on), so two random colours come
    // out as #000102 and #030405.
    window->RandomChannel = [this] { return channel++ % 255; };
  }
  // Reads the list back through the comma text the window hands its caller, dropping the empty
  // part after the trailing comma.
  QStringList Colours() const { return window->ColoursText().split(u',', Qt::SkipEmptyParts); }

  QTemporaryDir folder;
  TSmileys smileys;
  std::unique_ptr<TfoSpecialEffects> window;
  std::optional<QString> answer;
  QStringList asked, messages;
  int channel = 0;
};

TEST_F(SpecialEffectsTest, TheColourListHoldsAtMost20AndRemovesByItsSelection) {
  window->SetColours("#FF0000,#00FF00,#0000FF");
  // The label shows the number of listed colours in brackets and follows each change.
  EXPECT_EQ(window->lblColours->text(), "Colours (3)");
  window->SetCurrentColour(QColor(0x12, 0x34, 0x56));
  window->btnAddColour->click();
  // Add appends the mixer's current colour at the end of the list.
  EXPECT_EQ(Colours().last(), "#123456");

  // Remove with nothing selected selects the last entry only.
  window->lbColours->clearSelection();
  // With no current row, the first Remove only selects the last entry, so the count stays at 4.
  window->lbColours->setCurrentRow(-1);
  window->btnRemoveColour->click();
  EXPECT_EQ(Colours().size(), 4);
  EXPECT_EQ(window->lbColours->currentRow(), 3);
  // Removing an entry selects the one before it.
  window->btnRemoveColour->click();
  EXPECT_EQ(Colours(), (QStringList{"#FF0000", "#00FF00", "#0000FF"}));
  EXPECT_EQ(window->lbColours->currentRow(), 2);
  // Removing the first selects the one that is now second.
  window->lbColours->setCurrentRow(0);
  window->btnRemoveColour->click();
  EXPECT_EQ(Colours(), (QStringList{"#00FF00", "#0000FF"}));
  EXPECT_EQ(window->lbColours->currentRow(), 1);

  window->btnClearColours->click();
  EXPECT_EQ(window->lblColours->text(), "Colours (0)");
  // Clicks past the limit of 20 are ignored, so 25 clicks leave 20.
  for (int i = 0; i < 25; ++i)
    window->btnAddColour->click();
  EXPECT_EQ(Colours().size(), 20);
}

TEST_F(SpecialEffectsTest, AddRandomChecksTheAmount) {
  window->SetColours("#FF0000");
  answer = std::nullopt; // cancelled
  // A cancelled prompt changes nothing but still counts as one question asked.
  window->btnAddRandom->click();
  EXPECT_EQ(Colours().size(), 1);
  EXPECT_EQ(asked, QStringList{"Amount|Amount of Colours"});
  answer = "abc";
  window->btnAddRandom->click();
  answer = "20";
  // One colour is already listed, so 20 more would make 21 and is refused with the limit message.
  window->btnAddRandom->click();
  EXPECT_EQ(messages, (QStringList{"Invalid count value!", "You cannot exceed 20 colours."}));
  answer = "2";
  window->btnAddRandom->click();
  // Valid amounts append that many random colours after the existing ones.
  EXPECT_EQ(Colours(), (QStringList{"#FF0000", "#000102", "#030405"}));
}

TEST_F(SpecialEffectsTest, TheKindRedrawsThePreviewAndTheCallerTakesItBack) {
  window->SetColours("#FF0000,#0000FF");
  const QString bars(131, u'|');
  EXPECT_TRUE(window->IsBlend());
  EXPECT_EQ(window->PreviewText(), "<fade #FF0000,#0000FF>" + bars + "</fade>");
  // Ticking the radio button alone is enough to redraw the preview.
  window->rbAlternate->setChecked(true);
  EXPECT_EQ(window->PreviewText(), "<alt #FF0000,#0000FF>" + bars + "</alt>");
  window->SetKind(false, true);
  EXPECT_TRUE(window->IsChunky());
  EXPECT_FALSE(window->IsBlend());
  // A chunky preview starts with the first colour's escape instead of a tag, and the preview box
  // still holds text.
  EXPECT_TRUE(window->PreviewText().startsWith("\x1b[#FF0000m"));
  EXPECT_FALSE(window->reBlend->toPlainText().isEmpty());
  // After OK the dialog result is Accepted and the colour list is still there for the caller to
  // read.
  window->btnOK->click();
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_EQ(window->ColoursText(), "#FF0000,#0000FF");
}

TEST_F(SpecialEffectsTest, TheMixerPicksColoursAndShowsTheirValues) {
  window->SetCurrentColour(QColor(0xFF, 0x80, 0x00));
  // The hex button shows its caption and the colour on two lines, and the labels below show the
  // channels, hue, saturation and lightness of the same colour.
  EXPECT_EQ(window->btnHex->text(), "Hex:\n#FF8000");
  const std::pair<QLabel *, const char *> labels[] = {
      {window->lblR, "R: 255"}, {window->lblG, "G: 128"},  {window->lblB, "B: 0"},
      {window->lblH, "H: 8"},   {window->lblS, "S: 100%"}, {window->lblL, "L: 50%"}};
  for (const auto &[label, text] : labels)
    EXPECT_EQ(label->text(), QLatin1String(text));

  // A "$" prefix is accepted like "#", and the hex digits may be lower case.
  answer = "$00ff00";
  window->btnHexClick();
  EXPECT_EQ(window->CurrentColour(), QColor(0, 0xFF, 0));
  EXPECT_EQ(asked.last(), "Enter new hex colour value|Modify internal hex");
  // Anything other than six hex digits after the prefix sets black.
  answer = "12345";
  window->btnHexClick();
  EXPECT_EQ(window->CurrentColour(), QColor(0, 0, 0)) << "not six digits: black";

  // Near the left or top edge a pick is black; the marker sits 2 pixels up
  // and left of the pointer.
  window->imgPalette->PickAt(QPoint(1, 100));
  EXPECT_EQ(window->CurrentColour(), QColor(0, 0, 0));
  window->imgPalette->PickAt(QPoint(100, 50));
  // An inner pick takes the palette picture's own pixel at that point.
  EXPECT_EQ(window->CurrentColour(), window->imgPalette->Picture().pixelColor(100, 50));
  EXPECT_EQ(window->imgPalette->Marker(), QPoint(98, 48));
  // The saturation marker is checked at a fixed position.
  EXPECT_EQ(window->imgSaturation->Marker(), QPoint(126, 126));
  // The brightness picture runs from white through the colour to black.
  const QImage &bright = window->imgBrightness->Picture();
  EXPECT_EQ(bright.pixelColor(10, 0), QColor(Qt::white));
  EXPECT_EQ(bright.pixelColor(10, 253), QColor(Qt::black));
  EXPECT_EQ(bright.pixelColor(10, 127), window->CurrentColour());
}

TEST_F(SpecialEffectsTest, PresetsAreSavedLoadedAndDeleted) {
  window->SetColours("#FF0000,#FFFF00");
  window->cbPresetName->setEditText("Fire");
  // Pressing save writes both files at once, with the name in one and the colours followed by a
  // comma in the other.
  window->btnSavePreset->click();
  EXPECT_EQ(ReadFile(folder.filePath("Config/PresetNames.txt")), "Fire\r\n");
  EXPECT_EQ(ReadFile(folder.filePath("Config/PresetColours.txt")), "#FF0000,#FFFF00,\r\n");
  EXPECT_EQ(window->cbPresetName->currentText(), "Fire");

  // A second window on the same folder reads the saved preset while it is being built.
  TfoSpecialEffects second(folder.path(), smileys);
  ASSERT_EQ(second.cbPresetName->count(), 1);
  // Emitting activated as a user pick would loads that preset's colours into the list.
  emit second.cbPresetName->activated(0);
  EXPECT_EQ(second.ColoursText(), "#FF0000,#FFFF00");
  second.cbPresetName->setEditText("FIRE");
  // Delete matches the typed name without regard to case and rewrites the names file at once, here
  // leaving it empty.
  second.btnDeletePreset->click();
  EXPECT_EQ(second.cbPresetName->count(), 0);
  EXPECT_EQ(ReadFile(folder.filePath("Config/PresetNames.txt")), "");
}

TEST_F(SpecialEffectsTest, ImportReadsTheFadeFileUnderTheDrive) {
  // Points the search at a folder that does not yet hold a fade file.
  window->ImportDrive = folder.filePath("drive_c");
  window->SetColours("#111111");
  window->rbAlternate->setChecked(true);
  window->ImportFadeFile();
  EXPECT_EQ(messages, QStringList{"No Q!Sonet fade file found!"});
  EXPECT_EQ(window->ColoursText(), "#111111");

  QByteArray fade = "ff0000\r\nbad\r\n00ff00\r\n#0000ff\r\n";
  for (int i = 0; i < 30; ++i)
    fade += "abcdef\r\n";
  // Only the third candidate place exists, so the search has to look past the first two.
  WriteFile(folder.filePath("drive_c/Program Files (x86)/Q!Sonet/Fade.txt"), fade);
  window->ImportFadeFile();
  const QStringList colours = Colours();
  ASSERT_EQ(colours.size(), 20);
  // "bad" and "#0000ff" are skipped, so two colours are taken and then eighteen of the thirty
  // "abcdef" lines fill the list to 20. The import replaced "#111111" and switched the kind from
  // alternate back to blend.
  EXPECT_EQ(colours.mid(0, 3), (QStringList{"#FF0000", "#00FF00", "#ABCDEF"}));
  EXPECT_TRUE(window->IsBlend());
}

TEST_F(SpecialEffectsTest, EveryControlHasAnAccessibleName) {
  window->show();
  // Unnamed widgets, Qt's internal ones with the qt_ prefix, labels and group boxes are left out
  // of the check.
  for (QWidget *widget : window->findChildren<QWidget *>()) {
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")) ||
        widget->inherits("QLabel") || widget->inherits("QGroupBox"))
      continue;
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(face, nullptr);
    // A failure names the widget, so the one missing an accessible name can be found.
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << widget->objectName().toStdString();
  }
}

} // namespace

namespace {

TEST(ColourEffectsOfTheUser, OKStoresTheListAndKindInTheSettingsCancelLeavesThem) {
  QTemporaryDir folder;
  TSmileys smileys;
  TFormattingSettings settings;
  settings.blendSelection = "#FF0000,#00FF00";
  settings.blend = false; // alternate
  auto answerWith = [](bool accept) {
    // The zero-delay timer runs inside the modal dialog's own event loop. It checks the loaded
    // settings, changes the kind and colours, and then presses OK or Cancel.
    QTimer::singleShot(0, [accept] {
      auto *window = dynamic_cast<TfoSpecialEffects *>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->rbAlternate->isChecked());
      EXPECT_EQ(window->ColoursText(), "#FF0000,#00FF00");
      window->rbChunky->setChecked(true);
      window->btnClearColours->click();
      window->SetColours("#0000FF");
      (accept ? window->btnOK : window->btnCancel)->click();
    });
  };
  answerWith(false);
  // Cancel makes EditColourEffects return false and leaves every setting as it was, specEff
  // included.
  EXPECT_FALSE(EditColourEffects(settings, folder.path(), smileys, nullptr));
  EXPECT_EQ(settings.blendSelection, "#FF0000,#00FF00");
  EXPECT_FALSE(settings.chunkyBlend);
  EXPECT_FALSE(settings.specEff);
  answerWith(true);
  EXPECT_TRUE(EditColourEffects(settings, folder.path(), smileys, nullptr));
  // OK stores the new list and kind. Chunky replaces alternate, so blend stays false.
  EXPECT_EQ(settings.blendSelection, "#0000FF");
  EXPECT_TRUE(settings.chunkyBlend);
  EXPECT_FALSE(settings.blend);
  // OK puts the effect on the user's posts.
  EXPECT_TRUE(settings.specEff);
}

} // namespace
