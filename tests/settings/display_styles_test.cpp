// The display styles of "AdvDisplay.ini": defaults, a saved file read back
// whole, a bad flag that stops the reading, and the style tag.

#include "settings/CDisplayStyles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Default style tags list the font, then the colour only when the second argument is true, then
// bold and underline tags. Admin usernames default to blue and the list creator to #C00000 with
// underline.
TEST(DisplayStyles, DefaultsAndStyleTags) {
  const TDisplayStyles styles;
  EXPECT_EQ(styles.StyleTag(TDisplayStyleId::YourUsername, true),
            QStringLiteral("<font face=\"Comic Sans MS\" size=\"10\"><#114789><b>"));
  EXPECT_EQ(styles.StyleTag(TDisplayStyleId::OtherUsername, false),
            QStringLiteral("<font face=\"Comic Sans MS\" size=\"10\"><b>"));
  EXPECT_EQ(styles.StyleTag(TDisplayStyleId::ListRoomCreatorUsername, true),
            QStringLiteral("<font face=\"Tahoma\" size=\"9\"><#C00000><b><u>"));
  EXPECT_EQ(styles.Style(TDisplayStyleId::SystemMessage),
            (TDisplayStyle{QStringLiteral("Tahoma"), 9, QColor(0, 0, 0), true, false, false}));
  EXPECT_EQ(TDisplayStyles::SectionName(TDisplayStyleId::ListAdminUsername),
            QStringLiteral("ulAdminUsername"));
}

// Each style gets values derived from its index, so any mix-up between sections fails the
// comparison. The templates use different placeholder cases to show they are stored unchanged.
TEST(DisplayStyles, SavedStylesReadBackWhole) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("AdvDisplay.ini"));
  TDisplayStyles saved;
  for (int i = 0; i < kDisplayStyleCount; ++i)
    saved.SetStyle(TDisplayStyleId(i),
                   {QStringLiteral("Face%1").arg(i), 8 + i, QColor(i, 2 * i, 3 * i), i % 2 == 0,
                    i % 3 == 0, i % 5 == 0});
  saved.SetEntersTemplate(QStringLiteral("Hi <username>!"));
  saved.SetLeavesTemplate(QStringLiteral("<USERNAME> left"));
  ASSERT_TRUE(saved.Save(file));
  TDisplayStyles read;
  read.Load(file);
  for (int i = 0; i < kDisplayStyleCount; ++i)
    EXPECT_EQ(read.Style(TDisplayStyleId(i)), saved.Style(TDisplayStyleId(i))) << i;
  EXPECT_EQ(read.EntersTemplate(), QStringLiteral("Hi <username>!"));
  EXPECT_EQ(read.LeavesTemplate(), QStringLiteral("<USERNAME> left"));
}

// A size that is not a number falls back to 10 without stopping the read, so Verdana and bold are
// kept. The bad IsBold in the second section ends the reading after its colour was read, and the
// third section keeps its default Comic Sans MS.
TEST(DisplayStyles, ABadFlagStopsTheReading) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("AdvDisplay.ini"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("[dispDefaultFont]\r\nFontFace=Verdana\r\nFontSize=big\r\nIsBold=1\r\n"
            "[dispYourUsername]\r\nFontColour=#00FF00\r\nIsBold=maybe\r\n"
            "[dispOtherUsername]\r\nFontFace=Courier\r\n");
  out.close();
  TDisplayStyles styles;
  styles.Load(file);
  EXPECT_EQ(styles.Style(TDisplayStyleId::DefaultFont),
            (TDisplayStyle{QStringLiteral("Verdana"), 10, QColor(0, 0, 0), true, false, false}));
  EXPECT_EQ(styles.Style(TDisplayStyleId::YourUsername).colour, QColor(0, 0xFF, 0));
  EXPECT_EQ(styles.Style(TDisplayStyleId::OtherUsername).face, QStringLiteral("Comic Sans MS"));
}

// The bad flag comes before the MovementMsgs section, so neither template is read and both keep
// their defaults.
TEST(DisplayStyles, AStopLeavesTheTemplatesAsTheyWere) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("AdvDisplay.ini"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("[ulAdminUsername]\r\nIsItalic=x\r\n[MovementMsgs]\r\nEnters=in\r\nLeaves=out\r\n");
  out.close();
  TDisplayStyles styles;
  styles.Load(file);
  EXPECT_EQ(styles.EntersTemplate(), QStringLiteral("<username> enters"));
  EXPECT_EQ(styles.LeavesTemplate(), QStringLiteral("<username> leaves"));
}

