/*
 * Tests the text helpers. The 8-bit wire codec maps each byte to one character and back. Flags are
 * read only from "1" and names compare without case. URL and form encoding escape through that
 * codec, durations spell out their nonzero units, colours parse from '#' or '$' hex, and server
 * day counts convert to local time and back.
 */
#include "common/UColour.h"
#include "common/UServerTime.h"
#include "common/UText.h"

#include <gtest/gtest.h>

TEST(Codec, EveryByteRoundTripsAndUndefinedBytesKeepTheirValue) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all.append(static_cast<char>(b));
  const QString text = FromWire(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(ToWire(text), all);
  // These five bytes have no character in the code page, so each decodes to the code point of the
  // same number and still round-trips.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(text[b].unicode(), b);
  EXPECT_EQ(text[0x80].unicode(), 0x20AC);
  EXPECT_EQ(text[0x9F].unicode(), 0x0178);
  EXPECT_EQ(text[0xE9].unicode(), 0xE9);
}

TEST(Codec, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // The expected bytes show one question mark per unmapped character, so the output keeps one byte
  // per character.
  EXPECT_EQ(ToWire(QString::fromUtf8("a\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80z")),
            QByteArray("a\x80??z"));
}

TEST(TextHelpers, FlagsNamesAndUrlEncoding) {
  EXPECT_TRUE(ReadFlag(u"1"));
  // Only the exact text "1" reads true: padding, "11" and "true" all read false.
  for (auto text : {u"0", u"", u"true", u"11", u" 1"})
    EXPECT_FALSE(ReadFlag(text));
  EXPECT_EQ(FlagText(true), "1");
  EXPECT_EQ(FlagText(false), "0");
  EXPECT_TRUE(SameName(u"Alice", u"aLICE"));
  EXPECT_EQ(NameKey(u"AliCe"), "alice");
  // Everything except letters and digits is escaped, even -_.~. Non-ASCII characters go through
  // the code page first, so the two characters of the second line give two escaped bytes.
  EXPECT_EQ(UrlEncode(u"a b/Z9-_.~"), "a%20b%2FZ9%2D%5F%2E%7E");
  EXPECT_EQ(UrlEncode(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")), "%E9%80");
}

TEST(TextHelpers, FormEncode) {
  const struct {
    const char *utf8;
    const char *encoded;
  } cases[] = {
      {"Alice 99", "Alice+99"},
      {"#%*<>", "%23%25%2A%3C%3E"},
      // Everything else below 128 passes unchanged.
      {"a-b_c.d~e!f/g", "a-b_c.d~e!f/g"},
      // Bytes from 128 up are escaped in the 8-bit text: e acute, euro sign.
      {"Jos\xC3\xA9 \xE2\x82\xAC", "Jos%E9+%80"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormEncode(QString::fromUtf8(c.utf8)), QString::fromLatin1(c.encoded)) << c.utf8;
}

// Units that come to zero are left out, and "and" comes before the last unit shown. For example,
// 7505 is 7200 + 300 + 5, which gives 2h, 5m, and 5s, while 3605 skips the minutes.
TEST(TextHelpers, DurationText) {
  const struct {
    std::int64_t seconds;
    const char *text;
  } cases[] = {{0, ""},
               {3, "3s"},
               {180, "3m"},
               {7505, "2h, 5m, and 5s"},
               {3600 + 5, "1h, and 5s"},
               {86400 * 2 + 61, "2d, 1m, and 1s"}};
  for (const auto &c : cases)
    EXPECT_EQ(DurationText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(Colours, TextBothWaysAndLevels) {
  EXPECT_EQ(ColourToText(QColor(0x01, 0xAB, 0xFF)), "#01ABFF");
  const struct {
    const char16_t *text;
    QRgb rgb;
  } cases[] = {{u"#01ABFF", 0x01ABFF}, {u"$ff8000", 0xFF8000}, {u"#$123456", 0x123456},
               {u"12345", 0},          {u"#GG0000", 0},        {u"", 0},
               {u"$#123456", 0},       {u"1234567", 0}};
  // Alpha is masked off. Any text that fails to parse, such as five or seven digits, a non-hex
  // digit or "$#", comes back black.
  for (const auto &c : cases)
    EXPECT_EQ(TextToColour(c.text).rgb() & 0xFFFFFF, c.rgb)
        << QStringView(c.text).toString().toStdString();
  EXPECT_EQ(LevelColour(u"1")->rgb() & 0xFFFFFF, 0x800080u);
  EXPECT_EQ(LevelColour(u"3")->rgb() & 0xFFFFFF, 0x018BFFu);
  EXPECT_EQ(LevelColour(u"8")->rgb() & 0xFFFFFF, 0x000000u);
  // Only levels 1 to 8 have a colour; any other level gives an empty result.
  EXPECT_FALSE(LevelColour(u"0"));
  EXPECT_FALSE(LevelColour(u"9"));
  EXPECT_FALSE(LevelColour(u"10"));
}

TEST(ServerTime, DayCountsBecomeLocalMoments) {
  // The count is whole days plus a fraction of a day, so .5 is noon UTC. Junk reads as day zero,
  // and converting back returns the same count.
  const QDateTime t = ServerDaysToLocal(u"45000.5");
  EXPECT_EQ(t.toUTC(), QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(ServerDaysToLocal(u"junk").toUTC(),
            QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
  EXPECT_DOUBLE_EQ(DateTimeToServerDays(t), 45000.5);
}
