#pragma once
// What the program prints and saves about its start for the start-up
// benchmark and the pictures of the documentation (--report-startup,
// --screenshot, --room-screenshot).

#include <QString>

class QWidget;
class TfrmChat;
class TfrmMessenger;

// Prints "shown" when the window is first painted: the moment a person sees
// it, while the other long-lived windows are still being made.
void ReportFirstPaint(QWidget *window);

// Prints "started" once the message loop runs (every long-lived window is
// made) and "ready" once signed in with the contact connection up.
void ReportStartup(TfrmMessenger &messenger);

// Once signed in with the contact connection up and the contact list settled,
// saves a picture of the main window to screenshot; with roomShot, then joins
// the lobby and saves a picture of the room window there; then exits.
void SaveScreenshots(TfrmMessenger &messenger, TfrmChat &room, const QString &screenshot,
                     const QString &roomShot);
