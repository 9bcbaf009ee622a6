// The session's events raise alerts: contacts online and offline, the own
// visibility switch, Game Mode, private messages the privacy rules accept.

#include "alerts_fixture.h"

#include "alerts/USessionAlerts.h"
#include "shell/CContactsController.h"
#include "shell/COwnStatus.h"
#include "shell/CSessionSupervisor.h"
#include "support/CFakeSocket.h"

#include <QSignalSpy>

namespace {

// Runs contact and own-status events through a session supervisor bound to the alerts object, and
// checks the pop-ups and sounds they produce. The constructor gives the supervisor the fixture's
// preferences and binds the alerts to it, so events raised in a test reach the alerts without
// further wiring. Sockets come from a factory that makes fake client sockets, so no network is
// touched.
class SessionAlertsTest : public AlertsFixture {
protected:
  SessionAlertsTest() {
    session.SetPreferences(&prefs);
    BindSessionAlerts(alerts, session);
  }

  TSessionSupervisor session{clock, [] { return std::make_unique<TFakeClientSocket>(); }};
};

TEST_F(SessionAlertsTest, AContactComingAndGoingSoundsAndPopsUpOncePerName) {
  QSignalSpy popups(&alerts, &TAlerts::popupRequested);
  TContactsController &contacts = session.Contacts();
  contacts.HandleContactOnline(QStringLiteral("bob"), QString(), QString());
  // The sequence is online, then the extended online for the same name 400 ms later, then offline.
  // It yields only two pop-ups and two sounds, so the second online report adds nothing.
  clock.Advance(400);
  contacts.HandleContactOnlineEx(QStringLiteral("bob"), QString(), QString());
  clock.Advance(400);
  contacts.HandleContactOffline(QStringLiteral("bob"));
  ASSERT_EQ(popups.size(), 2);
  EXPECT_EQ(popups[0][0].toString(), QStringLiteral("bob is now online"));
  EXPECT_EQ(popups[1][0].toString(), QStringLiteral("bob is now offline"));
  EXPECT_EQ(player.Files(), (QStringList{Sound("Online.wav"), Sound("Offline.wav")}));
}

TEST_F(SessionAlertsTest, VisibilityPopsUpAndGameModeSilencesEverything) {
  QSignalSpy popups(&alerts, &TAlerts::popupRequested);
  TOwnStatus &own = session.OwnStatus();
  own.ToggleVisibility();
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups[0], (QVariantList{QStringLiteral("You are now showing as offline."), 1}));

  own.ToggleGameMode();
  EXPECT_TRUE(alerts.GameMode());
  session.Contacts().HandleContactOnline(QStringLiteral("bob"), QString(), QString());
  EXPECT_EQ(popups.size(), 1);
  EXPECT_TRUE(player.played.isEmpty());

  QSignalSpy opened(&alerts, &TAlerts::alertHistoryRequested);
  // A line added while Game Mode is on does not open the history; the history opens once Game Mode
  // is switched off.
  alerts.AddStatusLine(QStringLiteral("12:00 Paused"), false);
  clock.Advance(2000);
  own.ToggleGameMode();
  EXPECT_FALSE(alerts.GameMode());
  EXPECT_EQ(opened.size(), 1) << "alerts waited while Game Mode was on";
}

} // namespace
