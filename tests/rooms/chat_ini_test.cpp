// "Chat.ini": read only when present, defaults for what it lacks, written
// with flags as 1 and 0, and keys of other programs kept.

#include "rooms/CChatIni.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString &fileName, const QByteArray &text) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

TEST(ChatIni, MissingFileLeavesTheDefaults) {
  QTemporaryDir dir;
  TChatIni ini;
  EXPECT_FALSE(ini.Load(dir.filePath(QStringLiteral("Chat.ini"))));
  EXPECT_EQ(ini, TChatIni());
  EXPECT_FALSE(ini.timeStamps);
  EXPECT_EQ(ini.soundVolume, 250);
  EXPECT_TRUE(ini.bandwidthHigh);
  EXPECT_EQ(ini.shadowType, QStringLiteral("Standard"));
  EXPECT_TRUE(ini.SentVoiceBarColours().isEmpty()) << "VCBarSend is off by default";
}

TEST(ChatIni, ReadsWhatTheFileSaysInAnyCase) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Chat.ini"));
  Write(name, "[chat]\ntimestamps=1\nUserListWidth=210\nMonitor=1\nWndState=wdsMaximized\n"
              "WndWidth=800\nWndHeight=600\nWndLeft=10\nWndTop=20\n"
              "[Voice]\nVCBarSend=1\nVCBarColour2=#00FF00\nSoundVol=100\nLatencyOptimal=0\n"
              "[Display]\nZoomFactor=1.25\nAvatars=0\n[Shadow]\nEnabled=1\nType=Glow\n");
  TChatIni ini;
  ASSERT_TRUE(ini.Load(name));
  EXPECT_TRUE(ini.timeStamps);
  EXPECT_EQ(ini.userListWidth, 210);
  EXPECT_EQ(ini.monitor, 1);
  EXPECT_TRUE(ini.maximized);
  EXPECT_EQ(ini.window, QRect(10, 20, 800, 600));
  EXPECT_EQ(ini.soundVolume, 100);
  EXPECT_FALSE(ini.latencyOptimal);
  EXPECT_DOUBLE_EQ(ini.zoomFactor, 1.25);
  EXPECT_FALSE(ini.avatars);
  EXPECT_TRUE(ini.shadowEnabled);
  EXPECT_EQ(ini.shadowType, QStringLiteral("Glow"));
  EXPECT_EQ(ini.shadowColour, QStringLiteral("#000000"));
  EXPECT_EQ(ini.SentVoiceBarColours(),
            (QStringList{QStringLiteral("#F4F4F4"), QStringLiteral("#00FF00"),
                         QStringLiteral("#FF0000")}));
}

TEST(ChatIni, SavedFlagsAreOneAndZeroAndOtherKeysStay) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Chat.ini"));
  Write(name, "[Chat]\nSomethingElse=kept\n");
  TChatIni ini;
  ASSERT_TRUE(ini.Load(name));
  ini.timeStamps = true;
  ini.window = QRect(5, 6, 700, 500);
  ASSERT_TRUE(ini.Save(name));
  const QByteArray text = ReadAll(name);
  EXPECT_TRUE(text.contains("SomethingElse=kept"));
  EXPECT_TRUE(text.contains("TimeStamps=1"));
  EXPECT_TRUE(text.contains("VCBarSend=0"));
  EXPECT_TRUE(text.contains("WndState=wdsNormal"));
  EXPECT_TRUE(text.contains("WndLeft=5"));
  EXPECT_TRUE(text.contains("[Shadow]"));

  TChatIni again;
  ASSERT_TRUE(again.Load(name));
  EXPECT_EQ(again, ini);
}

} // namespace
