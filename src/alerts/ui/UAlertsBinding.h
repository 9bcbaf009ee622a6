#pragma once
// The program's alerts for the whole run: the sound player, the alerts raised
// by the session's events, the pop-ups (through the desktop's notification
// service when there is one), and the main window's ways into the alert
// windows.

#include "alerts/CAlerts.h"
#include "alerts/ui/FAlertPopup.h"
#include "platform/CDesktopNotifications.h"
#include "platform/CSoundPlayer.h"

#include <functional>
#include <memory>

class QWidget;
class TSessionSupervisor;
class TfrmMessenger;
class TfrmPrefs;
struct TPreferences;

struct TAlertParts {
  TAlertParts(TSessionSupervisor &session, TPreferences &preferences);

  std::unique_ptr<TSoundPlayer> soundPlayer;
  TAlerts alerts;
  TPopupStack popups;
  TDesktopNotifications desktopNotifications;
};

// The main window's ways into the preferences and the alert windows (found
// by their names among the long-lived windows).
void BindAlertWindows(TfrmMessenger &messenger, TAlerts &alerts, TfrmPrefs &prefs,
                      const std::function<QWidget *(const char *name)> &windowNamed);
