// The room's post filters on tick counts: bursts and gaps, smiley counts,
// blank and repeated posts with the whitelist, who is spared, and the ring of
// a member's last three posts.

#include "markup/CSmileys.h"
#include "rooms/URoomFilters.h"

#include <gtest/gtest.h>

namespace {

// A small catalogue; "ab", "abc" and "c" overlap on purpose.
TSmileys Catalogue() {
  // The max length is set to 4 although the longest code here, ":))" or "abc", has three
  // characters.
  TSmileys smileys;
  smileys.SetMaxLength(4);
  for (const char *code : {":)", ":))", ":(", "ab", "abc", "c"})
    smileys.AddSmiley(QLatin1String(code), QStringLiteral("s.bmp"), false);
  return smileys;
}

// One FastPost scenario: the ticks are fed in order to a fresh filter, and the string holds one
// expected letter per tick.
struct BurstCase {
  const char *name;
  std::vector<std::int64_t> ticks;
  std::string shown; // one letter per post: s shown, b blocked
};

// Trace of the first case: posts 0 to 400 are the five shown. Posts 500 and 600 each come less
// than 500 ms after the post before, so they are blocked. Post 1100 comes 500 ms after 600 and is
// shown. In the last case the blocked posts at 5 and 6 still extend the burst, so 505, only 499 ms
// after 6, stays blocked. 1005, exactly 500 ms after 505, is shown.
TEST(RoomFilters, FastPostShowsFiveOfABurstAndBlocksUntilAGap) {
  const BurstCase cases[] = {
      {"six 100 ms apart, a seventh, then a pause",
       {0, 100, 200, 300, 400, 500, 600, 1100},
       "sssssbbs"},
      {"gaps of exactly 500 ms never block", {0, 500, 1000, 1500, 2000, 2500, 3000}, "sssssss"},
      {"499 ms apart is a burst", {0, 499, 998, 1497, 1996, 2495}, "sssssb"},
      {"a blocked post keeps the burst going", {0, 1, 2, 3, 4, 5, 6, 505, 1005}, "sssssbbbs"},
  };
  for (const BurstCase &c : cases) {
    // A new TRoomFilters for each case, so no burst count carries from one scenario into the next.
    TRoomFilters filters;
    std::string shown;
    for (std::int64_t tick : c.ticks) {
      const auto notice = filters.FastPost(QStringLiteral("bob"), tick);
      // A returned notice means the post was blocked; an empty optional means it was shown.
      shown += notice ? 'b' : 's';
      if (notice)
        EXPECT_EQ(*notice, QStringLiteral("Fast post Filter: bob's Post Blocked.")) << c.name;
    }
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

// Enters and leaves are counted together, so a leave right after a burst of enters is blocked as
// well.
TEST(RoomFilters, FastMovementSharesOneCounterForEntersAndLeaves) {
  TRoomFilters filters;
  // Six enters within 400 ms: five lines and one notice.
  std::string shown;
  for (int i = 0; i < 6; ++i)
    shown += filters.Movement(QStringLiteral("m%1").arg(i), true, i * 80) ? 'b' : 's';
  EXPECT_EQ(shown, "sssssb");
  // A leave at once is in the same burst.
  EXPECT_EQ(filters.Movement(QStringLiteral("m0"), false, 420),
            QStringLiteral("Fast Movement Filter: m0's Leave Message Blocked."));
  EXPECT_EQ(filters.Movement(QStringLiteral("m9"), true, 430),
            QStringLiteral("Fast Movement Filter: m9's Enter Message Blocked."));
  // After a pause the count starts again.
  EXPECT_EQ(filters.Movement(QStringLiteral("m1"), false, 930), std::nullopt);
}

TEST(RoomFilters, SmileysAreCountedPassByPassFromTheLongestLength) {
  const TSmileys smileys = Catalogue();
  // ":) :( :))" gives three, one per code. ":)):)" gives two, ":))" and then ":)". ":-)" and ":-("
  // are in no catalogue entry, so that case gives zero.
  const std::pair<const char *, int> cases[] = {
      {"", 0},
      {"hello", 0},
      {":) :( :))", 3},
      {":)):)", 2},
      // After "abc" the pass goes on with two characters ("ab") and then one
      // ("c"): three, where a plain longest-first scan finds two.
      {"abcabc", 3},
      {"xxab", 1},
      {":-) :-(", 0},
  };
  for (const auto &[text, count] : cases)
    EXPECT_EQ(CountRoomSmileys(QLatin1String(text), smileys), count) << text;
}

// Each earlier post is first sent through Content with exempt set, so it passes and fills the ring
// before the post under test.
struct ContentCase {
  const char *name;
  QStringList earlier; // posts already in the sender's ring
  QString post;
  bool exempt;
  std::optional<QString> notice;
};

// The smiley filter blocks even an exempt sender, while the blank and repeat filters spare one. A
// repeat matches regardless of case, and its notice quotes the post cut to 60 characters. "hello"
// is spared from the repeat filter in any case, but "hello you" is not, because the whole post
// must match. With four earlier posts, "one" has been pushed out of the three-slot ring, so
// repeating it passes.
TEST(RoomFilters, ContentFiltersByOrderAndWhomTheySpare) {
  const TSmileys smileys = Catalogue();
  const QString sixSmileys = QStringLiteral(":) :) :) :( :( :(");
  // Seventy characters, so the quoted repeat shows the cut to sixty followed by "..".
  const QString longPost = QString(70, u'x');
  const ContentCase cases[] = {
      {"six smileys from a stranger",
       {},
       sixSmileys,
       false,
       QStringLiteral("Smiley Filter: bob Post Blocked. Too Many Smilies.")},
      {"six smileys from a contact",
       {},
       sixSmileys,
       true,
       QStringLiteral("Smiley Filter: bob Post Blocked. Too Many Smilies.")},
      {"five smileys", {}, QStringLiteral(":) :) :) :( :("), false, std::nullopt},
      {"three blanks from a stranger",
       {},
       QStringLiteral("   "),
       false,
       QStringLiteral("Blank Post Filter: bob's Post Blocked.")},
      {"nothing left of the post",
       {},
       QString(),
       false,
       QStringLiteral("Blank Post Filter: bob's Post Blocked.")},
      {"three blanks from a contact", {}, QStringLiteral("   "), true, std::nullopt},
      {"a repeat in another case, quoted to 60 characters",
       {longPost},
       longPost.toUpper(),
       false,
       QStringLiteral("Multiple Post Filter: bob: ") + QString(60, u'X') +
           QStringLiteral(".. Post Blocked.")},
      {"a repeat of the oldest of three",
       {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")},
       QStringLiteral("one"),
       false,
       QStringLiteral("Multiple Post Filter: bob: one.. Post Blocked.")},
      {"a repeat from a contact",
       {QStringLiteral("same")},
       QStringLiteral("same"),
       true,
       std::nullopt},
      {"whitelisted, any case",
       {QStringLiteral("Hello")},
       QStringLiteral("HELLO"),
       false,
       std::nullopt},
      {"whitelist is the whole post",
       {QStringLiteral("hello you")},
       QStringLiteral("hello you"),
       false,
       QStringLiteral("Multiple Post Filter: bob: hello you.. Post Blocked.")},
      {"the first of four has left the ring",
       {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
        QStringLiteral("four")},
       QStringLiteral("one"),
       false,
       std::nullopt},
  };
  for (const ContentCase &c : cases) {
    TRoomFilters filters;
    TUMsgs ring;
    for (const QString &post : c.earlier)
      ASSERT_EQ(filters.Content(QStringLiteral("bob"), post, ring, true, smileys), std::nullopt);
    EXPECT_EQ(filters.Content(QStringLiteral("bob"), c.post, ring, c.exempt, smileys), c.notice)
        << c.name;
  }
}

// "A" repeats "a" regardless of case and "  " is blank, so both are blocked. Blocked posts take no
// slot, which is why "e" lands where "a" was.
TEST(RoomFilters, OnlyPassingPostsEnterTheRing) {
  const TSmileys smileys = Catalogue();
  TRoomFilters filters;
  TUMsgs ring;
  ASSERT_EQ(filters.Content(QStringLiteral("bob"), QStringLiteral("a"), ring, false, smileys),
            std::nullopt);
  ASSERT_TRUE(filters.Content(QStringLiteral("bob"), QStringLiteral("A"), ring, false, smileys));
  ASSERT_TRUE(filters.Content(QStringLiteral("bob"), QStringLiteral("  "), ring, false, smileys));
  ASSERT_EQ(filters.Content(QStringLiteral("bob"), QStringLiteral("b"), ring, false, smileys),
            std::nullopt);
  ASSERT_EQ(filters.Content(QStringLiteral("bob"), QStringLiteral("d"), ring, false, smileys),
            std::nullopt);
  ASSERT_EQ(filters.Content(QStringLiteral("bob"), QStringLiteral("e"), ring, false, smileys),
            std::nullopt);
  // Slots 1, 2, 3, then 1 again: "a" was overwritten by "e".
  EXPECT_EQ(ring.posts[0], QStringLiteral("e"));
  EXPECT_EQ(ring.posts[1], QStringLiteral("b"));
  EXPECT_EQ(ring.posts[2], QStringLiteral("d"));
}

} // namespace
