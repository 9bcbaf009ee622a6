// The room directory without its window: the two feeds, where each room is
// listed and how its row looks, the fetcher's time-out and fallback, hostile
// feeds, and the rule for the names and topics of new rooms.

#include "rooms/CRoomDirectory.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

namespace {

const QString kCategories = QStringLiteral("http://dir:80/r-cat_feed.php");
const QString kFallbackCategories = QStringLiteral("http://web:81/r-cat_feed.php");
QString RoomsUrl(const char *host, int category) {
  return QStringLiteral("http://%1/gen3_room_feed.php?cat_id=%2")
      .arg(QLatin1String(host))
      .arg(category);
}

class DirectoryTest : public ::testing::Test {
protected:
  DirectoryTest()
      : directory(
            http, clock, [] { return QStringLiteral("dir:80"); },
            [] { return QStringLiteral("web:81"); }) {
    QObject::connect(&directory, &TRoomDirectory::errorBox,
                     [this](const QString &text) { errors.append(text); });
    directory.Rooms().Picture =
        directory.UserRooms().Picture = [](TRoomPicture p) { return QVariant(int(p)); };
  }
  QStringList Column(TRoomListModel &model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
      texts.append(model.index(row, column).data().toString());
    return texts;
  }

  TVirtualClock clock;
  TFakeHttpClient http;
  TRoomDirectory directory;
  QStringList errors;
};

TEST(DirectoryFeeds, CategoryLinesAreIdAndEverythingAfterTheFirstBar) {
  const QList<TCategoryRecord> records = ParseCategoryFeed(
      QStringLiteral("1|General\r\nno bar here\r\nx|Odd id\n12|Music|and more\n\n"));
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[0].id, 1);
  EXPECT_EQ(records[0].name, QStringLiteral("General"));
  EXPECT_EQ(records[1].id, 0);
  EXPECT_EQ(records[1].name, QStringLiteral("Odd id"));
  EXPECT_EQ(records[2].id, 12);
  EXPECT_EQ(records[2].name, QStringLiteral("Music|and more"));
}

TEST(DirectoryFeeds, RoomLinesNeedSixFields) {
  struct Case {
    const char *line;
    bool kept;
    int members;
    bool isPrivate, official, adult;
    int category;
  };
  const Case cases[] = {
      {"Den|4|0|3|1|2", true, 4, false, true, false, 2},
      {"Den|4|1|3|0|0|ADULT", true, 4, true, false, true, 0},
      {"Den|many|01|x|yes|cat|general", true, 0, true, false, false, 0},
      {"Den|4|2|3|1|2|adults", true, 4, false, true, false, 2},
      {"Den|4|0|3|1|2|adult\r\n", true, 4, false, true, true, 2},
      {"Den|4|0|3|1|2|aDuLt|more|fields", true, 4, false, true, true, 2},
      {"Den|4|0|3|1|2|adul\xC6", true, 4, false, true, false, 2},
      {"Den|4|0|3|1|", true, 4, false, true, false, 0},
      {"Den|4|0|3|1\r", false, 0, false, false, false, 0},
      {"Den|4|0|3|1", false, 0, false, false, false, 0},
      {"just a name", false, 0, false, false, false, 0},
  };
  for (const Case &c : cases) {
    const QList<TRoomRecord> records = ParseRoomFeed(QString::fromLatin1(c.line));
    ASSERT_EQ(records.size(), c.kept ? 1 : 0) << c.line;
    if (!c.kept)
      continue;
    const TRoomRecord &r = records[0];
    EXPECT_EQ(r.name, QStringLiteral("Den")) << c.line;
    EXPECT_EQ(r.members, c.members) << c.line;
    EXPECT_EQ(r.isPrivate, c.isPrivate) << c.line;
    EXPECT_EQ(r.official, c.official) << c.line;
    EXPECT_EQ(r.category, c.category) << c.line;
    EXPECT_EQ(r.adult, c.adult) << c.line;
  }
}

