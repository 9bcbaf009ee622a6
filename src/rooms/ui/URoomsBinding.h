#pragma once
// The room window's ways into the rest of the program, bound once at start:
// the room's system texts, the conversations and alerts it reaches, the
// directory and the room's extras, the long-lived windows it opens, the
// preferences that follow its blocks, and the display effects the room and
// the conversations share.

#include "rooms/CRoomDirectory.h"
#include "rooms/ui/FRoomExtras.h"
#include "settings/CRoomLook.h"
#include "settings/ui/CDisplayLooks.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TAlerts;
class TConversationManager;
class TConversationWindows;
class THttpClient;
class TRequestWindows;
class TRoomSession;
class TSessionSupervisor;
class TSystemInfo;
class TfrmAdvDisp;
class TfrmChat;
class TfrmCreateRoom;
class TfrmRoomList;
class TfrmMessenger;
class TfrmPrefs;
struct TPreferences;

// The system and media texts: the room's commands and variables by the names
// the room asks for, and the own status's now-playing buttons.
void BindSystemInfo(TSystemInfo &info, TfrmChat &room, TRoomSession &roomSession,
                    TSessionSupervisor &session, TPreferences &preferences);

// The room with the conversations and the alerts (the formatting bar, the
// outgoing style, status lines, alert words, flashing, conversations it
// opens), the directory, the room's extras, and the room window's own hooks.
struct TRoomParts {
  TRoomParts(TfrmMessenger &messenger, TRoomSession &roomSession, TfrmChat &room,
             TConversationManager &conversations, TPreferences &preferences, TAlerts &alerts,
             THttpClient &http);

  std::unique_ptr<TRoomDirectory> directory;
  std::unique_ptr<TRoomExtrasWindows> extras;
};

// Filter notices and refused messages go to the room's status line and from
// there to the alert history (a refused one with its sender and text).
void BindRoomNotices(TRoomSession &roomSession, TfrmChat &room, TConversationManager &conversations,
                     TAlerts &alerts);

// The room's ways into the long-lived windows: the preferences, the alert
// history, the directory and room creation, the add-contact dialog.
void BindRoomWindows(TfrmChat &room, TRoomSession &roomSession, TfrmMessenger &messenger,
                     TConversationManager &conversations, TRequestWindows &requestWindows,
                     const std::function<QWidget *(const char *name)> &windowNamed);

// The preferences follow the room's blocks and avatars.
void BindRoomPreferences(TfrmPrefs &prefs, TRoomSession &roomSession, TPreferences &preferences,
                         TRoomExtrasWindows &extras);

// "My Style"'s colour effect, and the display effects the room and the
// conversations share: backgrounds, text shadow and zoom ("Chat.ini"), name
// effects and tattoo.
class TChatIniFile;

struct TLookParts {
  struct TWindows {
    TfrmMessenger &messenger;
    TfrmChat &room;
    TConversationManager &conversations;
    TConversationWindows &conversationWindows;
    TPreferences &preferences;
    TfrmPrefs &prefs;
    TfrmAdvDisp &displayStyles;
    TChatIniFile &chatIni; // the look is one of its sections
  };
  explicit TLookParts(TWindows windows);

  std::function<void(QWidget *parent)> editColourEffects;
  TRoomLook roomLook;
  std::unique_ptr<TDisplayLooks> looks;
};

// The directory window, which joins the room chosen, and the room creation
// dialog, which creates the room and hears whether it exists already; each
// made once at start.
std::unique_ptr<TfrmRoomList> MakeRoomListWindow(TRoomDirectory &directory,
                                                 TSessionSupervisor &session);
std::unique_ptr<TfrmCreateRoom> MakeCreateRoomWindow(TSessionSupervisor &session);
