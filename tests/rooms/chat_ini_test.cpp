// "Chat.ini": one writer (TChatIniFile) with a typed record for each part.
// Records are read only when the file is present, keep their defaults for
// what it lacks, write flags as 1 and 0 and leave keys of other programs; what
// two parts changed survives one write, whatever else either holds.

#include "common/CIniFile.h"
#include "rooms/CChatIni.h"
#include "settings/CChatIniFile.h"
#include "settings/CRoomLook.h"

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
  TChatIniFile file(dir.filePath(QStringLiteral("Chat.ini")));
  EXPECT_FALSE(file.Exists());
  TChatIni ini;
  ini.timeStamps = true; // what a record holds stays when there is no file
  file.Add(ini);
  TChatIni expected;
  expected.timeStamps = true;
  EXPECT_EQ(ini, expected);
  EXPECT_TRUE(TChatIni().SentVoiceBarColours().isEmpty()) << "VCBarSend is off by default";
  EXPECT_TRUE(TChatIni().buttonsTop);
}

TEST(ChatIni, EachRecordReadsItsKeysInAnyCase) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Chat.ini"));
  Write(name, "[chat]\ntimestamps=1\nUserListWidth=210\nMonitor=1\nWndState=wdsMaximized\n"
              "WndWidth=800\nWndHeight=600\nWndLeft=10\nWndTop=20\n"
              "[Voice]\nVCBarSend=1\nVCBarColour2=#00FF00\nSoundVol=100\nLatencyOptimal=0\n"
              "[Display]\nZoomFactor=1.5\nAvatars=0\n[Shadow]\nEnabled=1\nType=heavy\n");
  TChatIniFile file(name);
  TChatIni ini;
  TRoomLook look;
  file.Add(ini);
  file.Add(look);
  EXPECT_TRUE(ini.timeStamps);
  EXPECT_EQ(ini.userListWidth, 210);
  EXPECT_EQ(ini.monitor, 1);
  EXPECT_TRUE(ini.maximized);
  EXPECT_EQ(ini.window, QRect(10, 20, 800, 600));
  EXPECT_FALSE(ini.avatars);
  EXPECT_EQ(ini.SentVoiceBarColours(),
            (QStringList{QStringLiteral("#F4F4F4"), QStringLiteral("#00FF00"),
                         QStringLiteral("#FF0000")}));
  EXPECT_DOUBLE_EQ(look.zoomFactor, 1.5);
  EXPECT_TRUE(look.shadow);
  EXPECT_EQ(look.shadowType, QStringLiteral("Heavy"));
  EXPECT_EQ(look.shadowColour, QColor(0, 0, 0));
}

TEST(ChatIni, SavedFlagsAreOneAndZeroAndOtherKeysStay) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Chat.ini"));
  Write(name, "[Chat]\nSomethingElse=kept\n[Voice]\nSoundVol=100\n");
  TChatIniFile file(name);
  TChatIni ini;
  file.Add(ini);
  ini.timeStamps = true;
  ini.window = QRect(5, 6, 700, 500);
  ASSERT_TRUE(file.Save());
  const QByteArray text = ReadAll(name);
  EXPECT_TRUE(text.contains("SomethingElse=kept"));
  EXPECT_TRUE(text.contains("TimeStamps=1"));
  EXPECT_TRUE(text.contains("ButtonBar=0"));
  EXPECT_TRUE(text.contains("WndState=wdsNormal"));
  EXPECT_TRUE(text.contains("WndLeft=5"));
  EXPECT_TRUE(text.contains("SoundVol=100")) << "the voice's key is the voice's to write";
  EXPECT_FALSE(text.contains("VCBarSend")) << "the window's record only reads the voice's keys";

  TChatIniFile again(name);
  TChatIni read;
  again.Add(read);
  EXPECT_EQ(read, ini);
}

TEST(ChatIni, WhatTwoPartsChangedBothSurviveOneWrite) {
  // The room window's time stamps and the look's zoom and shadow, changed
  // after both were read: one write keeps both, and the zoom the window's
  // record once carried too cannot come back stale.
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("Chat.ini"));
  Write(name, "[Chat]\r\nTimeStamps=0\r\n[Display]\r\nZoomFactor=1.0\r\nAvatars=1\r\n"
              "[Shadow]\r\nEnabled=0\r\nType=Standard\r\nColour=#000000\r\n");
  TChatIniFile file(name);
  TChatIni window;
  TRoomLook look;
  file.Add(window);
  file.Add(look);
  window.timeStamps = true;
  look.zoomFactor = -0.5;
  look.shadow = true;
  ASSERT_TRUE(file.Save());

  const TIniFile saved(name);
  EXPECT_EQ(saved.ReadString(QStringLiteral("Chat"), QStringLiteral("TimeStamps"), {}), "1");
  EXPECT_EQ(saved.ReadString(QStringLiteral("Display"), QStringLiteral("ZoomFactor"), {}), "-0.5");
  EXPECT_EQ(saved.ReadString(QStringLiteral("Display"), QStringLiteral("Avatars"), {}), "1");
  EXPECT_EQ(saved.ReadString(QStringLiteral("Shadow"), QStringLiteral("Enabled"), {}), "1");

  // A record that goes away is no longer written; the file keeps its keys.
  file.Remove(&window);
  look.zoomFactor = 2.0;
  ASSERT_TRUE(file.Save());
  const TIniFile later(name);
  EXPECT_EQ(later.ReadString(QStringLiteral("Chat"), QStringLiteral("TimeStamps"), {}), "1");
  EXPECT_EQ(later.ReadString(QStringLiteral("Display"), QStringLiteral("ZoomFactor"), {}), "2.0");
}

} // namespace