TEST_F(DirectoryTest, RoomsArePlacedByKindLevelAndCategory) {
  directory.FetchRooms(7);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 7), 200,
                          "Lobby|0|0|0|1|0\n"          // official, any category
                          "Empty Den|0|0|0|0|0\n"      // a user's room nobody is in
                          "Rock|9|0|2|1|5\n"           // levelled, another category
                          "Regional|3|0|0|1|7|adult\n" // this category
                          "Other|3|0|0|1|6\n"          // another category, no level
                          "Den|2|1|3|0|0\n"            // a user's private room
                          "Both|5|0|4|1|7\n"           // levelled and this category
                          "den|8|0|5|0|0\n"));         // a repeat: its first record stays
  EXPECT_EQ(Column(directory.Rooms(), 0), (QStringList{"Lobby", "Regional", "Both"}));
  EXPECT_EQ(Column(directory.UserRooms(), 0), (QStringList{"Rock", "Den", "Both", "den"}));
  EXPECT_EQ(Column(directory.UserRooms(), 1), (QStringList{"u9", "u2", "u5", "u8"}));
  EXPECT_EQ(directory.Rooms().index(1, 1).data().toString(), QStringLiteral("u3"));
  // Rating pictures in the third column of "User Rooms".
  EXPECT_EQ(directory.UserRooms().index(0, 2).data(Qt::DecorationRole).toInt(),
            int(TRoomPicture::General));
  EXPECT_EQ(directory.UserRooms().columnCount(), 3);
  EXPECT_EQ(directory.Rooms().columnCount(), 2);
  // The look comes from the cached record of the name: "den" is drawn as
  // the first "Den" was listed, private and level 3.
  const QModelIndex den = directory.UserRooms().index(3, 0);
  EXPECT_EQ(den.data(Qt::DecorationRole).toInt(), int(TRoomPicture::Locked));
  EXPECT_EQ(den.data(Qt::ForegroundRole).value<QColor>(), QColor(0x01, 0x8B, 0xFF));
  EXPECT_TRUE(den.data(Qt::FontRole).value<QFont>().bold());
  const QModelIndex lobby = directory.Rooms().index(0, 0);
  EXPECT_EQ(lobby.data(Qt::DecorationRole).toInt(), int(TRoomPicture::Open));
  EXPECT_FALSE(lobby.data(Qt::ForegroundRole).isValid());
  EXPECT_FALSE(lobby.data(Qt::FontRole).isValid());

  // Another category's feed: "Den" keeps its first record until the cache
  // is cleared.
  directory.FetchRooms(2);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 2), 200, "DEN|5|0|8|0|0\n"));
  const TRoomCont *record = directory.Cached(QStringLiteral("den"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, QStringLiteral("Den"));
  EXPECT_EQ(record->level, QStringLiteral("3"));
  EXPECT_EQ(record->isPrivate, 1);
  EXPECT_EQ(Column(directory.UserRooms(), 0), QStringList{QStringLiteral("DEN")});
  EXPECT_EQ(directory.UserRooms().index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
            QColor(0x01, 0x8B, 0xFF));
  directory.ClearCache();
  EXPECT_EQ(directory.Cached(QStringLiteral("den")), nullptr);
  EXPECT_EQ(Column(directory.UserRooms(), 0), QStringList{QStringLiteral("DEN")});
}

TEST_F(DirectoryTest, TheCacheFindsANameInAnyLetterCaseAndNothingElse) {
  // Names alike but for their last characters, or their letter case, in and
  // outside ASCII ("\xFF" is y with diaeresis, whose capital is U+0178).
  directory.FetchRooms(1);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 200,
                          "Den|1|0|1|0|0\n"
                          "Room 120|2|0|2|0|0\n"
                          "Room 121|3|0|3|0|0\n"
                          "Room 12|4|0|4|0|0\n"
                          "Caf\xE9 \xFF|5|0|5|0|0\n"
                          "ROOM 121|6|0|6|0|0\n"));
  const std::pair<QString, const char *> cases[] = {
      {QStringLiteral("Den"), "1"},
      {QStringLiteral("dEN"), "1"},
      {QStringLiteral("De"), nullptr},
      {QStringLiteral("Den "), nullptr},
      {QStringLiteral("room 120"), "2"},
      {QStringLiteral("room 121"), "3"}, // the first record of the name
      {QStringLiteral("Room 12"), "4"},
      {QStringLiteral("Room 1"), nullptr},
      {QStringLiteral("Room 122"), nullptr},
      {QStringLiteral("CAF\u00C9 \u0178"), "5"},
      {QStringLiteral("Cafe \u0178"), nullptr},
  };
  for (const auto &[name, level] : cases) {
    const TRoomCont *record = directory.Cached(name);
    if (!level) {
      EXPECT_EQ(record, nullptr) << name.toStdString();
      continue;
    }
    ASSERT_NE(record, nullptr) << name.toStdString();
    EXPECT_EQ(record->level, QLatin1String(level)) << name.toStdString();
  }
}

