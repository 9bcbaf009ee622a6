// The custom button bar without its window: pages, captions, the file and
// its import.

#include "rooms/CButtonBar.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ButtonBar, FifteenButtonsOnTwoPages) {
  const QList<TButtonSlot> first = PageSlots(1, 15);
  ASSERT_EQ(first.size(), 10);
  EXPECT_EQ(first.front(), (TButtonSlot{1, 0}));
  EXPECT_EQ(first.back(), (TButtonSlot{10, 9}));
  const QList<TButtonSlot> second = PageSlots(2, 15);
  EXPECT_EQ(second[4], (TButtonSlot{15, 14}));
  // Past the end: the number only, and the button adds.
  EXPECT_EQ(second[5], (TButtonSlot{16, -1}));
  EXPECT_EQ(second[9], (TButtonSlot{20, -1}));
  // Never before the first page.
  EXPECT_EQ(PageSlots(0, 15), first);
}

TEST(ButtonBar, CaptionsAndWidths) {
  struct Case {
    const char *text;
    int width;
    const char *caption;
  } cases[] = {
      {"Hello", 40, "Hello"},        // 40 / 8 = 5 characters fit
      {"Hello!", 40, "Hel.."},       // 6 > 5: 5 - 2 and ".."
      {"Greetings", 60, "Greeti.."}, // 60 / 8 = 7.5, rounded to 8: 9 > 8
      {"Greeting", 60, "Greeting"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ButtonCaption(QString::fromUtf8(c.text), c.width), QString::fromUtf8(c.caption))
        << c.text;
  EXPECT_EQ(ButtonWidth(700), 65);
}

TEST(ButtonBar, AddModifyRemoveKeepNamesUnique) {
  TButtonList list;
  list.AddOrUpdate({QStringLiteral("Wave"), QStringLiteral("/me waves"), true});
  list.AddOrUpdate({QStringLiteral("hi"), QStringLiteral("hello <username>"), false});
  list.AddOrUpdate({QStringLiteral("WAVE"), QStringLiteral("/me waves back"), false});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Find(QStringLiteral("wave"))->command, QStringLiteral("/me waves back"));
  EXPECT_EQ(list.Find(QStringLiteral("wave"))->name, QStringLiteral("Wave"));
  list.AddOrUpdate({QStringLiteral("x"), QString(), true}); // no command: nothing
  EXPECT_EQ(list.Count(), 2);
  // Renaming onto another entry's name is refused; a gone entry does nothing.
  EXPECT_FALSE(
      list.Modify(QStringLiteral("hi"), {QStringLiteral("wave"), QStringLiteral("x"), true}));
  EXPECT_TRUE(
      list.Modify(QStringLiteral("hi"), {QStringLiteral("Hey"), QStringLiteral("hey"), true}));
  EXPECT_FALSE(
      list.Modify(QStringLiteral("hi"), {QStringLiteral("Yo"), QStringLiteral("yo"), true}));
  EXPECT_FALSE(list.Remove(QStringLiteral("nobody")));
  EXPECT_TRUE(list.Remove(QStringLiteral("HEY")));
  EXPECT_EQ(list.Count(), 1);
}

TEST(ButtonBar, FileRoundTripAndImport) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("Buttons.ini"));
  TButtonList list;
  list.AddOrUpdate({QStringLiteral("Wave"), QStringLiteral("/me waves"), true});
  list.AddOrUpdate({QStringLiteral("Hi; \"all\""), QStringLiteral("hi = <username>"), false});
  ASSERT_TRUE(list.Save(file));
  TButtonList read;
  read.Load(file);
  EXPECT_EQ(read.Entries(), list.Entries());

  // Another program's file: entries without name or command are skipped,
  // AutoSend defaults to true, names already there are updated.
  const QString other = dir.filePath(QStringLiteral("other.ini"));
  QFile hand(other);
  ASSERT_TRUE(hand.open(QIODevice::WriteOnly));
  hand.write("[Data]\r\nCount=4\r\n[Item0]\r\nName=wave\r\nCmd=/me waves twice\r\nAutoSend=0\r\n"
             "[Item1]\r\nName=\r\nCmd=lost\r\n[Item2]\r\nName=Empty\r\nCmd=\r\n"
             "[Item3]\r\nName=Lol\r\nCmd=lol\r\n");
  hand.close();
  EXPECT_EQ(read.Import(other), 2);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.Entries()[0], (TMarroButton{"Wave", "/me waves twice", false}));
  EXPECT_EQ(read.Entries()[2], (TMarroButton{"Lol", "lol", true}));

  read.Load(dir.filePath(QStringLiteral("missing.ini")));
  EXPECT_EQ(read.Count(), 0);
}

TEST(ButtonBar, MemberNameFillsThePlaceholderOnce) {
  EXPECT_EQ(FillMemberName(QStringLiteral("hi <UserName>, <username>!"), QStringLiteral("bob")),
            QStringLiteral("hi bob, bob!"));
  EXPECT_EQ(FillMemberName(QStringLiteral("hi <username>"), QString()), QStringLiteral("hi "));
  // A name that looks like the placeholder is not filled again.
  EXPECT_EQ(FillMemberName(QStringLiteral("<username>"), QStringLiteral("<username>x")),
            QStringLiteral("<username>x"));
}

} // namespace
