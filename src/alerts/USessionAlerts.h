#pragma once
// How the session raises alerts: contacts coming online and going offline,
// the user's own visibility switches, Game Mode, and incoming private
// messages that the privacy rules let through.

class TAlerts;
class TSessionSupervisor;

void BindSessionAlerts(TAlerts &alerts, TSessionSupervisor &session);