// A feed body stays only while a cached record of its own points into it: the
// same rooms again keep nothing more, and showing the directory again lets
// them all go.
TEST_F(DirectoryTest, FeedBodiesAreKeptOnlyForTheirOwnRecords) {
  for (int i = 0; i < 5; ++i)
    directory.RoomsReceived(QStringLiteral("Den|1|0|1|1|0\nLobby|2|0|0|1|0\n"));
  EXPECT_EQ(directory.CachedBodyCount(), 1);
  directory.RoomsReceived(QStringLiteral("Den|1|0|1|1|0\nAttic|3|0|0|1|0\n"));
  EXPECT_EQ(directory.CachedBodyCount(), 2);
  ASSERT_NE(directory.Cached(QStringLiteral("attic")), nullptr);
  directory.FetchRooms(4); // browsing a category
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 4), 200, "Den|1|0|1|1|0\n"));
  directory.Shown();
  clock.Advance(TRoomDirectory::kShowDelayMs);
  EXPECT_EQ(directory.CachedBodyCount(), 0);
  EXPECT_EQ(directory.Cached(QStringLiteral("attic")), nullptr);
}

TEST_F(DirectoryTest, ShowingFetchesCategoriesAndTheFirstCategoryAfter700Ms) {
  directory.Shown();
  clock.Advance(699);
  EXPECT_TRUE(http.Requested().isEmpty());
  clock.Advance(1);
  EXPECT_EQ(http.Requested(), (QStringList{kCategories, RoomsUrl("dir:80", 1)}));
  ASSERT_TRUE(http.Answer(kCategories, 200, "3|Zebra\n1|apple\n2|Mango"));
  ASSERT_EQ(directory.Categories().rowCount(), 3);
  EXPECT_EQ(directory.Categories().index(0).data().toString(), QStringLiteral("apple"));
  EXPECT_EQ(directory.Categories().index(2).data().toString(), QStringLiteral("Zebra"));
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 200, "Lobby|2|0|0|1|0"));
  // A click fetches its category; clicks within 500 ms of it are ignored.
  directory.CategoryClicked(1); // Mango, id 2
  EXPECT_EQ(http.Requested().last(), RoomsUrl("dir:80", 2));
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 2), 200, "Lobby|2|0|0|1|0"));
  clock.Advance(499);
  directory.CategoryClicked(2);
  EXPECT_EQ(http.Requested().size(), 3);
  clock.Advance(1);
  directory.CategoryClicked(2);
  EXPECT_EQ(http.Requested().last(), RoomsUrl("dir:80", 3));
  EXPECT_EQ(directory.Browsing(), 3);
  // Shown again: the cache is cleared and the browsed category fetched.
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 3), 200, "Den|2|1|0|0|0"));
  ASSERT_NE(directory.Cached(QStringLiteral("DEN")), nullptr);
  directory.Shown();
  clock.Advance(700);
  EXPECT_EQ(directory.Cached(QStringLiteral("den")), nullptr);
  EXPECT_EQ(http.Requested().last(), RoomsUrl("dir:80", 3));
}

