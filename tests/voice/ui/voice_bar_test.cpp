// The talk bar and the calibration wizard on the offscreen platform, over
// the room's voice with a scripted server and fake devices.
#include "voice/CRoomVoice.h"
#include "voice/ui/FAudioCalibration.h"
#include "voice/ui/FVoiceBar.h"

#include "support/CFakeAudio.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QByteArray Frame(int type, QByteArray payload = {}) {
  for (char &c : payload)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  QByteArray frame = "MVV9P2";
  frame.append(static_cast<char>(payload.size() >> 8));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  frame.append(static_cast<char>(type));
  return frame + payload;
}

class VoiceBarTest : public ::testing::Test {
protected:
  VoiceBarTest()
      : devices(clock), voice(clock, devices,
                              [this] {
                                auto socket = std::make_unique<TFakeClientSocket>();
                                fake = socket.get();
                                return socket;
                              }),
        bar(voice, clock, devices) {
    voice.IsChatConnected = [] { return true; };
    voice.UserName = [] { return QStringLiteral("Alice"); };
    voice.RoomName = [] { return QStringLiteral("Lobby"); };
    voice.MemberColour = [](const QString &) { return QColor(0x80, 0x00, 0x80); };
    bar.show();
  }

  TVirtualClock clock;
  TFakeAudioDevices devices;
  TFakeClientSocket *fake = nullptr;
  TRoomVoice voice;
  TVoiceBar bar;
};

