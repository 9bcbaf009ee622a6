#include "markup_fixture.h"

TEST_F(MarkupFixture, CatalogueLooksUpCodes) {
  EXPECT_EQ(smileys.MaxLength(), 4);
  EXPECT_EQ(smileys.Entries().size(), 6u);
  EXPECT_EQ(smileys.FindSmiley(u":D"), 2);
  EXPECT_EQ(smileys.FindSmiley(u":d"), 2); // the first of two equal codes
  EXPECT_EQ(smileys.FindSmiley(u"nope"), -1);
  EXPECT_EQ(smileys.SmileyPicture(u":)"), "Smileys/smile.bmp");
  EXPECT_EQ(smileys.PictureAddress(0), Picture("smile.gif"));
  EXPECT_TRUE(smileys.PictureAddress(0).startsWith("file:///"));

  // Adult codes follow the filter at once.
  EXPECT_FALSE(smileys.IsSmiley(u"<3"));
  EXPECT_TRUE(smileys.SmileyPicture(u"<3").isEmpty());
  smileys.SetAdultFilter(false);
  EXPECT_TRUE(smileys.IsSmiley(u"<3"));
  EXPECT_TRUE(TSmileys::IsAdultCode(u">:p<"));

  EXPECT_EQ(smileys.MatchAt(u"x:))", 1), 3);
  EXPECT_EQ(smileys.MatchAt(u"x:))", 0), 0);
  EXPECT_EQ(smileys.MatchAt(u"(beer)", 0), 0); // longer than Max

  QString error;
  smileys.OnError = [&](const QString &message) { error = message; };
  EXPECT_TRUE(smileys.SmileyRichText(u":)").isEmpty());
  EXPECT_TRUE(error.isEmpty());
  smileys.SmileyRichText(u"??");
  EXPECT_EQ(error, "Smiley RTF retrieval failed! Syntax does not exist!");
}

TEST_F(MarkupFixture, CatalogueFileEdgeCases) {
  QTemporaryDir other;
  TSmileys cat;
  cat.SetProgramFolder(other.path());
  cat.LoadSmileys(); // no file: no smileys
  EXPECT_TRUE(cat.Entries().empty());
  EXPECT_EQ(cat.MaxLength(), 4);

  // Found whatever the letter case of its name; Max bounds the matching.
  WriteTextFile(other.filePath("SMILIES.INI"), "[General]\nMax=3\nCount=3\n"
                                               "[0]\nSyntax=:abc\nFilename=a.rtf\n"
                                               "[1]\nSyntax=\nFilename=b.rtf\n"
                                               "[2]\nSyntax=;-)\nFilename={PATH}\\S\\w.RTF\n");
  cat.LoadSmileys();
  ASSERT_EQ(cat.Entries().size(), 2u); // the empty code is skipped
  EXPECT_EQ(cat.MatchAt(u":abc", 0), 0);
  EXPECT_EQ(cat.MatchAt(u";-)", 0), 3);
  EXPECT_EQ(cat.SmileyPicture(u";-)"), "S/w.bmp");

  // Saving writes every entry under its index and reads back the same.
  cat.AddSmiley("", "x.rtf", true); // ignored
  cat.AddSmiley(":new", "{path}\\S\\n.rtf", true);
  TSmileys again;
  again.SetProgramFolder(other.path());
  again.LoadSmileys();
  ASSERT_EQ(again.Entries().size(), 3u);
  EXPECT_EQ(again.Entries()[2].syntax, ":new");
  EXPECT_EQ(again.Entries()[2].fileName, "{path}\\S\\n.rtf");
  EXPECT_EQ(again.MaxLength(), 3);
}

TEST(SmileyCatalogue, ShippedCatalogueHasAPictureForEveryCode) {
  TSmileys shipped;
  shipped.SetProgramFolder(QStringLiteral(KIVORA_SOURCE_DIR "/data"));
  shipped.SetAdultFilter(false);
  shipped.LoadSmileys();
  ASSERT_FALSE(shipped.Entries().empty());
  for (int i = 0; i < static_cast<int>(shipped.Entries().size()); ++i) {
    const QString address = shipped.PictureAddress(i);
    SCOPED_TRACE(shipped.Entries()[i].syntax.toStdString());
    EXPECT_TRUE(QFile::exists(QUrl(address).toLocalFile())) << address.toStdString();
    // and one drawn at twice the size, for screens at a scale factor of 2
    EXPECT_TRUE(QFile::exists(QUrl(shipped.TwiceSizeAddress(i)).toLocalFile()));
  }
}

