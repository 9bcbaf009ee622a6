/*
 * Connects the room window, its session and the room's helper windows to the rest of the program.
 * It does this by filling their std::function hooks with lambdas and by connecting Qt signals.
 * Most lambdas capture objects by reference, so each captured object must outlive the hook that
 * holds it. TRoomParts creates the format bar, the room directory and the room extras, then calls
 * BindRoomWindow. TLookParts creates the display looks and calls BindDisplayLooks. The other Bind
 * and Make functions each wire single windows.
 */
#include "rooms/ui/URoomsBinding.h"

#include "alerts/CAlerts.h"
#include "alerts/ui/FAlertPopup.h"
#include "alerts/ui/FAlertWindows.h"
#include "common/ui/UWidgets.h"
#include "conversations/CConversation.h"
#include "conversations/CConversationManager.h"
#include "conversations/UConversationBinding.h"
#include "conversations/ui/FFormatBar.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMLook.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatLook.h"
#include "rooms/ui/FCreateRoom.h"
#include "rooms/ui/FRoomList.h"
#include "settings/CChatIniFile.h"
#include "settings/CDisplayStyles.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/FAdvDisp.h"
#include "settings/ui/FColourEffects.h"
#include "settings/ui/FPrefs.h"
#include "shell/CContactsController.h"
#include "shell/CSessionSupervisor.h"
#include "shell/UStatusTexts.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FMessenger.h"
#include "shell/ui/UShellBinding.h"
#include "sysinfo/CSystemInfo.h"

#include <QAction>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The room window's ways into the rest of the program: the block list saved
// when it changes, the contact list, the alert history, the primary chat server.
void BindRoomWindow(TfrmChat &room, TRoomSession &roomSession, TSessionSupervisor &session,
                    TPreferences &preferences, TAlerts &alerts) {
  // Each change of the block list is saved to BlockList.txt at once; a failed save is only logged.
  QObject::connect(&roomSession, &TRoomSession::blockListChanged, &room, [&preferences, &session] {
    if (!preferences.blockList.Save(ProgramFile(QStringLiteral("BlockList.txt"))))
      session.WriteLog(QStringLiteral("Could not save the block list"));
  });
  // The session asks through these hooks whether the room is visible and whether a name is on the
  // contact list.
  roomSession.IsShowing = [&room] { return room.isVisible(); };
  roomSession.IsContact = [&session](const QString &name) {
    return session.Contacts().Buddies().Contains(name);
  };
  // Copied once as text at binding time, so a later change of this setting does not reach the
  // session.
  roomSession.primaryChatServer = session.Settings().network.fallbackChatServer.ToText();
  room.ViewHistory = [&alerts] { alerts.OpenAlertHistory(); };
  room.ClearHistory = [&alerts] { alerts.ClearHistory(); };
}