TEST_F(VoiceBarTest, TheBarFollowsVoiceAndTheButtonsDriveIt) {
  EXPECT_FALSE(bar.paVox->isVisible());
  EXPECT_EQ(bar.staVoice->text(), "Voice: 0");
  bar.btnVoice->click();
  EXPECT_TRUE(bar.btnVoice->isChecked());
  EXPECT_TRUE(bar.paVox->isVisible());
  EXPECT_TRUE(bar.paVols->isVisible());
  EXPECT_EQ(bar.wbTalking->text(), "(Connecting)");
  EXPECT_EQ(bar.soundVolume->value(), 250);
  EXPECT_EQ(bar.micVolume->value(), 200);
  fake->AcceptConnection();
  fake->Receive(Frame(0x10) + Frame(0x21, "Alice\xC0\x80"
                                          "Bob"));
  EXPECT_EQ(bar.wbTalking->text(), "User");
  EXPECT_EQ(bar.staVoice->text(), "Voice: 2");

  // A right click on Talk locks; the Lock button then reads Unlock.
  QTest::mousePress(bar.wbTalk, Qt::RightButton);
  QTest::mouseRelease(bar.wbTalk, Qt::RightButton);
  EXPECT_EQ(bar.wbLock->text(), "Unlock");
  EXPECT_TRUE(bar.staMyTalkTime->isVisible());
  bar.wbLock->click();
  clock.Advance(180);
  EXPECT_EQ(bar.wbLock->text(), "Lock");
  EXPECT_FALSE(voice.Client()->Talking());

  // Another talker: his name bold in his colour, his level on his bar.
  fake->Receive(Frame(0x11, "Bob\xC0\x80H") + Frame(0x13, "2.57\xC0zz"));
  EXPECT_EQ(bar.wbTalking->text(), "Bob");
  EXPECT_TRUE(bar.wbTalking->font().bold());
  EXPECT_EQ(bar.wbTalking->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
  EXPECT_EQ(bar.wbOther->Level(), 57);

  // The mute buttons and sliders reach the devices.
  bar.soundMute->click();
  EXPECT_EQ(devices.LastPlayback()->Gain(), 0.0);
  bar.soundMute->click();
  bar.soundVolume->setValue(500);
  EXPECT_EQ(devices.LastPlayback()->Gain(), 2.0);

  // Voice off hides the bar again.
  bar.btnVoice->click();
  EXPECT_FALSE(bar.paVox->isVisible());
  EXPECT_FALSE(bar.btnVoice->isChecked());
}

TEST_F(VoiceBarTest, TheWizardPlaysBackAndSavesItsMicBoost) {
  QByteArray speech;
  for (int i = 0; i < 8000; ++i)
    speech += PcmSamples({(i % 2 ? 4000 : -4000) + i % 300});
  devices.signal = speech;
  TfrmAudioCalibration wizard(clock, devices, -1, -1, 200);
  int saved = 0;
  wizard.OnSaved = [&](int boost) { saved = boost; };
  wizard.show();
  wizard.tbMicBoost->setValue(400);
  wizard.cbPlayBack->setChecked(true);
  clock.Advance(60);
  auto *speaker = devices.LastPlayback();
  ASSERT_EQ(speaker->blocks.size(), 3);
  EXPECT_EQ(speaker->blocks[0].rate, 8000);
  // Boost 400 doubles the samples on the way.
  EXPECT_EQ(speaker->blocks[0].pcm.left(4), PcmSamples({-8000, 8002}));
  EXPECT_GT(wizard.pbLevel->Level(), 0);
  wizard.btnSave->click();
  EXPECT_TRUE(wizard.lblWait->isVisible());
  EXPECT_EQ(saved, 0);
  clock.Advance(400);
  EXPECT_EQ(saved, 400);
  EXPECT_FALSE(wizard.isVisible());
  EXPECT_EQ(wizard.pbLevel->Level(), 0);
  // The wizard let go of both devices when it stopped.
  EXPECT_TRUE(devices.playbacks.isEmpty());
  EXPECT_TRUE(devices.captures.isEmpty());
}

TEST_F(VoiceBarTest, TheWizardsDeviceListsChooseTheDevicesOfLiveVoice) {
  devices.inputNames = {"Mic A", "Mic B"};
  devices.outputNames = {"Out A", "Out B", "Out C"};
  devices.signal = PcmSquare(3000, 2, 8000);
  std::pair<int, int> stored{1, 7}; // 7: a device no longer there
  voice.DevicePositions = [&] { return stored; };
  bar.DevicePositions = [&] { return stored; };
  bar.StoreDevicePositions = [&](int in, int out) { stored = {in, out}; };
  bar.btnVoice->click();
  fake->AcceptConnection();
  fake->Receive(Frame(0x10));
  EXPECT_EQ(devices.LastCapture()->position, 1);

  bar.OpenWizard();
  auto *wizard = bar.findChild<TfrmAudioCalibration *>();
  ASSERT_NE(wizard, nullptr);
  const auto items = [](QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
      texts << box->itemText(i);
    return texts;
  };
  EXPECT_EQ(items(wizard->cbInputDevice), (QStringList{"Default", "Mic A", "Mic B"}));
  EXPECT_EQ(items(wizard->cbOutputDevice), (QStringList{"Default", "Out A", "Out B", "Out C"}));
  EXPECT_EQ(wizard->cbInputDevice->currentText(), "Mic B");
  EXPECT_EQ(wizard->cbOutputDevice->currentText(), "Default");

  // Playing back, the user picks the first microphone and the last speakers:
  // the test moves to them, they are stored, and voice reopens on them.
  wizard->cbPlayBack->setChecked(true);
  wizard->cbInputDevice->setCurrentIndex(1);
  emit wizard->cbInputDevice->activated(1);
  // The speakers list shows the default for the lost device, and keeps that.
  EXPECT_EQ(stored, (std::pair<int, int>{0, -1}));
  wizard->cbOutputDevice->setCurrentIndex(3);
  emit wizard->cbOutputDevice->activated(3);
  EXPECT_EQ(stored, (std::pair<int, int>{0, 2}));
  EXPECT_TRUE(wizard->Calibration().Playing());
  QList<int> capturePositions, playbackPositions;
  for (const TFakeAudioCapture *capture : devices.captures)
    capturePositions << capture->position;
  for (const TFakeAudioPlayback *playback : devices.playbacks)
    playbackPositions << playback->position;
  // The voice client's devices and the wizard's, all open.
  EXPECT_EQ(capturePositions, (QList<int>{0, 0}));
  EXPECT_EQ(playbackPositions, (QList<int>{2, 2}));
  for (const TFakeAudioPlayback *playback : devices.playbacks)
    EXPECT_TRUE(playback->IsOpen());
  clock.Advance(60);
  EXPECT_GT(wizard->pbLevel->Level(), 0);

  // Back to the defaults: -1 is stored.
  wizard->cbInputDevice->setCurrentIndex(0);
  emit wizard->cbInputDevice->activated(0);
  wizard->cbOutputDevice->setCurrentIndex(0);
  emit wizard->cbOutputDevice->activated(0);
  EXPECT_EQ(stored, (std::pair<int, int>{-1, -1}));
  wizard->btnCancel->click();
  clock.Advance(400);
}

} // namespace
