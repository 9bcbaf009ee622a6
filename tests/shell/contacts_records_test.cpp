// Contact records, the sorted indexes, the status history, row looks and the
// privacy decisions.

#include "common/UServerTime.h"
#include "settings/UProgramFolder.h"
#include "shell/CContactModel.h"
#include "shell/CContacts.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {
// A fixed local time with no time zone given, so results do not depend on when the test runs.
const QDateTime kNow(QDate(2024, 1, 15), QTime(12, 0));

// Lists record names in the row order of one index source.
QStringList Names(const TBuddyIndexes &indexes, TBuddyIndexes::TSource source) {
  QStringList names;
  for (int row = 0; row < indexes.Count(source); ++row)
    names << indexes.At(source, row)->name;
  return names;
}
} // namespace

TEST(ContactsStatus, IdleRuleKeepsStatusBeforeIdleAndDropsItOnReturn) {
  TBuddyItem item;
  // Busy set before Idle is kept as the status before idle, so it shows after "Idle - ".
  item.ApplyStatus(kStatusBusy);
  item.ApplyStatus(kStatusIdle);
  EXPECT_EQ(item.ShownStatus(), "Idle - Busy");
  EXPECT_TRUE(item.ShownIdle());
  // A status other than Idle replaces the shown text and drops the one kept from before idle.
  item.ApplyStatus("At lunch");
  EXPECT_EQ(item.ShownStatus(), "At lunch");
  EXPECT_TRUE(item.statusBeforeIdle.isEmpty());
  // After an empty status, Idle has nothing to keep, so it shows alone.
  item.ApplyStatus(QString());
  item.ApplyStatus(kStatusIdle);
  EXPECT_EQ(item.ShownStatus(), "Idle");
}

TEST(ContactsStatus, ServerStatusTexts) {
  // "-" parses to no status.
  EXPECT_TRUE(ParseServerStatus("-").status.isEmpty());
  const TParsedStatus idle = ParseServerStatus("Idle-45306.5");
  EXPECT_EQ(idle.status, "Idle");
  EXPECT_TRUE(idle.idleWithTime);
  // 45306.5 days after 30 December 1899 is 15 January 2024, 12:00 UTC.
  EXPECT_EQ(idle.idleStart.toUTC(), QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC));
  // The start time is kept as local time, even though the day count stands for UTC.
  EXPECT_EQ(idle.idleStart.timeSpec(), Qt::LocalTime);
  EXPECT_FALSE(ParseServerStatus("Idle").idleWithTime);
  EXPECT_EQ(ParseServerStatus("Idle-ish mood").status, "Idle"); // the prefix decides
  // Empty text and the fixed states never enter the history; free text does.
  for (const char *kept : {"", "Available", "-", "Idle", "Busy"})
    EXPECT_FALSE(IsHistoryStatus(kept)) << kept;
  EXPECT_TRUE(IsHistoryStatus("Gaming. Do Not Disturb."));
}

TEST(ContactsCollection, AddRemoveOnlineAndPictures) {
  TBuddyItemCollection buddies;
  TBuddyItem *ann = buddies.AddOrGet("Ann", kStatusIdle, true, kNow);
  // A known name, ignoring case, returns the same record and leaves its status and last-online
  // time as they were.
  EXPECT_EQ(buddies.AddOrGet("ANN", "x", false, kNow), ann); // known name: the same record
  EXPECT_TRUE(ann->lastOnlineKnown);
  EXPECT_EQ(ann->status, "Idle");
  buddies.AddOrGet("bob", {}, false, kNow);
  EXPECT_EQ(buddies.OnlineCount(), 1);
  // IndexOf ignores case and returns -1 for a name with no record.
  EXPECT_EQ(buddies.IndexOf("BOB"), 1);
  EXPECT_EQ(buddies.IndexOf("carl"), -1);
  // Coming online stamps the given time as last online and raises the online count.
  buddies.SetOnline("bob", true, kNow.addSecs(5));
  EXPECT_EQ(buddies.OnlineCount(), 2);
  EXPECT_EQ(buddies.Find("bob")->lastOnline, kNow.addSecs(5));

  // A picture entry of the recorded kind keeps the recorded address; a record
  // without a picture takes it.
  EXPECT_TRUE(buddies.SetPicture("ann", "http://h/a1", ".png"));
  // A second picture of the same kind is refused, and the first address stays.
  EXPECT_FALSE(buddies.SetPicture("ann", "http://h/a2", ".png"));
  EXPECT_EQ(ann->pictureAddress, "http://h/a1");
  EXPECT_FALSE(buddies.SetPicture("nobody", "http://h/n", ".png"));

  // Removal ignores case; removing ann, who was online, lowers the online count to 1.
  EXPECT_TRUE(buddies.Remove("Ann"));
  EXPECT_FALSE(buddies.Remove("ann"));
  EXPECT_EQ(buddies.OnlineCount(), 1);
  EXPECT_EQ(buddies.Count(), 1);
}

