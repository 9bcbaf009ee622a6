#pragma once
// The now-playing texts of the media players, from the desktop's top-level
// windows (players run under a compatibility layer keep the window classes
// and titles they have elsewhere) and the players on the session bus. Each
// text ends with a marker naming its source ("<font vlc>"), which a post
// carries and the own status drops.

#include "platform/UMediaPlayers.h"

#include <QList>
#include <QString>

// At most this many characters of text from another program are kept.
inline constexpr int kOutsideTextLimit = 250;

// Text from another program: control characters dropped, cut to 250.
QString CleanOutsideText(const QString &text);

// What the now-playing texts read. Window titles and player fields may come
// straight from other programs: the texts clean them.
struct TMediaView {
  QList<TTopWindow> windows;
  QList<TMediaPlayer> players;
};

// A window of class "winamp", "winamp v1.x" or "STUDIO"; else the first bus
// player that is playing. stripNumber drops the playlist number ("12. ").
QString NowPlayingWinamp(const TMediaView &view, bool stripNumber);
QString NowPlayingXMPlay(const TMediaView &view);
QString NowPlayingVLC(const TMediaView &view);
QString NowPlayingFoobar(const TMediaView &view);
QString NowPlayingITunes(const TMediaView &view);
