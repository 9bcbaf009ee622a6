// The room window's voice controls in the chosen language: the voice menu
// and the voice items of Tools through the window's translation, the texts
// the talk bar sets itself through a language change.

#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/UTranslateWindow.h"
#include "shell/CSessionSupervisor.h"
#include "support/CFakeAudio.h"
#include "support/CVirtualClock.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/FAudioCalibration.h"
#include "voice/ui/FVoiceBar.h"
#include "voice/ui/UVoiceBinding.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RoomVoiceTexts, TheVoiceMenuAndTheTalkBarFollowTheLanguage) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  SetProgramFolder(folder.path());
  TVirtualClock clock;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  TfrmChat window(&room, folder.path());
  TFakeAudioDevices devices(clock);
  TRoomVoice voice(clock, devices);
  // The bar is built on the same clock and fake devices as the voice, then attached to the window
  // through AttachRoomVoice.
  auto *bar = new TVoiceBar(voice, clock, devices);
  AttachRoomVoice(window, voice, bar);

  // The text has three sections: the room window's menu items, the audio wizard's controls, and
  // values the code looks up by key.
  CurrentLanguage().LoadFromText(
      u"[dialog_frmChat]\n"
      "d_frmChat_menu_item_miAutoMute:=Silenciar al hablar\n"
      "d_frmChat_menu_item_miLatencyThreshold:=Umbral de latencia\n"
      "d_frmChat_menu_item_miEffectNone:=Ninguno\n"
      "d_frmChat_menu_item_miAudioCalibrationWizard:=Asistente de audio\n"
      "d_frmChat_menu_item_miVoiceLagTime:=Retardo de voz\n"
      "d_frmChat_menu_item_miVoiceStatistics:=Estad\u00EDsticas de voz\n"
      "[dialog_frmAudioCalibration]\n"
      "d_frmAudioCalibration_wnd_title:=Asistente de audio\n"
      "d_frmAudioCalibration_chk_box_cbPlayBack:=Escucharme\n"
      "d_frmAudioCalibration_std_lbl_lblInputDevice:=Micr\u00F3fono:\n"
      "[txt_values]\n"
      "txt_voice_lock:=Fijar\n"
      "txt_user:=Usuario\n"
      "txt_chat_my_talking_time:=Tiempo hablando\n");
  // TranslateWindow sets the captions that have keys under the window's dialog section.
  // RefreshLanguageTexts then sets the texts the code itself writes, such as the lock and talk
  // time labels.
  TranslateWindow(&window);
  window.RefreshLanguageTexts(QStringLiteral("Spanish"));

  EXPECT_EQ(bar->miAutoMute->text(), "Silenciar al hablar");
  // The first effect item is the "none" effect, translated through its own key.
  EXPECT_EQ(bar->miEffects[0]->text(), "Ninguno");
  // Latency Threshold is a submenu, so its title, not an action's text, carries the translation.
  auto *latency = bar->findChild<QMenu *>(QStringLiteral("miLatencyThreshold"));
  ASSERT_NE(latency, nullptr);
  EXPECT_EQ(latency->title(), "Umbral de latencia");
  EXPECT_EQ(bar->findChild<QAction *>(QStringLiteral("miAudioCalibrationWizard"))->text(),
            "Asistente de audio");
  // The voice items in Tools are matched by caption among all of that menu's items.
  QStringList tools;
  for (QAction *item : window.pmTools->actions())
    tools << item->text();
  EXPECT_TRUE(tools.contains("Retardo de voz"));
  EXPECT_TRUE(tools.contains(QString::fromUtf8("Estad\u00EDsticas de voz")));
  // An item without a key keeps its English caption.
  EXPECT_EQ(bar->miUserVolumes->text(), "Remember Chatter Volumes");
  EXPECT_EQ(bar->wbLock->text(), "Fijar");
  // The talking label shows the translated word for a user while nobody is talking.
  EXPECT_EQ(bar->wbTalking->text(), "Usuario");
  // My talk time starts at zero and ends with the translated label.
  EXPECT_TRUE(bar->staMyTalkTime->text().endsWith("Tiempo hablando: 00:00:00"));
  // With the Spanish texts, the two talk time fields keep minimum widths of 251 and 198.
  EXPECT_EQ(bar->staUserTalkTime->minimumWidth(), 251);
  EXPECT_EQ(bar->staMyTalkTime->minimumWidth(), 198);

  // The wizard takes the language when it opens.
  bar->OpenWizard();
  // The wizard is created as a child of the bar, so it is found there once opened.
  auto *wizard = bar->findChild<TfrmAudioCalibration *>();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->windowTitle(), "Asistente de audio");
  EXPECT_EQ(wizard->cbPlayBack->text(), "Escucharme");
  EXPECT_EQ(wizard->findChild<QLabel *>(QStringLiteral("lblInputDevice"))->text(),
            QString::fromUtf8("Micr\u00F3fono:"));
  wizard->close();

  // CurrentLanguage is shared by everything in the process, so it is emptied for whatever runs
  // next.
  CurrentLanguage().Clear();
}

} // namespace
