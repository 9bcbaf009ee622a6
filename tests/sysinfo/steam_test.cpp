// The Steam status: the profile page's rules, and the background fetch with
// its address, time-out and size limit.

#include "sysinfo/CSteamNowPlaying.h"

#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <ostream>

// Shows a QString in failure messages as text instead of gtest's default dump.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// A profile page in game, with the header and name lines that ParseSteamProfile joins.
const char kInGame[] = "<html>\n"
                       "<div class=\"profile_in_game_header\">Currently In-Game</div>\n"
                       "<div class=\"profile_in_game_name\">Half-Life 2</div>\n"
                       "</html>\n";

TEST(SteamProfile, PageRules) {
  // The Online and Offline headers give nothing, and a name holding markup gives nothing. Pieces
  // join in page order, each header followed by a space.
  const std::pair<const char *, const char *> cases[] = {
      {kInGame, "Currently In-Game Half-Life 2"},
      {"", ""},
      {"<div class=\"profile_in_game_header\">Currently Offline</div>", ""},
      {"<div class=\"profile_in_game_header\">Currently Online</div>\n", ""},
      {"<div class=\"profile_in_game_name\"><b>Bold</b></div>\n", ""},
      {"<div class=\"profile_in_game_name\">Portal 2</div>\n"
       "<div class=\"profile_in_game_header\">In-Game</div>\n",
       "Portal 2In-Game "},
      {"nothing of interest\n", ""},
  };
  for (const auto &[page, expected] : cases)
    EXPECT_EQ(ParseSteamProfile(QString::fromUtf8(page)), QString::fromUtf8(expected)) << page;
  const QString longName = QStringLiteral("<div class=\"profile_in_game_name\">") +
                           QString(201, u'g') + QStringLiteral("</div>");
  // A name of 201 characters is rejected; 200 is the longest kept.
  EXPECT_EQ(ParseSteamProfile(longName), QString());
  const QString longestName = QStringLiteral("<div class=\"profile_in_game_name\">") +
                              QString(200, u'g') + QStringLiteral("</div>");
  EXPECT_EQ(ParseSteamProfile(longestName), QString(200, u'g'));
}

// http and clock are declared before steam, so they are built first and destroyed after it.
class SteamFetch : public ::testing::Test {
protected:
  TFakeHttpClient http;
  TVirtualClock clock;
  TSteamNowPlaying steam{http, clock};
};

TEST_F(SteamFetch, AsksOnlyTheCommunitySiteAndAnswersFromTheLastPage) {
  steam.SetCommunityBase(QStringLiteral("https://community.example/"));
  // The first question only starts the fetch, of the community base plus "id/" and the
  // percent-encoded user id, and answers empty.
  EXPECT_EQ(steam.Text(QStringLiteral("some one")), QString());
  ASSERT_EQ(http.Requested(),
            QStringList{QStringLiteral("https://community.example/id/some%20one")});
  // A second question while the page is on its way asks nothing more.
  EXPECT_EQ(steam.Text(QStringLiteral("some one")), QString());
  EXPECT_EQ(http.Requested().size(), 1);
  ASSERT_TRUE(http.Answer(http.Requested()[0], 200, kInGame));
  // Once the page is in, the answer comes from it, and the same question starts a fresh fetch.
  EXPECT_EQ(steam.Text(QStringLiteral("some one")),
            QStringLiteral("Currently In-Game Half-Life 2"));
  EXPECT_EQ(http.Requested().size(), 2);
}

TEST_F(SteamFetch, NoUserIdNoRequest) {
  EXPECT_EQ(steam.Text(QString()), QString());
  EXPECT_TRUE(http.Requested().isEmpty());
}

TEST_F(SteamFetch, SlowPageIsAbandoned) {
  steam.Text(QStringLiteral("id"));
  ASSERT_TRUE(steam.Fetching());
  // Advancing the virtual clock by the time-out ends the fetch with no answer from http.
  clock.Advance(TSteamNowPlaying::kTimeoutMs);
  EXPECT_FALSE(steam.Fetching());
  EXPECT_EQ(steam.Text(QStringLiteral("id")), QString());
  // After the abandoned fetch, the next question asks again.
  EXPECT_EQ(http.Requested().size(), 2);
}

TEST_F(SteamFetch, PageOverTheLimitOrAnErrorGivesNothing) {
  steam.Text(QStringLiteral("id"));
  // One byte over the limit, even after a valid page, makes the fake end the request as a failure.
  QByteArray huge(TSteamNowPlaying::kPageLimit + 1, ' ');
  huge.prepend(kInGame);
  http.Answer(http.Requested()[0], 200, huge);
  EXPECT_EQ(steam.Text(QStringLiteral("id")), QString());
  // The second request, started by the previous question, gets an error status with a valid page.
  http.Answer(http.Requested()[1], 404, kInGame);
  EXPECT_EQ(steam.Text(QStringLiteral("id")), QString());
}

TEST_F(SteamFetch, AnotherUserForgetsTheOldGame) {
  steam.Text(QStringLiteral("one"));
  http.Answer(http.Requested()[0], 200, kInGame);
  // Switching users answers empty at once rather than with the other user's game, and fetches the
  // new user's page.
  EXPECT_EQ(steam.Text(QStringLiteral("two")), QString());
  EXPECT_TRUE(http.Requested().last().endsWith(QStringLiteral("/id/two")));
}

} // namespace
