#pragma once
// Facts about this machine's hardware and its figures, beside the machine
// facts of the sign-in: memory and swap, the memory modules, the main board,
// the display and sound devices, the battery, mounted file systems and disks,
// the monitors and the date the system was installed.
//
// Each reader takes a root folder ("/" on a running system) so that a small
// tree of files stands in for /proc and /sys in tests. TSystemFacts is the one
// adapter the texts read; TLinuxSystemFacts reads the running system.
// Every fact that cannot be read is empty, zero or absent.

#include "platform/UMachineFacts.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct TMemoryStatus {
  int loadPercent = 0;
  std::uint64_t totalPhysical = 0; // bytes
  std::uint64_t availablePhysical = 0;
  std::uint64_t totalPageFile = 0; // swap
  std::uint64_t availablePageFile = 0;
};

// The memory modules: the first module's maker and speed, and how many there are.
struct TMemoryModules {
  QString manufacturer;
  int count = 0;
  int speedMhz = 0;
};

// A display or sound device.
struct TDeviceFact {
  QString name;
  QString driverVersion;
};

struct TBoardFact {
  QString manufacturer;
  QString product;
};

struct TBatteryFact {
  int minutesRemaining = 0;
  int percentRemaining = 0;
};

struct TDriveSpace {
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t freeToUserBytes = 0;
};

struct TDiskFact {
  QString model;
  QString interfaceType;
};

struct TMonitorFact {
  int width = 0;
  int height = 0;
  int refreshHz = 0;
  bool primary = false;
};

class TSystemFacts {
public:
  virtual ~TSystemFacts() = default;
  virtual std::optional<TMemoryStatus> Memory() = 0;
  // Nothing when the module records cannot be read.
  virtual std::optional<TMemoryModules> MemoryModules() = 0;
  virtual QList<TDeviceFact> DisplayDevices() = 0;
  virtual QList<TDeviceFact> SoundDevices() = 0;
  virtual TBoardFact Board() = 0;
  virtual std::optional<TBatteryFact> Battery() = 0;
  // The space of the file system mounted at mountPoint; nothing when no file
  // system is mounted exactly there.
  virtual std::optional<TDriveSpace> DriveSpace(const QString &mountPoint) = 0;
  // Mount points of real (block-device) file systems.
  virtual QStringList MountPoints() = 0;
  virtual QList<TDiskFact> Disks() = 0;
  // In the order of the desktop's screens.
  virtual QList<TMonitorFact> Monitors() = 0;
  // The operating system's product name, version name and word size.
  virtual TMachineFacts OperatingSystem() = 0;
  // Seconds since 1970 when the root file system was created; 0 when unknown.
  virtual std::int64_t InstallTime() = 0;
};

// ---- readers of a root folder (for fixture trees and the running system)

// /proc/meminfo: MemTotal, MemAvailable, SwapTotal, SwapFree; the load is the
// used share of physical memory in whole percent.
std::optional<TMemoryStatus> ParseMemInfo(const QString &meminfo);
std::optional<TMemoryStatus> ReadMemoryStatus(const QString &root);
// SMBIOS memory-device records (type 17) under sys/firmware/dmi/entries.
// Only installed modules (size not 0) count. Nothing when no records exist.
std::optional<TMemoryModules> ReadMemoryModules(const QString &root);
// The maker and speed of one raw type-17 record; false when it is no
// installed module.
bool ParseMemoryDevice(const QByteArray &record, QString &manufacturer, int &speedMhz);
// sys/class/dmi/id/board_vendor and board_name.
TBoardFact ReadBoard(const QString &root);
// PCI devices under sys/bus/pci/devices whose class starts with one of the
// given prefixes ("03" display, "0401"/"0403" sound), named from the udev
// hardware database files (usr/lib/udev/hwdb.d, etc/udev/hwdb.d) or the
// device's label; the driver version from sys/module/<driver>/version.
QList<TDeviceFact> ReadPciDevices(const QString &root, const QStringList &classPrefixes);
// Sound cards as ALSA names them (proc/asound/cards), beside the PCI ones.
QStringList ReadAlsaCardNames(const QString &root);
// The first of the machine's batteries under sys/class/power_supply (type
// "Battery", present, scope "System" or none; a peripheral's is skipped).
std::optional<TBatteryFact> ReadPowerSupplyBattery(const QString &root);
// Mount points of proc/self/mounts whose source is a device under /dev,
// each once, sorted.
QStringList ReadMountPoints(const QString &root);
// Whole disks under sys/block (not loop, ram, zram or partitions) with their
// model and the bus they hang on ("SCSI", "NVMe", "IDE", "USB", "Virtio").
QList<TDiskFact> ReadDisks(const QString &root);

// etc/os-release (else usr/lib/os-release) and the word size of this system.
TMachineFacts ReadOperatingSystem(const QString &root);

// The running system: the readers over "/", UPower on the system bus for the
// battery, statvfs for the space, the desktop's screens for the monitors.
class TLinuxSystemFacts : public TSystemFacts {
public:
  explicit TLinuxSystemFacts(QString root = QStringLiteral("/"));
  std::optional<TMemoryStatus> Memory() override;
  std::optional<TMemoryModules> MemoryModules() override;
  QList<TDeviceFact> DisplayDevices() override;
  QList<TDeviceFact> SoundDevices() override;
  TBoardFact Board() override;
  std::optional<TBatteryFact> Battery() override;
  std::optional<TDriveSpace> DriveSpace(const QString &mountPoint) override;
  QStringList MountPoints() override;
  QList<TDiskFact> Disks() override;
  QList<TMonitorFact> Monitors() override;
  TMachineFacts OperatingSystem() override;
  std::int64_t InstallTime() override;

private:
  QString root_;
};

// The battery as UPower's display device reports it; nothing without UPower,
// without a battery, or when the bus does not answer within timeoutMs.
std::optional<TBatteryFact> ReadUPowerBattery(int timeoutMs);
