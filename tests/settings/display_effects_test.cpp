// The rules behind the display effects: background values, the tattoo grid,
// zoom levels, shadow kinds, the smiley picker's page and the files of the
// backgrounds and the room's look.

#include "markup/CSmileys.h"
#include "settings/CBackgrounds.h"
#include "settings/CChatIniFile.h"
#include "settings/CRoomLook.h"
#include "settings/UDisplayEffects.h"
#include "settings/USmileyPicker.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// Writes two small files for the tests to use as pictures. Their bytes are not a real image, yet
// the tests expect them to be used as backgrounds.
class Backgrounds : public ::testing::Test {
protected:
  void SetUp() override {
    picture = folder.filePath("bg.png");
    WriteFile(picture, "png");
    seasonal = folder.filePath("XmasCEFBG.png");
    WriteFile(seasonal, "png");
  }
  QString Url(const QString &path) const { return "url('file://" + path + "')"; }

  QTemporaryDir folder;
  QString picture, seasonal;
};

TEST_F(Backgrounds, PictureAtItsPlaceForRoomAndConversations) {
  struct Case {
    const char *what;
    // These are member pointers to the flags to tick; a null pointer ticks nothing on that axis.
    bool TBackgroundSettings::*horizontal;
    bool TBackgroundSettings::*vertical;
    QString place;
  };
  const Case cases[] = {
      {"nothing ticked", nullptr, nullptr, ""},
      {"only right", &TBackgroundSettings::hRight, nullptr, " right"},
      {"only bottom", nullptr, &TBackgroundSettings::vBottom, " bottom"},
      {"left top", &TBackgroundSettings::hLeft, &TBackgroundSettings::vTop, " left top"},
      {"center center", &TBackgroundSettings::hCenter, &TBackgroundSettings::vCenter,
       " center center"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBackgroundSettings s;
    s.image = picture;
    // Applies the member pointer to this case's fresh settings object.
    if (c.horizontal)
      s.*c.horizontal = true;
    if (c.vertical)
      s.*c.vertical = true;
    const QString cef = "#f3f3f3 " + Url(picture) + " no-repeat fixed" + c.place;
    // With the second argument true the value begins with "#f3f3f3 ", and without it the value is
    // the url alone. With conversations on, the room and conversation values are identical.
    EXPECT_EQ(BackgroundValues(s, true, {}), (TBackgroundValues{cef, cef}));
    const QString other = Url(picture) + " no-repeat fixed" + c.place;
    EXPECT_EQ(BackgroundValues(s, false, {}), (TBackgroundValues{other, other}));
  }
}

TEST_F(Backgrounds, ConversationsOffMissingPictureAndSeasonalMode) {
  TBackgroundSettings s;
  s.image = picture;
  s.hRight = true;
  s.pm = false;
  const QString room = "#f3f3f3 " + Url(picture) + " no-repeat fixed right";
  // With conversations off, the second value is "#F4F4F4" in the first mode and empty in the
  // other.
  EXPECT_EQ(BackgroundValues(s, true, {}), (TBackgroundValues{room, "#F4F4F4"}));
  EXPECT_EQ(BackgroundValues(s, false, {}),
            (TBackgroundValues{Url(picture) + " no-repeat fixed right", ""}));

  // The seasonal picture replaces every background, with CEF only.
  const QString xmas = "#f3f3f3 " + Url(seasonal) + " no-repeat fixed right bottom";
  // The seasonal picture always sits at "right bottom", even though only hRight is ticked.
  EXPECT_EQ(BackgroundValues(s, true, seasonal), (TBackgroundValues{xmas, xmas}));
  EXPECT_EQ(BackgroundValues(s, false, seasonal).room, Url(picture) + " no-repeat fixed right");

  // A picture that is gone counts as none; so does no picture.
  s.image = folder.filePath("gone.png");
  // With the picture gone, the first mode falls back to "#F4F4F4" for both values and the other
  // mode to empty text.
  EXPECT_EQ(BackgroundValues(s, true, {}), (TBackgroundValues{"#F4F4F4", "#F4F4F4"}));
  s.image.clear();
  EXPECT_EQ(BackgroundValues(s, false, {}), (TBackgroundValues{"", ""}));
}

TEST_F(Backgrounds, AHostilePathStaysInsideItsAddress) {
  // A folder name that would close the url() and add a rule of its own.
  const QString hostile = folder.filePath("a') no-repeat; background: url('http:x\\y (1)\"");
  ASSERT_TRUE(QDir().mkpath(hostile));
  TBackgroundSettings s;
  // The picture sits inside the folder with the awkward name, so the whole path must survive the
  // quoting.
  s.image = hostile + "/p.png";
  WriteFile(s.image, "png");
  const QString value = BackgroundValues(s, true, {}).room;
  const QString prefix = "#f3f3f3 url('";
  const QString suffix = "') no-repeat fixed";
  ASSERT_TRUE(value.startsWith(prefix)) << value.toStdString();
  ASSERT_TRUE(value.endsWith(suffix)) << value.toStdString();
  // Cuts out the address that lies between the fixed prefix and suffix.
  const QString address = value.mid(prefix.size(), value.size() - prefix.size() - suffix.size());
  // Nothing in it can end the quoted address or the url().
  EXPECT_FALSE(address.contains(QRegularExpression("['\"()\\\\\\s]"))) << address.toStdString();
  // Decoding the address gives back the exact file path, so the escaping loses nothing.
  EXPECT_EQ(QUrl(address).toLocalFile(), s.image);
}

TEST_F(Backgrounds, FileRoundTripWithFlagsAsDigits) {
  const QString file = folder.filePath("Backgrounds.ini");
  TBackgroundSettings missing;
  missing.Load(file);
  // A missing file leaves every default in place, and pm starts out true.
  EXPECT_EQ(missing, TBackgroundSettings());
  EXPECT_TRUE(missing.pm);

  TBackgroundSettings s;
  s.image = "/home/u/My Pictures/b.jpg";
  s.hCenter = s.vBottom = true;
  s.pm = false;
  ASSERT_TRUE(s.Save(file));
  const QByteArray bytes = ReadFile(file);
  EXPECT_TRUE(bytes.contains("[Settings]"));
  EXPECT_TRUE(bytes.contains("Image=/home/u/My Pictures/b.jpg"));
  // Ticked flags are written as 1 and cleared ones as 0, and the path is stored as it is, spaces
  // included.
  EXPECT_TRUE(bytes.contains("HCenter=1"));
  EXPECT_TRUE(bytes.contains("PM=0"));
  TBackgroundSettings back;
  back.Load(file);
  EXPECT_EQ(back, s);
}

TEST(TattooGrid, CharactersAndCellsFilledColumnByColumn) {
  const QStringList &chars = TattooCharacters();
  // The character list holds 227 entries and starts with "?" and "#".
  ASSERT_EQ(chars.size(), 227);
  EXPECT_EQ(chars[0], "?");
  EXPECT_EQ(chars[1], "#");
  // 0x35 ("5") and 0x4F ("O") appear twice in a row.
  const qsizetype five = chars.indexOf("5");
  EXPECT_EQ(chars[five + 1], "5");
  EXPECT_EQ(chars[five + 2], "6");
  EXPECT_EQ(chars.count("O"), 2);
  // No 0x7F, no 0xA0, no soft hyphen; the code page's 0x80 is the euro sign.
  for (const char16_t missing : {u'\x7F', u'\xA0', u'\xAD'})
    EXPECT_FALSE(chars.contains(QString(QChar(missing))));
  EXPECT_EQ(chars[chars.indexOf("~") + 1], QString(QChar(0x20AC)));
  EXPECT_EQ(chars.last(), QString(QChar(0xFF)));

  // The grid holds 230 cells, ten to a column, which makes 23 columns. That is three cells more
  // than there are characters, and its last three cells hold the last three characters.
  const QStringList grid = TattooGrid();
  ASSERT_EQ(grid.size(), 230);
  // Column 1, row 0 is the eleventh entry ("," = 0x2C, after "?" and 0x23..0x2B).
  EXPECT_EQ(grid[1 * 10 + 0], ",");
  EXPECT_EQ(grid.mid(227), chars.mid(224));
}

TEST(Zoom, LevelsFactorsAndPercentages) {
  const struct {
    double factor;
    int level;
    const char *percent;
  } cases[] = {
      {0.0, 0, "100%"},     {1.5, 15, "250%"}, {-0.3, -3, "-60%"}, {2.0, 20, "300%"},
      {-1.0, -10, "-200%"}, {0.1, 1, "110%"},  {-0.1, -1, "-20%"},
  };
  // The level is ten times the factor. The percentage is 100 plus 10 for each level above zero and
  // 20 for each level below it, so level 15 gives 250% and level -3 gives -60%.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(ZoomLevelOfFactor(c.factor), c.level);
    EXPECT_DOUBLE_EQ(ZoomFactorOfLevel(c.level), c.factor);
    EXPECT_EQ(ZoomPercentText(c.level), QLatin1String(c.percent));
  }
  // A stored factor out of the slider's range is held at its ends.
  EXPECT_EQ(ZoomLevelOfFactor(7.5), 20);
  EXPECT_EQ(ZoomLevelOfFactor(-3), -10);
  // The view: 1.5 is two and a half times the size; the lowest level is the
  // smallest zoom a view takes, not nothing.
  EXPECT_DOUBLE_EQ(ViewZoomOfFactor(1.5), 2.5);
  // A positive factor is added to 1, so 1.5 gives 2.5, while the lowest factor -1.0 gives 0.25.
  EXPECT_DOUBLE_EQ(ViewZoomOfFactor(-1.0), 0.25);
  EXPECT_LT(ViewZoomOfFactor(-0.3), 1.0);
}

