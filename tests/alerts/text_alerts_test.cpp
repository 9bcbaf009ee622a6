// Custom text alerts on room posts, their log, and the recent links.

#include "alerts_fixture.h"

#include "alerts/CCustomAlerts.h"
#include "alerts/CRecentLinks.h"

#include <QLocale>
#include <QSignalSpy>

namespace {

// Words are split on blanks, lower-cased, and lose at most one non-letter from each end:
// "(kivora)" becomes "kivora", "wow!!" keeps one "!" and "x1" becomes "x". A word equal to the
// user name passed in, here "Ann_1", is kept whole.
TEST(AlertWordsTest, BlanksSplitAndOneNonLetterGoesFromEachEnd) {
  const struct {
    const char *text;
    QStringList words;
  } cases[] = {
      {"Hello  World", {"hello", "world"}},
      {"hey Ann!", {"hey", "ann"}},
      {"(kivora) rocks", {"kivora", "rocks"}},
      {"!! ?x a", {"!", "x", "a"}},
      {"wow!!", {"wow!"}},                        // only the last character goes
      {"Ann_1 says hi", {"ann_1", "says", "hi"}}, // the user's own name stays whole
      {"x1", {"x"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AlertWords(QString::fromLatin1(c.text), QStringLiteral("Ann_1")), c.words);
  }
}

// Triggers are trimmed and lower-cased before they are stored, so " Kivora " is kept as "kivora".
// "KIVORA" then matches it and is refused, and a blank trigger is refused as Empty with nothing
// stored.
TEST(CustomAlertsTest, ATriggerDifferingOnlyInLetterCaseIsRefused) {
  TCustomAlerts custom;
  EXPECT_EQ(custom.AddTrigger(QStringLiteral(" Kivora ")), TCustomAlerts::TAddResult::Added);
  EXPECT_EQ(custom.AddTrigger(QStringLiteral("KIVORA")), TCustomAlerts::TAddResult::Exists);
  EXPECT_EQ(custom.AddTrigger(QStringLiteral("  ")), TCustomAlerts::TAddResult::Empty);
  EXPECT_EQ(custom.Triggers(), QStringList{QStringLiteral("kivora")});
}

class TextAlertTest : public AlertsFixture {
protected:
  TextAlertTest() {
    // The C locale fixes the month name in the log's time stamp; the destructor restores the
    // system locale so later tests are not affected.
    QLocale::setDefault(QLocale::c());
    // Added in this order, so "pizza" is checked before "party".
    alerts.CustomAlerts().AddTrigger(QStringLiteral("pizza"));
    alerts.CustomAlerts().AddTrigger(QStringLiteral("party"));
  }
  ~TextAlertTest() override { QLocale::setDefault(QLocale::system()); }
};

// Each case sets the three flags, then checks one post. The name alert reports the name as passed
// in ("Ann") and wins over triggers. With only triggers on, "party and pizza" fires "pizza", the
// first trigger in the list rather than the first word in the post. A post in the room in front
// fires only when the user is idle, and "annie likes pizzas" fires nothing because only whole
// words match.
TEST_F(TextAlertTest, TheCheckFollowsItsFlagsTheRoomInFrontAndIdleness) {
  const struct {
    bool alert, userName, triggers;
    const char *post;
    bool roomInFront, idle;
    const char *trigger; // "" when nothing fires
  } cases[] = {
      {true, true, true, "hi ann, party tonight", false, false, "Ann"},
      {true, false, true, "hi ann, party and pizza", false, false, "pizza"}, // list order
      {true, true, false, "hi ann", false, false, "Ann"}, // a name alert alone fires
      {true, true, false, "pizza party", false, false, ""},
      {false, true, true, "hi ann, pizza", false, false, ""},
      {true, false, false, "hi ann, pizza", false, false, ""},
      {true, true, true, "pizza?", true, false, ""},     // seen in the room window
      {true, true, true, "pizza?", true, true, "pizza"}, // the user is away
      {true, true, true, "annie likes pizzas", false, false, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.post);
    TCustomAlertSettings &s = alerts.CustomAlerts().settings;
    s.alert = c.alert;
    s.userName = c.userName;
    s.triggers = c.triggers;
    const QString post = QString::fromLatin1(c.post);
    QSignalSpy flashes(&alerts, &TAlerts::flashRoomRequested);
    const qsizetype logged = alerts.Log().size();
    const TTextAlert result =
        alerts.CheckTextAlert(QStringLiteral("bob"), post, AlertWords(post, QStringLiteral("Ann")),
                              QStringLiteral("Ann"), c.roomInFront, c.idle);
    // An empty expected trigger means nothing fires; testing its first character tells the two
    // cases apart.
    const bool fires = *c.trigger != 0;
    EXPECT_EQ(result.fired, fires);
    EXPECT_EQ(result.highlight, fires);
    EXPECT_EQ(flashes.size(), fires ? 1 : 0);
    // A fired alert adds exactly one log line, whose tail holds the sender, the trigger and the
    // whole post.
    ASSERT_EQ(alerts.Log().size(), logged + (fires ? 1 : 0));
    if (fires) {
      EXPECT_TRUE(alerts.Log().last().endsWith(QStringLiteral("] User: bob Alert: ") +
                                               QString::fromLatin1(c.trigger) +
                                               QStringLiteral(" Text: ") + post));
    }
    clock.Advance(400);
  }
}

// With default settings, a fired alert highlights in yellow FFFF00, plays Alert.wav, and logs one
// line stamped with the virtual clock's time; it also raises logChanged and leaves an unread flag.
// With playSound and highlight turned off, the alert still fires, but without a highlight or a
// second sound.
TEST_F(TextAlertTest, AFiredAlertPlaysAlertWavLogsAndStartsTheBlinking) {
  QSignalSpy logChanged(&alerts, &TAlerts::logChanged);
  const QString post = QStringLiteral("who wants pizza");
  const TTextAlert result =
      alerts.CheckTextAlert(QStringLiteral("bob"), post, AlertWords(post, QStringLiteral("ann")),
                            QStringLiteral("ann"), false, false);
  EXPECT_EQ(result.colour, QColor(0xFF, 0xFF, 0x00));
  EXPECT_EQ(player.Files(), QStringList{Sound("Alert.wav")});
  ASSERT_EQ(alerts.Log().size(), 1);
  EXPECT_EQ(alerts.Log()[0],
            QStringLiteral("[15 Jan 2024 12:00:00] User: bob Alert: pizza Text: who wants pizza"));
  EXPECT_EQ(logChanged.size(), 1);
  EXPECT_TRUE(alerts.UnreadPending());

  clock.Advance(400);
  alerts.CustomAlerts().settings.playSound = false;
  alerts.CustomAlerts().settings.highlight = false;
  const TTextAlert quiet =
      alerts.CheckTextAlert(QStringLiteral("bob"), post, AlertWords(post, QStringLiteral("ann")),
                            QStringLiteral("ann"), false, false);
  EXPECT_TRUE(quiet.fired);
  EXPECT_FALSE(quiet.highlight);
  EXPECT_EQ(player.played.size(), 1);
}

TEST_F(TextAlertTest, SettingsAndTriggersAreReadFromTheirFilesAndWrittenBack) {
  WriteTestFile(folder.path() + QStringLiteral("/customalerts.ini"),
                "[ALERTS]\r\nUsername=0\r\nHC=$00FF80\r\nPlaySound=x\r\n");
  WriteTestFile(folder.path() + QStringLiteral("/CustomAlertTriggers.txt"),
                "Cake\r\n\r\ncake\r\ntea\r\n");
  TCustomAlerts custom;
  custom.Load(folder.path());
  EXPECT_FALSE(custom.settings.userName);
  EXPECT_TRUE(custom.settings.playSound) << "a malformed flag keeps its default";
  EXPECT_EQ(custom.settings.highlightColour, QColor(0x00, 0xFF, 0x80));
  EXPECT_EQ(custom.Triggers(), (QStringList{QStringLiteral("cake"), QStringLiteral("tea")}));

  custom.settings.triggers = false;
  // Saving and loading again must give back equal settings, including the changed triggers flag,
  // and the same trigger list.
  ASSERT_TRUE(custom.Save(folder.path()));
  TCustomAlerts again;
  again.Load(folder.path());
  EXPECT_EQ(again.settings, custom.settings);
  EXPECT_EQ(again.Triggers(), custom.Triggers());
}

// The list holds at most 60 links: adding links 1 to 61 drops link 1, leaving 2 to 61 in the order
// added.
TEST(RecentLinksTest, The61stLinkPushesOutTheOldest) {
  TRecentLinks links;
  for (int i = 1; i <= 61; ++i)
    links.Add(QStringLiteral("http://example.org/%1").arg(i));
  ASSERT_EQ(links.Links().size(), 60);
  EXPECT_EQ(links.Links().first(), QStringLiteral("http://example.org/2"));
  EXPECT_EQ(links.Links().last(), QStringLiteral("http://example.org/61"));
}

TEST(RecentLinksTest, OnlyWebAndFtpAddressesOpenOutside) {
  const struct {
    const char *link;
    const char *opens; // "" for nothing
  } cases[] = {
      {"http://example.org/a?b=1", "http://example.org/a?b=1"},
      {"HTTPS://example.org", "https://example.org"},
      {"ftp://files.example.org/x", "ftp://files.example.org/x"},
      {"www.example.org", "http://www.example.org"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"user:abob", ""},
      {"http://", ""},
      {"/home/ann/run.sh", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.link);
    const std::optional<QUrl> url = LaunchableUrl(QString::fromLatin1(c.link));
    EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.opens));
  }
}

TEST(RecentLinksTest, TheFileHoldsOneLinkPerLine) {
  QTemporaryDir folder;
  TRecentLinks links;
  links.Add(QStringLiteral("http://a.example"));
  links.Add(QStringLiteral("www.b.example"));
  ASSERT_TRUE(links.Save(folder.path()));
  QFile file(folder.path() + QStringLiteral("/Links.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file holds one link per line, each ended by CR LF, in the order added.
  EXPECT_EQ(file.readAll(), QByteArray("http://a.example\r\nwww.b.example\r\n"));
  TRecentLinks read;
  read.Load(folder.path());
  EXPECT_EQ(read.Links(), links.Links());
}

} // namespace
