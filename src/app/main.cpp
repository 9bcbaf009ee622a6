// kivora: the desktop client. Makes the main window, then the other parts in
// their fixed order (each bound by the binder of its folder), handling window
// events between each, and runs the message loop until the user exits.

#include "alerts/ui/FAlertWindows.h"
#include "alerts/ui/UAlertsBinding.h"
#include "app/UStartupReports.h"
#include "cams/ui/URoomCamsBinding.h"
#include "common/UFiles.h"
#include "common/UText.h"
#include "common/ui/UDesktopColours.h"
#include "common/ui/UWidgets.h"
#include "conversations/CMessageArchive.h"
#include "conversations/UConversationBinding.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMArchive.h"
#include "conversations/ui/UConversationWindowsBinding.h"
#include "markup/CSmileys.h"
#include "platform/CHttpClient.h"
#include "platform/CTermination.h"
#include "platform/UDesktopAppearance.h"
#include "platform/USystemFacts.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "rooms/ui/FCreateRoom.h"
#include "rooms/ui/FRoomList.h"
#include "rooms/ui/URoomsBinding.h"
#include "settings/CChatIniFile.h"
#include "settings/CDisplayStyles.h"
#include "settings/CPreferences.h"
#include "settings/CSettings.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/FAdvDisp.h"
#include "settings/ui/FPrefs.h"
#include "settings/ui/UTranslateWindow.h"
#include "shell/CContactRequests.h"
#include "shell/COfflineMessages.h"
#include "shell/CSessionSupervisor.h"
#include "shell/URememberAccount.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FMessenger.h"
#include "shell/ui/FOfflinePMs.h"
#include "shell/ui/FUploadPicture.h"
#include "shell/ui/UShellBinding.h"
#include "sysinfo/CSystemInfo.h"
#include "voice/ui/UVoiceBinding.h"

