// What the input box sends: classification, history and variables.

#include "markup/CSmileys.h"
#include "rooms/URoomInput.h"

#include <gtest/gtest.h>

namespace {

// ":p" is in the catalogue so that ":pokes" can show a smiley prefix followed by a letter being
// read as an action.
TSmileys Catalogue() {
  TSmileys smileys;
  smileys.AddSmiley(QStringLiteral(":)"), QStringLiteral("smile.bmp"), false);
  smileys.AddSmiley(QStringLiteral(":p"), QStringLiteral("tongue.bmp"), false);
  return smileys;
}

// A leading smiley code makes the input a post unless a letter follows the code. "//" sends a post
// with one slash. The command word is lower-cased ("/ME" gives "me") and the rest becomes the
// argument. A bare "/" is a command with an empty word.
TEST(RoomInput, Classification) {
  const TSmileys smileys = Catalogue();
  using K = TRoomInput;
  const struct {
    const char *typed;
    // The expected value is a kind, then the post text, the command word and the argument, as the
    // cases below fill them.
    TRoomInput expected;
  } cases[] = {
      {"hello", {K::Post, "hello", {}, {}}},
      {":)", {K::Post, ":)", {}, {}}},
      {":) there", {K::Post, ":) there", {}, {}}},
      {":)!", {K::Post, ":)!", {}, {}}},
      {":waves", {K::Action, "waves", {}, {}}},
      {":pokes bob", {K::Action, "pokes bob", {}, {}}}, // ":p" is followed by a letter
      {"//me", {K::Post, "/me", {}, {}}},
      {"/ME waves", {K::Command, {}, "me", "waves"}},
      {"/lag", {K::Command, {}, "lag", {}}},
      {"/join Room 2", {K::Command, {}, "join", "Room 2"}},
      {"/", {K::Command, {}, {}, {}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ClassifyInput(QString::fromUtf8(c.typed), smileys), c.expected) << c.typed;
}

// The history holds eleven lines, so adding twelve drops "1". Back steps from the newest line,
// Forward steps toward it, and Forward past the newest line, or Back on an empty history, returns
// no value.
TEST(RoomInput, HistoryKeepsElevenAndStepsBothWays) {
  TInputHistory history;
  EXPECT_FALSE(history.Back());
  for (int i = 1; i <= 12; ++i)
    history.Add(QString::number(i));
  ASSERT_EQ(history.Lines().size(), 11);
  EXPECT_EQ(history.Lines().front(), QStringLiteral("2"));
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(history.Back(), QStringLiteral("12"));
  EXPECT_EQ(history.Back(), QStringLiteral("11"));
  EXPECT_EQ(history.Forward(), QStringLiteral("12"));
  EXPECT_FALSE(history.Forward());
}

TEST(RoomInput, VariablesAreExpandedOnceWithFallbacks) {
  TPostVariables v;
  v.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
  // The expansion runs once, so "<time>" inside the room name stays literal.
  v.room = QStringLiteral("<time> room"); // outside text is never read again
  v.blockCount = 2;
  v.memberCount = 7;
  v.version = QStringLiteral("1.3.2");
  // Names match regardless of case, as "<TIME>" shows. "<3" is no variable and stays as typed.
  // "<release>" is the version with its dots removed: "1.3.2" gives "132". With no system text
  // set, "<winamp>" gets its fallback message.
  EXPECT_EQ(ExpandVariables(QStringLiteral("<TIME> in <room>, <usercount> here, <ignorecount> "
                                           "blocked, <ver>/<release> <3 <winamp>"),
                            v),
            QStringLiteral("05:06:07 in <time> room, 7 here, 2 blocked, 1.3.2/132 <3 Winamp is "
                           "not open!"));
  // Text from systemText is used as returned. An empty result falls back to the xmp message, with
  // a font tag naming xmp added after it.
  v.systemText = [](const QString &name) {
    return name == u"vlc" ? QStringLiteral("Song<font vlc>") : QString();
  };
  EXPECT_EQ(ExpandVariables(QStringLiteral("<vlc> <xmp>"), v),
            QStringLiteral("Song<font vlc> XMPlay is not running!<font xmp>"));
}

TEST(RoomInput, CommandWordsOfSystemTexts) {
  EXPECT_EQ(SystemTextOfCommand(QStringLiteral("mem")), QStringLiteral("memory"));
  EXPECT_EQ(SystemTextOfCommand(QStringLiteral("res")), QStringLiteral("monitors"));
  EXPECT_EQ(SystemTextOfCommand(QStringLiteral("track")), QStringLiteral("winamp"));
  // A command word that names no system text gives an empty string.
  EXPECT_EQ(SystemTextOfCommand(QStringLiteral("lag")), QString());
  EXPECT_EQ(SystemTextFallback(QStringLiteral("battery")),
            QStringLiteral("No battery power detected."));
}

// Completion takes the last word of the input and matches names starting with it regardless of
// case, so "BO" finds "Bob" and "bobby". Applying a match replaces only that word and keeps "hi ".
// Empty input and "zed" give no matches.
TEST(RoomInput, NameCompletion) {
  const QStringList members = {QStringLiteral("alice"), QStringLiteral("Bob"),
                               QStringLiteral("bobby"), QStringLiteral("carol")};
  const struct {
    const char *typed;
    QStringList matches;
    const char *completedWithFirst; // the input after picking the first match
  } cases[] = {
      {"hi ca", {"carol"}, "hi carol"},
      {"hi BO", {"Bob", "bobby"}, "hi Bob"},
      {"al", {"alice"}, "alice"},
      {"hi zed", {}, nullptr},
      {"", {}, nullptr},
  };
  for (const auto &c : cases) {
    const TNameCompletion completion = CompleteName(QLatin1String(c.typed), members);
    EXPECT_EQ(completion.matches, c.matches) << c.typed;
    // ApplyCompletion is only tried where a match exists, since first() on an empty list is
    // undefined.
    if (c.completedWithFirst)
      EXPECT_EQ(ApplyCompletion(QLatin1String(c.typed), completion, completion.matches.first()),
                QLatin1String(c.completedWithFirst))
          << c.typed;
  }
}

// 1048576 bytes, exactly one mebibyte, still shows as "1024.00 KB". 1572864 bytes, 1.5 × 1048576,
// is the first case shown in MB. Both units use two decimals.
TEST(RoomInput, TrafficTextSwitchesToMegabytesAboveOneMebibyte) {
  const struct {
    std::uint64_t bytes;
    const char *text;
  } cases[] = {
      {0, "0.00 KB"},
      {1536, "1.50 KB"},
      {1048576, "1024.00 KB"},
      {1572864, "1.50 MB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TrafficText(c.bytes), QLatin1String(c.text)) << c.bytes;
}

} // namespace