// The online index against a plain filtered list, through random presence
// changes, additions and removals.
TEST(ContactsIndexes, OnlineRowsMatchAPlainSortedFilter) {
  TBuddyItemCollection buddies;
  // The fixed seed makes every run draw the same names and steps.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i)
    buddies.AddOrGet(QStringLiteral("User%1").arg(random() % 100000), {}, random() % 2, kNow);
  TBuddyIndexes indexes;
  indexes.Rebuild(buddies);
  for (int step = 0; step < 2000; ++step) {
    TBuddyItem *item = buddies.At(int(random() % unsigned(buddies.Count())));
    // Every 97th step takes the item out of the index and puts it back, so Insert is tested
    // alongside SetOnline.
    if (step % 97 == 0) {
      indexes.Remove(item);
      indexes.Insert(item);
    }
    const bool online = random() % 2;
    buddies.SetOnline(item->name, online, kNow);
    indexes.SetOnline(item, online);
  }
  // The expected online rows are the All rows filtered by presence, in the same order.
  QStringList expected;
  for (const QString &name : Names(indexes, TBuddyIndexes::TSource::All))
    if (buddies.Find(name)->online)
      expected << name;
  EXPECT_EQ(Names(indexes, TBuddyIndexes::TSource::Online), expected);
  // RowOf must undo At for every online row.
  for (int row = 0; row < indexes.Count(TBuddyIndexes::TSource::Online); ++row)
    ASSERT_EQ(indexes.RowOf(TBuddyIndexes::TSource::Online,
                            indexes.At(TBuddyIndexes::TSource::Online, row)),
              row);
}

TEST(ContactsIndexes, SearchMatchesAnywhereIgnoringCaseAndIncludesOffline) {
  TBuddyItemCollection buddies;
  for (const char *name : {"Zed", "alice", "MALICE", "bob"})
    buddies.AddOrGet(name, {}, QByteArray(name) == "bob", kNow);
  TBuddyIndexes indexes;
  indexes.Rebuild(buddies);
  // The order ignores case, so "MALICE" falls between bob and Zed.
  EXPECT_EQ(Names(indexes, TBuddyIndexes::TSource::All),
            QStringList({"alice", "bob", "MALICE", "Zed"}));
  indexes.SetSearch("LIC");
  EXPECT_EQ(Names(indexes, TBuddyIndexes::TSource::Search), QStringList({"alice", "MALICE"}));
  // RowOf counts within the search rows and returns -1 for a record outside the search.
  EXPECT_EQ(indexes.RowOf(TBuddyIndexes::TSource::Search, buddies.Find("malice")), 1);
  EXPECT_EQ(indexes.RowOf(TBuddyIndexes::TSource::Search, buddies.Find("bob")), -1);
}

TEST(ContactsModel, PresenceChangesAreRowInsertionsAndRemovals) {
  TBuddyItemCollection buddies;
  for (const char *name : {"cat", "ant", "dog", "bee"})
    buddies.AddOrGet(name, {}, QByteArray(name) != "bee", kNow);
  TBuddyIndexes indexes;
  indexes.Rebuild(buddies);
  TContactModel model(indexes);
  // The tester checks every signal and index of the model and stops the test at the first
  // inconsistency.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetSource(TBuddyIndexes::TSource::Online);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  buddies.SetOnline("bee", true, kNow);
  model.SetOnline(buddies.Find("bee"), true);
  ASSERT_EQ(inserted.size(), 1);
  // Online rows were ant, cat and dog; bee is inserted at row 1 because it sorts between ant and
  // cat.
  EXPECT_EQ(inserted[0][1].toInt(), 1); // ant, bee, cat, dog
  buddies.SetOnline("dog", false, kNow);
  model.SetOnline(buddies.Find("dog"), false);
  ASSERT_EQ(removed.size(), 1);
  // With bee in, the rows are ant, bee, cat, dog, so dog leaves from row 3.
  EXPECT_EQ(removed[0][1].toInt(), 3);
  EXPECT_EQ(reset.size(), 0);
  EXPECT_EQ(model.index(2, 0).data(TContactModel::NameRole).toString(), "cat");

  // The model drops its row first, while the record still exists, and only then does the
  // collection remove the record.
  model.RemoveItem(buddies.Find("ant"));
  buddies.Remove("ant");
  EXPECT_EQ(model.rowCount(), 2);
}

