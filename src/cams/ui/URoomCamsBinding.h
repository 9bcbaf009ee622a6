#pragma once
// Binds the room's video to the room and the session: room lines and posts
// through the room session, the account's name and password from the
// session, the video server of each new set of room rights, the automatic
// video preference, the cam icon of the member list, and video off when the
// room window goes.

#include "cams/CMarroCamClient.h"
#include "cams/CRoomCams.h"

class TcamFrame;
class TfrmChat;
class TRoomSession;
class TSessionSupervisor;
class TfrmPrefs;
struct TPreferences;

void BindRoomCams(TRoomCams &cams, TRoomSession &room, TSessionSupervisor &session,
                  const TPreferences &preferences);

// The cam widget in the room window: at the top of the room, its Video button
// in the tool bar, its counter in the status bar and its items in the Tools
// and member menus; the window ends video through it.
void AttachCamFrame(TfrmChat &room, TcamFrame *frame);

// The room's webcams for the whole run: the cam client and the room's video,
// the cam widget in the room window, the video page of the preferences and
// the Tools menu's "Video Settings".
struct TRoomCamParts {
  TRoomCamParts(TSessionSupervisor &session, TRoomSession &roomSession, TfrmChat &room,
                const TPreferences &preferences, TfrmPrefs &prefs);

  TMarroCamClient client;
  TRoomCams cams;
};
