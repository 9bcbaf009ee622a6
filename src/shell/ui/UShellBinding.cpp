/*
 * Wires the main window to the rest of the program, with one function per area. BindNowPlaying
 * hands each media player's reader to the own status. THelpParts builds the update check, the
 * update, help, picture viewer and what's-new windows, and BindHelpMenu connects them to the
 * network settings, the help RPC and four Help menu items. BindPreferences reapplies display
 * settings when they change, BindOwnPicture shows and refreshes the user's picture and opens the
 * uploader on click, and BindContactActions gives the contact list its three actions. The lambdas
 * capture references, so every bound object must outlive its connections.
 */
#include "shell/ui/UShellBinding.h"

#include "common/ui/UDesktopColours.h"
#include "common/ui/UMessageBoxes.h"
#include "common/ui/UWidgets.h"
#include "markup/CSmileys.h"
#include "settings/CPreferences.h"
#include "settings/ULanguage.h"
#include "settings/UProgramFolder.h"
#include "settings/ui/FPrefs.h"
#include "shell/CContactsController.h"
#include "shell/COwnStatus.h"
#include "shell/CSessionSupervisor.h"
#include "shell/ui/FContactRequests.h"
#include "shell/ui/FMessenger.h"
#include "shell/ui/FUploadPicture.h"
#include "sysinfo/CSystemInfo.h"

#include <QToolButton>

#include <utility>
#include <vector>

void BindNowPlaying(TOwnStatus &status, TSystemInfo &info) {
  // Only the Winamp reader takes an argument; true asks it to strip the number.
  status.SetNowPlayingSource(TOwnStatus::Winamp, [&info] { return info.Winamp(true); });
  status.SetNowPlayingSource(TOwnStatus::Foobar, [&info] { return info.Foobar(); });
  status.SetNowPlayingSource(TOwnStatus::XMP, [&info] { return info.XMPlay(); });
  status.SetNowPlayingSource(TOwnStatus::VLC, [&info] { return info.VLC(); });
  status.SetNowPlayingSource(TOwnStatus::ITunes, [&info] { return info.ITunes(); });
  status.SetNowPlayingSource(TOwnStatus::Steam, [&info] { return info.Steam(); });
}

namespace {

// The Help menu, the release check and their windows.
struct THelpWindows {
  // All four members are references, so copying THelpWindows into each lambda shares the same
  // windows and does not copy them.
  TUpdateCheck &check;
  TfrmUpdate &update;
  TfrmHelp &help;
  TfrmWhatsNew &whatsNew;
};

void BindHelpMenu(TfrmMessenger &messenger, TSessionSupervisor &session, THelpWindows windows) {
  const TNetworkSettings &network = session.Settings().network;
  // The check and the update window use the update host; help, what's new and the manual download
  // use the web server. The settings are read once here, so later edits do not reach these
  // objects.
  windows.check.SetHost(network.updateHost);
  windows.update.SetUpdateHost(network.updateHost);
  windows.update.SetWebSite(network.webServer);
  windows.help.SetWebServer(network.webServer);
  windows.whatsNew.SetWebServer(network.webServer);

  // While a download runs, a new release neither replaces the one on show nor raises the window.
  windows.check.OnNewRelease = [windows](const TReleaseInfo &release) {
    if (windows.update.Downloading())
      return; // the window already offers a release and is fetching it
    windows.update.ShowRelease(release);
    ShowWindow(&windows.update);
  };
  windows.check.OnCurrent = [&messenger] {
    // The message box uses the main window as its parent.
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
    // Results that arrive during exit, or that failed, are dropped, and the help window does not
    // open.
    if (session.IsExiting() || result.Status != TKivoraRPCStatus::Success)
      return;
    std::vector<std::pair<QString, QString>> topics;
    // Each item becomes one pair, keeping the feed's order.
    for (const TKivoraRPCTutorialItem &item : result.Items)
      topics.emplace_back(item.Field0, item.Field1);
    windows.help.ShowTopics(topics);
    ShowWindow(&windows.help);
  };

  // "Help" only starts the RPC call; the help window appears later, and only if OnTutorialResult
  // gets a successful result.
  messenger.AddHelpItem("miHelp", QStringLiteral("Help"),
                        [&rpc] { rpc.Call(QStringLiteral("get_tutorial_feed")); });
  messenger.AddHelpItem("miWhatsNew", QStringLiteral("What's New"),
                        [windows] { ShowWindow(&windows.whatsNew); });
  messenger.AddHelpItem("miCheckUpdates", QStringLiteral("Check For Updates"),
                        [windows] { windows.check.Check(true); });
  messenger.AddHelpItem("miAbout", QStringLiteral("About"),
                        [&messenger] { ShowAboutBox(&messenger); });
}

} // namespace