// The program's start: the shared catalogue, which every renderer uses unless
// told otherwise, comes from the program folder (the shipped layout keeps it
// in "Smileys"), and the adult codes follow "Show Adult Emoticons" live.
TEST(SmileyCatalogue, LoadedAtStartAndBoundToTheAdultPreference) {
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkpath("Smileys"));
  WriteTextFile(folder.filePath("Smileys/Smilies.ini"),
                "[General]\r\nMax=4\r\nCount=2\r\n"
                "[0]\r\nSyntax=:)\r\nFilename={path}\\Smileys\\smile.rtf\r\n"
                "[1]\r\nSyntax=<3\r\nFilename={path}\\Smileys\\heart.rtf\r\n");
  LoadSmileysAtStart(folder.path());
  const QString smile = QUrl::fromLocalFile(folder.path() + "/Smileys/smile.gif").toString();
  const QString heart = QUrl::fromLocalFile(folder.path() + "/Smileys/heart.gif").toString();

  TQenAdvRC rc; // the shared catalogue
  rc.IsFontInstalled = [](const QString &) { return false; };
  auto line = [&](const QString &markup) {
    TRenderCall call;
    call.returnHtml = true;
    return rc.RenderMessage(markup, call);
  };
  const QString opening = "<font style=\"FONT-SIZE: 10pt\"><font color=#000000>";
  const QString smiley =
      "<img title=\"&#58;&#41;\" class=\"smile\" src=\"" + smile + "\" sm=\"2\">";
  EXPECT_EQ(line(":)"), opening + smiley + "</U> </font>");

  ApplyAdultSmiliesPreference(false);
  EXPECT_EQ(line("<3"), opening + "&#60;3</U> </font>");
  ApplyAdultSmiliesPreference(true);
  EXPECT_EQ(line("<3"), opening + "<img title=\"&#60;3\" class=\"smile\" src=\"" + heart +
                            "\" sm=\"2\"></U> </font>");
  ApplyAdultSmiliesPreference(false);
  EXPECT_EQ(line("<3"), opening + "&#60;3</U> </font>");

  // Leave the shared catalogue as the other tests expect it: empty.
  QTemporaryDir empty;
  LoadSmileysAtStart(empty.path());
  EXPECT_TRUE(SharedSmileys().Entries().empty());
}

// Codes compare after lower-casing, whatever their characters: ASCII ones and
// others alike, and a code whose lower case is ASCII is found by ASCII text.
TEST(SmileyCatalogue, LetterCaseBeyondAscii) {
  TSmileys cat;
  cat.SetAdultFilter(true);
  cat.AddSmiley(QString(QChar(0xC4)) + "x", "a.rtf", false);   // "Äx"
  cat.AddSmiley(QString(QChar(0x212A)) + ")", "k.rtf", false); // Kelvin sign, lower case "k"
  cat.AddSmiley(":Sk", "adult.rtf", false);
  cat.AddSmiley("ABCDEFGHIJKLMNOPQR", "long.rtf", false); // longer than any in-place look-up
  EXPECT_EQ(cat.FindSmiley(QString(QChar(0xE4)) + "X"), 0);
  EXPECT_EQ(cat.FindSmiley(u"K)"), 1);
  EXPECT_EQ(cat.FindSmiley(u"k)"), 1);
  EXPECT_EQ(cat.FindSmiley(u":sK"), -1); // an adult code, filtered
  EXPECT_EQ(cat.FindSmiley(u"abcdefghijklmnopqr"), 3);
  EXPECT_EQ(cat.FindSmiley(u"x"), -1);
  cat.SetMaxLength(2);
  EXPECT_EQ(cat.MatchAt(QString("-") + QChar(0xE4) + "x", 1), 2);
  EXPECT_EQ(cat.MatchAt(u"-K)", 1), 2);
  cat.SetAdultFilter(false);
  EXPECT_EQ(cat.FindSmiley(u":SK"), 2);
}

// A code is found wherever it starts, whatever its first two characters: a
// code of one character, a second character in the other letter case or one
// beyond ASCII, a code cut off by the end of the text.
TEST(SmileyCatalogue, MatchAtEveryKindOfStart) {
  TSmileys cat;
  cat.SetMaxLength(3);
  cat.AddSmiley("8", "a.rtf", false);
  cat.AddSmiley(QString("w") + QChar(0xE4), "b.rtf", false); // "wä"
  cat.AddSmiley(":S", "c.rtf", false);
  cat.AddSmiley("O:)", "d.rtf", false);
  const struct {
    QString text;
    qsizetype pos;
    qsizetype length;
  } cases[] = {
      {"x8", 1, 1}, {"8", 0, 1},   {QString("W") + QChar(0xC4) + "x", 0, 2}, // "WÄx"
      {"wa", 0, 0}, {"a:s", 1, 2}, {"o:)", 0, 3},
      {"o:", 0, 0}, {":", 0, 0},   {":x", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qPrintable(c.text));
    EXPECT_EQ(cat.MatchAt(c.text, c.pos), c.length);
  }
}
