// kivora: the desktop client. Creates the main window first, then the other
// long-lived windows in their fixed order, handling window events between
// each, and runs the message loop until the user exits.

#include "alerts/CAlerts.h"
#include "alerts/CCustomAlerts.h"
#include "alerts/USessionAlerts.h"
#include "alerts/ui/FAlertPopup.h"
#include "alerts/ui/FAlertWindows.h"
#include "cams/CRoomCams.h"
#include "cams/ui/FRCam.h"
#include "cams/ui/FVideoPrefs.h"
#include "cams/ui/URoomCamsBinding.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "common/ui/UDesktopColours.h"
#include "common/ui/UMessageBoxes.h"
#include "conversations/CCallAudio.h"
#include "conversations/CCallPortMapping.h"
#include "conversations/CConversationManager.h"
#include "conversations/CMessageArchive.h"
#include "conversations/UConversationBinding.h"
#include "conversations/UPMText.h"
#include "conversations/ui/FFormatBar.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMArchive.h"
#include "conversations/ui/FPMLook.h"
#include "conversations/ui/FPMPictures.h"
#include "markup/CSmileys.h"
#include "platform/CAudio.h"
#include "platform/CCamera.h"
#include "platform/CHotKey.h"
#include "platform/CHttpClient.h"
#include "platform/CSoundPlayer.h"
#include "platform/CTermination.h"
#include "platform/UDesktopAppearance.h"
#include "platform/htmlview/CHtmlView.h"
#include "protocol/CAccounts.h"
#include "rooms/CRoomDirectory.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FChatLook.h"
#include "rooms/ui/FCreateRoom.h"
#include "rooms/ui/FRoomExtras.h"
#include "rooms/ui/FRoomList.h"
#include "settings/CChatIniFile.h"
#include "settings/CDisplayStyles.h"
#include "settings/CPreferences.h"
#include "settings/CRoomLook.h"
#include "settings/CSettings.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/CDisplayLooks.h"
#include "settings/ui/FAdvDisp.h"
#include "settings/ui/FColourEffects.h"
#include "settings/ui/FPrefs.h"
#include "settings/ui/UTranslateWindow.h"
#include "shell/CContactRequests.h"
#include "shell/CContactsController.h"
#include "shell/COfflineMessages.h"
#include "shell/CSessionSupervisor.h"
#include "shell/CUpdates.h"
#include "shell/UStatusTexts.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FHelp.h"
#include "shell/ui/FMessenger.h"
#include "shell/ui/FOfflinePMs.h"
#include "shell/ui/FUpdate.h"
#include "shell/ui/FUploadPicture.h"
#include "shell/ui/FViewDisplayPic.h"
#include "sysinfo/CSystemInfo.h"
#include "voice/CRoomVoice.h"
#include "voice/ui/FVoiceBar.h"
#include "voice/ui/UVoiceBinding.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFile>
#include <QListView>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// --remember-account: adds the account (password read from the first line of
// standard input, so it never shows in the process list) to "Accounts.ini",
// makes it the current selection and turns automatic sign-in on.
int RememberAccount(const QString &userName) {
  QTextStream in(stdin);
  const QString password = in.readLine();
  if (userName.trimmed().isEmpty() || password.isEmpty()) {
    std::fputs("kivora: --remember-account needs a user name and a password on standard input\n",
               stderr);
    return 2;
  }
  const QString settingsFile = ProgramFile(QStringLiteral("Settings.ini"));
  TSettings settings;
  settings.Load(settingsFile); // also readies the key of remembered passwords
  TAccountCollection accounts;
  accounts.SetFileName(ProgramFile(QStringLiteral("Accounts.ini")));
  accounts.Load();
  accounts.Add(userName.trimmed(), password, TAccountCollection::TPasswordForm::Plain);
  accounts.SetCurrentSelection(userName.trimmed());
  settings.autoLogin = true;
  if (!accounts.Save() || !settings.Save(settingsFile)) {
    std::fputs("kivora: could not write the program folder\n", stderr);
    return 1;
  }
  return 0;
}

// Prints "shown" when the window is first painted: the moment a person sees
// it, while the other long-lived windows are still being made.
void ReportFirstPaint(QWidget *window) {
  struct TFirstPaint : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Paint) {
        std::puts("shown");
        std::fflush(stdout);
        watched->removeEventFilter(this);
        deleteLater();
      }
      return false;
    }
  };
  window->installEventFilter(new TFirstPaint);
}

// Processes the events that are waiting, between the creation of two windows.
void HandleWindowEvents() {
  QApplication::processEvents();
}

