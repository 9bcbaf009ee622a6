// The texts of private messages, from the rules: the style header read and
// written, name blends and shadows, the format prefix, the plain copy and its
// filters, the body's UTF-8 on the wire and the cutting into pieces.

#include "common/UText.h"
#include "compose/UPMText.h"
#include "compose/UStyleHeader.h"
#include "markup/CSmileys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The escape character that starts an inline colour code, written ESC[#RRGGBBm in the expected
// texts below.
const QString kEsc = QString(QChar(0x1B));

void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

} // namespace

// Headers open with "<font INF" in any case and hold KEY:VALUE items separated by blanks. VER sets
// the version and ID sets the identity, while a YF key alone gives its own identity. Text that is
// not a header parses to the single pair error/e-caused, with version 0.
TEST(StyleHeader, ReadsPairsVersionAndIdentity) {
  struct Case {
    const char *header;
    int version;
    const char *identity;
    QStringList keys, values;
  } cases[] = {
      {"<font INF ID:KVM VER:132 IDC:$0000FF$FFFFFF IBG:3>",
       132,
       "KVM",
       {"ID", "VER", "IDC", "IBG"},
       {"KVM", "132", "$0000FF$FFFFFF", "3"}},
      // The first of a repeated key counts.
      {"<font INF VER:2 IBG:3 IBG:5>", 2, "", {"VER", "IBG"}, {"2", "3"}},
      // A quoted value: the quote is read as "[" and the value re-quoted.
      {"<font inf AV:\"Cool VER:7>", 7, "", {"AV", "VER"}, {"\"Cool\"", "7"}},
      // Items without a colon are skipped.
      {"<font INF junk US:Heavy,#FF0000>", 0, "", {"US"}, {"Heavy,#FF0000"}},
      {"<font INF YF:1>", 0, "YahFilter", {"YF"}, {"1"}},
      // Not a header at all.
      {"<font face=x>", 0, "", {"error"}, {"e-caused"}},
  };
  for (const Case &c : cases) {
    const TStyleHeader h = ParseStyleHeader(QString::fromUtf8(c.header));
    EXPECT_EQ(h.version, c.version) << c.header;
    EXPECT_EQ(h.identity, QString::fromUtf8(c.identity)) << c.header;
    EXPECT_EQ(h.keys, c.keys) << c.header;
    EXPECT_EQ(h.values, c.values) << c.header;
  }
}

// Pairs past the tenth are dropped, so K is absent. Value matches keys in any case and returns an
// empty optional when nothing matches.
TEST(StyleHeader, KeepsAtMostTenPairs) {
  const TStyleHeader h =
      ParseStyleHeader(QStringLiteral("<font INF A:1 B:2 C:3 D:4 E:5 F:6 G:7 H:8 I:9 J:10 K:11>"));
  EXPECT_EQ(h.Count(), 10);
  EXPECT_EQ(h.Value(u"j"), QStringLiteral("10"));
  EXPECT_FALSE(h.Value(u"K"));
}

// The header must start the text and end with '>'. On success it is returned and cut from the
// text; otherwise the text is left as it was and nothing comes back.
TEST(StyleHeader, IsCutOnlyFromTheStartOfAMessage) {
  QString text = QStringLiteral("<FONT inf ID:KVM>hello <b>x</b>");
  EXPECT_EQ(TakeStyleHeader(text), QStringLiteral("<FONT inf ID:KVM>"));
  EXPECT_EQ(text, QStringLiteral("hello <b>x</b>"));
  for (const char *other : {"<font face=\"x\">hi", "hi <font inf ID:KVM>", "<font inf no end"}) {
    QString t = QString::fromUtf8(other);
    EXPECT_FALSE(TakeStyleHeader(t)) << other;
    EXPECT_EQ(t, QString::fromUtf8(other));
  }
}

