// The display styles of "AdvDisplay.ini": defaults, a saved file read back
// whole, a bad flag that stops the reading, and the style tag.

#include "settings/CDisplayStyles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(DisplayStyles, SavedStylesReadBackWhole) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("AdvDisplay.ini"));
  TDisplayStyles saved;
  for (int i = 0; i < kDisplayStyleCount; ++i)
    saved.SetStyle(TDisplayStyleId(i),
                   {QStringLiteral("Face%1").arg(i), 8 + i, QColor(i, 2 * i, 3 * i), i % 2 == 0,
                    i % 3 == 0, i % 5 == 0});
  ASSERT_TRUE(saved.Save(file));
  TDisplayStyles read;
  read.Load(file);
  for (int i = 0; i < kDisplayStyleCount; ++i)
    EXPECT_EQ(read.Style(TDisplayStyleId(i)), saved.Style(TDisplayStyleId(i))) << i;
}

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
