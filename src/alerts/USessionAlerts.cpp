/*
 * Connects the session's contact signals and own-status signals to TAlerts, so contacts coming
 * online or going offline, Game Mode changes and visibility switches reach the alerts object.
 */
#include "alerts/USessionAlerts.h"

#include "alerts/CAlerts.h"
#include "shell/CContacts.h"
#include "shell/CContactsController.h"
#include "shell/COwnStatus.h"
#include "shell/CSessionSupervisor.h"

void BindSessionAlerts(TAlerts &alerts, TSessionSupervisor &session) {
  TContactsController &contacts = session.Contacts();
  QObject::connect(&contacts, &TContactsController::ContactOnlineAlert, &alerts,
                   &TAlerts::ContactOnline);
  QObject::connect(&contacts, &TContactsController::ContactOfflineAlert, &alerts,
                   &TAlerts::ContactOffline);

  TOwnStatus &own = session.OwnStatus();
  // The current Game Mode is copied first, because the signal reports only later changes.
  alerts.SetGameMode(own.GameMode());
  QObject::connect(&own, &TOwnStatus::gameModeChanged, &alerts, &TAlerts::SetGameMode);
  QObject::connect(&own, &TOwnStatus::visibilityPopup, &alerts,
                   [&alerts](const QString &text, bool visible) {
                     // The bool chooses between the online pop-up icon and the offline one.
                     alerts.Popup(text, visible ? piOnline : piOffline);
                   });
}
