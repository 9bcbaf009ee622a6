// Alert sounds, pop-ups, the unread-alert blinking and the alert history.

#include "alerts_fixture.h"

#include <QSignalSpy>

namespace {

using AlertSoundTest = AlertsFixture;

// Event numbers are paired with their default files; the clock moves 400 ms after each so the
// sound gate reopens and no case is dropped.
TEST_F(AlertSoundTest, EachEventPlaysItsOwnDefaultSoundWhateverTheListOrder) {
  // The list starts with "Contact Offline": a lookup by position would play
  // the offline sound for a contact coming online.
  ASSERT_EQ(prefs.alertSounds.At(0).text, QStringLiteral("Contact Offline"));
  const struct {
    int event;
    const char *file;
  } cases[] = {{0, "Online.wav"}, {1, "Offline.wav"}, {4, "HangUp.wav"}, {5, "Ringtone.wav"},
               {7, "PM.wav"},     {9, "Buzz.wav"},    {11, "KeyOff.wav"}};
  for (const auto &c : cases) {
    // Failures name the file of the case that broke.
    SCOPED_TRACE(c.file);
    alerts.PlayAlert(c.event);
    ASSERT_FALSE(player.played.isEmpty());
    EXPECT_EQ(player.played.last().file, Sound(c.file));
    EXPECT_FALSE(player.played.last().loop);
    clock.Advance(400);
  }
  // Seven cases, seven sounds: none was held back by the gate.
  EXPECT_EQ(player.played.size(), 7);
}

// The row's relative path is resolved against the program folder, not the default Alerts folder.
TEST_F(AlertSoundTest, ARowsOwnFileWinsAndARelativeOneIsInTheProgramFolder) {
  WriteTestFile(folder.path() + QStringLiteral("/Mine/Hello.wav"));
  prefs.alertSounds.Find(0)->file = QStringLiteral("Mine/Hello.wav");
  alerts.PlayAlert(0);
  EXPECT_EQ(player.Files(), QStringList{folder.path() + QStringLiteral("/Mine/Hello.wav")});
}

// The gate stays shut at 399 ms and opens at 400: the second sound is recorded at tick 400, and
// PlaySoundFile returns false while the gate is shut.
TEST_F(AlertSoundTest, AtMostOneSoundStartsPer400Ms) {
  alerts.PlayAlert(0);
  clock.Advance(399);
  alerts.PlayAlert(1); // dropped: the gate is still closed
  EXPECT_FALSE(alerts.PlaySoundFile(Sound("PM.wav")));
  clock.Advance(1);
  alerts.PlayAlert(1);
  ASSERT_EQ(player.played.size(), 2);
  EXPECT_EQ(player.played[0].file, Sound("Online.wav"));
  EXPECT_EQ(player.played[1].file, Sound("Offline.wav"));
  EXPECT_EQ(player.played[1].tick, 400);
}

// Sounds that do not play leave the gate open, so event 0 plays right after two silent calls.
TEST_F(AlertSoundTest, UncheckedRowsMissingFilesAndGameModeAreSilent) {
  prefs.alertSounds.Find(7)->enabled = false;
  alerts.PlayAlert(7); // its file exists, but the row is unchecked
  alerts.PlayAlert(2); // "FileTransferFail.wav" is not in the folder
  EXPECT_TRUE(player.played.isEmpty());
  alerts.PlayAlert(0); // neither closed the gate
  EXPECT_EQ(player.Files(), QStringList{Sound("Online.wav")});

  // The 400 ms reopen the gate, so the silence that follows is game mode's: a single alert, a loop
  // and a direct file all stay at one played sound.
  clock.Advance(400);
  alerts.SetGameMode(true);
  alerts.PlayAlert(1);
  alerts.PlayAlertLooping(5);
  EXPECT_FALSE(alerts.PlaySoundFile(Sound("Alert.wav")));
  EXPECT_EQ(player.played.size(), 1);
  alerts.SetGameMode(false);
  alerts.PlayAlert(1);
  EXPECT_EQ(player.played.size(), 2);
}

// A loop is still playing after 10 s and stops only on StopLooping.
TEST_F(AlertSoundTest, ALoopPlaysUntilStoppedOrCutByTheNextSound) {
  alerts.PlayAlertLooping(5);
  ASSERT_EQ(player.played.size(), 1);
  EXPECT_TRUE(player.played[0].loop);
  clock.Advance(10000);
  EXPECT_TRUE(player.Playing());
  alerts.StopLooping();
  EXPECT_FALSE(player.Playing());

  alerts.PlayAlertLooping(5);
  // The gate must be open for the hang-up to play; it then replaces the ring, so StopLooping
  // leaves it playing.
  clock.Advance(400);
  alerts.PlayAlert(4); // hanging up cuts the ring
  EXPECT_EQ(player.played.last().file, Sound("HangUp.wav"));
  alerts.StopLooping(); // the ring is gone: the hang-up sound plays on
  EXPECT_TRUE(player.Playing());
}

// A preview plays even in game mode; ended fires when the fake's 1,000 ms sound finishes or on
// StopPreview, and a missing file returns false.
TEST_F(AlertSoundTest, APreviewEndsWithItsFileOrWhenStopped) {
  QSignalSpy ended(&alerts, &TAlerts::previewEnded);
  alerts.SetGameMode(true); // the user's own "Play Sound" still plays
  ASSERT_TRUE(alerts.PreviewSound(Sound("Buzz.wav")));
  clock.Advance(999);
  EXPECT_EQ(ended.size(), 0);
  clock.Advance(1);
  EXPECT_EQ(ended.size(), 1) << "the fake's sound is 1,000 ms long";
  ASSERT_TRUE(alerts.PreviewSound(Sound("Buzz.wav")));
  alerts.StopPreview();
  EXPECT_EQ(ended.size(), 2);
  EXPECT_FALSE(alerts.PreviewSound(Sound("Missing.wav")));
}

using AlertPopupTest = AlertsFixture;

// Each pop-up carries its text and an icon number, 0 online and 1 offline; the 400 ms gap lets
// both sounds through.
TEST_F(AlertPopupTest, ContactsAndMessagesPopUpUnlessSwitchedOffOrInGameMode) {
  QSignalSpy popups(&alerts, &TAlerts::popupRequested);
  alerts.ContactOnline(QStringLiteral("bob"));
  clock.Advance(400);
  alerts.ContactOffline(QStringLiteral("bob"));
  ASSERT_EQ(popups.size(), 2);
  EXPECT_EQ(popups[0], (QVariantList{QStringLiteral("bob is now online"), 0}));
  EXPECT_EQ(popups[1], (QVariantList{QStringLiteral("bob is now offline"), 1}));
  EXPECT_EQ(player.Files(), (QStringList{Sound("Online.wav"), Sound("Offline.wav")}));

  popups.clear();
  // Switching off the online pop-up leaves its sound, since played rises to three.
  prefs.popupContactOnline = false;
  clock.Advance(400);
  alerts.ContactOnline(QStringLiteral("bob"));
  EXPECT_TRUE(popups.isEmpty());
  EXPECT_EQ(player.played.size(), 3) << "the sound is its own setting";

  // Game mode silences pop-ups of both kinds and forbids flashing.
  alerts.SetGameMode(true);
  alerts.ContactOffline(QStringLiteral("bob"));
  alerts.Popup(QStringLiteral("You are now showing as online."), piOnline);
  EXPECT_TRUE(popups.isEmpty());
  EXPECT_FALSE(alerts.MayFlash());
}

// A 32-character message shows whole; a 33-character one keeps its first 30 characters plus "..",
// both after "ann: " and with icon 4.
TEST_F(AlertPopupTest, AMessageLongerThan32CharactersIsCutTo30AndTwoDots) {
  const struct {
    const char *text;
    const char *shown;
  } cases[] = {
      {"hi", "ann: hi"},
      {"12345678901234567890123456789012", "ann: 12345678901234567890123456789012"},
      {"123456789012345678901234567890123", "ann: 123456789012345678901234567890.."},
  };
  QSignalSpy popups(&alerts, &TAlerts::popupRequested);
  // Sent back to back with no clock move, so only the first message's sound passes the gate.
  for (const auto &c : cases)
    alerts.MessageReceived(QStringLiteral("ann"), QString::fromLatin1(c.text));
  ASSERT_EQ(popups.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(popups[i][0].toString(), QString::fromLatin1(cases[i].shown));
    EXPECT_EQ(popups[i][1].toInt(), 4);
  }
  EXPECT_EQ(player.Files(), QStringList{Sound("PM.wav")}) << "the gate let one through";
}

using UnreadAlertsTest = AlertsFixture;

// A line already seen never starts blinking; an unseen one lights at 1,000 ms, then toggles each
// second: lit, dark, lit.
TEST_F(UnreadAlertsTest, TheButtonBlinksEverySecondUntilClicked) {
  QSignalSpy lit(&alerts, &TAlerts::alertsButtonChanged);
  QSignalSpy opened(&alerts, &TAlerts::alertHistoryRequested);
  alerts.AddStatusLine(QStringLiteral("12:00 seen"), true);
  clock.Advance(5000);
  EXPECT_TRUE(lit.isEmpty()) << "a line seen in the room window does not blink";

  alerts.AddStatusLine(QStringLiteral("12:05 unseen"), false);
  clock.Advance(999);
  EXPECT_TRUE(lit.isEmpty());
  clock.Advance(1);
  clock.Advance(1000);
  clock.Advance(1000);
  ASSERT_EQ(lit.size(), 3);
  EXPECT_EQ(lit[0][0], true);
  EXPECT_EQ(lit[1][0], false);
  EXPECT_EQ(lit[2][0], true);

  // Opening the history clears the lit state and the pending flag and leaves no timer running.
  alerts.OpenAlertHistory();
  EXPECT_EQ(opened.size(), 1);
  EXPECT_FALSE(alerts.AlertsButtonLit());
  EXPECT_FALSE(alerts.UnreadPending());
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

// Leaving game mode opens the history only if an unseen line came in during it, and that clears
// the pending flag.
TEST_F(UnreadAlertsTest, LeavingGameModeOpensTheHistoryOnlyWhenAlertsWait) {
  QSignalSpy opened(&alerts, &TAlerts::alertHistoryRequested);
  alerts.SetGameMode(true);
  alerts.SetGameMode(false);
  EXPECT_EQ(opened.size(), 0);
  alerts.SetGameMode(true);
  alerts.AddStatusLine(QStringLiteral("12:00 Rejected Message From: x Message: y"), false);
  alerts.SetGameMode(false);
  EXPECT_EQ(opened.size(), 1);
  EXPECT_FALSE(alerts.UnreadPending());
}

TEST_F(UnreadAlertsTest, TheHistoryKeepsTheNewest50Lines) {
  for (int i = 1; i <= 51; ++i)
    alerts.AddStatusLine(QStringLiteral("line %1").arg(i), true);
  ASSERT_EQ(alerts.History().size(), 50);
  EXPECT_EQ(alerts.History().first(), QStringLiteral("line 2"));
  EXPECT_EQ(alerts.History().last(), QStringLiteral("line 51"));
}

} // namespace