TEST(ShadowKinds, ReadWithoutRegardToCase) {
  const std::pair<const char *, const char *> cases[] = {
      {"Standard", "Standard"}, {"LETTERPRESS", "Letterpress"}, {"heavy", "Heavy"},
      {"", "Standard"},         {"Glow", "Standard"},           {" Heavy ", "Heavy"}};
  // Matching ignores letter case and surrounding spaces and returns the canonical spelling.
  // Unknown or empty text falls back to Standard.
  for (const auto &[stored, kind] : cases)
    EXPECT_EQ(ShadowKind(stored), QLatin1String(kind)) << stored;
}

TEST(NamePictures, NumbersOneToTwentyFour) {
  const std::pair<const char *, std::optional<int>> cases[] = {{"1", 1},
                                                               {"24", 24},
                                                               {"0", std::nullopt},
                                                               {"25", std::nullopt},
                                                               {"None", std::nullopt},
                                                               {"", std::nullopt}};
  // Only whole numbers from 1 to 24 are accepted, and anything else, text and empty included,
  // gives no number.
  for (const auto &[stored, number] : cases)
    EXPECT_EQ(NamePictureNumber(stored), number) << stored;
}

class SmileyPicker : public ::testing::Test {
protected:
  // Sets the program folder that replaces "{path}" in smiley file names.
  void SetUp() override { smileys.SetProgramFolder(folder.path()); }
  QStringList Titles(const QString &page) const {
    QStringList titles;
    // Each picker link carries a title (the smiley code) and the catalogue index after "smiley:a",
    // and Titles pairs them as "code@index".
    const QRegularExpression entry(
        "<a class=\"hlink\" title=\"([^\"]*)\" href=\"smiley:a(\\d+)\">");
    for (auto it = entry.globalMatch(page); it.hasNext();) {
      const auto m = it.next();
      titles << m.captured(1) + u'@' + m.captured(2);
    }
    return titles;
  }
  QTemporaryDir folder;
  TSmileys smileys;
};

