/*
 * Builds the now-playing text of each supported media player from one snapshot of top-level
 * windows and session-bus players. Each NowPlaying function first looks for the player's own
 * window, by window class or by a fragment of its title, and falls back to a bus player whose
 * identity names it (Winamp takes any playing player). An empty result becomes a fixed "not
 * running" sentence, and the source marker is appended last. Every window title, artist and track
 * title passes through CleanOutsideText before use. The helpers keep no state; each call reads
 * only the view it is given.
 */
#include "sysinfo/UMediaTexts.h"

namespace {

// Matches the class case-insensitively and returns the first match, or null when none matches; the
// pointer points into windows and is valid only while that list lives unchanged.
const TTopWindow *WindowOfClass(const QList<TTopWindow> &windows, const QString &className) {
  for (const TTopWindow &window : windows)
    if (window.className.compare(className, Qt::CaseInsensitive) == 0)
      return &window;
  return nullptr;
}

// "artist - title" of a bus player, or the title alone.
QString TrackText(const TMediaPlayer &player) {
  // An empty title gives an empty text even when an artist is known, so callers move on to the
  // next player; for example artist " A " and title "B" give "A - B".
  const QString artist = CleanOutsideText(player.artist).trimmed();
  const QString title = CleanOutsideText(player.title).trimmed();
  if (title.isEmpty())
    return {};
  return artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
}

// The track of the first bus player whose identity contains name and that
// plays or pauses a track.
QString PlayerTrack(const QList<TMediaPlayer> &players, const QString &name) {
  // Players are tried in list order. Any status other than "Stopped" counts, including "Paused" or
  // an empty status, and a matching player with no track does not end the search.
  for (const TMediaPlayer &player : players) {
    if (!player.identity.contains(name, Qt::CaseInsensitive) ||
        player.status.compare(QLatin1String("Stopped"), Qt::CaseInsensitive) == 0)
      continue;
    const QString track = TrackText(player);
    if (!track.isEmpty())
      return track;
  }
  return {};
}

// Removes a single leading blank only; a second blank stays.
QString WithoutLeadingBlank(QString text) {
  if (text.startsWith(u' '))
    text.remove(0, 1);
  return text;
}

// The first window title that contains test and not "now playing", cut at cut
// and without trailing blanks.
QString TitleBefore(const QList<TTopWindow> &windows, const QString &test, const QString &cut) {
  // Test and cut are matched against the cleaned title. For example "Song - VLC media player", cut
  // at " - VLC media player", gives "Song"; when the cut is not found, the whole title is kept
  // without its trailing blanks. The first matching window decides even if its text comes out
  // empty.
  for (const TTopWindow &window : windows) {
    const QString title = CleanOutsideText(window.title);
    if (!title.contains(test, Qt::CaseInsensitive) ||
        title.contains(QLatin1String("now playing"), Qt::CaseInsensitive))
      continue;
    QString text = title;
    const qsizetype at = text.indexOf(cut, 0, Qt::CaseInsensitive);
    if (at >= 0)
      text.truncate(at);
    while (text.endsWith(u' '))
      text.chop(1);
    return text;
  }
  return {};
}

} // namespace

// Works on UTF-16 units. Dropped characters do not count toward the 250-unit cap, so a long title
// full of controls still keeps up to 250 kept units.
QString CleanOutsideText(const QString &text) {
  QString clean;
  clean.reserve(std::min<qsizetype>(text.size(), kOutsideTextLimit));
  for (const QChar c : text) {
    if (clean.size() >= kOutsideTextLimit)
      break;
    // Other_Control covers tabs, line feeds and the C0 and C1 controls; Other_Format covers
    // zero-width and direction marks. U+2028 and U+2029 are dropped explicitly.
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      continue;
    clean += c;
  }
  return clean;
}

