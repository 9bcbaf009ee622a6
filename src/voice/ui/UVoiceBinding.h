#pragma once
// Binds the room's voice to the messenger session and the room: who the user
// is, whether the chat connection is up, the room's name, members, voice bans
// and rights, and where voice lines and posts go.

#include <QString>

class TRoomSession;
class TRoomVoice;
class TSessionSupervisor;
class TVoiceBar;
class TfrmChat;

void BindRoomVoice(TRoomVoice &voice, TSessionSupervisor &session, TRoomSession &room);

// The room's voice in the room window: the Voice button joins the tool bar,
// the talk bar sits below the input, the voice panels join the status bar,
// "Voice Lag Time" and "Voice Statistics" the Tools menu; the speaker's name
// opens the member menu and F2 works while the window has focus. The window
// asks the voice through its voice part.
void AttachRoomVoice(TfrmChat &room, TRoomVoice &voice, TVoiceBar *bar);