// IDC holds two $-colours with their bytes in reverse order, so $0000FF reads as #FF0000 and
// $102030 as #302010. A colour that comes out white is shown as #C0C0C0 instead. Both colours need
// six hex digits, or no tag is made.
TEST(StyleHeader, BlendsFromIDC) {
  const std::pair<const char *, std::optional<QString>> cases[] = {
      {"$0000FF$FFFFFF", QStringLiteral("<fade #FF0000,#C0C0C0>")},
      {"$FF0000$00FF00", QStringLiteral("<fade #0000FF,#00FF00>")},
      {"$ffffff$102030", QStringLiteral("<fade #C0C0C0,#302010>")},
      {"$12345$123456", std::nullopt},
      {"$GG0000$000000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &[value, tag] : cases)
    EXPECT_EQ(BlendTagFromIDC(QString::fromUtf8(value)), tag) << value;
}

// The value is Style,#RRGGBB, and an empty style reads as Standard. Standard casts one shadow at
// 0.8 alpha, Letterpress one at 0.4, and Heavy three layers. The name form is the bare CSS
// declaration padded with blanks.
TEST(StyleHeader, ShadowsOfEachStyle) {
  struct Case {
    const char *value, *text, *name;
  } cases[] = {
      {"Standard,#FF0000", "<font style=\"text-shadow: 1px 1px 1px rgba(255,0,0,0.8);\">",
       " text-shadow: 1px 1px 1px rgba(255,0,0,0.8); "},
      {",#000080", "<font style=\"text-shadow: 1px 1px 1px rgba(0,0,128,0.8);\">",
       " text-shadow: 1px 1px 1px rgba(0,0,128,0.8); "},
      {"Letterpress,#010203", "<font style=\"text-shadow: 2px 2px 3px rgba(1,2,3,0.4);\">",
       " text-shadow: 2px 2px 3px rgba(1,2,3,0.4); "},
      {"Heavy,#0A0B0C",
       "<font style=\"text-shadow: 0px 4px 3px rgba(10,11,12,0.4), 0px 8px 13px "
       "rgba(10,11,12,0.1), 0px 18px 23px rgba(10,11,12,0.1);\">",
       " text-shadow: 0px 4px 3px rgba(10,11,12,0.4), 0px 8px 13px rgba(10,11,12,0.1), 0px 18px "
       "23px rgba(10,11,12,0.1); "},
      // A bad colour reads as black; no comma or an unknown style gives none.
      {"Standard,red", "<font style=\"text-shadow: 1px 1px 1px rgba(0,0,0,0.8);\">",
       " text-shadow: 1px 1px 1px rgba(0,0,0,0.8); "},
      {"Standard", "", ""},
      {"Glow,#FF0000", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TextShadowTag(QString::fromUtf8(c.value)), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(NameShadowStyle(QString::fromUtf8(c.value)), QString::fromUtf8(c.name)) << c.value;
  }
}

// A header is written only when the name has a blend or a background. The blend colours go out in
// reversed byte order, so blendTo 112233 becomes $332211, and the shadows and avatar follow.
TEST(StyleHeader, IsWrittenOnlyWithABlendOrABackground) {
  TOutgoingStyle full;
  full.nameBlend = true;
  full.blendFrom = QColor(0xFF, 0x00, 0x00);
  full.blendTo = QColor(0x11, 0x22, 0x33);
  full.nameBackground = 3;
  full.textShadow = true;
  full.textShadowStyle = QStringLiteral("Heavy");
  full.textShadowColour = QColor(0, 0, 0);
  full.nameShadow = true;
  full.nameShadowStyle = QStringLiteral("Letterpress");
  full.nameShadowColour = QColor(0xFF, 0xFF, 0xFF);
  full.avatar = QStringLiteral("cat");
  EXPECT_EQ(WriteStyleHeader(full),
            QStringLiteral("<font INF ID:KVM VER:132 IDC:$0000FF$332211 IBG:3 TS:Heavy,#000000 "
                           "US:Letterpress,#FFFFFF AV:cat>"));

  TOutgoingStyle background;
  background.nameBackground = 24;
  EXPECT_EQ(WriteStyleHeader(background), QStringLiteral("<font INF ID:KVM VER:132 IBG:24>"));

  TOutgoingStyle outOfRange = full;
  // Background 25 is out of range and left out, while 24 in the case above is written.
  outOfRange.nameBackground = 25;
  outOfRange.textShadow = outOfRange.nameShadow = false;
  outOfRange.avatar.clear();
  EXPECT_EQ(WriteStyleHeader(outOfRange),
            QStringLiteral("<font INF ID:KVM VER:132 IDC:$0000FF$332211>"));

  // Shadows and an avatar alone produce no header at all, only the empty string.
  TOutgoingStyle shadowOnly;
  shadowOnly.textShadow = true;
  shadowOnly.avatar = QStringLiteral("cat");
  EXPECT_EQ(WriteStyleHeader(shadowOnly), QString());
}

TEST(StyleHeader, WrittenHeaderReadsBack) {
  TOutgoingStyle style;
  style.nameBlend = true;
  style.blendFrom = QColor(0x12, 0x34, 0x56);
  style.blendTo = QColor(0xFF, 0xFF, 0xFF);
  // Round trip: 123456 is written reversed and reads back as #123456, while white comes back as
  // #C0C0C0, as in BlendsFromIDC.
  const TStyleHeader h = ParseStyleHeader(WriteStyleHeader(style));
  EXPECT_EQ(BlendTagFromIDC(h.Value(u"IDC").value_or(QString())),
            QStringLiteral("<fade #123456,#C0C0C0>"));
}

// The prefix opens a font tag with face and size, then the bold and underline tags, then the
// colour as an escape code before the body. Unset fields default to Arial at size 10.
TEST(FormatPrefix, ColourEffectsAndTattoo) {
  TOutgoingFormat plain;
  plain.face = QStringLiteral("Verdana");
  plain.size = 12;
  plain.bold = plain.underline = true;
  plain.colour = QColor(0x12, 0x34, 0x56);
  EXPECT_EQ(FormattedText(plain, QStringLiteral("hi")),
            QStringLiteral("<font face=\"Verdana\" size=\"12\"><b><u>") + kEsc +
                QStringLiteral("[#123456mhi"));

  // Blend and Alternate wrap the body in fade or alt tags holding the colour list, and put no
  // escape colour in front of it.
  TOutgoingFormat blend;
  blend.effect = TColourEffect::Blend;
  blend.colourList = QStringLiteral("#FF0000,#0000FF");
  EXPECT_EQ(FormattedText(blend, QStringLiteral("hi")),
            QStringLiteral("<font face=\"Arial\" size=\"10\"><fade #FF0000,#0000FF>hi</fade>"));
  blend.effect = TColourEffect::Alternate;
  EXPECT_EQ(FormattedText(blend, QStringLiteral("hi")),
            QStringLiteral("<font face=\"Arial\" size=\"10\"><alt #FF0000,#0000FF>hi</alt>"));
  // Chunky colours the body run by run: ten letters, two colours, the second
  // colour from the fifth letter on.
  blend.effect = TColourEffect::Chunky;
  EXPECT_EQ(FormattedText(blend, QStringLiteral("abcdefghij")),
            QStringLiteral("<font face=\"Arial\" size=\"10\">") + kEsc +
                QStringLiteral("[#FF0000mabcd") + kEsc + QStringLiteral("[#0000FFmefghij"));

  // A tattoo is a prefix in its own font tag marked tattoo, closed again and followed by a blank
  // and the normal format. The body colour here is black because no colour was set.
  TOutgoingFormat tattoo;
  tattoo.tattoo = true;
  tattoo.tattooText = QStringLiteral("a");
  tattoo.tattooFace = QStringLiteral("Webdings");
  tattoo.tattooSize = 14;
  tattoo.tattooColour = QColor(0x11, 0x47, 0x89);
  tattoo.tattooBold = true;
  EXPECT_EQ(FormattedText(tattoo, QStringLiteral("hi")),
            QStringLiteral("<font face=\"Webdings\" size=\"14\" tattoo><b>") + kEsc +
                QStringLiteral("[#114789ma</b></font> <font face=\"Arial\" size=\"10\">") + kEsc +
                QStringLiteral("[#000000mhi"));
}

// Header, font, bold and colour tags go, as do escape codes. A tattoo goes together with the blank
// after it. Colour names match in any case, and fade, alt and <#...> tags go too. Text longer than
// 600 characters is cut to 500, so 601 gives 500 while 600 stays whole.
TEST(PlainCopy, DropsHeaderTattooEscapesAndTags) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("<font INF ID:KVM IDC:$0000FF$FFFFFF><font face=\"Arial\" size=\"10\"><b>") +
           kEsc + QStringLiteral("[#FF0000mHello</b> <fade #FF0000,#00FF00>world</fade>"),
       QStringLiteral("Hello world")},
      {QStringLiteral("<font face=\"Webdings\" size=\"14\" tattoo><b>") + kEsc +
           QStringLiteral("[#114789ma</b></font> <font face=\"Arial\" size=\"10\">hi"),
       QStringLiteral("hi")},
      {QStringLiteral("<red>a<BLUE>b<i>c</I><black>d"), QStringLiteral("abcd")},
      {QStringLiteral("<alt #1,#2>a</alt><#FF0000>b</#>"), QStringLiteral("ab")},
      {kEsc + QStringLiteral("[31Mx"), QStringLiteral("x")},
      // Other tags stay: they are what the sender typed.
      {QStringLiteral("1 < 2 <code>"), QStringLiteral("1 < 2 <code>")},
      {QString(601, u'x'), QString(500, u'x')},
      {QString(600, u'x'), QString(600, u'x')},
  };
  for (const auto &[text, plain] : cases)
    EXPECT_EQ(PlainCopy(text), plain) << text.left(60).toStdString();
}

class FilterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath(QStringLiteral("Smilies.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\r\nMax=6\r\nCount=5\r\n"
              "[0]\r\nSyntax=:)\r\nFilename={path}\\Smileys\\smile.rtf\r\n"
              "[1]\r\nSyntax=:))\r\nFilename={path}\\Smileys\\laugh.rtf\r\n"
              "[2]\r\nSyntax=:D\r\nFilename={path}\\Smileys\\grin.rtf\r\n"
              "[3]\r\nSyntax=:P\r\nFilename={path}\\Smileys\\tongue.rtf\r\n"
              "[4]\r\nSyntax=(beer)\r\nFilename={path}\\Smileys\\beer.rtf\r\n");
    ini.close();
    // SetProgramFolder comes before LoadSmileys, which reads the Smilies.ini just written into
    // that folder.
    smileys.SetProgramFolder(dir.path());
    smileys.LoadSmileys();
  }
  QTemporaryDir dir;
  TSmileys smileys;
};

TEST_F(FilterTest, SixSmileysOrBlanksAreRefused) {
  // Counting takes the longest syntax at each spot. The first case is :)), :), :D, :P, (beer) and
  // :), six in all and one too many, while dropping the last :) leaves five, which passes. Text
  // that is empty or only blanks is Blank.
  const std::tuple<const char *, int, TPMFilterVerdict> cases[] = {
      {":)):):D:P(beer):)", 6, TPMFilterVerdict::TooManySmileys},
      {":)):):D:P(beer)", 5, TPMFilterVerdict::Pass},
      {":))))", 1, TPMFilterVerdict::Pass}, // longest first: ":))" then "))"
      {"   ", 0, TPMFilterVerdict::Blank},
      {"", 0, TPMFilterVerdict::Blank},
      {" hi ", 0, TPMFilterVerdict::Pass},
  };
  for (const auto &[text, count, verdict] : cases) {
    EXPECT_EQ(CountSmileys(QString::fromUtf8(text), smileys), count) << text;
    EXPECT_EQ(FilterPlainCopy(QString::fromUtf8(text), smileys), verdict) << text;
  }
}

