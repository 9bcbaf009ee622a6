// The members of the room: order, icon slots, idle and hover text.

#include "rooms/CRoomMembers.h"

#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Names sort without regard to case and Find accepts any spelling, returning the row or -1. Adding
// "CAROL" while "carol" is present keeps three members and the first spelling. A second Remove of
// the same name returns false.
TEST(RoomMembers, SortedWithoutRegardToCaseAndFoundByAnySpelling) {
  TRoomMembers members;
  members.Add(QStringLiteral("carol"), 0, false);
  members.Add(QStringLiteral("Bob"), 0, false);
  members.Add(QStringLiteral("alice"), 0, false);
  EXPECT_EQ(members.Names(),
            (QStringList{QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")}));
  EXPECT_EQ(members.Find(QStringLiteral("BOB")), 1);
  EXPECT_EQ(members.Find(QStringLiteral("dave")), -1);
  // Adding a present name returns its record, in any spelling.
  members.Add(QStringLiteral("CAROL"), 5, false);
  EXPECT_EQ(members.Count(), 3);
  EXPECT_EQ(members.At(2).name, QStringLiteral("carol"));
  EXPECT_TRUE(members.Remove(QStringLiteral("ALICE")));
  EXPECT_FALSE(members.Remove(QStringLiteral("alice")));
  EXPECT_EQ(members.rowCount(), 2);
}

struct IconCase {
  bool onVoice, talking, idle, voiceBlocked;
  int without, withLevel, withLevelAndCam;
};

// Without a level colour the slots run 0 to 7, with one 8 to 14, and with a level colour and a cam
// 15 to 21. Voice-blocked and idle both override talking, and voice-blocked counts only while on
// voice.
TEST(RoomMembers, IconSlotTable) {
  const IconCase cases[] = {
      {false, false, false, false, 0, 8, 16}, // not on voice
      {false, false, true, false, 4, 11, 15}, // not on voice, idle
      {true, false, false, false, 2, 9, 17},  // on voice
      {true, true, false, false, 7, 14, 19},  // on voice, talking
      {true, false, true, false, 5, 12, 18},  // on voice, idle
      {true, true, true, false, 5, 12, 18},   // talking is not checked while idle
      {true, false, false, true, 3, 10, 20},  // on voice, voice-blocked
      {true, true, false, true, 3, 10, 20},   // nor while voice-blocked
      {true, false, true, true, 6, 13, 21},   // on voice, voice-blocked, idle
      {false, false, false, true, 0, 8, 16},  // voice-blocked but not on voice
  };
  for (const IconCase &c : cases) {
    // The first two fields start false; the loop then sets cam and levelColour by name.
    TMemberLook look{false, false, c.onVoice, c.talking, c.idle, c.voiceBlocked};
    EXPECT_EQ(MemberIconSlot(look), c.without)
        << c.onVoice << c.talking << c.idle << c.voiceBlocked;
    look.cam = true; // without a level colour the cam is not shown
    EXPECT_EQ(MemberIconSlot(look), c.without);
    look.cam = false;
    look.levelColour = true;
    EXPECT_EQ(MemberIconSlot(look), c.withLevel);
    look.cam = true;
    EXPECT_EQ(MemberIconSlot(look), c.withLevelAndCam);
  }
}

// Levels "1" to "8" have a colour; "0", "9" and an empty level give no value.
TEST(RoomMembers, LevelColours) {
  EXPECT_EQ(LevelColour(QStringLiteral("1")), QColor(0x80, 0x00, 0x80));
  EXPECT_EQ(LevelColour(QStringLiteral("3")), QColor(0x01, 0x8B, 0xFF));
  EXPECT_EQ(LevelColour(QStringLiteral("8")), QColor(0, 0, 0));
  EXPECT_FALSE(LevelColour(QStringLiteral("0")));
  EXPECT_FALSE(LevelColour(QStringLiteral("9")));
  EXPECT_FALSE(LevelColour(QString()));
}

// Rows are drawn in the member-list "Other Username" style, read at every
// paint: its face, size and colour; a level colour goes before the colour.
TEST(RoomMembers, RowsUseTheMemberListStyle) {
  // "amy" sorts before "bob", so amy is row 0 and bob row 1.
  TRoomMembers members;
  members.Add(QStringLiteral("bob"), 0, false);
  members.Add(QStringLiteral("amy"), 0, false).level = QStringLiteral("5");
  const QModelIndex amy = members.index(0), bob = members.index(1);
  // The defaults: Tahoma 9, #C00000.
  EXPECT_EQ(bob.data(Qt::FontRole).value<QFont>().family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(bob.data(Qt::FontRole).value<QFont>().pointSize(), 9);
  EXPECT_EQ(bob.data(Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0, 0));
  TDisplayStyles styles;
  members.styles = &styles;
  // The style is changed after the indexes were taken; the next data() calls already show it,
  // because the style is read at every call.
  styles.SetStyle(TDisplayStyleId::ListOtherUsername,
                  {QStringLiteral("Verdana"), 12, QColor(0, 0, 0xFF), true, false, false});
  const QFont font = bob.data(Qt::FontRole).value<QFont>();
  EXPECT_EQ(font.family(), QStringLiteral("Verdana"));
  EXPECT_EQ(font.pointSize(), 12);
  EXPECT_EQ(bob.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0xFF));
  // amy's level-5 colour wins over the style's blue, while bob without a level takes the style
  // colour.
  EXPECT_EQ(amy.data(Qt::ForegroundRole).value<QColor>(), QColor(0x00, 0x80, 0x00));
}

TEST(RoomMembers, IdleAfterTwoHundredSecondsRepaintsWithoutRebuilding) {
  TRoomMembers members;
  const std::int64_t t0 = 1'000'000;
  members.Add(QStringLiteral("alice"), t0, false);
  members.Add(QStringLiteral("bob"), t0, false);
  QSignalSpy repaint(&members, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&members, &QAbstractItemModel::modelReset);
  // At exactly 200 s after the last activity no one is idle yet. At 201 s both turn idle, and
  // CheckIdle returns true.
  EXPECT_FALSE(members.CheckIdle(t0 + 200000));
  EXPECT_FALSE(members.At(0).idle);
  EXPECT_TRUE(members.CheckIdle(t0 + 201000));
  EXPECT_TRUE(members.At(0).idle);
  // One dataChanged covers both members turning idle, and there is no model reset.
  EXPECT_EQ(repaint.count(), 1);
  EXPECT_EQ(reset.count(), 0);
  // Idle names are not bold and get the idle icon.
  const QModelIndex row = members.index(0);
  EXPECT_FALSE(row.data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(row.data(TRoomMembers::IconSlotRole).toInt(), 4);
}

// The IsOnVoice, IsTalking and TalkingHighlight callbacks are read at each data() call, so
// changing talker or highlight changes the next result. alice on voice shows slot 2 and bob
// talking shows slot 7. carol is idle, so she keeps slot 5 while talking but still gets the
// highlight. Once the highlight is reset, no background is given.
TEST(RoomMembers, TheTalkingMemberShowsThePictureAndTheHighlight) {
  TRoomMembers members;
  for (const char *name : {"alice", "bob", "carol"})
    members.Add(QLatin1String(name), 0, false);
  // carol: on voice, but idle
  members.Member(QStringLiteral("carol"))->idle = true;
  members.IsOnVoice = [](const QString &) { return true; };
  QString talker = QStringLiteral("bob");
  members.IsTalking = [&](const QString &name) { return name == talker; };
  std::optional<QColor> highlight = QColor(0xDD, 0xDD, 0xDD);
  members.TalkingHighlight = [&] { return highlight; };
  // Reads the icon slot of one row through the model.
  const auto slot = [&](int row) {
    return members.index(row).data(TRoomMembers::IconSlotRole).toInt();
  };
  const auto background = [&](int row) { return members.index(row).data(Qt::BackgroundRole); };
  EXPECT_EQ(slot(0), 2);
  EXPECT_EQ(slot(1), 7);
  EXPECT_EQ(background(1).value<QColor>(), QColor(0xDD, 0xDD, 0xDD));
  EXPECT_FALSE(background(0).isValid());
  // An idle talker keeps the idle picture; the highlight follows the talk bar.
  talker = QStringLiteral("carol");
  EXPECT_EQ(slot(1), 2);
  EXPECT_EQ(slot(2), 5);
  EXPECT_TRUE(background(2).isValid());
  highlight.reset();
  EXPECT_FALSE(background(2).isValid());
}

TEST(RoomMembers, HoverTextOfAMemberWhoNeverPosted) {
  TRoomMembers members;
  TUser &user = members.Add(QStringLiteral("carol"), 1'000'000, false);
  // 3725 s is 1h, 2m and 5s, with "and" before the last part. There is no client, so it shows as
  // "Unknown", and there is no Version or Sex line. "Idle: No" holds because only CheckIdle sets
  // the flag. With no posts, the list after the heading is empty.
  EXPECT_EQ(members.HoverText(user, 1'000'000 + 3725'000),
            QStringLiteral("User: carol\r\n\r\nClient: Unknown\r\nIdle Time: 1h, 2m, and 5s\r\n"
                           "Idle: No\r\nFiltered Count: 0\r\n\r\nRotating Previous Messages:\r\n"
                           "\r\n"));
}

TEST(RoomMembers, HoverTextOfAStyledMemberWithPosts) {
  TRoomMembers members;
  TUser &user = members.Add(QStringLiteral("dave"), 0, false);
  user.client = QStringLiteral("Kivora Messenger");
  user.header.version = 132;
  user.sex = QStringLiteral("Male");
  user.recent.Add(QStringLiteral("hi"));
  user.recent.Add(QStringLiteral("a rather long post indeed"));
  // 3600 s shows as "1h" alone, with the zero minutes and seconds left out. A version and a sex
  // add their lines. Posts are numbered, and one longer than 15 characters is cut to 15 followed
  // by "...".
  EXPECT_EQ(members.HoverText(user, 3600'000),
            QStringLiteral("User: dave\r\n\r\nClient: Kivora Messenger\r\nVersion: 132\r\n"
                           "Idle Time: 1h\r\nIdle: No\r\nSex: Male\r\nFiltered Count: 0\r\n\r\n"
                           "Rotating Previous Messages:\r\n\r\n1: \"hi\"\r\n"
                           "2: \"a rather long p...\"\r\n"));
}

// The fourth post overwrites posts[0], where "one" was. count keeps the total added, four, beyond
// the three slots, and last reads 1 after that write.
TEST(RoomMembers, RecentPostsRingKeepsTheLastThree) {
  TUMsgs ring;
  for (const char *post : {"one", "two", "three", "four"})
    ring.Add(QLatin1String(post));
  EXPECT_EQ(ring.posts[0], QStringLiteral("four"));
  EXPECT_EQ(ring.posts[1], QStringLiteral("two"));
  EXPECT_EQ(ring.posts[2], QStringLiteral("three"));
  EXPECT_EQ(ring.last, 1);
  EXPECT_EQ(ring.count, 4);
}

} // namespace
