// The audio packet and the level scale of the voice server's wire.
#include "voice/UVoiceWire.h"

#include <gtest/gtest.h>

TEST(VoiceAudioPacket, LengthAndLevelTexts) {
  // The length before the dot must equal the audio bytes after the first C0 unless it is missing
  // or 0; non-numeric text counts as 1, and negative or overlong lengths drop the packet.
  struct TCase {
    QByteArray payload;
    bool kept;
    QByteArray audio;
    int level;
  };
  const TCase cases[] = {
      {"4.40\xC0"
       "abcd",
       true, "abcd", 40},
      {"5.40\xC0"
       "abcd",
       false,
       {},
       0}, // says 5, 4 came
      {"3.40\xC0"
       "abcd",
       false,
       {},
       0},
      {".7\xC0"
       "ab",
       true, "ab", 7}, // no length: not checked
      {"0.7\xC0"
       "ab",
       true, "ab", 7},
      {"x.7\xC0"
       "a",
       true, "a", 7}, // not a number counts as 1
      {"x.7\xC0"
       "ab",
       false,
       {},
       0},
      {"99999999999999999999999.1\xC0"
       "ab",
       false,
       {},
       0}, // too large to read
      {"-2.1\xC0"
       "ab",
       false,
       {},
       0},
      {"2.zz\xC0"
       "ab",
       true, "ab", 0}, // level not a number
      {"2\xC0"
       "ab",
       true, "ab", 0},         // no level at all
      {"2.5ab", false, {}, 0}, // no C0
      {"3.9\xC0"
       "a\xC0z",
       true, "a\xC0z", 9}, // only the first C0 splits
  };
  for (const TCase &c : cases) {
    const auto packet = ParseVoiceAudioPacket(c.payload);
    // The payload is printed to name the failing row.
    ASSERT_EQ(packet.has_value(), c.kept) << c.payload.constData();
    if (packet) {
      EXPECT_EQ(packet->audio, c.audio) << c.payload.constData();
      EXPECT_EQ(packet->level, c.level) << c.payload.constData();
    }
  }
  // Building reverses parsing: 3 audio bytes give length 3, then the dot, the level text and C0.
  EXPECT_EQ(BuildVoiceAudioPacket("\x01\x02\x03", "57"), QByteArray("3.57\xC0\x01\x02\x03"));
}

TEST(VoiceLevels, LogarithmicValueAndLevelNumber) {
  // Each tenfold rise above 32 adds 100: 320 gives 100, 1012 gives 150, 3200 gives 200.
  const std::pair<int, int> logs[] = {{0, 0},      {31, 0},     {32, 0},     {320, 100},
                                      {3200, 200}, {1012, 150}, {32767, 300}};
  for (const auto &[rms, log] : logs)
    EXPECT_EQ(VoiceLogLevel(rms), log) << rms;
  // Half, plus 30 below 60, within 1..99.
  const std::pair<int, int> numbers[] = {{0, 30},   {1, 30},   {119, 89}, {120, 60},
                                         {200, 99}, {201, 99}, {300, 99}, {-10, 25}};
  // 119 halves to 59 and gains 30 to 89; 120 halves to 60 and stays.
  for (const auto &[log, number] : numbers)
    EXPECT_EQ(VoiceLevelNumber(log), number) << log;
}

TEST(VoiceQuality, LettersAndRates) {
  EXPECT_EQ(QualityLetter(0), "L");
  EXPECT_EQ(QualityLetter(1), "M");
  EXPECT_EQ(QualityLetter(2), "H");
  EXPECT_EQ(QualityRate(0), 4000);
  EXPECT_EQ(QualityRate(1), 6000);
  EXPECT_EQ(QualityRate(2), 8000);
  // LetterRate is case-sensitive and gives no value for an unknown letter.
  EXPECT_EQ(LetterRate(u"M"), 6000);
  EXPECT_FALSE(LetterRate(u"X").has_value());
  EXPECT_FALSE(LetterRate(u"h").has_value());
}