void ShowWindow(QWidget *window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// The main window's ways into the preferences and the alert windows.
void BindAlertWindows(TfrmMessenger &messenger, TAlerts &alerts, TfrmPrefs &prefs,
                      const std::function<QWidget *(const char *name)> &windowNamed) {
  messenger.SetPreferencesHandler([&prefs] { ShowWindow(&prefs); });
  prefs.PlaySound = [&alerts](int event) { return alerts.PreviewSound(alerts.SoundFileOf(event)); };
  prefs.StopSound = [&alerts] { alerts.StopPreview(); };
  QObject::connect(&alerts, &TAlerts::previewEnded, &prefs, [&prefs] { prefs.SoundEnded(); });
  messenger.SetAlertsHandler([&alerts] { alerts.OpenAlertHistory(); });
  QObject::connect(&alerts, &TAlerts::alertsButtonChanged, &messenger,
                   [&messenger](bool lit) { messenger.ShowUnreadAlerts(lit); });
  const std::pair<const char *, QString> items[] = {
      {"frmChatStatusMsgs", QStringLiteral("Alert History")},
      {"frmAlerts", QStringLiteral("Custom Text Alerts")},
      {"frmAlertLog", QStringLiteral("Alert Log")},
      {"frmLinks", QStringLiteral("Links")}};
  for (const auto &[name, caption] : items) {
    QWidget *window = windowNamed(name);
    messenger.AddToolsItem((QByteArray("mi") + (name + 3)).constData(), caption,
                           [window] { ShowWindow(window); });
  }
}

// The own status's now-playing buttons read the system texts; the Steam
// source only runs while its button is on.
void BindNowPlaying(TOwnStatus &status, TSystemInfo &info) {
  status.SetNowPlayingSource(TOwnStatus::Winamp, [&info] { return info.Winamp(true); });
  status.SetNowPlayingSource(TOwnStatus::Foobar, [&info] { return info.Foobar(); });
  status.SetNowPlayingSource(TOwnStatus::XMP, [&info] { return info.XMPlay(); });
  status.SetNowPlayingSource(TOwnStatus::VLC, [&info] { return info.VLC(); });
  status.SetNowPlayingSource(TOwnStatus::ITunes, [&info] { return info.ITunes(); });
  status.SetNowPlayingSource(TOwnStatus::Steam, [&info] { return info.Steam(); });
}

// The Help menu, the release check and their windows.
struct THelpWindows {
  TUpdateCheck &check;
  TfrmUpdate &update;
  TfrmHelp &help;
  TfrmWhatsNew &whatsNew;
};

void BindHelpMenu(TfrmMessenger &messenger, TSessionSupervisor &session, THelpWindows windows) {
  const TNetworkSettings &network = session.Settings().network;
  windows.check.SetHost(network.updateHost);
  windows.update.SetUpdateHost(network.updateHost);
  windows.update.SetWebSite(network.webServer);
  windows.help.SetWebServer(network.webServer);
  windows.whatsNew.SetWebServer(network.webServer);

  windows.check.OnNewRelease = [windows](const TReleaseInfo &release) {
    if (windows.update.Downloading())
      return; // the window already offers a release and is fetching it
    windows.update.ShowRelease(release);
    windows.update.show();
    windows.update.raise();
    windows.update.activateWindow();
  };
  windows.check.OnCurrent = [&messenger] {
    ShowInformationBox(&messenger, QStringLiteral("Kivora Messenger"),
                       LangText(u"txt_upd_check_current",
                                QStringLiteral("Your version of Kivora Messenger is current!")));
  };
  // The server says a release is out: always check.
  QObject::connect(&session, &TSessionSupervisor::updateAvailable, &messenger,
                   [windows] { windows.check.Check(true); });

  TKivoraRPC &rpc = session.HelpRPC();
  rpc.SetServer(network.webServer.ToText());
  rpc.SetTimeout(15);
  rpc.OnTutorialResult = [&session, windows](TKivoraRPC &, const TKivoraRPCTutorialResult &result) {
    if (session.IsExiting() || result.Status != TKivoraRPCStatus::Success)
      return;
    std::vector<std::pair<QString, QString>> topics;
    for (const TKivoraRPCTutorialItem &item : result.Items)
      topics.emplace_back(item.Field0, item.Field1);
    windows.help.ShowTopics(topics);
    ShowWindow(&windows.help);
  };

  messenger.AddHelpItem("miHelp", QStringLiteral("Help"),
                        [&rpc] { rpc.Call(QStringLiteral("get_tutorial_feed")); });
  messenger.AddHelpItem("miWhatsNew", QStringLiteral("What's New"),
                        [windows] { ShowWindow(&windows.whatsNew); });
  messenger.AddHelpItem("miCheckUpdates", QStringLiteral("Check For Updates"),
                        [windows] { windows.check.Check(true); });
  messenger.AddHelpItem("miAbout", QStringLiteral("About"),
                        [&messenger] { ShowAboutBox(&messenger); });
}

// The preferences window's ways into the rest of the program: the main
// window's settings (skin, connection), what follows a display or language
// change, and the display styles window.
void BindPreferences(TfrmPrefs &prefs, TPreferences &preferences, TfrmMessenger &messenger,
                     QWidget *displayStyles) {
  prefs.SetSettings(&messenger.Session().Settings()); // the skin is applied at start
  // A dark palette, the desktop's or the one given for its preference.
  prefs.darkDesktop = PaletteIsDark();
  const auto displayChanged = [&preferences, &messenger] {
    ApplyAdultSmiliesPreference(preferences.adultSmilies);
    messenger.setWindowOpacity(preferences.WindowAlpha() / 255.0);
  };
  QObject::connect(&prefs, &TfrmPrefs::displayChanged, &messenger, displayChanged);
  displayChanged();
  QObject::connect(&prefs, &TfrmPrefs::languageChanged, &messenger,
                   [&messenger] { messenger.RefreshLanguageTexts(); });
  prefs.OpenDisplayStyles = [displayStyles] { ShowWindow(displayStyles); };
}

// The windows the display effects reach.
struct TLookWindows {
  TfrmMessenger &messenger;
  TfrmChat &room;
  TConversationManager &conversations;
  TConversationWindows &conversationWindows;
  TPreferences &preferences;
  TfrmPrefs &prefs;
  TfrmAdvDisp &displayStyles;
};

// Ties the shared display effects to the windows: the displays, the outgoing
// style, the buttons of the room and of every conversation, the "My Style"
// items, and what follows a change of styles, language or transparency.
void BindDisplayLooks(TDisplayLooks &looks, TLookWindows w,
                      const std::function<void(QWidget *parent)> &editColourEffects) {
  TSessionSupervisor &session = w.messenger.Session();
  TPreferences &preferences = w.preferences;
  looks.UsesCef = [&preferences] {
    return RenderingEngineFromText(preferences.renderingEngine) == TRenderingEngine::CEF;
  };
  looks.ConversationDisplays = [&windows = w.conversationWindows] {
    QList<TChatDisplay *> displays;
    for (TfrmPM *window : windows.Windows())
      displays << &window->Display();
    return displays;
  };
  auto outgoingChanged = [&looks, &session, &conversations = w.conversations] {
    StoreOutgoingFormat(conversations, session.Settings());
    LoadOutgoingStyle(conversations, session.Settings());
    TOutgoingStyle &style = conversations.Style();
    style.textShadow = looks.RoomLook().shadow;
    style.textShadowStyle = looks.RoomLook().shadowType;
    style.textShadowColour = looks.RoomLook().shadowColour;
  };
  looks.OnOutgoingChanged = outgoingChanged;
  outgoingChanged();
  looks.SaveSettings = [&session] {
    if (!session.Settings().Save(ProgramFile(QStringLiteral("Settings.ini"))))
      session.WriteLog(QStringLiteral("Could not save the settings"));
  };
  BindRoomLooks(w.room, looks, ProgramFolder());
  if (TFormatBar *bar = w.room.FormatBar())
    bar->AddEffectItems([&room = w.room, editColourEffects] { editColourEffects(&room); },
                        [&room = w.room, &looks] { looks.EditUsernameEffects(&room); });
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
  const std::pair<const char *, const char *> toggles[] = {{"miShadow", "Shadow"},
                                                           {"miTattoo", "Tattoo"}};
  for (const auto &[name, caption] : toggles) {
    const bool shadow = QLatin1String(name) == QLatin1String("miShadow");
    QAction *item = w.messenger.AddMyStyleItem(name, QLatin1String(caption), [] {});
    item->setCheckable(true);
    item->setChecked(shadow ? looks.TextShadow() : looks.Tattoo());
    QObject::connect(item, &QAction::triggered, &looks, [&looks, shadow](bool down) {
      if (shadow)
        looks.ShadowButtonClicked(down);
      else
        looks.TattooButtonClicked(down);
    });
    QObject::connect(&looks,
                     shadow ? &TDisplayLooks::textShadowChanged : &TDisplayLooks::tattooChanged,
                     item, &QAction::setChecked);
  }

  // A change of the display styles repaints the member list; a language
  // change refreshes the room's texts; the transparency reaches every open
  // conversation.
  w.displayStyles.OnStylesChanged = [&room = w.room] {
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

// Joins the lobby, lets the room fill its display for a few seconds, saves a
// picture of the room window, then goes on.
void SaveRoomPicture(TfrmChat &room, TSessionSupervisor &session, const QString &file,
                     std::function<void()> then) {
  session.Client().JoinRoom(QStringLiteral("Lobby"));
  auto *watch = new QTimer(&room);
  struct TProgress {
    int ticks = 0;
    int visibleAt = -1;
  };
  auto progress = std::make_shared<TProgress>();
  QObject::connect(watch, &QTimer::timeout, &room, [&room, watch, progress, file, then] {
    // Up to 20 s for the join; then 4 s for the welcome and the first lines.
    ++progress->ticks;
    if (room.isVisible() && progress->visibleAt < 0)
      progress->visibleAt = progress->ticks;
    if (progress->visibleAt < 0 ? progress->ticks < 40 : progress->ticks - progress->visibleAt < 8)
      return;
    watch->stop();
    watch->deleteLater();
    const bool saved = room.isVisible() && room.grab().save(file);
    std::fprintf(saved ? stdout : stderr, "%s %s\n",
                 saved ? "kivora: room window saved to" : "kivora: could not write",
                 qPrintable(file));
    std::fflush(stdout);
    then();
  });
  watch->start(500);
}

// The room window's ways into the rest of the program: the block list saved
// when it changes, the contact list, the alert history, the primary chat server.
void BindRoomWindow(TfrmChat &room, TRoomSession &roomSession, TSessionSupervisor &session,
                    TPreferences &preferences, TAlerts &alerts) {
  QObject::connect(&roomSession, &TRoomSession::blockListChanged, &room, [&preferences, &session] {
    if (!preferences.blockList.Save(ProgramFile(QStringLiteral("BlockList.txt"))))
      session.WriteLog(QStringLiteral("Could not save the block list"));
  });
  roomSession.IsShowing = [&room] { return room.isVisible(); };
  roomSession.IsContact = [&session](const QString &name) {
    return session.Contacts().Buddies().Contains(name);
  };
  roomSession.primaryChatServer = session.Settings().network.fallbackChatServer.ToText();
  room.ViewHistory = [&alerts] { alerts.OpenAlertHistory(); };
  room.ClearHistory = [&alerts] { alerts.ClearHistory(); };
}

// The program's options.
void AddOptions(QCommandLineParser &parser) {
  parser.setApplicationDescription(
      QStringLiteral("The Kivora Messenger chat client: contacts, private messages, chat rooms, "
                     "voice and webcams."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("data-dir"), QStringLiteral("The program folder (settings and data files)."),
       QStringLiteral("DIR")},
      {QStringLiteral("remember-account"),
       QStringLiteral("Remember USER with the password on standard input, sign in automatically, "
                      "and quit."),
       QStringLiteral("USER")},
      {QStringLiteral("report-startup"),
       QStringLiteral("Print \"shown\" when the main window is first painted, \"started\" when "
                      "every long-lived window is made and \"ready\" once signed in with the "
                      "contact connection up (for the start-up benchmark).")},
      {QStringLiteral("screenshot"),
       QStringLiteral("Once signed in with the contact connection up, save a picture of the main "
                      "window to FILE and exit."),
       QStringLiteral("FILE")},
      {QStringLiteral("room-screenshot"),
       QStringLiteral("With --screenshot: then join the lobby and save a picture of the room "
                      "window to FILE before exiting."),
       QStringLiteral("FILE")},
  });
}

// --help and --version are answered before the application connects to the
// window system, so that they work on a console without a display (and when
// the manual pages are made from them at build time).
void AnswerHelpOrVersion(int argc, char *argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  QCommandLineParser parser;
  AddOptions(parser);
  parser.parse(arguments); // errors are reported by the full start
  const bool version = parser.isSet(QStringLiteral("version"));
  if (!version && !parser.isSet(QStringLiteral("help")))
    return;
  QCoreApplication console(argc, argv); // the help text names the program from it
  if (version)
    parser.showVersion();
  parser.showHelp();
}

} // namespace

int main(int argc, char *argv[]) {
  QApplication::setApplicationName(QStringLiteral("Kivora Messenger"));
  QApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION_TEXT));
  AnswerHelpOrVersion(argc, argv);
  // The web engine keeps the chat displays' lines from screen readers on this
  // desktop unless asked; it builds their tree only while a screen reader (or
  // another assistive program) is listening, so asking costs nothing otherwise.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
  // The web engine, loaded when a page is first shown, shares its graphics
  // contexts with the application's, which must be asked for before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // Closing the main window hides it to the notification area; only Exit ends
  // the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (DesktopPrefersDark())
    UseDarkColours();

  QCommandLineParser parser;
  AddOptions(parser);
  parser.process(app);

  SetupProgramFolder(parser.value(QStringLiteral("data-dir")));
  if (parser.isSet(QStringLiteral("remember-account")))
    return RememberAccount(parser.value(QStringLiteral("remember-account")));

  // The smiley catalogue every display draws from.
  LoadSmileysAtStart(ProgramFolder());

  // The session owns the connections for the whole run; the main window,
  // created first, shows it.
  TSessionSupervisor session;
  session.Load();
  // The skin before the first window, so that no window is styled twice.
  // (On a desktop that prefers dark colours the light default skin is left off.)
  if (!DefaultSkinLeftOff(session.Settings().skin, PaletteIsDark()))
    if (const QString skin = SkinFile(session.Settings().skin); !skin.isEmpty())
      SetSkinFile(skin);
  TfrmMessenger messenger(session);
  const bool reportStartup = parser.isSet(QStringLiteral("report-startup"));
  if (reportStartup)
    ReportFirstPaint(&messenger);
  // The main window shows at once; the other long-lived windows are made
  // after it, with its events handled between each.
  messenger.show();
  HandleWindowEvents();
  // The room window: one for the whole run, hidden until used.
  TRoomSession roomSession(session);
  roomSession.SetProgramFolder(ProgramFolder());
  // "Chat.ini" has one writer: the room window's record, the display look and
  // the voice's options are its sections, and it is written once at the end
  // (and when the voice menu changes).
  TChatIniFile chatIni(FindFileNoCase(ProgramFolder(), QStringLiteral("Chat.ini")));
  TfrmChat room(&roomSession, ProgramFolder());
  room.UseChatIniFile(chatIni);
  session.SetRoom(&room);
  HandleWindowEvents();
  // The preferences, with the language they choose.
  TPreferences preferences;
  preferences.Load(ProgramFolder());
  ApplyAdultSmiliesPreference(preferences.adultSmilies);
  const QString languageFolder = LanguageFolder(ProgramFolder());
  const QString language = ChooseLanguage(LanguageNames(languageFolder), preferences.language);
  if (!language.isEmpty() && language.compare(QStringLiteral("English"), Qt::CaseInsensitive) != 0)
    LoadLanguage(languageFolder, language);
  session.SetPreferences(&preferences);
  // The alerts, raised by the session's events.
  std::unique_ptr<TSoundPlayer> soundPlayer = CreateSoundPlayer();
  TAlerts alerts(session.Clock(), *soundPlayer);
  alerts.SetPreferences(&preferences);
  BindSessionAlerts(alerts, session);
  TPopupStack popups(alerts, session.Clock());
  TDesktopNotifications desktopNotifications;
  popups.desktop = &desktopNotifications;
  // The room's voice: its controls in the room window, F2 on the desktop (made
  // first, as the voice gives the key back when it ends).
  std::unique_ptr<THotKey> f2 = CreateF2HotKey();
  TRoomVoice roomVoice(session.Clock(), SystemAudioDevices());
  BindRoomVoice(roomVoice, session, roomSession);
  f2->OnPressed = [&roomVoice] { roomVoice.HotKeyPressed(); };
  roomVoice.RegisterHotKey = [&f2](bool on) {
    if (!on)
      f2->Unregister();
    return on && f2->Register();
  };
  QObject::connect(&roomVoice, &TRoomVoice::alertWanted, &alerts, [&alerts](const QString &name) {
    alerts.PlayAlert(name == QLatin1String("Mic Lock Shortcut") ? aeKeyUp : aeKeyOff);
  });
  auto *voiceBar = new TVoiceBar(roomVoice, session.Clock(), SystemAudioDevices());
  voiceBar->DevicePositions = [&preferences] {
    return std::pair<int, int>{preferences.audioDeviceInID, preferences.audioDeviceOutID};
  };
  voiceBar->StoreDevicePositions = [&preferences](int in, int out) {
    preferences.audioDeviceInID = in;
    preferences.audioDeviceOutID = out;
    (void)preferences.SaveVoiceDevices(ProgramFolder());
  };
  voiceBar->SaveSettings = [&roomVoice] { (void)roomVoice.SaveSettings(ProgramFolder()); };
  voiceBar->LoudMicDetectOff = [&preferences] { preferences.loudMicDetect = false; };
  voiceBar->BorderColour = [&preferences] { return preferences.vBorder; };
  // The system and media texts: the room's commands and the now-playing buttons.
  TLinuxSystemFacts systemFacts;
  std::unique_ptr<THttpClient> webHttp = CreateHttpClient();
  TSystemInfo systemInfo(systemFacts, *webHttp, session.Clock());
  systemInfo.OverrideOS = [&preferences] { return preferences.overrideOS; };
  systemInfo.SteamUserID = [&preferences] { return preferences.steamUserID; };
  systemInfo.SetSteamCommunity(session.Settings().network.steamCommunity);
  systemInfo.RoomWindowMonitor = [&room] {
    return std::max<int>(0, int(QGuiApplication::screens().indexOf(room.screen())));
  };
  BindNowPlaying(session.OwnStatus(), systemInfo);
  // The room's system-text commands and variables, by the names the room asks for.
  roomSession.SystemText = [&systemInfo](const QString &name, const QString &argument) {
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
    for (const auto &[text, read] : texts)
      if (name == QLatin1String(text))
        return read();
    return QString(); // the room gives its fallback
  };
  HandleWindowEvents();
  // The conversations: the registry follows the session, and a window opens
  // for each conversation it opens.
  SharedDisplayStyles().Load(ProgramFile(QStringLiteral("AdvDisplay.ini")));
  TConversationManager conversations(SystemClock());
  TCallAudioDevices callAudio(SystemAudioDevices());
  conversations.callAudio = &callAudio;
  const std::unique_ptr<TPortMapper> portMapper = CreateUpnpPortMapper();
  TCallPortMapping callPortMapping(session.Clock(), *portMapper);
  conversations.SetPreferences(&preferences);
  conversations.SetProgramFolder(ProgramFolder());
  BindConversations(conversations, session);
  BindCallPortMapping(callPortMapping, conversations, session);
  // A formatting bar's change is the saved formatting at once.
  QObject::connect(&conversations, &TConversationManager::formatEdited, &session,
                   [&conversations, &session] {
                     StoreOutgoingFormat(conversations, session.Settings());
                     if (!session.Settings().Save(ProgramFile(QStringLiteral("Settings.ini"))))
                       session.WriteLog(QStringLiteral("Could not save the settings"));
                   });
  room.SetFormatBar(new TFormatBar(conversations, &room));
  roomSession.SetPreferences(&preferences);
  roomSession.SetDisplayStyles(&SharedDisplayStyles());
  roomSession.SetOutgoing(&conversations.Style(), &conversations.Format());
  QObject::connect(
      &roomSession, &TRoomSession::statusLine, &alerts,
      [&alerts, &room](const QString &line) { alerts.AddStatusLine(line, room.isActiveWindow()); });
  roomSession.AlertScan = [&alerts, &room, &session](const QString &sender, const QString &plain) {
    const TTextAlert alert = alerts.CheckTextAlert(
        sender, plain, AlertWords(plain, session.UserName()), session.UserName(),
        room.isActiveWindow(), session.OwnStatus().Shown() == kStatusIdle);
    return alert.fired && alert.highlight ? std::optional<QColor>(alert.colour) : std::nullopt;
  };
  QObject::connect(&alerts, &TAlerts::flashRoomRequested, &room,
                   [&alerts, &room] { FlashWindow(alerts, &room); });
  QObject::connect(&roomSession, &TRoomSession::conversationWanted, &conversations,
                   [&conversations](const QString &name) { conversations.OpenConversation(name); });
  // The room directory: the feeds of the directory server, the web server as
  // its fallback.
  TRoomDirectory roomDirectory(
      *webHttp, session.Clock(),
      [&session] { return session.Settings().network.feedServer.ToText(); },
      [&session] { return session.Settings().network.webServer.ToText(); });
  // The room's extras: custom buttons, translation, the greeting, invitations,
  // avatars, video links and the members' pictures.
  TRoomExtrasWindows roomExtras(
      {session, roomSession, room, conversations, preferences, *webHttp, ProgramFolder()});
  BindRoomWindow(room, roomSession, session, preferences, alerts);
  room.ExitProgram = [&messenger] { messenger.ExitProgram(); };
  // The picture upload window, opened by the own picture in the main window
  // and by "Change" in every conversation. Its page gets the web credential
  // of the contact list, only inside the program's own view.
  TPictureUploader pictureUploader;
  BindPictureUploader(pictureUploader, session);
  ShowOwnPicture(messenger.imgMe, session.Contacts().OwnPictureFile(), ProgramFolder());
  QObject::connect(&session.Contacts(), &TContactsController::OwnPictureReady, messenger.imgMe,
                   [&messenger](const QString &file) {
                     ShowOwnPicture(messenger.imgMe, file, ProgramFolder());
                   });
  QObject::connect(messenger.imgMe, &QToolButton::clicked, &pictureUploader,
                   [&pictureUploader] { pictureUploader.Open(); });
  TConversationWindows conversationWindows(conversations);
  conversationWindows.SetRememberedSize(
      QSize(session.Settings().pmWidth, session.Settings().pmHeight));
  QObject::connect(&conversationWindows, &TConversationWindows::windowCreated, &conversationWindows,
                   [&](TfrmPM &window) {
                     // A window made after start speaks the chosen language and takes the
                     // chosen transparency.
                     TranslateWindow(&window);
                     window.setWindowOpacity(preferences.WindowAlpha() / 255.0);
                     window.IsContact = [&conversations](const QString &name) {
                       return conversations.Contact && conversations.Contact(name).has_value();
                     };
                     window.IsBlocked = [&preferences](const QString &name) {
                       return preferences.blockList.Contains(name);
                     };
                     window.BlockUser = [&preferences, &session](const QString &name) {
                       (void)preferences.blockList.Block(name, session.UserName());
                     };
                     window.Flash = [&alerts](QWidget *shown) { FlashWindow(alerts, shown); };
                     roomExtras.ConversationWindowCreated(window);
                     TPMPictures &pictures = *window.pictures;
                     pictures.SetHttp(*webHttp);
                     pictures.ShowOwnPicture(session.Contacts().OwnPictureFile());
                     QObject::connect(&session.Contacts(), &TContactsController::OwnPictureReady,
                                      &pictures, &TPMPictures::ShowOwnPicture);
                     pictures.RequestOwnPicture = pictureUploader.PictureChanged;
                     pictures.ChangePicture = [&pictureUploader] { pictureUploader.Open(); };
                     pictures.HooksChanged();
                   });
  // Filter notices and refused messages go to the room's status line and from
  // there to the alert history (a refused one with its sender and text); a
  // buzz plays its sound.
  BindConversationNotices(roomSession, conversations);
  QObject::connect(
      &roomSession, &TRoomSession::refusedMessage, &alerts,
      [&alerts, &room](const QString &line, const QString &sender, const QString &text) {
        alerts.AddRefusedMessage(line, room.isActiveWindow(), {sender, text});
      });
  QObject::connect(&conversations, &TConversationManager::fileAlert, &alerts,
                   [&alerts](int event) { alerts.PlayAlert(event); });
  QObject::connect(&conversations, &TConversationManager::callSound, &alerts,
                   [&alerts](int event, bool loop) {
                     if (loop)
                       alerts.PlayAlertLooping(event);
                     else
                       alerts.PlayAlert(event);
                   });
  QObject::connect(&conversations, &TConversationManager::callRingStopped, &alerts,
                   [&alerts] { alerts.StopLooping(); });
  QObject::connect(&conversations, &TConversationManager::buzzAlert, &alerts,
                   [&alerts] { alerts.PlayAlert(aeBuzz); });
  // The private-message archive, which conversations write to.
  TMessageArchive archive(ProgramFile(QStringLiteral("Archives")),
                          ToWire(session.Settings().cipher.archiveKey), session.Clock());
  archive.Privacy = [&session, &preferences](const QString &partner) {
    return TArchivePrivacy{session.UserName(), preferences.archives,
                           session.Contacts().Buddies().Contains(partner)};
  };
  // Every message a conversation shows is archived; "View Recent" reads the
  // partner's newest day.
  conversations.RecentLines = [&archive](const QString &partner, QString *day) {
    return archive.RecentLines(partner, day);
  };
  QObject::connect(&conversations, &TConversationManager::messageShown, &conversations,
                   [&archive](const QString &partner, const QString &sender, const QString &text) {
                     archive.ArchiveMessage(partner, sender, text);
                   });
  // Contact requests and the messages that came while the user was away.
  TContactRequests requests(session);
  TOfflineMessages offlineMessages(session);
  TRequestWindows requestWindows(requests, &messenger);
  // A person entered in the contact list, by any path, is a contact in an open
  // conversation with him too.
  QObject::connect(&requests, &TContactRequests::contactEntered, &conversations,
                   &TConversationManager::ContactEntered);
  // The room's and the conversations' "Add" ask through the add-contact dialog.
  QObject::connect(&roomSession, &TRoomSession::addContactWanted, &requestWindows,
                   [&requestWindows](const QString &name) { requestWindows.ShowAddContact(name); });
  QObject::connect(&conversationWindows, &TConversationWindows::windowCreated, &requestWindows,
                   [&requestWindows](TfrmPM &window) {
                     window.AddContact = [&requestWindows](const QString &name) {
                       requestWindows.ShowAddContact(name);
                     };
                   });
  // Requests and offline messages open conversations through the registry.
  requestWindows.OpenConversation = [&conversations](const QString &name) {
    conversations.OpenConversation(name);
  };
  offlineMessages.AcceptsMessagesFrom = [&conversations](const QString &sender) {
    return conversations.Accepts(sender);
  };
  offlineMessages.PlainCopy = [](const QString &text) { return PlainCopy(text); };
  offlineMessages.DeliverToConversation =
      [&conversations](const QString &sender, const QString &text, bool offline,
                       const QDateTime &sent) { conversations.Open(sender, text, offline, sent); };
  // A message alerts when its conversation is not in front.
  QObject::connect(&conversations, &TConversationManager::messageAlert, &alerts,
                   [&alerts](const QString &sender, const QString &plain, bool popup) {
                     if (popup)
                       alerts.MessageReceived(sender, plain);
                     else
                       alerts.PlayAlert(aeIncomingPrivateMessage);
                   });
  // The other long-lived windows, created once in this order and afterwards
  // only shown and hidden. Until their parts of the program are built, each is
  // an empty hidden window holding its place in the order.
  const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>>
      kLongLivedWindows = {
          {"frmPrefs", [&] { return std::make_unique<TfrmPrefs>(preferences); }},
          {"frmOfflinePMs", [&] { return std::make_unique<TfrmOfflinePMs>(offlineMessages); }},
          {"frmPMArchive",
           [&] {
             auto window = std::make_unique<TfrmPMArchive>(archive, session.Clock(),
                                                           ProgramFolder(), &preferences);
             window->IsClosing = [&session] { return session.IsExiting(); };
             return window;
           }},
          {"frmRoomList",
           [&] {
             auto window = std::make_unique<TfrmRoomList>(roomDirectory, ProgramFolder());
             window->Join = [&session](const QString &name) { session.Client().JoinRoom(name); };
             return window;
           }},
          {"frmCreateRoom",
           [&] {
             auto window = std::make_unique<TfrmCreateRoom>();
             window->Create = [&session](const QString &name, bool isPrivate,
                                         const QString &topic) {
               session.Client().CreateRoom(name, isPrivate, topic);
             };
             QObject::connect(&session, &TSessionSupervisor::roomExists, window.get(),
                              &TfrmCreateRoom::RoomExists);
             return window;
           }},
          {"frmCams", {}},
          {"frmChatStatusMsgs", [&] { return std::make_unique<TfrmChatStatusMsgs>(alerts); }},
          {"frmAlerts", [&] { return std::make_unique<TfrmCustomAlerts>(alerts); }},
          {"frmAlertLog", [&] { return std::make_unique<TfrmAlertLog>(alerts); }},
          {"frmLinks", [&] { return std::make_unique<TfrmLinks>(alerts); }},
          {"frmAdvDisp", [&] {
             return std::make_unique<TfrmAdvDisp>(SharedDisplayStyles(),
                                                  ProgramFile(QStringLiteral("AdvDisplay.ini")));
           }}};
  std::vector<std::unique_ptr<QWidget>> longLivedWindows;
  auto windowNamed = [&longLivedWindows](const char *name) -> QWidget * {
    for (const std::unique_ptr<QWidget> &window : longLivedWindows)
      if (window->objectName() == QLatin1String(name))
        return window.get();
    return nullptr;
  };
  for (const auto &[name, create] : kLongLivedWindows) {
    std::unique_ptr<QWidget> window = create ? create() : std::make_unique<QWidget>();
    if (!create) {
      window->setObjectName(QLatin1String(name));
      window->setWindowTitle(QStringLiteral("Kivora Messenger"));
    }
    longLivedWindows.push_back(std::move(window));
    HandleWindowEvents();
  }
  room.OpenPreferences = [prefsWindow = windowNamed("frmPrefs")] { ShowWindow(prefsWindow); };
  // The alert history posts to the room and lets a refused sender through.
  auto *alertHistory = static_cast<TfrmChatStatusMsgs *>(windowNamed("frmChatStatusMsgs"));
  alertHistory->PostToChat = [&roomSession](const QString &text) {
    roomSession.PostText(text, false);
  };
  alertHistory->AllowPrivateMessage = [&conversations](const QString &sender, const QString &text) {
    if (TConversation *conversation = conversations.OpenConversation(sender))
      conversation->Deliver(sender, text, false);
  };
  auto *pmArchive = static_cast<TfrmPMArchive *>(windowNamed("frmPMArchive"));
  // "Join Chat" and a kick open the directory; it opens the creation dialog.
  auto *roomList = static_cast<TfrmRoomList *>(windowNamed("frmRoomList"));
  auto *createRoom = static_cast<TfrmCreateRoom *>(windowNamed("frmCreateRoom"));
  roomList->CreateWanted = [createRoom] { createRoom->Open(); };
  const auto showDirectory = [roomList] {
    roomList->show();
    roomList->raise();
    roomList->activateWindow();
  };
  messenger.SetJoinChatHandler(showDirectory);
  QObject::connect(&roomSession, &TRoomSession::directoryWanted, roomList, showDirectory);
  room.OpenRooms = showDirectory;
  // The welcome's "Click Here": the room terms.
  room.OpenRoomTerms = [createRoom] {
    createRoom->frmCreateRoomInfo->show();
    createRoom->frmCreateRoomInfo->raise();
  };
  messenger.SetArchiveHandler([pmArchive] { pmArchive->Open(); });
  BindAlertWindows(messenger, alerts, *static_cast<TfrmPrefs *>(windowNamed("frmPrefs")),
                   windowNamed);
  // Help, news and updates.
  TUpdateCheck updateCheck(*webHttp, session.Clock());
  TfrmUpdate updateWindow(*webHttp, &messenger);
  TfrmHelp helpWindow(&messenger);
  TfrmViewDisplayPic pictureViewer(*webHttp, session.Clock(), [&session](const QString &name) {
    return session.Contacts().DisplayPictureUrl(name);
  });
  session.Contacts().ShowDisplayPicture = [&pictureViewer](const QString &name) {
    pictureViewer.ShowFor(name);
  };
  TfrmWhatsNew whatsNewWindow;
  BindHelpMenu(messenger, session, {updateCheck, updateWindow, helpWindow, whatsNewWindow});
  messenger.SetContactActions({
      [&requestWindows] { requestWindows.ShowAddContact(); },
      [&requestWindows] { requestWindows.ShowSendMessage(); },
      [offlineWindow = windowNamed("frmOfflinePMs")] {
        offlineWindow->show();
        offlineWindow->raise();
      },
  });

  BindPreferences(*static_cast<TfrmPrefs *>(windowNamed("frmPrefs")), preferences, messenger,
                  windowNamed("frmAdvDisp"));
  // An avatar unblocked in the preferences shows again in every display.
  static_cast<TfrmPrefs *>(windowNamed("frmPrefs"))->OnAvatarUnblocked =
      [&roomExtras](const QString &avatar) { roomExtras.AvatarUnblocked(avatar); };
  // A user unblocked in the preferences is unblocked in the room, as the
  // room's own Unblock does; the open preferences follow the room's blocks.
  auto *prefsWindow = static_cast<TfrmPrefs *>(windowNamed("frmPrefs"));
  prefsWindow->UnblockUser = [&roomSession, &preferences](const QString &name) {
    if (preferences.blockList.Contains(name))
      roomSession.ToggleBlock(name);
  };
  QObject::connect(&roomSession, &TRoomSession::blockListChanged, prefsWindow,
                   [prefsWindow] { prefsWindow->FillBlockLists(); });
  // The room's webcams: the cam client and the room's video, the cam widget in
  // the room window and the video page of the preferences.
  TMarroCamClient camClient(session.Clock(), CreateTcpSocket(), CreateCamera(session.Clock()));
  TRoomCams roomCams(session.Clock(), camClient);
  BindRoomCams(roomCams, roomSession, session, preferences);
  room.SetCamFrame(new TcamFrame(session.Clock(), roomCams,
                                 ProgramFile(QStringLiteral("Images/VideoChatDefault.png"))));
  AddVideoPage(*static_cast<TfrmPrefs *>(windowNamed("frmPrefs")), roomCams, ProgramFolder());
  // The voice controls join the room window once its tool bar is complete.
  room.AttachVoice(&roomVoice, voiceBar);
  // The Tools menu's settings items open the audio wizard and the Video page.
  room.BindToolsItem(QStringLiteral("Audio Settings"), [voiceBar] { voiceBar->OpenWizard(); });
  room.BindToolsItem(QStringLiteral("Video Settings"),
                     [&roomCams] { emit roomCams.videoPreferencesWanted(); });
  roomVoice.LoadSettings(ProgramFolder(), &chatIni);
  // "My Style": the user's own colour effect, which conversations send with.
  auto editColourEffects = [&](QWidget *parent) {
    StoreOutgoingFormat(conversations, session.Settings());
    if (EditColourEffects(session.Settings().formatting, ProgramFolder(), SharedSmileys(),
                          parent)) {
      LoadOutgoingStyle(conversations, session.Settings());
      emit conversations.formatEdited();
    }
  };
  messenger.AddMyStyleItem("miColourEffects", QStringLiteral("Colour Effects"),
                           [&] { editColourEffects(&messenger); });
  // The display effects the room and the conversations share: backgrounds,
  // text shadow and zoom ("Chat.ini"), name effects and tattoo.
  TRoomLook roomLook;
  chatIni.Add(roomLook);
  TDisplayLooks looks(session.Settings(), roomLook, ProgramFolder(),
                      ProgramFile(QStringLiteral("Backgrounds.ini")));
  BindDisplayLooks(looks,
                   {messenger, room, conversations, conversationWindows, preferences,
                    *static_cast<TfrmPrefs *>(windowNamed("frmPrefs")),
                    *static_cast<TfrmAdvDisp *>(windowNamed("frmAdvDisp"))},
                   editColourEffects);

  TranslateAllWindows();
  messenger.show();
  // The release check at start-up, only with its preference on.
  updateCheck.CheckAtStart(preferences.updateCheck);

  messenger.OnExitStarting = [&] {
    room.SetShuttingDown(); // closes without asking or leaving the room
    roomExtras.Save();
    room.StoreRoomFiles(); // "Chat.ini" is written with the voice's settings
    conversations.CloseAll();
    const QSize size = conversationWindows.RememberedSize();
    if (size.isValid() && !size.isEmpty()) {
      session.Settings().pmWidth = size.width();
      session.Settings().pmHeight = size.height();
    }
    StoreOutgoingFormat(conversations, session.Settings());
    if (!looks.SaveBackgrounds())
      session.WriteLog(QStringLiteral("Could not save the display backgrounds"));
  };
  messenger.OnExitFinished = [&] {
    if (!roomVoice.SaveSettings(ProgramFolder()))
      session.WriteLog(QStringLiteral("Could not save the voice settings or Chat.ini"));
    if (!preferences.Save(ProgramFolder()))
      session.WriteLog(QStringLiteral("Could not save the preferences"));
    QApplication::quit();
  };

  // A session that ends, kill or Ctrl+C: the orderly exit, without asking.
  TTermination termination;
  termination.OnTerminate = [&messenger](int) { messenger.ExitProgram(); };

  if (reportStartup) {
    QTimer::singleShot(0, &messenger, [] {
      std::puts("started");
      std::fflush(stdout);
    });
    auto *ready = new QTimer(&messenger);
    QObject::connect(ready, &QTimer::timeout, &messenger, [&session, ready] {
      if (!session.SignedIn() || !session.CMClient().IsConnected())
        return;
      ready->stop();
      std::puts("ready");
      std::fflush(stdout);
    });
    ready->start(20);
  }

  const QString screenshot = parser.value(QStringLiteral("screenshot"));
  QTimer watch;
  if (!screenshot.isEmpty()) {
    // Give the contact list a moment to arrive after the contact sign-in.
    int settledTicks = 0;
    QObject::connect(&watch, &QTimer::timeout, &messenger, [&] {
      const bool ready = session.SignedIn() && session.CMClient().IsConnected();
      settledTicks = ready ? settledTicks + 1 : 0;
      if (settledTicks < 4)
        return;
      watch.stop();
      const bool saved = messenger.grab().save(screenshot);
      std::fprintf(saved ? stdout : stderr, "%s %s\n",
                   saved ? "kivora: main window saved to" : "kivora: could not write",
                   qPrintable(screenshot));
      std::fflush(stdout);
      const QString roomShot = parser.value(QStringLiteral("room-screenshot"));
      if (roomShot.isEmpty())
        messenger.ExitProgram();
      else
        SaveRoomPicture(room, session, roomShot, [&messenger] { messenger.ExitProgram(); });
    });
    watch.start(500);
  }
  return app.exec();
}