#include <QApplication>
#include <QCommandLineParser>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Processes the events that are waiting, between the creation of two windows.
void HandleWindowEvents() {
  QApplication::processEvents();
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
  // The chat displays' lines reach screen readers (the web engine builds
  // their tree only while an assistive program listens).
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
  // The web engine (loaded with the first page) shares the application's
  // graphics contexts, asked for before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // The long-lived windows made hidden at start are styled when first shown.
  PolishWindowsWhenShown();
  // Closing the main window hides it to the tray; only Exit ends the program.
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
  // "Chat.ini"'s one writer: the room's record, the look and the voice's options.
  TChatIniFile chatIni(FindFileNoCase(ProgramFolder(), QStringLiteral("Chat.ini")));
  TfrmChat room(&roomSession, ProgramFolder());
  room.UseChatIniFile(chatIni);
  session.SetRoom(&room);
  HandleWindowEvents();
  // The preferences, with the language they choose.
  TPreferences preferences;
  preferences.Load(ProgramFolder());
  ApplyAdultSmiliesPreference(preferences.adultSmilies);
  LoadChosenLanguage(ProgramFolder(), preferences.language);
  session.SetPreferences(&preferences);
  // The alerts, raised by the session's events.
  TAlertParts alertParts(session, preferences);
  TAlerts &alerts = alertParts.alerts;
  // The room's voice: its controls join the room window later.
  TRoomVoiceParts voice(session, roomSession, alerts, preferences);
  // The system and media texts: the room's commands and the now-playing buttons.
  std::unique_ptr<THttpClient> webHttp = CreateHttpClient();
  TLinuxSystemFacts systemFacts;
  TSystemInfo systemInfo(systemFacts, *webHttp, session.Clock());
  BindSystemInfo(systemInfo, room, roomSession, session, preferences);
  HandleWindowEvents();
  // The conversations: the registry follows the session, and a window opens
  // for each conversation it opens.
  SharedDisplayStyles().Load(ProgramFile(QStringLiteral("AdvDisplay.ini")));
  TConversationParts conversationParts(session, preferences);
  TConversationManager &conversations = conversationParts.conversations;
  // The room with the conversations and the alerts, the directory and the room's extras.
  TRoomParts rooms(messenger, roomSession, room, conversations, preferences, alerts, *webHttp);
  TPictureUploader pictureUploader;
  BindOwnPicture(messenger, pictureUploader);
  TConversationWindows conversationWindows(conversations);
  BindConversationWindows(
      conversationWindows, conversations, session, preferences, alerts, *webHttp, pictureUploader,
      [&rooms](TfrmPM &window) { rooms.extras->ConversationWindowCreated(window); });
  BindRoomNotices(roomSession, room, conversations, alerts);
  BindConversationAlerts(conversations, alerts);
  // The private-message archive, which conversations write to.
  TMessageArchive archive(ProgramFile(QStringLiteral("Archives")),
                          ToWire(session.Settings().cipher.archiveKey), session.Clock());
  BindMessageArchive(archive, conversations, session, preferences);
  // Contact requests and the messages that came while the user was away.
  TContactRequests requests(session);
  TOfflineMessages offlineMessages(session);
  TRequestWindows requestWindows(requests, &messenger);
  BindConversationRequests(conversations, conversationWindows, requests, offlineMessages,
                           requestWindows, alerts);
  // The other long-lived windows, made once in this order, then only shown and
  // hidden ("frmCams" an empty window holding its place).
  const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>>
      kLongLivedWindows = {
          {"frmPrefs", [&] { return std::make_unique<TfrmPrefs>(preferences); }},
          {"frmOfflinePMs", [&] { return std::make_unique<TfrmOfflinePMs>(offlineMessages); }},
          {"frmPMArchive", [&] { return MakeArchiveWindow(archive, session, preferences); }},
          {"frmRoomList", [&] { return MakeRoomListWindow(*rooms.directory, session); }},
          {"frmCreateRoom", [&] { return MakeCreateRoomWindow(session); }},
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
  auto &prefsWindow = *static_cast<TfrmPrefs *>(windowNamed("frmPrefs"));
  BindRoomWindows(room, roomSession, messenger, conversations, requestWindows, windowNamed);
  messenger.SetArchiveHandler([pmArchive = static_cast<TfrmPMArchive *>(
                                   windowNamed("frmPMArchive"))] { pmArchive->Open(); });
  BindAlertWindows(messenger, alerts, prefsWindow, windowNamed);
  // Help, news and updates.
  THelpParts help(messenger, *webHttp);
  BindContactActions(messenger, requestWindows, windowNamed("frmOfflinePMs"));
  BindPreferences(prefsWindow, preferences, messenger, windowNamed("frmAdvDisp"));
  BindRoomPreferences(prefsWindow, roomSession, preferences, *rooms.extras);
  // The room's webcams, then the voice controls, once the tool bar is complete.
  TRoomCamParts cams(session, roomSession, room, preferences, prefsWindow);
  PlaceRoomVoice(voice, room);
  voice.voice.LoadSettings(ProgramFolder(), &chatIni);
  // "My Style" and the display effects the room and the conversations share.
  TLookParts looks({messenger, room, conversations, conversationWindows, preferences, prefsWindow,
                    *static_cast<TfrmAdvDisp *>(windowNamed("frmAdvDisp")), chatIni});
  TranslateAllWindows();
  messenger.show();
  // The release check at start-up, only with its preference on.
  help.updateCheck.CheckAtStart(preferences.updateCheck);

  messenger.OnExitStarting = [&] {
    room.SetShuttingDown(); // closes without asking or leaving the room
    rooms.extras->Save();
    room.StoreRoomFiles(); // "Chat.ini" is written with the voice's settings
    conversations.CloseAll();
    const QSize size = conversationWindows.RememberedSize();
    if (size.isValid() && !size.isEmpty()) {
      session.Settings().pmWidth = size.width();
      session.Settings().pmHeight = size.height();
    }
    StoreOutgoingFormat(conversations, session.Settings());
    if (!looks.looks->SaveBackgrounds())
      session.WriteLog(QStringLiteral("Could not save the display backgrounds"));
  };
  messenger.OnExitFinished = [&] {
    if (!voice.voice.SaveSettings(ProgramFolder()))
      session.WriteLog(QStringLiteral("Could not save the voice settings or Chat.ini"));
    if (!preferences.Save(ProgramFolder()))
      session.WriteLog(QStringLiteral("Could not save the preferences"));
    QApplication::quit();
  };

  // A session that ends, kill or Ctrl+C: the orderly exit, without asking.
  TTermination termination;
  termination.OnTerminate = [&messenger](int) { messenger.ExitProgram(); };

  if (reportStartup)
    ReportStartup(messenger);
  if (const QString screenshot = parser.value(QStringLiteral("screenshot")); !screenshot.isEmpty())
    SaveScreenshots(messenger, room, screenshot, parser.value(QStringLiteral("room-screenshot")));
  return app.exec();
}
