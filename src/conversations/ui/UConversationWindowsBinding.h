#pragma once
// The conversation windows' ways into the rest of the program: what a new
// window is told (language, transparency, contacts, blocks, flashing, the
// user's picture), the alerts of conversations and calls, the private-message
// archive, and the contact requests and offline messages that open
// conversations.

#include <functional>
#include <memory>

class TAlerts;
class TContactRequests;
class TConversationManager;
class TConversationWindows;
class THttpClient;
class TMessageArchive;
class TOfflineMessages;
class TPictureUploader;
class TRequestWindows;
class TSessionSupervisor;
class TfrmPM;
class TfrmPMArchive;
struct TPreferences;

// Every window made after start; extras(window) runs where the room's extras
// add theirs, between the window's own hooks and its pictures.
void BindConversationWindows(TConversationWindows &windows, TConversationManager &conversations,
                             TSessionSupervisor &session, TPreferences &preferences,
                             TAlerts &alerts, THttpClient &http, TPictureUploader &uploader,
                             std::function<void(TfrmPM &window)> extras);

// A file, a call's ring and a buzz play their sounds.
void BindConversationAlerts(TConversationManager &conversations, TAlerts &alerts);

// Every message a conversation shows is archived; "View Recent" reads the
// partner's newest day.
void BindMessageArchive(TMessageArchive &archive, TConversationManager &conversations,
                        TSessionSupervisor &session, const TPreferences &preferences);

// Contact requests and offline messages reach conversations; a message
// alerts when its conversation is not in front.
void BindConversationRequests(TConversationManager &conversations, TConversationWindows &windows,
                              TContactRequests &requests, TOfflineMessages &offlineMessages,
                              TRequestWindows &requestWindows, TAlerts &alerts);

// The archive window, made once at start (it closes at once while the
// program exits).
std::unique_ptr<TfrmPMArchive>
MakeArchiveWindow(TMessageArchive &archive, TSessionSupervisor &session, TPreferences &preferences);
