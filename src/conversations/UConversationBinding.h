#pragma once
// Binds the conversation registry to the session: private messages and typing
// notices from the chat connection, the partner's presence and picture from
// the contact list, the user's styling and format from the settings, sending
// through the chat connection. Called once by the program start.

#include "conversations/CCallAudio.h"
#include "conversations/CCallPortMapping.h"
#include "conversations/CConversationManager.h"
#include "platform/CPortMapping.h"

#include <memory>

class TSessionSupervisor;
struct TPreferences;
struct TSettings;

void BindConversations(TConversationManager &manager, TSessionSupervisor &session);

// The user's styling and format from "Settings.ini" into the registry, and
// back (with the file dialogs' last folders).
void LoadOutgoingStyle(TConversationManager &manager, const TSettings &settings);
void StoreOutgoingFormat(const TConversationManager &manager, TSettings &settings);

// The call port is mapped on the router after each sign-in while "UPnP" is
// on and the chat server is not on this machine, and unmapped at exit.
void BindCallPortMapping(TCallPortMapping &mapping, TConversationManager &manager,
                         TSessionSupervisor &session);

// The conversations for the whole run: the registry bound to the session, the
// call devices over the platform's audio, the call port on the router, and
// every change of a formatting bar saved to "Settings.ini" at once.
struct TConversationParts {
  TConversationParts(TSessionSupervisor &session, TPreferences &preferences);

  TConversationManager conversations;
  TCallAudioDevices callAudio;
  const std::unique_ptr<TPortMapper> portMapper;
  TCallPortMapping callPortMapping;
};
