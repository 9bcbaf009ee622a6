/*
 * Gathers hardware and system facts by reading text and binary files under a root folder (proc,
 * sys, etc and udev's hardware database), plus UPower on the system bus, statvfs, statx and the Qt
 * screens. Small helpers in the unnamed namespace handle bounded reads, path joining,
 * little-endian words, SMBIOS strings, hardware-database lookups and mount-field unescaping. The
 * public readers build on them, and TLinuxSystemFacts forwards each method to a reader with its
 * stored root_. Nothing is cached, so every call reads the files again. The battery tries UPower
 * before sysfs, and the drive space checks the mount list before calling statvfs.
 */
#include "platform/USystemFacts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>
#include <QSysInfo>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

namespace {

// Returns at most limit bytes, and an empty array when the file cannot be opened, so callers
// cannot tell an unreadable file from an empty one.
QByteArray ReadSmall(const QString &path, qint64 limit = 65536) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.read(limit);
}

// Sysfs and proc values end with a newline, which the trim removes; only the first 4096 bytes are
// looked at.
QString ReadLine(const QString &path) {
  return QString::fromUtf8(ReadSmall(path, 4096)).trimmed();
}

// Trailing slashes of root are dropped before joining, so root "/" with "proc/meminfo" gives
// "/proc/meminfo", and "/tmp/tree/" gives "/tmp/tree/proc/meminfo".
QString Under(const QString &root, const QString &path) {
  QString base = root;
  while (base.endsWith(u'/'))
    base.chop(1);
  return base + u'/' + path;
}

// Little-endian 16-bit value at offset, or 0 when either byte lies outside data; bytes 0x00 0x20
// give 0x2000.
std::uint16_t Word(const QByteArray &data, int offset) {
  if (offset + 1 >= data.size())
    return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[offset]) |
                                    (static_cast<std::uint8_t>(data[offset + 1]) << 8));
}

// String number n (1-based) of an SMBIOS record: the strings follow the
// formatted part, each ending with a zero byte.
QString SmbiosString(const QByteArray &record, int number) {
  // Byte 1 of an SMBIOS record is the length of its formatted part, so the string area starts at
  // that offset.
  if (number < 1 || record.size() < 2)
    return {};
  qsizetype at = static_cast<std::uint8_t>(record[1]);
  for (int i = 1; at < record.size(); ++i) {
    const qsizetype end = record.indexOf('\0', at);
    if (end < 0)
      return {};
    if (i == number)
      return QString::fromLatin1(record.mid(at, end - at)).trimmed();
    // An empty string met before reaching number is the set's terminator, so a number past the
    // last string yields an empty text.
    if (end == at)
      return {}; // the double zero that ends the strings
    at = end + 1;
  }
  return {};
}

