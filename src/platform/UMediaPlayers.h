#pragma once
// What media players on the desktop show: the players on the session bus
// (MPRIS) and the top-level windows' classes and titles (X11), for the
// now-playing texts. Texts come as the other programs give them; the caller
// cleans them.

#include <QDBusConnection>
#include <QList>
#include <QString>

struct TMediaPlayer {
  QString identity; // "VLC media player"
  QString status;   // "Playing", "Paused", "Stopped"
  QString artist;
  QString title;
};

struct TTopWindow {
  QString className;
  QString title;
};

// Every MPRIS player on the session bus, at most 16; the reading gives up
// after timeoutMs in all. Empty without a session bus.
QList<TMediaPlayer> ReadMprisPlayers(int timeoutMs);
// The same on a given bus.
QList<TMediaPlayer> ReadMprisPlayers(QDBusConnection bus, int timeoutMs);

// The windows the X11 window manager lists (at most 512): the class of
// WM_CLASS (without a ".exe" of a program run under the compatibility layer)
// and the title. Empty without an X11 display.
QList<TTopWindow> ReadTopWindows();