TEST_F(SmileyPicker, OneEntryPerPictureUnderItsFirstCodeWithTheAdultFilter) {
  smileys.AddSmiley(":)", "{path}\\Smileys\\smile.rtf", false);
  smileys.AddSmiley(":-)", "{path}\\Smileys\\smile.rtf", false);
  smileys.AddSmiley(":(", "{path}\\Smileys\\sad.rtf", false);
  smileys.AddSmiley("<3", "{path}\\Smileys\\heart.rtf", false);
  smileys.SetAdultFilter(true);
  // ":-)" shares smile.rtf with ":)", so it gets no entry of its own, yet it still holds catalogue
  // index 1, which is why ":(" is 2. With the adult filter on, the "<3" picture is left out.
  EXPECT_EQ(Titles(SmileyPickerPage(smileys)), (QStringList{":)@0", ":(@2"}));
  smileys.SetAdultFilter(false);
  const QString page = SmileyPickerPage(smileys);
  // The "<" in a code is written as &lt; inside the title.
  EXPECT_EQ(Titles(page), (QStringList{":)@0", ":(@2", "&lt;3@3"}));
  // Each entry shows the .gif that sits beside the .rtf, with "{path}" filled in and backslashes
  // turned into slashes, followed by four non-breaking spaces.
  EXPECT_TRUE(page.contains("<img title=\":)\" class=\"smile\" sm=\"0\" src=\"file://" +
                            folder.path() +
                            "/Smileys/smile.gif\" border=\"0\"></a>"
                            "&nbsp;&nbsp;&nbsp;&nbsp;"));
  EXPECT_TRUE(page.startsWith("<HTML>"));
  EXPECT_TRUE(page.endsWith("</BODY></HTML>"));
}