TEST_F(DirectoryTest, ATimeOutAtTheDirectoryGoesToTheFallbackOnceThenOneErrorBox) {
  directory.FetchCategories();
  directory.FetchCategories(); // busy: not a second request
  EXPECT_EQ(http.Requested(), QStringList{kCategories});
  clock.Advance(4000);
  EXPECT_EQ(http.Requested(), (QStringList{kCategories, kFallbackCategories}));
  EXPECT_TRUE(errors.isEmpty());
  ASSERT_TRUE(http.Answer(kFallbackCategories, 500, "oops"));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Error fetching categories. Please check your "
                                               "Internet Connection is working correctly.")});
  EXPECT_FALSE(directory.CategoriesBusy());
  // The next request starts at the directory server again, and the fallback
  // can answer it.
  directory.FetchCategories();
  EXPECT_EQ(http.Requested().last(), kCategories);
  ASSERT_TRUE(http.Answer(kCategories, 200, ""));
  ASSERT_TRUE(http.Answer(kFallbackCategories, 200, "1|General"));
  EXPECT_EQ(directory.Categories().rowCount(), 1);
  EXPECT_EQ(errors.size(), 1);

  // The room feed has its own error; the lists keep what they showed.
  directory.FetchRooms(1);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 200, "Lobby|1|0|0|1|0"));
  directory.FetchRooms(1);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 404, "Lobby|1|0|0|1|0"));
  clock.Advance(4000);
  EXPECT_EQ(errors.last(), QStringLiteral("Error fetching room list. Please check your "
                                          "Internet Connection is working correctly."));
  EXPECT_EQ(directory.Rooms().rowCount(), 1);
}

TEST_F(DirectoryTest, HostileFeedsStayText) {
  // A body past the cap is a failure, at both servers.
  directory.FetchRooms(1);
  const QByteArray huge(TRoomListing::kMaxBodyBytes + 1, 'x');
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 200, huge));
  ASSERT_TRUE(http.Answer(RoomsUrl("web:81", 1), 200, huge));
  EXPECT_EQ(errors.size(), 1);
  // A very long line without bars, markup in a name, a byte of Windows-1252.
  directory.FetchRooms(1);
  ASSERT_TRUE(http.Answer(RoomsUrl("dir:80", 1), 200,
                          QByteArray(200000, 'y') + "\n<img src=x onerror=alert(1)>|3|0|0|0|0\n"
                                                    "Caf\xE9|1|0|0|0|0"));
  EXPECT_EQ(
      Column(directory.UserRooms(), 0),
      (QStringList{QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("Caf\u00E9")}));
}

TEST(DirectoryRows, ARowsTextLosesItsBracketedTail) {
  const std::pair<const char *, const char *> cases[] = {
      {"Den", "Den"},
      {"Den [12]", "Den"},
      {"My [old] Den [3]", "My [old] Den"},
      {"[x]", ""},
  };
  for (const auto &[row, name] : cases)
    EXPECT_EQ(RoomNameOfRow(QLatin1String(row)), QLatin1String(name)) << row;
}

TEST(NewRooms, TheNameRuleAndItsMessagesInOrder) {
  const QString ok;
  const QString max = QString(99, u'a') + u'1';
  const std::tuple<QString, QString, QString> cases[] = {
      {QStringLiteral("Music Lounge 2"), {}, ok},
      {QStringLiteral("Rock-n Roll"), QStringLiteral("Loud music here"), ok},
      {max, max, ok},
      {{}, {}, QStringLiteral("Blank room name not allowed")},
      {max + u'b', {}, QStringLiteral("Room name too long")},
      {QStringLiteral("9 Lives"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Rock-"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Two  Blanks"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Two--Hyphens"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Bob's Den"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral(" Den"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Caf\u00E9"), {}, QStringLiteral("Room name contains invalid characters")},
      {QStringLiteral("Den"), max + u'b', QStringLiteral("Topic too long")},
      {QStringLiteral("Den"), QStringLiteral("All welcome."),
       QStringLiteral("Topic contains invalid characters")},
      {QStringLiteral("Den"), QStringLiteral("<b>x</b>"),
       QStringLiteral("Topic contains invalid characters")},
  };
  for (const auto &[name, topic, fault] : cases)
    EXPECT_EQ(CreateRoomFault(name, topic).value_or(QString()), fault) << name.toStdString();
}

} // namespace
