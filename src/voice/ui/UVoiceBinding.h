#pragma once
// Binds the room's voice to the messenger session and the room: who the user
// is, whether the chat connection is up, the room's name, members, voice bans
// and rights, and where voice lines and posts go.

#include "platform/CHotKey.h"
#include "voice/CRoomVoice.h"

#include <QString>

#include <memory>

class TAlerts;
class TRoomSession;
class TSessionSupervisor;
class TVoiceBar;
class TfrmChat;
struct TPreferences;

void BindRoomVoice(TRoomVoice &voice, TSessionSupervisor &session, TRoomSession &room);

// The room's voice in the room window: the Voice button joins the tool bar,
// the talk bar sits below the input, the voice panels join the status bar,
// "Voice Lag Time" and "Voice Statistics" the Tools menu; the speaker's name
// opens the member menu and F2 works while the window has focus. The window
// asks the voice through its voice part.
void AttachRoomVoice(TfrmChat &room, TRoomVoice &voice, TVoiceBar *bar);

// The room's voice for the whole run: F2 on the desktop (made first, as the
// voice gives the key back when it ends), the voice bound to the session and
// the room, its alerts, and the talk bar with the devices and settings it
// keeps.
struct TRoomVoiceParts {
  TRoomVoiceParts(TSessionSupervisor &session, TRoomSession &room, TAlerts &alerts,
                  TPreferences &preferences);

  std::unique_ptr<THotKey> f2;
  TRoomVoice voice;
  TVoiceBar *bar; // the room window owns it once placed there
};

// The voice's controls join the room window (AttachRoomVoice), and the Tools
// menu's "Audio Settings" opens the wizard.
void PlaceRoomVoice(TRoomVoiceParts &parts, TfrmChat &room);