QString NowPlayingWinamp(const TMediaView &view, bool stripNumber) {
  QString text;
  bool found = false;
  // The list order is the priority: the first class with a window wins, even if windows of the
  // later classes also exist.
  for (const char *className : {"winamp", "winamp v1.x", "STUDIO"}) {
    if (const TTopWindow *window = WindowOfClass(view.windows, QLatin1String(className))) {
      text = CleanOutsideText(window->title);
      // The 9-character " - winamp" suffix is matched case-insensitively and is kept for STUDIO
      // windows; "12. Song - Winamp" becomes "12. Song".
      if (qstrcmp(className, "STUDIO") != 0 &&
          text.right(9).compare(QLatin1String(" - winamp"), Qt::CaseInsensitive) == 0)
        text.chop(9);
      found = true;
      break;
    }
  }
  if (!found) {
    // Unlike PlayerTrack, this fallback needs the status "Playing" and ignores the identity, so
    // any playing bus player answers for Winamp.
    for (const TMediaPlayer &player : view.players) {
      if (player.status.compare(QLatin1String("Playing"), Qt::CaseInsensitive) != 0)
        continue;
      text = TrackText(player);
      if (!text.isEmpty()) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    text = QStringLiteral("Winamp is not open!");
  } else if (stripNumber) {
    // Cuts through the first ". ", wherever it lies, and leaves the blank for WithoutLeadingBlank:
    // "12. Song" becomes " Song" and then "Song". The not-open sentence is never cut.
    const qsizetype dot = text.indexOf(QLatin1String(". "));
    if (dot >= 0)
      text.remove(0, dot + 1);
  }
  return WithoutLeadingBlank(text) + QStringLiteral("<font winamp>");
}

QString NowPlayingXMPlay(const TMediaView &view) {
  QString text;
  // A found XMPLAY-MAIN window is used even if its cleaned title is empty; the bus is then not
  // asked, and the not-running sentence follows.
  if (const TTopWindow *window = WindowOfClass(view.windows, QStringLiteral("XMPLAY-MAIN")))
    text = CleanOutsideText(window->title);
  else
    text = PlayerTrack(view.players, QStringLiteral("XMPlay"));
  if (text.isEmpty())
    text = QStringLiteral("XMPlay is not running!");
  return WithoutLeadingBlank(text) + QStringLiteral("<font xmp>");
}

QString NowPlayingVLC(const TMediaView &view) {
  // The test lacks the leading blank that the cut has, so a title ending "Song- VLC media player"
  // passes the test but keeps the whole title, because the cut is not found.
  QString text = TitleBefore(view.windows, QStringLiteral("- VLC media player"),
                             QStringLiteral(" - VLC media player"));
  if (text.isEmpty())
    text = PlayerTrack(view.players, QStringLiteral("VLC"));
  if (text.isEmpty())
    text = QStringLiteral("VLC Media Player is not running!");
  // Unlike the Winamp and XMPlay texts, no leading blank is removed here.
  return text + QStringLiteral("<font vlc>");
}

QString NowPlayingFoobar(const TMediaView &view) {
  // "Artist - Song [foobar2000 v1]" is cut at "[foobar2000" and loses its trailing blank, giving
  // "Artist - Song".
  QString text =
      TitleBefore(view.windows, QStringLiteral("foobar2000"), QStringLiteral("[foobar2000"));
  if (text.isEmpty())
    text = PlayerTrack(view.players, QStringLiteral("foobar2000"));
  if (text.isEmpty())
    text = QStringLiteral("Foobar2000 is not running!");
  return text + QStringLiteral("<font fbar>");
}

QString NowPlayingITunes(const TMediaView &view) {
  // The player's own automation is not reachable here; a player on the bus
  // that calls itself so is.
  QString text = PlayerTrack(view.players, QStringLiteral("iTunes"));
  if (text.isEmpty())
    text = QStringLiteral("iTunes is not running!");
  return text + QStringLiteral("<font itunes>");
}
