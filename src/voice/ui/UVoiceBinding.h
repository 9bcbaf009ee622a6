#pragma once
// Binds the room's voice to the messenger session and the room: who the user
// is, whether the chat connection is up, the room's name, members, voice bans
// and rights, and where voice lines and posts go.

#include <QString>

class TRoomSession;
class TRoomVoice;
class TSessionSupervisor;

void BindRoomVoice(TRoomVoice &voice, TSessionSupervisor &session, TRoomSession &room);
