#pragma once
// The alert manager on the virtual clock with a fake sound player, over a
// program folder of its own that holds the default sounds.

#include "alerts/CAlerts.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "support/CVirtualClock.h"
#include "support/FakeSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void WriteTestFile(const QString &fileName, const QByteArray &bytes = "RIFF") {
  QDir().mkpath(fileName.section(u'/', 0, -2));
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class AlertsFixture : public ::testing::Test {
protected:
  AlertsFixture() {
    SetProgramFolder(folder.path());
    for (const char *name : {"Online.wav", "Offline.wav", "PM.wav", "Ringtone.wav", "HangUp.wav",
                             "Buzz.wav", "KeyOff.wav", "Alert.wav"})
      WriteTestFile(Sound(name));
    alerts.SetPreferences(&prefs);
  }

  QString Sound(const char *name) const {
    return folder.path() + QStringLiteral("/Alerts/") + QLatin1String(name);
  }

  QTemporaryDir folder;
  TVirtualClock clock;
  TFakeSoundPlayer player{clock};
  TPreferences prefs;
  TAlerts alerts{clock, player};
};