// "0x8086" -> "8086" in upper case, four digits.
QString PciId(const QString &text) {
  // "0x10de" becomes "10DE"; a short id such as "1af" is padded to "01AF" so it lines up with the
  // hardware database keys.
  QString id = text.trimmed();
  if (id.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    id = id.mid(2);
  return id.toUpper().rightJustified(4, u'0');
}

// Vendor and model names of the udev hardware database's text files, looked
// up only for the keys asked for.
QHash<QString, QString> HwdbNames(const QString &root, const QSet<QString> &keys) {
  // Keys are upper-cased hardware-database match lines such as "PCI:V000010DE*"; no files are
  // opened when nothing is asked for.
  QHash<QString, QString> names;
  if (keys.isEmpty())
    return names;
  for (const QString &folder :
       {QStringLiteral("usr/lib/udev/hwdb.d"), QStringLiteral("lib/udev/hwdb.d"),
        QStringLiteral("etc/udev/hwdb.d")}) {
    // Folders are searched in the listed order and files by name; since only the first value per
    // key is stored, an earlier file wins over a later one.
    const QDir dir(Under(root, folder));
    for (const QString &name : dir.entryList({QStringLiteral("*.hwdb")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (!file.open(QIODevice::ReadOnly))
        continue;
      QString current;
      while (!file.atEnd()) {
        // Lines longer than 4096 bytes come back in pieces and would not match a key.
        const QByteArray line = file.readLine(4096).trimmed();
        // A "pci:" match line opens a block; current is cleared when the key was not asked for, so
        // the properties that follow are ignored.
        if (line.startsWith("pci:")) {
          const QString key = QString::fromLatin1(line).toUpper();
          current = keys.contains(key) ? key : QString();
        } else if (!current.isEmpty() && (line.startsWith("ID_MODEL_FROM_DATABASE=") ||
                                          line.startsWith("ID_VENDOR_FROM_DATABASE="))) {
          // Whichever of the two database properties appears first under a wanted key is stored
          // for it.
          const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1)).trimmed();
          if (!names.contains(current))
            names.insert(current, value);
        } else if (line.isEmpty()) {
          current.clear();
        }
      }
    }
  }
  return names;
}

QString DecodeMountField(const QString &field) {
  // /proc/self/mounts writes blank, tab, newline and backslash as octal escapes.
  QString out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    bool ok = false;
    // An escape is a backslash and three octal digits: "/mnt/my\040disk" decodes to "/mnt/my
    // disk".
    const int code = field[i] == u'\\' ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
    if (ok && i + 3 < field.size()) {
      out += QChar(code);
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

} // namespace

// Example: MemTotal 16000000 kB and MemAvailable 4000000 kB give 16384000000 and 4096000000 bytes
// and a load of round(100 × 12/16) = 75.
std::optional<TMemoryStatus> ParseMemInfo(const QString &meminfo) {
  // Only the five figures the texts use; "Name:   12345 kB" per line.
  enum { Total, Available, Free, SwapTotal, SwapFree, Count };
  static const QLatin1StringView kKeys[Count] = {
      QLatin1StringView("MemTotal"), QLatin1StringView("MemAvailable"),
      QLatin1StringView("MemFree"), QLatin1StringView("SwapTotal"), QLatin1StringView("SwapFree")};
  // Each figure is optional so that a missing line can be told from a zero one.
  std::optional<std::uint64_t> kib[Count];
  for (const QStringView line : QStringView(meminfo).tokenize(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
      continue;
    const QStringView key = line.left(colon).trimmed();
    for (int i = 0; i < Count; ++i) {
      if (key != kKeys[i])
        continue;
      QStringView value = line.mid(colon + 1).trimmed();
      // The value is cut at the first blank to drop the " kB" unit.
      const qsizetype blank = value.indexOf(u' ');
      if (blank >= 0)
        value = value.left(blank);
      bool ok = false;
      const std::uint64_t number = value.toULongLong(&ok);
      if (ok)
        kib[i] = number;
    }
  }
  // Without MemTotal no figure can be related to the whole, so nothing is returned.
  if (!kib[Total])
    return std::nullopt;
  TMemoryStatus status;
  status.totalPhysical = *kib[Total] * 1024;
  // MemAvailable is preferred; MemFree stands in when it is absent, and 0 when both are.
  const std::uint64_t available = kib[Available] ? *kib[Available] : kib[Free].value_or(0);
  // The clamp keeps the subtraction in the load formula from wrapping below zero.
  status.availablePhysical = std::min(available * 1024, status.totalPhysical);
  status.totalPageFile = kib[SwapTotal].value_or(0) * 1024;
  status.availablePageFile = std::min(kib[SwapFree].value_or(0) * 1024, status.totalPageFile);
  // With a total of 0 the load stays 0 instead of dividing by zero.
  if (status.totalPhysical > 0)
    status.loadPercent = static_cast<int>(
        std::lround(100.0 * double(status.totalPhysical - status.availablePhysical) /
                    double(status.totalPhysical)));
  return status;
}

std::optional<TMemoryStatus> ReadMemoryStatus(const QString &root) {
  // An unreadable or empty file yields nothing rather than a status of zeros.
  const QByteArray text = ReadSmall(Under(root, QStringLiteral("proc/meminfo")));
  if (text.isEmpty())
    return std::nullopt;
  return ParseMemInfo(QString::fromLatin1(text));
}

// The record must be type 17 and its formatted part at least 0x18 bytes long, so that the speed
// word at 0x15–0x16 and the maker's string number at 0x17 both exist.
bool ParseMemoryDevice(const QByteArray &record, QString &manufacturer, int &speedMhz) {
  // Type 17, at least the SMBIOS 2.3 layout (speed at 0x15, maker at 0x17).
  if (record.size() < 0x18 || static_cast<std::uint8_t>(record[0]) != 17 ||
      static_cast<std::uint8_t>(record[1]) < 0x18)
    return false;
  const std::uint16_t size = Word(record, 0x0C);
  if (size == 0)
    return false; // an empty slot
  const std::uint16_t speed = Word(record, 0x15);
  // 0xFFFF marks an unknown speed and is reported as 0, as is 0 itself.
  speedMhz = speed == 0xFFFF ? 0 : speed;
  manufacturer = SmbiosString(record, static_cast<std::uint8_t>(record[0x17]));
  return true;
}

std::optional<TMemoryModules> ReadMemoryModules(const QString &root) {
  // Each record is a folder named "17-N" holding a "raw" file with the binary record.
  const QDir entries(Under(root, QStringLiteral("sys/firmware/dmi/entries")));
  const QStringList records =
      entries.entryList({QStringLiteral("17-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  if (records.isEmpty())
    return std::nullopt;
  QStringList sorted = records;
  // Sorting by the number after "17-" keeps "17-10" after "17-2", where name order would put it
  // first.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString &a, const QString &b) { return a.mid(3).toInt() < b.mid(3).toInt(); });
  TMemoryModules modules;
  for (const QString &name : sorted) {
    QString manufacturer;
    int speed = 0;
    if (!ParseMemoryDevice(ReadSmall(entries.filePath(name + QStringLiteral("/raw")), 4096),
                           manufacturer, speed))
      continue;
    // The first installed module in that order supplies the maker and the speed; later ones only
    // raise the count.
    if (modules.count == 0) {
      modules.manufacturer = manufacturer;
      modules.speedMhz = speed;
    }
    ++modules.count;
  }
  // When every record is an empty slot, the result has a count of 0 rather than being absent.
  return modules;
}

TBoardFact ReadBoard(const QString &root) {
  const QString dmi = Under(root, QStringLiteral("sys/class/dmi/id/"));
  // Either field is empty when its file cannot be read.
  return {ReadLine(dmi + QStringLiteral("board_vendor")),
          ReadLine(dmi + QStringLiteral("board_name"))};
}

// Works in two passes: it collects the matching devices first, so the hardware database files are
// scanned once for all of them, and then builds each name.
QList<TDeviceFact> ReadPciDevices(const QString &root, const QStringList &classPrefixes) {
  struct TFound {
    QString path, vendor, device;
  };
  QList<TFound> found;
  const QDir devices(Under(root, QStringLiteral("sys/bus/pci/devices")));
  for (const QString &name :
       devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    const QString path = devices.filePath(name);
    // A class file reads like "0x030000"; after dropping "0X" it is "030000", which the prefix
    // "03" matches.
    QString cls = ReadLine(path + QStringLiteral("/class")).toUpper();
    if (cls.startsWith(QLatin1String("0X")))
      cls = cls.mid(2);
    if (std::none_of(classPrefixes.begin(), classPrefixes.end(),
                     [&cls](const QString &p) { return cls.startsWith(p); }))
      continue;
    found.append({path, PciId(ReadLine(path + QStringLiteral("/vendor"))),
                  PciId(ReadLine(path + QStringLiteral("/device")))});
  }
  QSet<QString> keys;
  for (const TFound &f : found) {
    // Both keys are spelled as upper-cased database match lines, for example "PCI:V000010DE*" for
    // the vendor and "PCI:V000010DED00002484*" for the model.
    keys.insert(QStringLiteral("PCI:V0000%1*").arg(f.vendor));
    keys.insert(QStringLiteral("PCI:V0000%1D0000%2*").arg(f.vendor, f.device));
  }
  const QHash<QString, QString> names = HwdbNames(root, keys);
  QList<TDeviceFact> result;
  for (const TFound &f : found) {
    TDeviceFact fact;
    const QString vendor = names.value(QStringLiteral("PCI:V0000%1*").arg(f.vendor));
    const QString model =
        names.value(QStringLiteral("PCI:V0000%1D0000%2*").arg(f.vendor, f.device));
    // The name is vendor plus model, the model alone, the sysfs label, or at last "PCI device
    // 10DE:2484".
    if (!model.isEmpty())
      fact.name = vendor.isEmpty() ? model : vendor + u' ' + model;
    else
      fact.name = ReadLine(f.path + QStringLiteral("/label"));
    if (fact.name.isEmpty())
      fact.name = QStringLiteral("PCI device %1:%2").arg(f.vendor, f.device);
    // The last component of the driver link's target is the module name; its version file is read
    // under root_, and the version stays empty when the file is absent.
    const QString driver =
        QFileInfo(QFileInfo(f.path + QStringLiteral("/driver")).symLinkTarget()).fileName();
    if (!driver.isEmpty())
      fact.driverVersion =
          ReadLine(Under(root, QStringLiteral("sys/module/%1/version").arg(driver)));
    result.append(fact);
  }
  return result;
}

QStringList ReadAlsaCardNames(const QString &root) {
  // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" then a line of detail.
  QStringList names;
  const QString text =
      QString::fromUtf8(ReadSmall(Under(root, QStringLiteral("proc/asound/cards"))));
  // Only the first line of each card contains "]: ", so its detail lines are skipped; without " -
  // " the whole rest of the line is the name.
  for (const QString &line : text.split(u'\n')) {
    const qsizetype bracket = line.indexOf(QLatin1String("]: "));
    if (bracket < 0)
      continue;
    const QString rest = line.mid(bracket + 3);
    const qsizetype dash = rest.indexOf(QLatin1String(" - "));
    const QString name = (dash >= 0 ? rest.mid(dash + 3) : rest).trimmed();
    if (!name.isEmpty())
      names.append(name);
  }
  return names;
}

std::optional<TBatteryFact> ReadPowerSupplyBattery(const QString &root) {
  const QDir supplies(Under(root, QStringLiteral("sys/class/power_supply")));
  // Supplies are tried in name order, and the first that passes every check is returned.
  for (const QString &name :
       supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    const QString path = supplies.filePath(name) + u'/';
    if (ReadLine(path + QStringLiteral("type")) != QLatin1String("Battery"))
      continue;
    // A mouse's or a headset's battery says "Device": only the machine's own
    // (scope "System", or no scope at all) counts.
    if (QFile::exists(path + QStringLiteral("scope")) &&
        ReadLine(path + QStringLiteral("scope")) != QLatin1String("System"))
      continue;
    // A battery without a "present" file counts as present.
    if (QFile::exists(path + QStringLiteral("present")) &&
        ReadLine(path + QStringLiteral("present")) != QLatin1String("1"))
      continue;
    TBatteryFact battery;
    // toInt gives 0 when capacity is missing or not a number.
    battery.percentRemaining = ReadLine(path + QStringLiteral("capacity")).toInt();
    // The run time left: stored energy over the power drawn (or charge over
    // current), only while discharging.
    if (ReadLine(path + QStringLiteral("status")) == QLatin1String("Discharging")) {
      // Both pairs share a unit prefix, so each ratio is in hours: 30000000 over 15000000 is 2
      // hours, that is 120 minutes.
      double stored = ReadLine(path + QStringLiteral("energy_now")).toDouble();
      double rate = ReadLine(path + QStringLiteral("power_now")).toDouble();
      if (stored <= 0 || rate <= 0) {
        stored = ReadLine(path + QStringLiteral("charge_now")).toDouble();
        rate = ReadLine(path + QStringLiteral("current_now")).toDouble();
      }
      if (stored > 0 && rate > 0)
        battery.minutesRemaining = static_cast<int>(stored / rate * 60.0);
    }
    // A battery that is charging or full is still returned, with 0 minutes remaining.
    return battery;
  }
  return std::nullopt;
}

QStringList ReadMountPoints(const QString &root) {
  QStringList points;
  // Fields are source, mount point and type; reads are capped at 1 MiB.
  const QString text =
      QString::fromUtf8(ReadSmall(Under(root, QStringLiteral("proc/self/mounts")), 1 << 20));
  for (const QString &line : text.split(u'\n')) {
    const QStringList fields = line.split(u' ');
    // Only sources under /dev count, which leaves out proc, tmpfs and similar file systems.
    if (fields.size() < 3 || !fields[0].startsWith(QLatin1String("/dev/")))
      continue;
    const QString point = DecodeMountField(fields[1]);
    // A point mounted more than once is listed once.
    if (!points.contains(point))
      points.append(point);
  }
  std::sort(points.begin(), points.end());
  return points;
}

QList<TDiskFact> ReadDisks(const QString &root) {
  QList<TDiskFact> disks;
  const QDir block(Under(root, QStringLiteral("sys/block")));
  for (const QString &name :
       block.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    // Loop, RAM, zram and device-mapper entries are virtual and are skipped.
    if (name.startsWith(QLatin1String("loop")) || name.startsWith(QLatin1String("ram")) ||
        name.startsWith(QLatin1String("zram")) || name.startsWith(QLatin1String("dm-")))
      continue;
    const QString path = block.filePath(name);
    TDiskFact disk;
    disk.model = ReadLine(path + QStringLiteral("/device/model"));
    // Both canonical paths are joined so that "/usb" in either one marks the disk as USB; that
    // test comes first, so a USB "sd" disk reads as USB, not SCSI.
    const QString devicePath = QFileInfo(path + QStringLiteral("/device")).canonicalFilePath() +
                               QFileInfo(path).canonicalFilePath();
    if (devicePath.contains(QLatin1String("/usb")))
      disk.interfaceType = QStringLiteral("USB");
    else if (name.startsWith(QLatin1String("nvme")))
      disk.interfaceType = QStringLiteral("NVMe");
    else if (name.startsWith(QLatin1String("sd")) || name.startsWith(QLatin1String("sr")))
      disk.interfaceType = QStringLiteral("SCSI");
    else if (name.startsWith(QLatin1String("hd")))
      disk.interfaceType = QStringLiteral("IDE");
    else if (name.startsWith(QLatin1String("vd")))
      disk.interfaceType = QStringLiteral("Virtio");
    // A disk of any other name is listed with an empty interface type.
    disks.append(disk);
  }
  return disks;
}

std::optional<TBatteryFact> ReadUPowerBattery(int timeoutMs) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected())
    return std::nullopt;
  // The display device is UPower's combined power source; GetAll returns its properties as a
  // string-to-variant map.
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.UPower"),
      QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
  call << QStringLiteral("org.freedesktop.UPower.Device");
  // The call blocks without running the event loop for at most timeoutMs.
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
  // Type 2 is a battery.
  if (!properties.value(QStringLiteral("IsPresent")).toBool() ||
      properties.value(QStringLiteral("Type")).toUInt() != 2)
    return std::nullopt;
  TBatteryFact battery;
  // TimeToEmpty is in seconds and is cut down to whole minutes.
  battery.minutesRemaining =
      static_cast<int>(properties.value(QStringLiteral("TimeToEmpty")).toLongLong() / 60);
  battery.percentRemaining =
      static_cast<int>(std::lround(properties.value(QStringLiteral("Percentage")).toDouble()));
  return battery;
}

TMachineFacts ReadOperatingSystem(const QString &root) {
  TMachineFacts facts;
  // os-release under etc takes precedence, and the copy under usr/lib is read only when it is
  // missing or empty.
  QByteArray osRelease = ReadSmall(Under(root, QStringLiteral("etc/os-release")));
  if (osRelease.isEmpty())
    osRelease = ReadSmall(Under(root, QStringLiteral("usr/lib/os-release")));
  ParseOsRelease(QString::fromUtf8(osRelease), facts);
  // The running CPU's architecture name decides the word size: "x86_64" and "arm64" both contain
  // "64".
  facts.os64Bit = QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64"));
  return facts;
}

TLinuxSystemFacts::TLinuxSystemFacts(QString root) : root_(std::move(root)) {}

std::optional<TMemoryStatus> TLinuxSystemFacts::Memory() {
  return ReadMemoryStatus(root_);
}

std::optional<TMemoryModules> TLinuxSystemFacts::MemoryModules() {
  return ReadMemoryModules(root_);
}

QList<TDeviceFact> TLinuxSystemFacts::DisplayDevices() {
  return ReadPciDevices(root_, {QStringLiteral("03")});
}

QList<TDeviceFact> TLinuxSystemFacts::SoundDevices() {
  // The sound cards by the names the sound system gives them (USB devices
  // included); the PCI sound devices where it lists none.
  QList<TDeviceFact> devices;
  for (const QString &name : ReadAlsaCardNames(root_))
    devices.append({name, {}});
  if (devices.isEmpty())
    devices = ReadPciDevices(root_, {QStringLiteral("0401"), QStringLiteral("0403")});
  return devices;
}

TBoardFact TLinuxSystemFacts::Board() {
  return ReadBoard(root_);
}

std::optional<TBatteryFact> TLinuxSystemFacts::Battery() {
  // UPower is asked first, for at most 500 ms; sysfs answers when UPower is absent, does not
  // answer in time or has no battery.
  if (std::optional<TBatteryFact> battery = ReadUPowerBattery(500))
    return battery;
  return ReadPowerSupplyBattery(root_);
}

std::optional<TDriveSpace> TLinuxSystemFacts::DriveSpace(const QString &mountPoint) {
  // Only exact mount points pass, because statvfs on any other path would report the file system
  // that contains it.
  if (!ReadMountPoints(root_).contains(mountPoint))
    return std::nullopt;
  struct statvfs fs {};
  // statvfs is given mountPoint itself, not a path under root_.
  if (::statvfs(QFile::encodeName(mountPoint).constData(), &fs) != 0)
    return std::nullopt;
  TDriveSpace space;
  // Block counts are multiplied by the fragment size; f_bfree includes blocks reserved for the
  // superuser, f_bavail only those open to other users.
  space.totalBytes = std::uint64_t(fs.f_blocks) * fs.f_frsize;
  space.freeBytes = std::uint64_t(fs.f_bfree) * fs.f_frsize;
  space.freeToUserBytes = std::uint64_t(fs.f_bavail) * fs.f_frsize;
  return space;
}

QStringList TLinuxSystemFacts::MountPoints() {
  return ReadMountPoints(root_);
}

QList<TDiskFact> TLinuxSystemFacts::Disks() {
  return ReadDisks(root_);
}

QList<TMonitorFact> TLinuxSystemFacts::Monitors() {
  QList<TMonitorFact> monitors;
  // Screens exist only under a QGuiApplication, so without one the list is empty.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return monitors;
  const QScreen *primary = QGuiApplication::primaryScreen();
  for (const QScreen *screen : QGuiApplication::screens()) {
    // The screen size is in device-independent pixels; scaling by the pixel ratio gives physical
    // pixels, for example 1280×720 at 1.5 becomes 1920×1080.
    const QSize size = screen->size() * screen->devicePixelRatio();
    monitors.append({size.width(), size.height(),
                     static_cast<int>(std::lround(screen->refreshRate())), screen == primary});
  }
  return monitors;
}

TMachineFacts TLinuxSystemFacts::OperatingSystem() {
  return ReadOperatingSystem(root_);
}

std::int64_t TLinuxSystemFacts::InstallTime() {
#ifdef STATX_BTIME
  // This is the birth time of the root_ folder; it stays 0 when the headers lack STATX_BTIME or
  // the file system does not record it.
  struct statx info {};
  if (::statx(AT_FDCWD, QFile::encodeName(root_).constData(), 0, STATX_BTIME, &info) == 0 &&
      (info.stx_mask & STATX_BTIME))
    return info.stx_btime.tv_sec;
#endif
  return 0;
}
