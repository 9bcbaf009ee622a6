// The post filters inside the room session: notices on the status line,
// nothing on the display, the member's filtered count, contacts spared the
// repeat and blank tests, the long-post cut, and a burst of enters.

#include "room_seat.h"

#include "shell/CContactsController.h"

namespace {

// Both contact records are stored on the network before the session is created and signed in, and
// SetUp waits until bob is in the buddy list, so the filters treat bob as a contact from the first
// case on.
class PostFiltersTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    // bob is alice's contact.
    net->Store().SetContact(QStringLiteral("alice"), QStringLiteral("bob"),
                            TContactState::Confirmed);
    net->Store().SetContact(QStringLiteral("bob"), QStringLiteral("alice"),
                            TContactState::Confirmed);
    CreateSession();
    seat = std::make_unique<TSeat>(*session, prefs);
    QObject::connect(seat->room.get(), &TRoomSession::statusLine,
                     [this](const QString &text) { status.append(text); });
    SmileyCatalogue().AddSmiley(QStringLiteral(":)"), QStringLiteral("smile.bmp"), false);
    seat->room->SetSmileys(&SmileyCatalogue());
    SignIn();
    ASSERT_TRUE(
        Pump([this] { return session->Contacts().Buddies().Contains(QStringLiteral("bob")); }));
    emit session->roomJoined(
        QStringLiteral("Den"), QString(), QString(),
        {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("eve")});
    // The clock moves and the lines are cleared after the join, so no output of the join is
    // counted by a test.
    clock.Advance(500);
    seat->lines.clear();
  }
  // This is a function-local static, and the room session is given its address through SetSmileys,
  // so the catalogue lives as long as the program.
  static TSmileys &SmileyCatalogue() {
    static TSmileys smileys;
    return smileys;
  }
  // A post a second after the last one (no burst).
  bool Shown(const QString &sender, const QString &text) {
    // A second between posts keeps the fast post filter out of every case.
    clock.Advance(1000);
    const qsizetype before = seat->lines.size();
    seat->room->ShowPost(sender, text, false, false);
    return seat->lines.size() > before;
  }
  // The name must already be a member, because Member's result is used without a null check.
  int Filtered(const QString &name) { return seat->room->Members().Member(name)->filteredCount; }

  TPreferences prefs;
  std::unique_ptr<TSeat> seat;
  QStringList status;
};

TEST_F(PostFiltersTest, WhomEachFilterApplies) {
  const QString six = QStringLiteral(":) :) :) :) :) :)");
  struct Case {
    const char *name;
    QString sender;
    QString text;
    bool shown;
    const char *notice; // the end of the status line; empty for none
  };
  // Order matters, because each repeat is judged against the same sender's previous post. eve's
  // "SAME OLD" is blocked as a repeat of "same old", so the comparison ignores case. Contacts pass
  // the repeat and blank tests but not the smiley test, which blocks even the user's own six
  // smileys.
  const Case cases[] = {
      {"a stranger's first post", QStringLiteral("eve"), QStringLiteral("same old"), true, ""},
      {"a stranger's repeat", QStringLiteral("eve"), QStringLiteral("SAME OLD"), false,
       "Multiple Post Filter: eve: SAME OLD.. Post Blocked."},
      {"a contact's first post", QStringLiteral("bob"), QStringLiteral("same old"), true, ""},
      {"a contact's repeat", QStringLiteral("bob"), QStringLiteral("same old"), true, ""},
      {"a stranger's blanks", QStringLiteral("eve"), QStringLiteral("   "), false,
       "Blank Post Filter: eve's Post Blocked."},
      {"a contact's blanks", QStringLiteral("bob"), QStringLiteral("   "), true, ""},
      {"a contact's smileys", QStringLiteral("bob"), six, false,
       "Smiley Filter: bob Post Blocked. Too Many Smilies."},
      {"the user's own smileys", QStringLiteral("alice"), six, false,
       "Smiley Filter: alice Post Blocked. Too Many Smilies."},
      {"the user's own repeat", QStringLiteral("alice"), QStringLiteral("again"), true, ""},
      {"the user's own repeat again", QStringLiteral("alice"), QStringLiteral("again"), true, ""},
  };
  // With renderImmediately off, the user's own posts reach the display through ShowPost, so
  // alice's rows are checked like the others.
  prefs.renderImmediately = false;
  for (const Case &c : cases) {
    status.clear();
    EXPECT_EQ(Shown(c.sender, c.text), c.shown) << c.name;
    if (*c.notice) {
      ASSERT_EQ(status.size(), 1) << c.name;
      EXPECT_TRUE(status[0].endsWith(QLatin1String(c.notice))) << status[0].toStdString();
    } else {
      EXPECT_TRUE(status.isEmpty()) << c.name;
    }
  }
  // eve was blocked twice (repeat and blanks) and bob once (smileys). Their shown posts do not add
  // to the count.
  EXPECT_EQ(Filtered(QStringLiteral("eve")), 2);
  EXPECT_EQ(Filtered(QStringLiteral("bob")), 1);
}

TEST_F(PostFiltersTest, ALongPostIsJudgedOnItsFirst500Characters) {
  const QString smileys = QStringLiteral(":) :) :) :) :) :)");
  // Both texts are 700 characters. The 17 smiley characters start at 500 in the first, outside the
  // judged part, and end at 497 in the second, inside it, so only the second is blocked.
  EXPECT_TRUE(Shown(QStringLiteral("eve"), QString(500, u'x') + smileys + QString(183, u'y')));
  EXPECT_FALSE(Shown(QStringLiteral("eve"), QString(480, u'x') + smileys + QString(203, u'y')));
}

TEST_F(PostFiltersTest, AFloodCountsEveryBlockedPost) {
  // The clock does not move, so all eight posts arrive at once. Five are shown, and the other
  // three are blocked and counted.
  for (int i = 0; i < 8; ++i)
    seat->room->ShowPost(QStringLiteral("eve"), QStringLiteral("flood %1").arg(i), false, false);
  EXPECT_EQ(seat->lines.size(), 5);
  EXPECT_EQ(Filtered(QStringLiteral("eve")), 3);
  EXPECT_TRUE(status.last().endsWith(QStringLiteral("Fast post Filter: eve's Post Blocked.")));
}

TEST_F(PostFiltersTest, SixEntersWithin400MsShowFiveLinesButListEveryone) {
  // Joins come at 0, 80, and so on up to 400 ms, six within 400 ms. Five enter lines are shown and
  // the sixth is blocked with one notice, yet all six are listed.
  for (int i = 0; i < 6; ++i) {
    emit session->roomUserJoined(QStringLiteral("guest%1").arg(i));
    clock.Advance(80);
  }
  EXPECT_EQ(seat->lines.size(), 5);
  ASSERT_EQ(status.size(), 1);
  EXPECT_TRUE(
      status[0].endsWith(QStringLiteral(" Fast Movement Filter: guest5's Enter Message Blocked.")));
  for (int i = 0; i < 6; ++i)
    EXPECT_GE(seat->room->Members().Find(QStringLiteral("guest%1").arg(i)), 0) << i;
}

} // namespace
