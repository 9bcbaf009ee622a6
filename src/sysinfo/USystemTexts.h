#pragma once
// The system texts users post into a room, each formed from fixed facts so
// that every format can be checked without the machine: operating system,
// memory and modules, display devices, monitors, main board, sound devices,
// battery, one drive and all drives. Items are joined with "¦¦" (the two
// bytes A6 A6 on the wire); each text has its own fallback.

#include "platform/USystemFacts.h"

#include <QString>

#include <cstdint>
#include <optional>

// The separator between the items of a text.
extern const QString kSysInfoSeparator; // "¦¦"

// "2 hours, 5 minutes, and 5 seconds"; empty for 0.
QString LongDurationText(std::int64_t seconds);

// "[maker, 2 sticks] ¦¦ Speed: 1600 MHz ", or empty without module records.
QString MemoryModuleText(const std::optional<TMemoryModules> &modules);
// "Physical Mem Used: ... ¦¦ Page File Memory Used: ...".
QString MemoryText(const std::optional<TMemoryStatus> &memory,
                   const std::optional<TMemoryModules> &modules);

struct TOperatingSystemFacts {
  QString overrideText; // the user's own name for the system
  QString productName;  // empty: "OS information unavailable"
  bool is64Bit = false;
  int servicePack = 0;
  std::optional<TMemoryStatus> memory;
  std::int64_t installTime = 0; // seconds since 1970, 0 when unknown
  std::int64_t now = 0;
};
// "<name> [64 bit] ¦¦ Mem Used: u MB / t MB (l%) ¦¦ Installed For: ...".
QString OperatingSystemText(const TOperatingSystemFacts &facts);

// "Display Device: <name> - Driver Version: <v> ¦¦ ..." or
// "Unable to detect display device".
QString DisplayDevicesText(const QList<TDeviceFact> &devices);
// "Detected Monitors: n ¦¦ Kivora is on monitor: n ¦¦ Primary: WxH (Num: n)
// [r Hz] ¦¦ Monitor n: WxH ¦¦ ..."; monitors are numbered from 0.
QString MonitorsText(const QList<TMonitorFact> &monitors, int roomWindowMonitor);
// "Motherboard: <Title Cased maker and product>" or "Unable to detect motherboard".
QString MotherboardText(const TBoardFact &board);
// "Sound Devices: a ¦¦ b", each name once.
QString SoundDevicesText(const QList<TDeviceFact> &devices);
// "Battery Life Remaining: <duration> (p%)" or "No battery power detected.".
QString BatteryText(const std::optional<TBatteryFact> &battery);

// Which mount point a drive argument names: "C" or "C:" (any case) is "/",
// an argument starting with "/" names that mount point, anything else none.
// label is what the text shows for the drive.
struct TDriveArgument {
  QString label;
  QString mountPoint; // empty: not a drive
};
TDriveArgument ParseDriveArgument(const QString &argument);
// "Drive: C: ¦¦ Free Space: x.xx GB ¦¦ Used Space: x.xx GB ¦¦ Total Space:
// x.xx GB." or "Drive: <label> ¦¦ Not Found.".
QString DriveText(const QString &label, const std::optional<TDriveSpace> &space);
// "Detected Drives: /, /home ¦¦ Disk Drives: model - bus ¦¦ ..." or "No Drives Found.".
QString DrivesText(const QStringList &mountPoints, const QList<TDiskFact> &disks);