// Valid UTF-8 sequences decode as characters, and any other byte stands alone through the code
// page. A lone 0x80 becomes the <e> tag rather than the euro sign. An overlong pair or a cut
// sequence is therefore read byte by byte.
TEST(Body, DecodesUtf8WhereValidElseWindows1252) {
  const std::pair<QByteArray, QString> cases[] = {
      {"h\xC3\xA9llo", QStringLiteral("h\u00E9llo")},
      {"\x80", QStringLiteral("<e>")},            // a lone byte 80: the euro tag
      {"\xC3\x80", QStringLiteral("\u00C0")},     // 80 inside a character is kept
      {"\xE2\x82\xAC", QStringLiteral("\u20AC")}, // the euro sign in UTF-8
      {"caf\xE9", QStringLiteral("caf\u00E9")},   // an older client's byte
      {"\xF0\x9F\x98\x80", QStringLiteral("\U0001F600")},
      {"\xC0\x80", QStringLiteral("\u00C0<e>")},    // overlong: two plain bytes
      {"\xE2\x82", QStringLiteral("\u00E2\u201A")}, // cut short
  };
  for (const auto &[wire, text] : cases)
    EXPECT_EQ(DecodeBody(FromWire(wire)), text) << wire.toHex().toStdString();
  // EncodeBody gives one character per UTF-8 byte, so ToWire puts the UTF-8 itself on the wire.
  EXPECT_EQ(ToWire(EncodeBody(QStringLiteral("\u00E9\u20AC"))), QByteArray("\xC3\xA9\xE2\x82\xAC"));
}

