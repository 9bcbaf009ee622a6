// The chunky alternate colouring of a post body.

#include "markup/CSmileys.h"
#include "settings/UColourEffects.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// Builds the escape that ChunkyColour puts before each chunk: ESC, "[", the colour text and "m".
QString E(const char *colour) {
  return QStringLiteral("\x1b[") + QLatin1String(colour) + QStringLiteral("m");
}

TEST(ColourEffects, ColourListOfCommaText) {
  // A trailing comma leaves no empty entry, and empty text gives an empty list.
  EXPECT_EQ(ColourListOf(QStringLiteral("#FF0000,#00FF00,")),
            (QStringList{QStringLiteral("#FF0000"), QStringLiteral("#00FF00")}));
  EXPECT_TRUE(ColourListOf(QString()).isEmpty());
}

TEST(ColourEffects, ChunkyColour) {
  TSmileys smileys;
  // Codes of up to three characters are looked for, which lets the three-character ":-)" match.
  smileys.SetMaxLength(3);
  smileys.AddSmiley(QStringLiteral(":)"), QStringLiteral("smile.bmp"), false);
  smileys.AddSmiley(QStringLiteral(":-)"), QStringLiteral("smile.bmp"), false);
  const QString two = QStringLiteral("#111111,#222222");
  const QString three = QStringLiteral("#111111,#222222,#333333");
  // Each case gives a name for the trace, the input text, the comma-separated colours and the
  // exact expected output.
  const struct {
    const char *what;
    const char *text;
    QString colours;
    QString expected;
  } cases[] = {
      {"no colours: unchanged", "abc http://x.org", QString(), QStringLiteral("abc http://x.org")},
      {"one colour: one escape in front", "abcdef", QStringLiteral("#111111"),
       E("#111111") + QStringLiteral("abcdef")},
      {"shorter than the colours: one escape", "ab", three, E("#111111") + QStringLiteral("ab")},
      {"two colours over ten letters: four, then six", "abcdefghij", two,
       E("#111111") + QStringLiteral("abcd") + E("#222222") + QStringLiteral("efghij")},
      {"three colours over nine letters: three, four, two", "abcdefghi", three,
       E("#111111") + QStringLiteral("abc") + E("#222222") + QStringLiteral("defg") + E("#333333") +
           QStringLiteral("hi")},
      {"tags whole and uncounted, the address after the head uncoloured",
       "<b>abcdefghi</b> see http://x.org/a", three,
       E("#111111") + QStringLiteral("<b>abcdefg") + E("#222222") +
           QStringLiteral("hi</b> see http://x.org/a")},
      {"a smiley code is copied whole and not counted", "abc:)defgh", three,
       E("#111111") + QStringLiteral("abc:)") + E("#222222") + QStringLiteral("defg") +
           E("#333333") + QStringLiteral("h")},
      {"an address in the head is copied whole", "ab www.a.com cd http://b.c", three,
       E("#111111") + QStringLiteral("ab www.a.com c") + E("#222222") +
           QStringLiteral("d http://b.c")},
      {"an address in the head in capitals is copied whole", "ab WWW.A.COM cd http://b.c", three,
       E("#111111") + QStringLiteral("ab WWW.A.COM c") + E("#222222") +
           QStringLiteral("d http://b.c")},
      // The long s (U+017F) is an "s" when letter case is ignored.
      {"an address whose letters fold to ASCII ones", "ab http\u017F://a.b cd http://b.c", three,
       E("#111111") + QStringLiteral("ab http\u017F://a.b cd") + E("#222222") +
           QStringLiteral(" http://b.c")},
      {"the address split ignores letter case", "abcd HTTP://X.ORG", two,
       // head "abcd " (5): the second colour before character 2
       E("#111111") + QStringLiteral("a") + E("#222222") + QStringLiteral("bcd HTTP://X.ORG")},
      {"\"www.\" alone is no address", "go www. now!", two,
       E("#111111") + QStringLiteral("go ww") + E("#222222") + QStringLiteral("w. now!")},
  };
  // The split is not into equal shares: ten letters over two colours give four and six, and nine
  // over three give three, four and two. Tags, smiley codes and addresses inside the head are not
  // counted and stay whole inside the chunk where they start. The text from the first address
  // after the head onward gets no escape.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The body is built from UTF-8 so that the U+017F case keeps its character.
    EXPECT_EQ(ChunkyColour(QString::fromUtf8(c.text), c.colours, smileys), c.expected);
  }
}

} // namespace

