#pragma once
// The main window's ways into the rest of the program: the now-playing
// buttons, the Help menu with the release check and its windows, the
// preferences window and the user's own picture.

#include "shell/CUpdates.h"
#include "shell/ui/FHelp.h"
#include "shell/ui/FUpdate.h"
#include "shell/ui/FViewDisplayPic.h"

class QWidget;
class THttpClient;
class TOwnStatus;
class TPictureUploader;
class TRequestWindows;
class TSessionSupervisor;
class TSystemInfo;
class TfrmMessenger;
class TfrmPrefs;
struct TPreferences;

// The own status's now-playing buttons read the system texts; the Steam
// source only runs while its button is on.
void BindNowPlaying(TOwnStatus &status, TSystemInfo &info);

// The Help menu, the release check and their windows, and the contact
// pictures' viewer.
struct THelpParts {
  THelpParts(TfrmMessenger &messenger, THttpClient &http);

  TUpdateCheck updateCheck;
  TfrmUpdate updateWindow;
  TfrmHelp helpWindow;
  TfrmViewDisplayPic pictureViewer;
  TfrmWhatsNew whatsNewWindow;
};

// The preferences window's ways into the rest of the program: the main
// window's settings (skin, connection), what follows a display or language
// change, and the display styles window.
void BindPreferences(TfrmPrefs &prefs, TPreferences &preferences, TfrmMessenger &messenger,
                     QWidget *displayStyles);

// The picture upload window, opened by the own picture in the main window.
// Its page gets the web credential of the contact list, only inside the
// program's own view.
void BindOwnPicture(TfrmMessenger &messenger, TPictureUploader &uploader);

// The contact list's actions: add a contact, send a message, the offline
// messages window.
void BindContactActions(TfrmMessenger &messenger, TRequestWindows &requestWindows,
                        QWidget *offlineWindow);
