/*
 * Tests two settings helpers. PlacedPosition decides where a window opens from a saved top and
 * left, the window's designed rectangle and the screen rectangles, falling back to the designed
 * values where the saved ones do not fit. ParseHostPort turns typed text into a host and port,
 * using the given default port when none is written, and THostPort::ToText writes it back.
 */
#include "settings/UHostPort.h"
#include "settings/UWindowPlacement.h"

#include <gtest/gtest.h>

// The cases show the rule: if either coordinate was never saved, or the saved top-left corner lies
// on no screen, both designed values are used; otherwise each coordinate is kept only if the
// window's extent along that axis still fits on the screen. Designed height 600: top 480 + 600 =
// 1080 fits the 1080-high screen, 481 does not, so the top falls back to 50 while left 500 stays.
// Width 300: left 1620 + 300 = 1920 fits, 1621 does not. Near the integer limit the sum must not
// wrap into a fit.
TEST(WindowPlacement, SavedPositionIsAppliedOnlyWhereTheWindowFitsOnAScreen) {
  const QList<QRect> oneScreen{QRect(0, 0, 1920, 1080)};
  // Left of the primary screen, a second one at negative coordinates.
  const QList<QRect> twoScreens{QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)};
  const QRect designed(100, 50, 300, 600); // left 100, top 50
  const struct {
    const char *what;
    int top, left;
    QList<QRect> screens;
    QPoint expected; // (left, top)
  } cases[] = {
      {"never saved", kNoSavedPosition, kNoSavedPosition, oneScreen, {100, 50}},
      {"top only never saved", kNoSavedPosition, 500, oneScreen, {100, 50}},
      {"left only never saved", 200, kNoSavedPosition, oneScreen, {100, 50}},
      {"fits", 200, 500, oneScreen, {500, 200}},
      {"exactly at the bottom right", 480, 1620, oneScreen, {1620, 480}},
      {"too low keeps the designed top", 481, 500, oneScreen, {500, 50}},
      {"too far right keeps the designed left", 200, 1621, oneScreen, {100, 200}},
      {"negative on one screen is not applied", -20, -400, oneScreen, {100, 50}},
      {"negative on a screen to the left is applied", 10, -900, twoScreens, {-900, 10}},
      {"far off every screen", -5000, -5000, twoScreens, {100, 50}},
      {"no screens known", 200, 500, {}, {100, 50}},
      {"near the integer limit", 2147483646, 2147483646, oneScreen, {100, 50}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlacedPosition(c.top, c.left, designed, c.screens), c.expected);
  }
  // In an L-shaped desktop a position inside the bounding box but on no screen.
  const QList<QRect> lShape{QRect(0, 0, 1000, 1000), QRect(1000, 500, 1000, 1000)};
  // The point (1100, 1100) is off the only screen given, so the designed (0, 0) is used.
  EXPECT_EQ(PlacedPosition(1100, 1100, QRect(0, 0, 50, 50), {lShape[0]}), QPoint(0, 0));
  // Left 1500 is within the second screen's columns, but top 10 is above its top at 500, and the
  // point is to the right of the first screen; it lies inside the screens' bounding box yet on
  // neither screen, so each screen is checked on its own.
  EXPECT_EQ(PlacedPosition(10, 1500, QRect(0, 0, 50, 50), lShape), QPoint(0, 0));
}

// The port must be a whole number from 1 to 65535 with nothing after it, and the host must not be
// empty or contain blanks or "/". Outer blanks are trimmed. An IPv6 address needs square brackets,
// since bare "::1" cannot be told apart from host and port; ToText adds the brackets back.
TEST(HostPort, ParsesHostAndOptionalPort) {
  const struct {
    const char *text;
    std::optional<THostPort> expected;
  } cases[] = {
      {"127.0.0.1", THostPort{"127.0.0.1", 80}},
      {" chat.example:7065 ", THostPort{"chat.example", 7065}},
      {"[::1]:8080", THostPort{"::1", 8080}},
      {"[::1]", THostPort{"::1", 80}},
      {"host:65535", THostPort{"host", 65535}},
      {"", std::nullopt},
      {":80", std::nullopt},
      {"host:", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:80x", std::nullopt},
      {"host:-1", std::nullopt},
      {"::1", std::nullopt},
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"two words", std::nullopt},
      {"host/path", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHostPort(QString::fromLatin1(c.text), 80), c.expected);
  }
  EXPECT_EQ((THostPort{"::1", 81}).ToText(), "[::1]:81");
  EXPECT_EQ((THostPort{"a.example", 7065}).ToText(), "a.example:7065");
}
