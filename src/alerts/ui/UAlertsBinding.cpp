/*
 * Builds the alert parts that last the whole run and wires the main window and the preferences
 * window to the alerts. The parts are made in one order because each part uses the one made before
 * it.
 */
#include "alerts/ui/UAlertsBinding.h"

#include "alerts/USessionAlerts.h"
#include "common/ui/UWidgets.h"
#include "settings/ui/FPrefs.h"
#include "shell/CSessionSupervisor.h"
#include "shell/ui/FMessenger.h"

#include <QByteArray>

// The members are built in their order in the struct, so the sound player exists before the alerts
// take it and the alerts exist before the pop-ups; desktopNotifications is built before this body
// runs, so its address is ready for popups.desktop.
TAlertParts::TAlertParts(TSessionSupervisor &session, TPreferences &preferences)
    : soundPlayer(CreateSoundPlayer()), alerts(session.Clock(), *soundPlayer),
      popups(alerts, session.Clock()) {
  alerts.SetPreferences(&preferences);
  BindSessionAlerts(alerts, session);
  popups.desktop = &desktopNotifications;
}

void BindAlertWindows(TfrmMessenger &messenger, TAlerts &alerts, TfrmPrefs &prefs,
                      const std::function<QWidget *(const char *name)> &windowNamed) {
  messenger.SetPreferencesHandler([&prefs] { ShowWindow(&prefs); });
  // The preferences pass an event number; it is turned into that event's sound file, and the
  // preview's result is returned.
  prefs.PlaySound = [&alerts](int event) { return alerts.PreviewSound(alerts.SoundFileOf(event)); };
  prefs.StopSound = [&alerts] { alerts.StopPreview(); };
  QObject::connect(&alerts, &TAlerts::previewEnded, &prefs, [&prefs] { prefs.SoundEnded(); });
  messenger.SetAlertsHandler([&alerts] { alerts.OpenAlertHistory(); });
  QObject::connect(&alerts, &TAlerts::alertsButtonChanged, &messenger,
                   [&messenger](bool lit) { messenger.ShowUnreadAlerts(lit); });
  const std::pair<const char *, QString> items[] = {
      {"frmChatStatusMsgs", QStringLiteral("Alert History")},
      {"frmAlerts", QStringLiteral("Custom Text Alerts")},
      {"frmAlertLog", QStringLiteral("Alert Log")},
      {"frmLinks", QStringLiteral("Links")}};
  // Each tool menu item is named "mi" plus the window name after its first three characters:
  // "frmLinks" gives "miLinks".
  for (const auto &[name, caption] : items) {
    QWidget *window = windowNamed(name);
    messenger.AddToolsItem((QByteArray("mi") + (name + 3)).constData(), caption,
                           [window] { ShowWindow(window); });
  }
}