namespace {

TEST(ColourEffects, PreviewText) {
  const TSmileys smileys;
  // Every kind previews the same fixed body of 131 bars.
  const QString bars(131, u'|');
  const QStringList colours{QStringLiteral("#FF0000"), QStringLiteral("#0000FF")};
  // Blend and alternate wrap the bars in a tag that lists the colours, each followed by a comma
  // except the last.
  EXPECT_EQ(EffectPreviewText(TEffectKind::Blend, colours, smileys),
            QStringLiteral("<fade #FF0000,#0000FF>") + bars + QStringLiteral("</fade>"));
  EXPECT_EQ(EffectPreviewText(TEffectKind::Alternate, colours, smileys),
            QStringLiteral("<alt #FF0000,#0000FF>") + bars + QStringLiteral("</alt>"));
  // With no colours the preview is only the bars, with no tag around them.
  EXPECT_EQ(EffectPreviewText(TEffectKind::Blend, {}, smileys), bars);
  // 131 bars, two colours: the second before bar 65.
  EXPECT_EQ(EffectPreviewText(TEffectKind::Chunky, colours, smileys),
            QStringLiteral("\x1b[#FF0000m") + QString(64, u'|') + QStringLiteral("\x1b[#0000FFm") +
                QString(67, u'|'));
}

TEST(ColourEffects, RandomAmounts) {
  const struct {
    const char *amount;
    int count;
    const char *error; // nullptr: accepted
  } cases[] = {{"1", 0, nullptr},
               {"20", 0, nullptr},
               {" 5 ", 15, nullptr},
               {"6", 15, "You cannot exceed 20 colours."},
               {"21", 0, "You cannot exceed 20 colours."},
               {"0", 0, "Invalid count value!"},
               {"-3", 0, "Invalid count value!"},
               {"two", 0, "Invalid count value!"},
               {"", 0, "Invalid count value!"},
               {"99999999999", 0, "Invalid count value!"}};
  // The count is how many colours are already listed: 5 beside 15 makes 20 and passes, while 6
  // beside 15 makes 21 and fails. Spaces around the amount are ignored. A number past the int
  // range is reported as invalid, not as too many.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.amount);
    const std::optional<QString> error = RandomAmountError(QString::fromLatin1(c.amount), c.count);
    if (c.error)
      EXPECT_EQ(error, QString::fromLatin1(c.error));
    else
      EXPECT_FALSE(error.has_value());
  }
}

TEST(ColourEffects, FadeFileImportTakesSixHexDigitLinesAtMost20) {
  // Only lines of exactly six hex digits are taken. A leading "#" makes seven and is refused, as
  // are five, seven and non-hex lines. Blank lines are skipped, and the last line needs no line
  // break. Each accepted line is upper-cased behind a "#".
  QByteArray file = "ff0000\r\n00FF00\r\nnothex\r\n12345\r\n1234567\r\n#00FF00\r\n\r\nA0b0C0";
  EXPECT_EQ(ReadFadeFile(file), (QStringList{"#FF0000", "#00FF00", "#A0B0C0"}));
  QByteArray many;
  for (int i = 0; i < 25; ++i)
    many += QByteArray("0000") + QByteArray::number(10 + i) + "\r\n";
  const QStringList colours = ReadFadeFile(many);
  ASSERT_EQ(colours.size(), 20);
  EXPECT_EQ(colours.last(), "#000029");
  // Three places under the given drive folder are returned in a fixed order, each ending in the
  // same fade file name.
  EXPECT_EQ(FadeFileCandidates("/w/drive_c"),
            (QStringList{"/w/drive_c/Programs/Q!Sonet/Fade.txt",
                         "/w/drive_c/Program Files/Q!Sonet/Fade.txt",
                         "/w/drive_c/Program Files (x86)/Q!Sonet/Fade.txt"}));
}

TEST(ColourEffects, PresetsNeedBothFilesAndSurviveUnevenLines) {
  QTemporaryDir dir;
  TColourPresets presets;
  WriteFile(dir.filePath("Config/PresetNames.txt"), "Fire\r\n");
  // Loading needs both files, so a names file alone gives no presets.
  presets.Load(dir.path());
  EXPECT_TRUE(presets.Names().isEmpty()) << "the colours file is missing";

  // Three names, two colour lines, one surplus name line handled; a third
  // colour line would be dropped.
  WriteFile(dir.filePath("Config/PresetNames.txt"), "Fire\r\nSea\r\nNight\r\n");
  // The names file has three lines but the colours file has only two, so Night loads with an empty
  // colour list.
  WriteFile(dir.filePath("Config/PresetColours.txt"), "#FF0000,#FFFF00,\r\n#0000FF,\r\n");
  presets.Load(dir.path());
  EXPECT_EQ(presets.Names(), (QStringList{"Fire", "Sea", "Night"}));
  ASSERT_NE(presets.Find("FIRE"), nullptr);
  EXPECT_EQ(presets.Find("fire")->colours, (QStringList{"#FF0000", "#FFFF00"}));
  EXPECT_TRUE(presets.Find("Night")->colours.isEmpty());

  // Storing under an existing name in other letters replaces its colours but keeps the stored
  // spelling "Sea", and a new name is appended.
  presets.Store("sea", {"#00FFFF"});
  presets.Store("Leaf", {"#00FF00", "#008000"});
  EXPECT_TRUE(presets.Remove("FIRE"));
  EXPECT_FALSE(presets.Remove("Fire"));
  ASSERT_TRUE(presets.Save(dir.path()));
  EXPECT_EQ(ReadFile(dir.filePath("Config/PresetNames.txt")), "Sea\r\nNight\r\nLeaf\r\n");
  // Each colour is followed by a comma and each preset by CRLF, so Night's empty list is written
  // as a blank line in the same position as its name.
  EXPECT_EQ(ReadFile(dir.filePath("Config/PresetColours.txt")),
            "#00FFFF,\r\n\r\n#00FF00,#008000,\r\n");

  QTemporaryDir fresh;
  // Saving into a folder without a Config subfolder creates it, and the result can be read back in
  // the same order.
  ASSERT_TRUE(presets.Save(fresh.path())) << "the Config folder is made";
  TColourPresets read;
  read.Load(fresh.path());
  EXPECT_EQ(read.Names(), (QStringList{"Sea", "Night", "Leaf"}));
}

} // namespace
