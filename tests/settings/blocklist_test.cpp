/*
 * Tests the user-name block list and its announcement text. Block, Unblock and Contains ignore
 * letter case and store names in lower case. Load and Save read and write a file with one name per
 * line. BlockAnnouncement fills the placeholders of a message template. Each test builds its own
 * list, so nothing carries over between tests.
 */
#include "settings/CBlockList.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BlockList, BlocksLowerCasedNamesButNeverTheUser) {
  TBlockList list;
  using R = TBlockList::TBlockResult;
  // The second argument is the user's own name, and a match in any letter case is refused instead
  // of stored.
  EXPECT_EQ(list.Block("Me", "me"), R::RefusedSelf);
  EXPECT_EQ(list.Block("TrollKing", "me"), R::Added);
  // The list keeps one lower-cased entry per name, so the same name in other letters is reported
  // instead of added twice.
  EXPECT_EQ(list.Block("trollking", "me"), R::AlreadyBlocked);
  EXPECT_EQ(list.Names(), QStringList{"trollking"});
  EXPECT_TRUE(list.Contains(u"TROLLKING"));
  // Unblock returns false for a name that is not on the list and true when it removes one.
  EXPECT_FALSE(list.Unblock("someone"));
  EXPECT_TRUE(list.Unblock("TrollKing"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(CannotBlockYourselfText(), "You cannot block yourself.");
}

TEST(BlockList, FileIsReadTolerantlyAndWrittenWhole) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath("BlockList.txt");
  {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file mixes CRLF and LF endings and has a blank line, a name padded with spaces, a repeat
    // in other letters and a byte that is not valid UTF-8.
    file.write("Alice\r\n\r\n bob \nALICE\n\xE9mile\r\n");
  }
  TBlockList list;
  list.Load(fileName);
  EXPECT_EQ(list.Names(), (QStringList{"alice", "bob", QString::fromUtf8("\xC3\xA9mile")}));
  ASSERT_TRUE(list.Save(fileName));
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Save writes every name followed by CRLF, and the non-UTF-8 name goes back out as the same
  // single byte.
  EXPECT_EQ(file.readAll(), QByteArray("alice\r\nbob\r\n\xE9mile\r\n"));

  TBlockList missing;
  missing.Load(dir.filePath("none.txt"));
  // A file that does not exist leaves the list empty.
  EXPECT_EQ(missing.Count(), 0);
}

TEST(BlockList, AnnouncementFillsEveryPlaceholderOnce) {
  const QDateTime now(QDate(2024, 3, 9), QTime(14, 5));
  const QLocale locale = QLocale::system();
  const QString date = locale.toString(now.date(), QLocale::ShortFormat);
  const QString time = locale.toString(now.time(), QLocale::ShortFormat);
  const struct {
    const char *templateText;
    const char *name;
    QString expected;
  } cases[] = {
      {"<username> has been blocked.", "Bob", "Bob has been blocked."},
      {"<count> blocked, latest <USERNAME>", "Bob", "3 blocked, latest Bob"},
      {"at <time> on <date> (<datetime>)", "Bob",
       "at " + time + " on " + date + " (" + date + " " + time + ")"},
      {"<username> left", "<count>", "<count> left"},
      {"no placeholders <user>", "Bob", "no placeholders <user>"},
      {"", "Bob", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.templateText);
    // The count 3 fills <count>, and the name fills <username> in any letter case. A name that
    // looks like a placeholder is not filled again, an unknown tag such as <user> is left as it
    // is, and an empty template stays empty.
    EXPECT_EQ(BlockAnnouncement(c.templateText, c.name, 3, now), c.expected);
  }
}