TEST_F(SmileyPicker, HostileCodesAndFileNamesStayInTheirAttributes) {
  smileys.AddSmiley("\"><script>x()</script>", "{path}\\Smileys\\a\" onerror=\"x().rtf", false);
  const QString page = SmileyPickerPage(smileys);
  // Codes and file names are HTML-escaped, so a quote meant to close an attribute never reaches
  // the page raw.
  EXPECT_FALSE(page.contains("<script>x()"));
  EXPECT_FALSE(page.contains("\" onerror"));
  EXPECT_TRUE(page.contains("title=\"&quot;&gt;&lt;script&gt;x()&lt;/script&gt;\""));
}

TEST_F(SmileyPicker, ClickedAddressesNameACatalogueEntry) {
  smileys.AddSmiley(":)", "{path}\\Smileys\\smile.rtf", false);
  smileys.AddSmiley(":(", "{path}\\Smileys\\sad.rtf", false);
  const std::pair<const char *, std::optional<int>> cases[] = {{"smiley:a1", 1},
                                                               {"SMILEY:A0", 0},
                                                               {"smiley:a2", std::nullopt},
                                                               {"smiley:a-1", std::nullopt},
                                                               {"smiley:ax", std::nullopt},
                                                               {"http://x/smiley:a0", std::nullopt},
                                                               {"smiley:b0", std::nullopt}};
  // Only "smiley:a" followed by an index inside the catalogue is accepted. The prefix ignores case
  // but must start the address, and a negative, non-numeric or out-of-range index gives none.
  for (const auto &[address, index] : cases)
    EXPECT_EQ(PickedSmileyIndex(address, smileys), index) << address;
}

TEST(RoomLook, ShadowAndZoomRoundTripKeepingTheRestOfChatIni) {
  QTemporaryDir folder;
  const QString file = folder.filePath("Chat.ini");
  WriteFile(file, "[Chat]\r\nTimeStamps=1\r\n[Shadow]\r\nType=heavy\r\nColour=#12AB34\r\n"
                  "Enabled=1\r\n[Display]\r\nZoomFactor=1.5\r\nAvatars=0\r\n");
  TChatIniFile chatIni(file);
  TRoomLook look;
  // Add fills look from the file and keeps hold of it, because the later Save writes values
  // changed on look after this call.
  chatIni.Add(look);
  EXPECT_TRUE(look.shadow);
  EXPECT_EQ(look.shadowType, "Heavy");
  EXPECT_EQ(look.shadowColour, QColor(0x12, 0xAB, 0x34));
  EXPECT_DOUBLE_EQ(look.zoomFactor, 1.5);

  look.shadow = false;
  look.zoomFactor = -0.3;
  // Save rewrites the shadow and zoom keys and keeps the other sections and keys of the file.
  ASSERT_TRUE(chatIni.Save());
  const QByteArray bytes = ReadFile(file);
  EXPECT_TRUE(bytes.contains("TimeStamps=1"));
  EXPECT_TRUE(bytes.contains("Avatars=0"));
  EXPECT_TRUE(bytes.contains("ZoomFactor=-0.3"));
  TRoomLook back;
  TChatIniFile(file).Add(back);
  EXPECT_EQ(back, look);

  TRoomLook fresh;
  TChatIniFile(folder.filePath("missing.ini")).Add(fresh);
  // A missing file leaves every default, with Standard as the shadow kind.
  EXPECT_EQ(fresh, TRoomLook());
  EXPECT_EQ(fresh.shadowType, "Standard");
}

} // namespace

TEST(DisplayEffects, NameBackgroundColours) {
  // Different inputs can give the same colour: 7 and 20 both give #404040, and 1 and 9 both give
  // white.
  EXPECT_EQ(NameBackgroundColour(7), QStringLiteral("#404040"));
  EXPECT_EQ(NameBackgroundColour(20), QStringLiteral("#404040"));
  EXPECT_EQ(NameBackgroundColour(13), QStringLiteral("#81B9FF"));
  EXPECT_EQ(NameBackgroundColour(1), QStringLiteral("#FFFFFF"));
  EXPECT_EQ(NameBackgroundColour(9), QStringLiteral("#FFFFFF"));
}