// ResetToDefaults restores every style except ListGamingUsername, which keeps the changed value,
// and it also restores both templates.
TEST(DisplayStyles, DefaultsSpareTheGamingUsername) {
  TDisplayStyles styles;
  const TDisplayStyle changed{QStringLiteral("Courier"), 12, QColor(1, 2, 3), true, true, true};
  for (int i = 0; i < kDisplayStyleCount; ++i)
    styles.SetStyle(TDisplayStyleId(i), changed);
  styles.SetEntersTemplate(QStringLiteral("x"));
  styles.SetLeavesTemplate(QStringLiteral("y"));
  styles.ResetToDefaults();
  EXPECT_EQ(styles.Style(TDisplayStyleId::ListGamingUsername), changed);
  EXPECT_EQ(styles.Style(TDisplayStyleId::ListAdminUsername),
            (TDisplayStyle{QStringLiteral("Tahoma"), 9, QColor(0, 0, 0xFF), true, false, false}));
  EXPECT_EQ(styles.Style(TDisplayStyleId::DefaultFont),
            (TDisplayStyle{QStringLiteral("Arial"), 10, QColor(0, 0, 0), false, false, false}));
  EXPECT_EQ(styles.EntersTemplate(), QStringLiteral("<username> enters"));
  EXPECT_EQ(styles.LeavesTemplate(), QStringLiteral("<username> leaves"));
}

// Each name becomes closing tags, the link, the name style, the escaped name and closing tags,
// with the movement style reopened after it. Text before the first name gets the movement style in
// front.
TEST(DisplayStyles, MovementLines) {
  TDisplayStyles styles;
  // Defaults: "Enters / Leaves " is Comic Sans MS 10 black bold; the entering
  // and leaving names Comic Sans MS 10 red bold.
  const QString movement = QStringLiteral("<font face=\"Comic Sans MS\" size=\"10\"><#000000><b>");
  const QString named = QStringLiteral("<font face=\"Comic Sans MS\" size=\"10\"><#FF0000><b>");
  const QString link = QStringLiteral("<a href=\"user:bob\">");
  const struct {
    const char *enters;
    bool entering;
    const char *name;
    QString expected;
  } cases[] = {
      {"<username> enters", true, "bob",
       QStringLiteral("</b></i></u>") + link + named +
           QStringLiteral("bob</font></b></i></u></a>") + movement + QStringLiteral(" enters")},
      // Text before the name: the movement style goes in front.
      {"Look: <username>", true, "bob",
       movement + QStringLiteral("Look: </b></i></u>") + link + named +
           QStringLiteral("bob</font></b></i></u></a>") + movement},
      // A capitalised placeholder at the start is the name too, and gets no
      // style in front; every placeholder is replaced.
      {"<USERNAME> and <UserName>", true, "bob",
       QStringLiteral("</b></i></u>") + link + named +
           QStringLiteral("bob</font></b></i></u></a>") + movement +
           QStringLiteral(" and </b></i></u>") + link + named +
           QStringLiteral("bob</font></b></i></u></a>") + movement},
      // The name is escaped: markup in it stays text.
      {"<username> enters", true, "<b>x",
       QStringLiteral("</b></i></u>") + link + named +
           QStringLiteral("&#60;b&#62;x</font></b></i></u></a>") + movement +
           QStringLiteral(" enters")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.enters);
    styles.SetEntersTemplate(QString::fromLatin1(c.enters));
    EXPECT_EQ(styles.MovementLine(c.entering, link, QString::fromLatin1(c.name)), c.expected);
  }
  styles.SetStyle(TDisplayStyleId::UsernameLeaving,
                  {QStringLiteral("Verdana"), 8, QColor(0, 0, 0xFF), false, true, false});
  // Changing the leaving-name style to Verdana 8 blue italic changes only the name's font tag, and
  // the leaves template supplies " leaves".
  EXPECT_EQ(styles.MovementLine(false, link, QStringLiteral("amy")),
            QStringLiteral("</b></i></u>") + link +
                QStringLiteral(
                    "<font face=\"Verdana\" size=\"8\"><#0000FF><i>amy</font></b></i></u></a>") +
                movement + QStringLiteral(" leaves"));
}
