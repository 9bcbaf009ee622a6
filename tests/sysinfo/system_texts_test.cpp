// Every system text from fixed facts: the examples and fallbacks of the
// rules written out as tables.

#include "sysinfo/USystemTexts.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a failing QString as its text.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// "¦¦" in the expected texts below stands for the separator.
QString T(const char *text) {
  // Reading the UTF-8 literal turns each "¦" into the one character U+00A6, which is how the built
  // texts hold it.
  return QString::fromUtf8(text);
}

// Bytes per megabyte; the memory cases give their byte figures as multiples of it.
constexpr std::uint64_t MB = 1048576;

// Zero gives an empty text. Parts with a count of zero are left out (86401 is one day and one
// second), and a count of one takes the singular. With two or more parts, the last one follows a
// comma and "and".
TEST(SystemTexts, LongDuration) {
  const std::pair<std::int64_t, const char *> cases[] = {
      {0, ""},
      {60, "1 minute"},
      {7200, "2 hours"},
      {7505, "2 hours, 5 minutes, and 5 seconds"},
      {86401, "1 day, and 1 second"},
      {90061, "1 day, 1 hour, 1 minute, and 1 second"},
      {2 * 86400 + 59, "2 days, and 59 seconds"},
  };
  for (const auto &[seconds, expected] : cases)
    EXPECT_EQ(LongDurationText(seconds), T(expected)) << seconds;
}

