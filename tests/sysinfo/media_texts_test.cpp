// The now-playing texts from a fixed list of windows and bus players.

#include "sysinfo/UMediaTexts.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a QString in a failure message as readable text.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// Builds a view with only top windows (class, title) and no bus players; Players below builds the
// reverse.
TMediaView Windows(std::initializer_list<TTopWindow> windows) {
  return {windows, {}};
}
TMediaView Players(std::initializer_list<TMediaPlayer> players) {
  return {{}, players};
}

TEST(MediaTexts, WinampWindowKeepsOrDropsThePlaylistNumber) {
  const TMediaView view = Windows({{"Winamp v1.x", "12. Artist - Track - Winamp"}});
  // The " - Winamp" ending of the title is cut and the Winamp tag appended; passing true also
  // drops the "12. " playlist number.
  EXPECT_EQ(NowPlayingWinamp(view, false), QStringLiteral("12. Artist - Track<font winamp>"));
  EXPECT_EQ(NowPlayingWinamp(view, true), QStringLiteral("Artist - Track<font winamp>"));
}

TEST(MediaTexts, Winamp) {
  struct TCase {
    TMediaView view;
    const char *expected;
  };
  const TCase cases[] = {
      // The first class found wins; "STUDIO" keeps its " - Winamp".
      {Windows({{"STUDIO", "Song - Winamp"}, {"winamp", "Other - Winamp"}}), "Other<font winamp>"},
      {Windows({{"STUDIO", "Song - Winamp"}}), "Song - Winamp<font winamp>"},
      {Windows({{"winamp", " 3. Song"}}), "3. Song<font winamp>"},
      // Without a window, any bus player that is playing.
      {Players({{"Rhythmbox", "Paused", "A", "Paused song"}, {"mpv", "Playing", "B", "T"}}),
       "B - T<font winamp>"},
      {Players({{"Rhythmbox", "Paused", "A", "Paused song"}}), "Winamp is not open!<font winamp>"},
      {{}, "Winamp is not open!<font winamp>"},
  };
  // Each failure is labelled with its expected text, so the cases can be told apart.
  for (const TCase &c : cases)
    EXPECT_EQ(NowPlayingWinamp(c.view, false), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(MediaTexts, FoobarCutAtItsName) {
  // Everything from " [foobar2000" on is dropped from the title.
  EXPECT_EQ(NowPlayingFoobar(Windows({{"x", "Track [foobar2000 v1.6.16]"}})),
            QStringLiteral("Track<font fbar>"));
  EXPECT_EQ(NowPlayingFoobar(Players({{"foobar2000", "Playing", "", "Song"}})),
            QStringLiteral("Song<font fbar>"));
  EXPECT_EQ(NowPlayingFoobar({}), QStringLiteral("Foobar2000 is not running!<font fbar>"));
}

TEST(MediaTexts, VlcSkipsItsNowPlayingWindow) {
  // The window titled "Now Playing - VLC media player" is passed over for the next VLC window,
  // whose " - VLC media player" ending is cut.
  EXPECT_EQ(NowPlayingVLC(Windows(
                {{"a", "Now Playing - VLC media player"}, {"b", "Song.mp3 - VLC media player"}})),
            QStringLiteral("Song.mp3<font vlc>"));
  EXPECT_EQ(NowPlayingVLC(Players({{"VLC media player", "Playing", "Band", "Song"}})),
            QStringLiteral("Band - Song<font vlc>"));
  // A stopped VLC bus player counts as not running.
  EXPECT_EQ(NowPlayingVLC(Players({{"VLC media player", "Stopped", "Band", "Song"}})),
            QStringLiteral("VLC Media Player is not running!<font vlc>"));
}

TEST(MediaTexts, XmplayAndITunes) {
  EXPECT_EQ(NowPlayingXMPlay(Windows({{"XMPLAY-MAIN", " Song"}})),
            QStringLiteral("Song<font xmp>"));
  EXPECT_EQ(NowPlayingXMPlay({}), QStringLiteral("XMPlay is not running!<font xmp>"));
  // An iTunes window titled just "iTunes" counts as not running, while a playing iTunes bus player
  // gives artist and title.
  EXPECT_EQ(NowPlayingITunes(Windows({{"iTunes", "iTunes"}})),
            QStringLiteral("iTunes is not running!<font itunes>"));
  EXPECT_EQ(NowPlayingITunes(Players({{"iTunes", "Playing", "A", "B"}})),
            QStringLiteral("A - B<font itunes>"));
}

TEST(MediaTexts, OutsideTextLosesControlCharactersAndIsCut) {
  // Control characters are removed, not replaced: \x01, \r, \n and \t all vanish, leaving "Song!".
  EXPECT_EQ(NowPlayingXMPlay(Windows({{"XMPLAY-MAIN", "So\x01ng\r\n\t!"}})),
            QStringLiteral("Song!<font xmp>"));
  const QString longTitle = QString(300, u'x');
  EXPECT_EQ(NowPlayingXMPlay(Windows({{"XMPLAY-MAIN", longTitle}})),
            QString(250, u'x') + QStringLiteral("<font xmp>"));
  // The title is cut to 250 on its own before artist and separator are joined, so this text runs
  // to 254 characters, and the escape after "A" is removed.
  EXPECT_EQ(NowPlayingVLC(Players({{"VLC media player", "Playing", "A\x1B", QString(300, u'y')}})),
            QStringLiteral("A - ") + QString(250, u'y') + QStringLiteral("<font vlc>"));
}

} // namespace