// whatsNewWindow is default-constructed. The picture viewer's address lambda keeps a reference to
// the session and asks the contacts for each name.
THelpParts::THelpParts(TfrmMessenger &messenger, THttpClient &http)
    : updateCheck(http, messenger.Session().Clock()), updateWindow(http, &messenger),
      helpWindow(&messenger), pictureViewer(http, messenger.Session().Clock(),
                                            [&session = messenger.Session()](const QString &name) {
                                              return session.Contacts().DisplayPictureUrl(name);
                                            }) {
  TSessionSupervisor &session = messenger.Session();
  // Requests from the contact list to view a picture reach this viewer. The lambda captures this,
  // so it stays valid only while this THelpParts object lives.
  session.Contacts().ShowDisplayPicture = [this](const QString &name) {
    pictureViewer.ShowFor(name);
  };
  // The help menu is bound last, once every member it references is constructed.
  BindHelpMenu(messenger, session, {updateCheck, updateWindow, helpWindow, whatsNewWindow});
}

void BindPreferences(TfrmPrefs &prefs, TPreferences &preferences, TfrmMessenger &messenger,
                     QWidget *displayStyles) {
  prefs.SetSettings(&messenger.Session().Settings()); // the skin is applied at start
  // A dark palette, the desktop's or the one given for its preference.
  prefs.darkDesktop = PaletteIsDark();
  // Window alpha runs from 0 to 255 and opacity from 0 to 1; for example, 204 gives 0.8.
  const auto displayChanged = [&preferences, &messenger] {
    ApplyAdultSmiliesPreference(preferences.adultSmilies);
    messenger.setWindowOpacity(preferences.WindowAlpha() / 255.0);
  };
  QObject::connect(&prefs, &TfrmPrefs::displayChanged, &messenger, displayChanged);
  // Called once now, so the window starts out matching the stored preferences and does not wait
  // for the first change.
  displayChanged();
  QObject::connect(&prefs, &TfrmPrefs::languageChanged, &messenger,
                   [&messenger] { messenger.RefreshLanguageTexts(); });
  prefs.OpenDisplayStyles = [displayStyles] { ShowWindow(displayStyles); };
}

void BindOwnPicture(TfrmMessenger &messenger, TPictureUploader &uploader) {
  TSessionSupervisor &session = messenger.Session();
  BindPictureUploader(uploader, session);
  // The picture is drawn once now from the current file, then again each time OwnPictureReady
  // delivers a new file.
  ShowOwnPicture(messenger.imgMe, session.Contacts().OwnPictureFile(), ProgramFolder());
  QObject::connect(&session.Contacts(), &TContactsController::OwnPictureReady, messenger.imgMe,
                   [&messenger](const QString &file) {
                     ShowOwnPicture(messenger.imgMe, file, ProgramFolder());
                   });
  // The uploader is the connection's context, so clicks stop reaching it once it is destroyed.
  QObject::connect(messenger.imgMe, &QToolButton::clicked, &uploader,
                   [&uploader] { uploader.Open(); });
}

void BindContactActions(TfrmMessenger &messenger, TRequestWindows &requestWindows,
                        QWidget *offlineWindow) {
  messenger.SetContactActions({
      [&requestWindows] { requestWindows.ShowAddContact(); },
      [&requestWindows] { requestWindows.ShowSendMessage(); },
      [offlineWindow] {
        // raise() brings an already open offline window to the front, which show() alone does not
        // do.
        offlineWindow->show();
        offlineWindow->raise();
      },
  });
}