TEST(ContactsRows, TextHeightColourAndIcon) {
  struct Case {
    bool online;
    QString status;
    bool compact;
    QString text;
    int height;
    QColor colour;
    bool bold;
    int icon;
  };
  const QColor green(0x00, 0x80, 0x00), idle(0x16, 0x85, 0xAA);
  // Heights are 35 with no status line, 40 with one, and 20 in compact mode, where the status
  // joins the name after " - ".
  const Case cases[] = {
      {false, "", false, "Kim", 35, Qt::black, false, BuddyIcon::Offline},
      {false, "", true, "Kim", 20, Qt::black, false, BuddyIcon::CompactOffline},
      {true, "", false, "Kim", 35, green, true, BuddyIcon::Online},
      {true, "Busy", false, "Kim\nBusy", 40, QColor(0xFF, 0, 0), false, BuddyIcon::Busy},
      {true, "Busy", true, "Kim - Busy", 20, QColor(0xFF, 0, 0), false, BuddyIcon::CompactBusy},
      {true, "Idle", false, "Kim\nIdle", 40, idle, false, BuddyIcon::Idle},
      {true, "Gaming. Do Not Disturb.", false, "Kim\nGaming. Do Not Disturb.", 40,
       QColor(0x80, 0, 0x80), false, BuddyIcon::Online},
      {true, "<b>x</b>", true, "Kim - <b>x</b>", 20, green, true, BuddyIcon::CompactOnline},
  };
  for (const Case &c : cases) {
    TBuddyItem item;
    item.name = "Kim";
    item.online = c.online;
    item.ApplyStatus(c.status);
    const TBuddyRowLook look = BuddyRowLook(item, c.compact, false);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.height, c.height) << c.text.toStdString();
    EXPECT_EQ(look.colour, c.colour) << c.text.toStdString();
    EXPECT_EQ(look.bold, c.bold) << c.text.toStdString();
    EXPECT_EQ(look.icon, c.icon) << c.text.toStdString();
  }
  // An in-call record gets the call icon even while offline.
  TBuddyItem caller;
  caller.name = "Kim";
  EXPECT_EQ(BuddyRowLook(caller, false, true).icon, BuddyIcon::InCall);
  EXPECT_EQ(BuddyRowLook(caller, true, true).icon, BuddyIcon::CompactInCall);
  EXPECT_EQ(BuddyCounterText(3, 10), "Online: 3/10");
}

