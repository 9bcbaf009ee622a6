#pragma once
// Binds the conversation registry to the session: private messages and typing
// notices from the chat connection, the partner's presence and picture from
// the contact list, the user's styling and format from the settings, sending
// through the chat connection. Called once by the program start.

class TCallPortMapping;
class TConversationManager;
class TSessionSupervisor;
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