// Room counts UTF-8 bytes, and a piece ends after the last blank that fits, keeping that blank.
// With no blank, the cut falls at the room. At most max pieces are made and the remainder goes to
// rest: 50 letters at 5 a piece fill six pieces with 30, leaving 20. A character is never split,
// so a four-byte character takes a whole piece.
TEST(Pieces, CutAfterTheLastBlankOnCharacterBoundaries) {
  struct Case {
    QString text;
    int room, max;
    QStringList pieces;
    QString rest;
  } cases[] = {
      {QStringLiteral("aaaa bbbb cccc dddd"), 10, 6, {"aaaa bbbb ", "cccc dddd"}, {}},
      {QStringLiteral("abcdefghijklmnop"), 5, 6, {"abcde", "fghij", "klmno", "p"}, {}},
      {QString(50, u'x'), 5, 6, QStringList(6, QString(5, u'x')), QString(20, u'x')},
      // Two bytes each: five bytes of room hold two characters.
      {QStringLiteral("\u00E9\u00E9\u00E9\u00E9\u00E9"),
       5,
       6,
       {"\u00E9\u00E9", "\u00E9\u00E9", "\u00E9"},
       {}},
      {QStringLiteral("\U0001F600\U0001F600"), 5, 6, {"\U0001F600", "\U0001F600"}, {}},
      {QStringLiteral("short"), 500, 6, {"short"}, {}},
  };
  for (const Case &c : cases) {
    const TPieces p = SplitIntoPieces(c.text, c.room, c.max);
    EXPECT_EQ(p.pieces, c.pieces) << c.text.toStdString();
    EXPECT_EQ(p.rest, c.rest) << c.text.toStdString();
  }
}

TEST(Pieces, ALongMessageAfterAShortPrefix) {
  // 2000 characters of five-letter words; a prefix of 30 leaves 470: each
  // piece is 94 words ending in a blank, and the fifth holds the rest.
  const QString text = QStringLiteral("word ").repeated(400);
  // 470 for a prefix of 30 matches 500 less the prefix. The blank ending each run of 94 words
  // falls exactly at byte 470, so the cut keeps it.
  const TPieces p = SplitIntoPieces(text, PieceRoom(30));
  ASSERT_EQ(p.pieces.size(), 5);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(p.pieces[i], QStringLiteral("word ").repeated(94));
  EXPECT_EQ(p.pieces[4], QStringLiteral("word ").repeated(24));
  EXPECT_TRUE(p.rest.isEmpty());
  // A header and prefix that leave no room still leave the least room.
  EXPECT_EQ(PieceRoom(480), 100);
  // Both fall below the floor: 500 less 480 is 20, and 500 less 600 is negative, and each is
  // raised to 100.
  EXPECT_EQ(PieceRoom(600), 100);
}

TEST(BurstFilter, TwoWithinHalfASecondThenDrops) {
  TBurstFilter burst;
  // Ticks are milliseconds. 0 and 100 are shown, while 200 and 300 fall within half a second of
  // them and drop. 1000 starts afresh, 1100 is its second, and 1700 is more than half a second
  // past both.
  const std::pair<int, bool> arrivals[] = {{0, true},    {100, true},  {200, false}, {300, false},
                                           {1000, true}, {1100, true}, {1700, true}};
  for (const auto &[tick, shown] : arrivals)
    EXPECT_EQ(burst.Admit(tick), shown) << tick;
}

TEST(Threshold, HeldToOneToSix) {
  // Values are clamped to the range 1 to 6. Text that is not a number reads as 1, and the command
  // matches in any case.
  const std::pair<const char *, int> cases[] = {{"/th 3", 3}, {"/th abc", 1}, {"/th 0", 1},
                                                {"/th 9", 6}, {"/TH 4", 4},   {"/th -2", 1}};
  for (const auto &[command, value] : cases)
    EXPECT_EQ(ThresholdFromCommand(QString::fromUtf8(command)), value) << command;
}

namespace {

TEST(CopiedText, LinesLoseTheirTimeStamps) {
  struct Case {
    const char *copied;
    const char *expected;
  };
  // Only a stamp at the very start of a line is cut, up to and including the first "] ". Lines
  // without a stamp, or with no closing bracket, stay as they are, and empty lines are kept.
  const Case cases[] = {
      {"[12:01:02] bob: hi\n[12:01:05] me: hello", "bob: hi\nme: hello"},
      // An offline message's stamp holds the date; only the first "] " ends it.
      {"[2026-12-13 09:00:00] bob: see [this] link", "bob: see [this] link"},
      {"bob: [not a stamp] hi", "bob: [not a stamp] hi"}, // not at the start
      {"[no end", "[no end"},
      {"plain\n\n[1] two", "plain\n\ntwo"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WithoutTimeStamps(QString::fromUtf8(c.copied)), QString::fromUtf8(c.expected))
        << c.copied;
}

} // namespace