// The cases show vendor spaces trimmed and collapsed, and the vendors "Undefined" and
// "Manufacturer00" dropped. Zero sticks leave out both the count and the speed, and 1600 MHz shows
// as 1.60 GHz while 1000 MHz stays in MHz.
TEST(SystemTexts, MemoryModules) {
  struct TCase {
    std::optional<TMemoryModules> modules;
    const char *expected;
  };
  const TCase cases[] = {
      {TMemoryModules{"Kingston  Technology ", 2, 1600},
       "[Kingston Technology, 2 sticks] ¦¦ Speed: 1.60 GHz "},
      {TMemoryModules{"Undefined", 2, 800}, "[2 sticks] ¦¦ Speed: 800 MHz "},
      {TMemoryModules{"Manufacturer00", 0, 0}, ""},
      {TMemoryModules{"Samsung", 0, 1333}, "[Samsung] "},
      {TMemoryModules{"", 1, 1000}, "[1 sticks] ¦¦ Speed: 1000 MHz "},
      {TMemoryModules{"   ", 0, 0}, ""},
      {std::nullopt, ""},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(MemoryModuleText(c.modules), T(c.expected)) << c.expected;
}

TEST(SystemTexts, Memory) {
  struct TCase {
    // Given as load percent, total and available physical bytes, then total and available
    // page-file bytes. Used is total minus available, and above 1024 MB a figure turns to GB.
    TMemoryStatus memory;
    std::optional<TMemoryModules> modules;
    const char *expected;
  };
  // In the fourth case the used 1024 MB stays in MB, while the 1025 MB total rounds to 1000; over
  // 1024 that is 0.98, whole part 0, so 0.00 GB. A load of 0 omits the physical part even when
  // totals are known.
  const TCase cases[] = {
      // 8192 MB rounds to 8000, over 1024 is 7.8: the whole 7 is shown.
      {{75, 8192 * MB, 2048 * MB, 2048 * MB, 1536 * MB},
       TMemoryModules{"Kingston", 2, 1600},
       "Physical Mem Used: 6.00 GB / 7.00 GB (75%) [Kingston, 2 sticks] ¦¦ Speed: 1.60 GHz "
       "¦¦ Page File Memory Used: 512 MB / 2.00 GB"},
      {{40, 1000 * MB, 600 * MB, 0, 0},
       std::nullopt,
       "Physical Mem Used: 400 MB / 1000 MB (40%) ¦¦ Page File Memory Used: 0 MB / 0 MB"},
      // The unit boundaries: 1024 megabytes stay megabytes, 1025 become gigabytes.
      {{50, 1024 * MB, 0, 1025 * MB, 0},
       std::nullopt,
       "Physical Mem Used: 1024 MB / 1024 MB (50%) ¦¦ Page File Memory Used: 1.00 GB / 1.00 GB"},
      {{50, 1025 * MB, 1 * MB, 0, 0},
       std::nullopt,
       "Physical Mem Used: 1024 MB / 0.00 GB (50%) ¦¦ Page File Memory Used: 0 MB / 0 MB"},
      {{90, 16384 * MB, 1024 * MB, 0, 0},
       std::nullopt,
       "Physical Mem Used: 15.00 GB / 15.00 GB (90%) ¦¦ Page File Memory Used: 0 MB / 0 MB"},
      {{0, 8192 * MB, 2048 * MB, 1024 * MB, 0},
       std::nullopt,
       "Mem Usage Ommited (above 4 GB RAM not supported)¦¦ Page File Memory Used: 1024 MB / 1024 "
       "MB"},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(MemoryText(c.memory, c.modules), T(c.expected)) << c.expected;
  // With no memory facts at all, the page-file part still appears, at zero.
  EXPECT_EQ(
      MemoryText(std::nullopt, std::nullopt),
      T("Mem Usage Ommited (above 4 GB RAM not supported)¦¦ Page File Memory Used: 0 MB / 0 MB"));
}

// The facts are an overriding name, the system name, a 64-bit flag, the service pack, the memory
// and two times whose difference is the installed age. Memory stays in MB here, "(TM) " is
// dropped, and the age counts 365-day years (31536000 s).
TEST(SystemTexts, OperatingSystem) {
  const TMemoryStatus memory{75, 8192 * MB, 2048 * MB, 0, 0};
  struct TCase {
    TOperatingSystemFacts facts;
    const char *expected;
  };
  const TCase cases[] = {
      {{"", "Debian GNU/Linux 12 (bookworm)", true, 0, memory, 0, 0},
       "Debian GNU/Linux 12 (bookworm) [64 bit] ¦¦ Mem Used: 6144 MB / 8192 MB (75%)"},
      {{"", "Windows (TM) 7", false, 1, std::nullopt, 0, 0},
       "Windows 7 (Service Pack 1) ¦¦ Mem Usage Ommited (not supported)"},
      {{"My Box", "Debian", false, 2, std::nullopt, 0, 0},
       "My Box ¦¦ Mem Usage Ommited (not supported)"},
      {{"", "", false, 0, std::nullopt, 0, 0},
       "OS information unavailable ¦¦ Mem Usage Ommited (not supported)"},
      // 1 year, 2 days, 3 hours, 4 minutes and 5 seconds ago.
      {{"", "Debian", true, 0, memory, 1000, 1000 + 31536000 + 172800 + 10800 + 240 + 5},
       "Debian [64 bit] ¦¦ Mem Used: 6144 MB / 8192 MB (75%) ¦¦ Installed For: 1 years, 2 days, "
       "3h, 4m, and 5s."},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(OperatingSystemText(c.facts), T(c.expected)) << c.expected;
}

// Nameless devices are skipped even when they have a version, an empty version drops the driver
// part, and no named device gives the fallback.
TEST(SystemTexts, DisplayDevices) {
  EXPECT_EQ(DisplayDevicesText({{"Intel HD Graphics", "1.2"}, {"", "9"}, {"Tesla", ""}}),
            T("Display Device: Intel HD Graphics - Driver Version: 1.2 ¦¦ Display Device: Tesla"));
  EXPECT_EQ(DisplayDevicesText({}), T("Unable to detect display device"));
  EXPECT_EQ(DisplayDevicesText({{"", "1.0"}}), T("Unable to detect display device"));
}

// Each monitor is width, height, rate and a primary flag; the second argument is the index of the
// program's monitor. The primary comes first with its index and rate wherever it sits, and the
// others show index and size only. A single monitor leaves a trailing separator.
TEST(SystemTexts, Monitors) {
  EXPECT_EQ(MonitorsText({{1920, 1080, 60, true}, {1280, 1024, 75, false}}, 1),
            T("Detected Monitors: 2 ¦¦ Kivora is on monitor: 1 ¦¦ Primary: 1920x1080 (Num: 0) [60 "
              "Hz] ¦¦ Monitor 1: 1280x1024"));
  EXPECT_EQ(MonitorsText({{1280, 1024, 75, false}, {2560, 1440, 144, true}}, 0),
            T("Detected Monitors: 2 ¦¦ Kivora is on monitor: 0 ¦¦ Primary: 2560x1440 (Num: 1) "
              "[144 Hz] ¦¦ Monitor 0: 1280x1024"));
  EXPECT_EQ(MonitorsText({{1920, 1080, 60, true}}, 0),
            T("Detected Monitors: 1 ¦¦ Kivora is on monitor: 0 ¦¦ Primary: 1920x1080 (Num: 0) [60 "
              "Hz] ¦¦ "));
}

// Runs of spaces collapse, an empty vendor leaves just the model, and names that are blank after
// trimming give the fallback.
TEST(SystemTexts, Motherboard) {
  const std::pair<TBoardFact, const char *> cases[] = {
      {{"ASUSTeK COMPUTER INC.", "P8H61-M LE"}, "Motherboard: ASUStek Computer Inc. P8h61-m Le"},
      {{"", "X99  PRO"}, "Motherboard: X99 Pro"},
      {{"", ""}, "Unable to detect motherboard"},
      {{"  ", " "}, "Unable to detect motherboard"},
  };
  for (const auto &[board, expected] : cases)
    EXPECT_EQ(MotherboardText(board), T(expected)) << expected;
}

// Names are compared without case, so the lower-case repeat is dropped; a nameless entry is
// skipped.
TEST(SystemTexts, SoundDevicesEachNameOnce) {
  EXPECT_EQ(SoundDevicesText({{"Intel High Definition Audio Device", ""},
                              {"intel high definition audio device", ""},
                              {"USB Headset Device", ""},
                              {"", ""}}),
            T("Sound Devices: Intel HD Audio ¦¦ USB Headset"));
}

// The fact is minutes then percent: 125 minutes reads as 2 hours and 5 minutes.
TEST(SystemTexts, Battery) {
  EXPECT_EQ(BatteryText(TBatteryFact{125, 85}),
            T("Battery Life Remaining: 2 hours, and 5 minutes (85%)"));
  EXPECT_EQ(BatteryText(TBatteryFact{1, 3}), T("Battery Life Remaining: 1 minute (3%)"));
  EXPECT_EQ(BatteryText(std::nullopt), T("No battery power detected."));
}

// A bare letter gets a colon, and a trailing backslash goes. C in either case maps to the root,
// other letters to no mount point. A word becomes its upper-cased first letter. A path is its own
// label, and its mount point loses a trailing slash unless it is the root.
TEST(SystemTexts, DriveArguments) {
  const std::tuple<const char *, const char *, const char *> cases[] = {
      {"C", "C:", "/"},
      {"c:", "c:", "/"},
      {"c:\\", "C:", "/"},
      {"/", "/", "/"},
      {"/home/", "/home/", "/home"},
      {"D", "D:", ""},
      {"data", "D:", ""},
      {"", ":", ""},
  };
  for (const auto &[argument, label, mountPoint] : cases) {
    const TDriveArgument drive = ParseDriveArgument(T(argument));
    EXPECT_EQ(drive.label, T(label)) << argument;
    EXPECT_EQ(drive.mountPoint, T(mountPoint)) << argument;
  }
}

// Used is total minus free (100 − 10 = 90 GB); the third field is not shown. GB here is 1024³
// bytes.
TEST(SystemTexts, Drive) {
  const std::uint64_t GB = 1073741824;
  EXPECT_EQ(
      DriveText(T("C:"), TDriveSpace{10 * GB, 100 * GB, 9 * GB}),
      T("Drive: C: ¦¦ Free Space: 10.00 GB ¦¦ Used Space: 90.00 GB ¦¦ Total Space: 100.00 GB."));
  EXPECT_EQ(
      DriveText(T("/boot"), TDriveSpace{GB / 4, GB / 2, GB / 4}),
      T("Drive: /boot ¦¦ Free Space: 0.25 GB ¦¦ Used Space: 0.25 GB ¦¦ Total Space: 0.50 GB."));
  EXPECT_EQ(DriveText(T("D:"), std::nullopt), T("Drive: D: ¦¦ Not Found."));
}

// Mount points are sorted. A nameless disk is skipped, and an empty interface drops the " - "
// part. With no mount points the fallback replaces everything, disks included.
TEST(SystemTexts, Drives) {
  EXPECT_EQ(DrivesText({T("/home"), T("/")}, {{"Samsung SSD", "NVMe"}, {"", "SCSI"}, {"Disk", ""}}),
            T("Detected Drives: /, /home ¦¦ Disk Drives: Samsung SSD - NVMe ¦¦ Disk"));
  EXPECT_EQ(DrivesText({T("/")}, {{"", "SCSI"}}), T("Detected Drives: /"));
  EXPECT_EQ(DrivesText({}, {{"Disk", "SCSI"}}), T("No Drives Found."));
}

} // namespace