// Ties the shared display effects to the windows: the displays, the outgoing
// style, the buttons of the room and of every conversation, the "My Style"
// items, and what follows a change of styles, language or transparency.
void BindDisplayLooks(TDisplayLooks &looks, TLookParts::TWindows w,
                      const std::function<void(QWidget *parent)> &editColourEffects) {
  TSessionSupervisor &session = w.messenger.Session();
  TPreferences &preferences = w.preferences;
  // Read on every call, so a change of the rendering engine preference is seen the next time it is
  // asked.
  looks.UsesCef = [&preferences] {
    return RenderingEngineFromText(preferences.renderingEngine) == TRenderingEngine::CEF;
  };
  // The list is built afresh on each call from the conversation windows open at that moment.
  looks.ConversationDisplays = [&windows = w.conversationWindows] {
    QList<TChatDisplay *> displays;
    for (TfrmPM *window : windows.Windows())
      displays << &window->Display();
    return displays;
  };
  // Stores the outgoing format into the settings and reloads the style from them. It then copies
  // the room look's three shadow values over the style, so the outgoing shadow follows the room
  // look.
  auto outgoingChanged = [&looks, &session, &conversations = w.conversations] {
    StoreOutgoingFormat(conversations, session.Settings());
    LoadOutgoingStyle(conversations, session.Settings());
    TOutgoingStyle &style = conversations.Style();
    style.textShadow = looks.RoomLook().shadow;
    style.textShadowStyle = looks.RoomLook().shadowType;
    style.textShadowColour = looks.RoomLook().shadowColour;
  };
  looks.OnOutgoingChanged = outgoingChanged;
  // Called once now so the outgoing style is right before the first change arrives.
  outgoingChanged();
  looks.SaveSettings = [&session] {
    if (!session.Settings().Save(ProgramFile(QStringLiteral("Settings.ini"))))
      session.WriteLog(QStringLiteral("Could not save the settings"));
  };
  BindRoomLooks(w.room, looks, ProgramFolder());
  // The effect items are added only when the room already has a format bar.
  if (TFormatBar *bar = w.room.FormatBar())
    bar->AddEffectItems([&room = w.room, editColourEffects] { editColourEffects(&room); },
                        [&room = w.room, &looks] { looks.EditUsernameEffects(&room); });
  // Only windows created after this connection get their looks bound here; windows already open
  // are not reached by it.
  QObject::connect(&w.conversationWindows, &TConversationWindows::windowCreated, &looks,
                   [&looks, editColourEffects](TfrmPM &window) {
                     BindConversationLooks(window, looks, [editColourEffects](TfrmPM &pm) {
                       editColourEffects(&pm);
                     });
                   });
  w.prefs.OpenDisplayBackgrounds = [&looks] { looks.ShowBackgrounds(); };

  // "My Style": the name effects, and the text shadow and tattoo as the
  // windows' buttons work them.
  w.messenger.AddMyStyleItem(
      "miUsernameEffects", QStringLiteral("Username Effects"),
      [&looks, &messenger = w.messenger] { looks.EditUsernameEffects(&messenger); });
  // Both items share one loop; the name decides which look value, which click handler and which
  // change signal the item uses.
  const std::pair<const char *, const char *> toggles[] = {{"miShadow", "Shadow"},
                                                           {"miTattoo", "Tattoo"}};
  for (const auto &[name, caption] : toggles) {
    const bool shadow = QLatin1String(name) == QLatin1String("miShadow");
    // The item gets an empty handler; the triggered connection below carries the checked state
    // instead.
    QAction *item = w.messenger.AddMyStyleItem(name, QLatin1String(caption), [] {});
    item->setCheckable(true);
    item->setChecked(shadow ? looks.TextShadow() : looks.Tattoo());
    QObject::connect(item, &QAction::triggered, &looks, [&looks, shadow](bool down) {
      if (shadow)
        looks.ShadowButtonClicked(down);
      else
        looks.TattooButtonClicked(down);
    });
    // A change made elsewhere, such as a window's button, updates the check here too. setChecked
    // does not emit triggered, so this cannot loop back into the click handlers.
    QObject::connect(&looks,
                     shadow ? &TDisplayLooks::textShadowChanged : &TDisplayLooks::tattooChanged,
                     item, &QAction::setChecked);
  }

  // A change of the display styles repaints the member list; a language
  // change refreshes the room's texts; the transparency reaches every open
  // conversation.
  w.displayStyles.OnStylesChanged = [&room = w.room] {
    // The member list is repainted only while the room is visible.
    if (room.isVisible())
      room.vstUserList->viewport()->update();
  };
  QObject::connect(&w.prefs, &TfrmPrefs::languageChanged, &w.room, [&room = w.room, &preferences] {
    room.RefreshLanguageTexts(preferences.language);
  });
  QObject::connect(&w.prefs, &TfrmPrefs::displayChanged, &w.conversationWindows,
                   [&preferences, &windows = w.conversationWindows] {
                     for (TfrmPM *window : windows.Windows())
                       window->setWindowOpacity(preferences.WindowAlpha() / 255.0);
                   });
}

} // namespace

// The preference hooks read the preferences on every call, while the Steam community address is
// set once from the settings.
void BindSystemInfo(TSystemInfo &info, TfrmChat &room, TRoomSession &roomSession,
                    TSessionSupervisor &session, TPreferences &preferences) {
  info.OverrideOS = [&preferences] { return preferences.overrideOS; };
  info.SteamUserID = [&preferences] { return preferences.steamUserID; };
  info.SetSteamCommunity(session.Settings().network.steamCommunity);
  info.RoomWindowMonitor = [&room] {
    // indexOf gives −1 when the room's screen is not in the list, and the clamp turns that into 0,
    // the first monitor.
    return std::max<int>(0, int(QGuiApplication::screens().indexOf(room.screen())));
  };
  BindNowPlaying(session.OwnStatus(), info);
  // The room's system-text commands and variables, by the names the room asks for.
  roomSession.SystemText = [&systemInfo = info](const QString &name, const QString &argument) {
    // Built on each call; only "drive" uses the argument.
    const std::pair<const char *, std::function<QString()>> texts[] = {
        {"cpu", [&] { return systemInfo.Processor(); }},
        {"winamp", [&] { return systemInfo.Winamp(false); }},
        {"itunes", [&] { return systemInfo.ITunes(); }},
        {"vlc", [&] { return systemInfo.VLC(); }},
        {"foobar", [&] { return systemInfo.Foobar(); }},
        {"xmp", [&] { return systemInfo.XMPlay(); }},
        {"os", [&] { return systemInfo.OperatingSystem(); }},
        {"memory", [&] { return systemInfo.Memory(); }},
        {"display", [&] { return systemInfo.DisplayDevices(); }},
        {"monitors", [&] { return systemInfo.Monitors(); }},
        {"motherboard", [&] { return systemInfo.Motherboard(); }},
        {"sound", [&] { return systemInfo.SoundDevices(); }},
        {"battery", [&] { return systemInfo.Battery(); }},
        {"drives", [&] { return systemInfo.Drives(); }},
        {"drive", [&] { return systemInfo.Drive(argument); }},
    };
    // Names match exactly and case-sensitively, so "cpu" reads the processor while "CPU" falls
    // through to the empty string.
    for (const auto &[text, read] : texts)
      if (name == QLatin1String(text))
        return read();
    return QString(); // the room gives its fallback
  };
}

