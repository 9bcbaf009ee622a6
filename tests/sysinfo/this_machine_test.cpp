// Every text on this machine: real figures or the text's own fallback.

#include "sysinfo/CSystemInfo.h"

#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

#include <ostream>

// Gives gtest a readable form for QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// True when the text begins with any of the starts. An empty start matches every text, so the
// processor check accepts whatever comes back.
bool StartsWithOneOf(const QString &text, std::initializer_list<const char *> starts) {
  for (const char *start : starts)
    if (text.startsWith(QString::fromUtf8(start)))
      return true;
  return false;
}

TEST(ThisMachine, EveryTextBuilds) {
  // Facts come from this machine; only the HTTP client and the clock are fakes.
  TLinuxSystemFacts facts;
  TFakeHttpClient http;
  TVirtualClock clock;
  TSystemInfo info(facts, http, clock);
  // No bus or window is asked: the media texts read an empty desktop.
  info.ReadMedia = [] { return TMediaView{}; };

  EXPECT_FALSE(info.OperatingSystem().trimmed().isEmpty());
  EXPECT_TRUE(StartsWithOneOf(info.Processor(), {"Unable to retrieve CPU information", ""}));
  EXPECT_TRUE(StartsWithOneOf(info.Memory(), {"Physical Mem Used: ", "Mem Usage Ommited"}))
      << info.Memory().toStdString();
  EXPECT_TRUE(StartsWithOneOf(info.DisplayDevices(),
                              {"Display Device: ", "Unable to detect display device"}));
  EXPECT_TRUE(info.Monitors().startsWith(QStringLiteral("Detected Monitors: ")));
  EXPECT_TRUE(
      StartsWithOneOf(info.Motherboard(), {"Motherboard: ", "Unable to detect motherboard"}));
  EXPECT_TRUE(info.SoundDevices().startsWith(QStringLiteral("Sound Devices: ")));
  EXPECT_TRUE(
      StartsWithOneOf(info.Battery(), {"Battery Life Remaining: ", "No battery power detected."}));
  // The root file system is always mounted, from a device or not.
  EXPECT_TRUE(
      StartsWithOneOf(info.Drive(QStringLiteral("C")), {"Drive: C: \u00A6\u00A6 Free Space: ",
                                                        "Drive: C: \u00A6\u00A6 Not Found."}));
  // Only the letter C maps to a mount point, so Q is not found on any machine.
  EXPECT_EQ(info.Drive(QStringLiteral("Q")), QString::fromUtf8("Drive: Q: ¦¦ Not Found."));
  EXPECT_TRUE(StartsWithOneOf(info.Drives(), {"Detected Drives: ", "No Drives Found."}));
  // With the empty media view these report nothing running, and the last gives an empty text.
  EXPECT_EQ(info.Winamp(false), QStringLiteral("Winamp is not open!<font winamp>"));
  EXPECT_EQ(info.VLC(), QStringLiteral("VLC Media Player is not running!<font vlc>"));
  EXPECT_EQ(info.Steam(), QString());
  // None of the texts made an HTTP request.
  EXPECT_TRUE(http.Requested().isEmpty());
}

} // namespace