TEST(ContactsRows, StatusIconsComeFromTheImagesFolderAndArePaintedWithoutIt) {
  const QString before = ProgramFolder();
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Images");
  QImage magenta(24, 24, QImage::Format_ARGB32);
  magenta.fill(QColor(0xFF, 0x00, 0xFF));
  ASSERT_TRUE(magenta.save(dir.filePath("Images/ContactBusy.png")));
  // The program folder points at the temporary folder only for the three loads and is set back
  // before any check.
  SetProgramFolder(dir.path());
  const QImage busy = ContactIconImage(BuddyIcon::Busy, false);
  // The compact icon comes from the same file, scaled to 16×16.
  const QImage compactBusy = ContactIconImage(BuddyIcon::CompactBusy, true);
  // With no file for this icon, a plain green one is painted at full size.
  const QImage online = ContactIconImage(BuddyIcon::Online, false); // no file: painted
  SetProgramFolder(before);

  EXPECT_EQ(busy.size(), QSize(24, 24));
  EXPECT_EQ(busy.pixelColor(12, 12), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(compactBusy.size(), QSize(16, 16));
  EXPECT_EQ(compactBusy.pixelColor(8, 8), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(online.size(), QSize(24, 24));
  EXPECT_EQ(online.pixelColor(12, 12), QColor(0x00, 0xA0, 0x00));
}

TEST(ContactsHistory, FrontInsertOnlyForNewPairs) {
  TStatusItemCollection history;
  EXPECT_TRUE(history.AddFront({"ann", "Away", kNow}));
  EXPECT_TRUE(history.AddFront({"bob", "Away", kNow}));
  // The pair is already present: name and status both match ignoring case, so nothing is added.
  EXPECT_FALSE(history.AddFront({"ANN", "away", kNow}));
  // Append adds at the end, so bob stays first.
  history.Append({"ann", "Old", kNow});
  EXPECT_EQ(history.At(0).name, "bob");
  // Both entries for ann go, ignoring case, which leaves bob alone.
  history.RemoveName("Ann");
  EXPECT_EQ(history.Count(), 1);
}

TEST(ContactsHoverCard, IdleDurationAndLastOnline) {
  TBuddyItem item;
  item.name = "ann";
  item.online = true;
  item.ApplyStatus(kStatusIdle);
  item.idleSince = ParseServerStatus("Idle-45306.5").idleStart; // 12:00 UTC
  // Two hours, five minutes and three seconds after the idle start show as "2h, 5m, and 3s".
  EXPECT_EQ(HoverCardLines(item, item.idleSince.addSecs(2 * 3600 + 5 * 60 + 3)),
            QStringList{"Idle For: 2h, 5m, and 3s"});
  item.ApplyStatus("-");
  EXPECT_EQ(HoverCardLines(item, kNow), QStringList{"Available"});
  item.online = false;
  // An offline record whose time is not known shows Never.
  EXPECT_EQ(HoverCardLines(item, kNow), QStringList({"(Offline)", "Last Online: Never"}));
  item.lastOnline = kNow.addDays(-1);
  item.lastOnlineKnown = true;
  EXPECT_EQ(HoverCardLines(item, kNow).last(), "(1d Ago)");
}

TEST(ContactsFiles, PictureFileNameKeepsOnlyLettersAndDigits) {
  // Every character that is not an ASCII letter or digit, é included, becomes an underscore, and
  // ".png" is always added.
  EXPECT_EQ(PictureFileName("KVDI_", "../a b/é.x"), "KVDI____a_b___x.png");
  EXPECT_EQ(PictureFileName("KVDI_", "Ann99"), "KVDI_Ann99.png");
}

TEST(ContactsPrivacy, DecisionTable) {
  struct Case {
    TWhoRule rule;
    bool gameMode, blocked, contact, wroteFirst;
    bool pm, call; // files and invitations follow the call rule
  };
  using W = TWhoRule;
  const Case cases[] = {
      {W::Anyone, true, false, true, false, false, false},         // Game Mode refuses all
      {W::Anyone, false, true, true, false, false, false},         // blocked refuses all
      {W::Nobody, false, false, true, true, false, false},         // nobody: even contacts
      {W::Anyone, false, false, false, false, true, true},         // anyone: strangers too
      {W::ContactsOnly, false, false, true, false, true, true},    // contacts
      {W::ContactsOnly, false, false, false, false, false, false}, // stranger
      {W::ContactsOnly, false, false, false, true, true, false}, // written to first: messages only
  };
  for (const Case &c : cases) {
    TPreferences prefs;
    // All four rules share one setting per case, so the file and invitation checks use the same
    // expected value as the call check.
    prefs.pms = prefs.calls = prefs.files = prefs.invites = c.rule;
    if (c.blocked)
      prefs.blockList.Block("Pest", "me");
    const TPrivacyFacts facts{c.gameMode, c.contact, c.wroteFirst};
    // The index of the case, printed with any failure.
    const int line = int(&c - cases);
    EXPECT_EQ(AcceptPrivateMessage(prefs, "pest", facts), c.pm) << line;
    EXPECT_EQ(AcceptCall(prefs, "pest", facts), c.call) << line;
    EXPECT_EQ(AcceptFile(prefs, "pest", facts), c.call) << line;
    EXPECT_EQ(AcceptInvitation(prefs, "pest", facts), c.call) << line;
  }
}