TRoomParts::TRoomParts(TfrmMessenger &messenger, TRoomSession &roomSession, TfrmChat &room,
                       TConversationManager &conversations, TPreferences &preferences,
                       TAlerts &alerts, THttpClient &http) {
  TSessionSupervisor &session = messenger.Session();
  // The format bar is parented to the room window, which owns it.
  room.SetFormatBar(new TFormatBar(conversations, &room));
  roomSession.SetPreferences(&preferences);
  roomSession.SetDisplayStyles(&SharedDisplayStyles());
  roomSession.SetOutgoing(&conversations.Style(), &conversations.Format());
  // Each status line reaches the alerts along with whether the room is the active window at that
  // moment.
  QObject::connect(
      &roomSession, &TRoomSession::statusLine, &alerts,
      [&alerts, &room](const QString &line) { alerts.AddStatusLine(line, room.isActiveWindow()); });
  // A colour is returned only when an alert both fired and asks for highlighting; a fired alert
  // without a highlight gives nullopt. Idle is judged from the own status shown.
  roomSession.AlertScan = [&alerts, &room, &session](const QString &sender, const QString &plain) {
    const TTextAlert alert = alerts.CheckTextAlert(
        sender, plain, AlertWords(plain, session.UserName()), session.UserName(),
        room.isActiveWindow(), session.OwnStatus().Shown() == kStatusIdle);
    return alert.fired && alert.highlight ? std::optional<QColor>(alert.colour) : std::nullopt;
  };
  QObject::connect(&alerts, &TAlerts::flashRoomRequested, &room,
                   [&alerts, &room] { FlashWindow(alerts, &room); });
  // A conversation the room asks for is opened through the conversation manager.
  QObject::connect(&roomSession, &TRoomSession::conversationWanted, &conversations,
                   [&conversations](const QString &name) { conversations.OpenConversation(name); });
  // The room directory: the feeds of the directory server, the web server as
  // its fallback.
  directory = std::make_unique<TRoomDirectory>(
      http, session.Clock(), [&session] { return session.Settings().network.feedServer.ToText(); },
      [&session] { return session.Settings().network.webServer.ToText(); });
  // The room's extras: custom buttons, translation, the greeting, invitations,
  // avatars, video links and the members' pictures.
  extras = std::make_unique<TRoomExtrasWindows>(TRoomExtrasSetup{
      session, roomSession, room, conversations, preferences, http, ProgramFolder()});
  BindRoomWindow(room, roomSession, session, preferences, alerts);
  // Exiting from the room window exits the whole program through the messenger.
  room.ExitProgram = [&messenger] { messenger.ExitProgram(); };
}

void BindRoomNotices(TRoomSession &roomSession, TfrmChat &room, TConversationManager &conversations,
                     TAlerts &alerts) {
  BindConversationNotices(roomSession, conversations);
  // The sender and the text travel with the line so the alert history can later let that message
  // through.
  QObject::connect(
      &roomSession, &TRoomSession::refusedMessage, &alerts,
      [&alerts, &room](const QString &line, const QString &sender, const QString &text) {
        alerts.AddRefusedMessage(line, room.isActiveWindow(), {sender, text});
      });
}

void BindRoomWindows(TfrmChat &room, TRoomSession &roomSession, TfrmMessenger &messenger,
                     TConversationManager &conversations, TRequestWindows &requestWindows,
                     const std::function<QWidget *(const char *name)> &windowNamed) {
  // The room's "Add" asks through the add-contact dialog.
  QObject::connect(&roomSession, &TRoomSession::addContactWanted, &requestWindows,
                   [&requestWindows](const QString &name) { requestWindows.ShowAddContact(name); });
  // The preferences window is looked up once here and the pointer is captured.
  room.OpenPreferences = [prefsWindow = windowNamed("frmPrefs")] { ShowWindow(prefsWindow); };
  // The alert history posts to the room and lets a refused sender through.
  auto *alertHistory = static_cast<TfrmChatStatusMsgs *>(windowNamed("frmChatStatusMsgs"));
  alertHistory->PostToChat = [&roomSession](const QString &text) {
    roomSession.PostText(text, false);
  };
  alertHistory->AllowPrivateMessage = [&conversations](const QString &sender, const QString &text) {
    // When OpenConversation returns null, the refused text is not delivered.
    if (TConversation *conversation = conversations.OpenConversation(sender))
      conversation->Deliver(sender, text, false);
  };
  // "Join Chat" and a kick open the directory; it opens the creation dialog.
  auto *roomList = static_cast<TfrmRoomList *>(windowNamed("frmRoomList"));
  auto *createRoom = static_cast<TfrmCreateRoom *>(windowNamed("frmCreateRoom"));
  roomList->CreateWanted = [createRoom] { createRoom->Open(); };
  // One lambda serves the messenger's Join Chat, the session's request and the room's OpenRooms.
  const auto showDirectory = [roomList] { ShowWindow(roomList); };
  messenger.SetJoinChatHandler(showDirectory);
  QObject::connect(&roomSession, &TRoomSession::directoryWanted, roomList, showDirectory);
  room.OpenRooms = showDirectory;
  // The welcome's "Click Here": the room terms.
  room.OpenRoomTerms = [createRoom] {
    // Shows the terms window without opening the creation dialog itself.
    createRoom->frmCreateRoomInfo->show();
    createRoom->frmCreateRoomInfo->raise();
  };
}

void BindRoomPreferences(TfrmPrefs &prefs, TRoomSession &roomSession, TPreferences &preferences,
                         TRoomExtrasWindows &extras) {
  // An avatar unblocked in the preferences shows again in every display.
  prefs.OnAvatarUnblocked = [&extras](const QString &avatar) { extras.AvatarUnblocked(avatar); };
  // A user unblocked in the preferences is unblocked in the room, as the
  // room's own Unblock does; the open preferences follow the room's blocks.
  prefs.UnblockUser = [&roomSession, &preferences](const QString &name) {
    // The check limits the toggle to a name still on the block list, so the toggle here only
    // unblocks.
    if (preferences.blockList.Contains(name))
      roomSession.ToggleBlock(name);
  };
  // After any block change, the preferences' block lists are refilled to match.
  QObject::connect(&roomSession, &TRoomSession::blockListChanged, &prefs,
                   [&prefs] { prefs.FillBlockLists(); });
}

TLookParts::TLookParts(TWindows w) {
  TSessionSupervisor &session = w.messenger.Session();
  TConversationManager &conversations = w.conversations;
  // The current format is stored first so the editor starts from it. The style is reloaded and
  // formatEdited emitted only when the editor returns true; a false return leaves the style as it
  // was.
  editColourEffects = [&session, &conversations](QWidget *parent) {
    StoreOutgoingFormat(conversations, session.Settings());
    if (EditColourEffects(session.Settings().formatting, ProgramFolder(), SharedSmileys(),
                          parent)) {
      LoadOutgoingStyle(conversations, session.Settings());
      emit conversations.formatEdited();
    }
  };
  w.messenger.AddMyStyleItem("miColourEffects", QStringLiteral("Colour Effects"),
                             [this, &messenger = w.messenger] { editColourEffects(&messenger); });
  // The room look is registered with the chat ini before the looks are built around it.
  w.chatIni.Add(roomLook);
  looks = std::make_unique<TDisplayLooks>(session.Settings(), roomLook, ProgramFolder(),
                                          ProgramFile(QStringLiteral("Backgrounds.ini")));
  // Bound only after looks exists, since the bindings capture it by reference.
  BindDisplayLooks(*looks, w, editColourEffects);
}

std::unique_ptr<TfrmRoomList> MakeRoomListWindow(TRoomDirectory &directory,
                                                 TSessionSupervisor &session) {
  auto window = std::make_unique<TfrmRoomList>(directory, ProgramFolder());
  // The window's Join goes straight to the session client's JoinRoom.
  window->Join = [&session](const QString &name) { session.Client().JoinRoom(name); };
  return window;
}

std::unique_ptr<TfrmCreateRoom> MakeCreateRoomWindow(TSessionSupervisor &session) {
  auto window = std::make_unique<TfrmCreateRoom>();
  window->Create = [&session](const QString &name, bool isPrivate, const QString &topic) {
    session.Client().CreateRoom(name, isPrivate, topic);
  };
  // The window is the receiver, so the connection ends when the window is destroyed.
  QObject::connect(&session, &TSessionSupervisor::roomExists, window.get(),
                   &TfrmCreateRoom::RoomExists);
  return window;
}
