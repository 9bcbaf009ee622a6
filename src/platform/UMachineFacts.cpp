/*
 * Gathers facts about the machine from /proc, /sys, udev's data files, os-release and CPUID, and
 * fills the structs the header declares. Every file is read through ReadSmallFile, which caps the
 * size and turns a missing or unreadable file into empty text, so each fact falls back to empty or
 * zero instead of failing. /proc/cpuinfo text goes through ReadCpuInfoText, and both processor
 * parsers use its first-block values and counts. The root disk serial is found by walking from the
 * root file system's device number through sysfs to its disk. The parsers take text as arguments,
 * so known inputs can be fed to them.
 */
#include "platform/UMachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Reads at most limit bytes (64 KiB by default); a file that cannot be opened gives an empty
// array, the same as an empty file.
QByteArray ReadSmallFile(const QString &path, qint64 limit = 65536) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.read(limit);
}

// For one-value sysfs files: up to 4 KiB, decoded as UTF-8, with the trailing newline trimmed.
QString ReadLineFile(const QString &path) {
  return QString::fromUtf8(ReadSmallFile(path, 4096)).trimmed();
}

// Values of "key : value" lines of the first processor block and the count of
// processor blocks, distinct physical ids included.
struct TCpuInfo {
  // Keys are lower-cased and values trimmed.
  QHash<QString, QString> first;
  int processors = 0;
  QSet<QString> physicalIds;
};

// Only the first processor block records keys: once the second "processor" line is counted, no new
// keys are taken. Lines before the first processor line count as part of the first block. Example:
// two blocks, each with "cpu cores : 4" and "physical id : 0", give processors 2, one physical id
// and first["cpu cores"] = "4".
TCpuInfo ReadCpuInfoText(const QString &text) {
  TCpuInfo info;
  for (const QString &line : text.split(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
      continue;
    const QString key = line.left(colon).trimmed().toLower();
    const QString value = line.mid(colon + 1).trimmed();
    if (key == u"processor")
      ++info.processors;
    if (key == u"physical id")
      info.physicalIds.insert(value);
    if (info.processors <= 1 && !info.first.contains(key))
      info.first.insert(key, value);
  }
  return info;
}

// Text that is not a whole integer, a missing key included, gives 0.
int ToInt(const QString &text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

// sysfs frequencies are in kHz, and the division truncates: 2400000 gives 2400. Unreadable,
// non-numeric or non-positive values give 0.
int KhzFileToMhz(const QString &path) {
  bool ok = false;
  const qint64 khz = ReadLineFile(path).toLongLong(&ok);
  return ok && khz > 0 ? static_cast<int>(khz / 1000) : 0;
}

// The disk below a block device: a partition's parent, or for a mapped device
// (LVM, encryption) the disk below its first underlying device.
QString DiskOfBlockDevice(QString sysPath, int depth = 0) {
  // Gives up with an empty result on an empty path or after five levels of stacking (depth 0 to
  // 4).
  if (depth > 4 || sysPath.isEmpty())
    return {};
  const QDir slaves(sysPath + QStringLiteral("/slaves"));
  const QStringList below = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // Only the first entry under slaves is followed, resolved to its canonical sysfs path before the
  // recursion.
  if (!below.isEmpty())
    return DiskOfBlockDevice(QFileInfo(slaves.filePath(below.first())).canonicalFilePath(),
                             depth + 1);
  // A partition's canonical directory sits inside its disk's, so the parent is the disk:
  // .../block/sda/sda1 gives .../block/sda.
  if (QFile::exists(sysPath + QStringLiteral("/partition")))
    return QFileInfo(sysPath).canonicalPath();
  // Neither mapped nor a partition: the device is the disk itself.
  return sysPath;
}

// Tries udev's record first, then the sysfs serial files, then SCSI page 80; the first non-empty
// value wins, otherwise the result is empty.
QString SerialOfDisk(const QString &diskPath) {
  // The dev file holds "major:minor", which names udev's data file
  // /run/udev/data/b<major>:<minor>.
  const QString devNumbers = ReadLineFile(diskPath + QStringLiteral("/dev"));
  if (!devNumbers.isEmpty()) {
    // udev keeps the serial the drive reports.
    const QString udev =
        QString::fromUtf8(ReadSmallFile(QStringLiteral("/run/udev/data/b") + devNumbers));
    // The whole record is scanned for ID_SERIAL_SHORT before ID_SERIAL is tried; a line with
    // nothing after the prefix is skipped.
    for (const QString &prefix :
         {QStringLiteral("E:ID_SERIAL_SHORT="), QStringLiteral("E:ID_SERIAL=")})
      for (const QString &line : udev.split(u'\n'))
        if (line.startsWith(prefix) && line.size() > prefix.size())
          return line.mid(prefix.size()).trimmed();
  }
  for (const QString &name : {QStringLiteral("/device/serial"), QStringLiteral("/serial")}) {
    const QString serial = ReadLineFile(diskPath + name);
    if (!serial.isEmpty())
      return serial;
  }
  // SCSI inquiry page 80: four header bytes, then the serial.
  const QByteArray page = ReadSmallFile(diskPath + QStringLiteral("/device/vpd_pg80"), 4096);
  // A page of four bytes or fewer carries no serial.
  if (page.size() > 4)
    return QString::fromLatin1(page.mid(4)).trimmed();
  return {};
}

} // namespace

QString ReadRootDiskSerial() {
  struct stat info {};
  // Major number 0 means no block device backs the root's device.
  if (::stat("/", &info) != 0 || major(info.st_dev) == 0)
    return {}; // no block device below the root (containers, network roots)
  // /sys/dev/block/<major>:<minor> is a link; canonicalising it gives the device's real sysfs
  // directory. When the link is missing the path is empty, and DiskOfBlockDevice then gives empty.
  const QString device =
      QFileInfo(
          QStringLiteral("/sys/dev/block/%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev)))
          .canonicalFilePath();
  return SerialOfDisk(DiskOfBlockDevice(device));
}

std::optional<TProcessorQuery> ParseProcessorQuery(const QString &cpuinfo) {
  const TCpuInfo info = ReadCpuInfoText(cpuinfo);
  if (info.processors == 0)
    return std::nullopt;
  TProcessorQuery query;
  // Sockets are the distinct physical ids, at least 1 when cpuinfo lists none; cores are the first
  // block's "cpu cores" times that: 8 per socket with ids 0 and 1 gives 16.
  const int sockets = std::max<int>(1, static_cast<int>(info.physicalIds.size()));
  query.cores = ToInt(info.first.value(QStringLiteral("cpu cores"))) * sockets;
  // Logical processors are the processor blocks counted.
  query.logicalProcessors = info.processors;
  const QString vendor = info.first.value(QStringLiteral("vendor_id"));
  const QString family = info.first.value(QStringLiteral("cpu family"));
  // Without a cpu family line the description stays empty.
  if (!family.isEmpty()) {
    const QString vendorText = vendor == u"GenuineIntel"   ? QStringLiteral("Intel64")
                               : vendor == u"AuthenticAMD" ? QStringLiteral("AMD64")
                                                           : vendor;
    // A missing model or stepping leaves its place empty; trimmed removes only the spaces at the
    // ends, such as the leading one when no vendor id is present.
    query.description = QStringLiteral("%1 Family %2 Model %3 Stepping %4")
                            .arg(vendorText, family, info.first.value(QStringLiteral("model")),
                                 info.first.value(QStringLiteral("stepping")))
                            .trimmed();
  }
  return query;
}

// Gives nothing without a model name, whatever other keys are present.
std::optional<TProcessorInfo> ParseProcessorInfo(const QString &cpuinfo) {
  const TCpuInfo info = ReadCpuInfoText(cpuinfo);
  TProcessorInfo result;
  result.name = info.first.value(QStringLiteral("model name"));
  if (result.name.isEmpty())
    return std::nullopt;
  const int sockets = std::max<int>(1, static_cast<int>(info.physicalIds.size()));
  result.physicalCores = ToInt(info.first.value(QStringLiteral("cpu cores"))) * sockets;
  // The value is fractional in cpuinfo, so 2394.458 becomes 2394; a missing value gives 0.
  result.currentMhz = static_cast<int>(info.first.value(QStringLiteral("cpu mhz")).toDouble());
  return result;
}

// An unreadable or empty /proc/cpuinfo gives nothing. The socket designation comes from the first
// DMI processor record and is empty when that file cannot be read.
std::optional<TProcessorQuery> QueryProcessor() {
  const QByteArray text = ReadSmallFile(QStringLiteral("/proc/cpuinfo"), 1 << 20);
  if (text.isEmpty())
    return std::nullopt;
  auto query = ParseProcessorQuery(QString::fromUtf8(text));
  if (query)
    query->socketDesignation =
        DmiSocketDesignation(ReadSmallFile(QStringLiteral("/sys/firmware/dmi/entries/4-0/raw")));
  return query;
}

// An unreadable cpuinfo becomes empty text, which ParseProcessorInfo turns into nothing.
std::optional<TProcessorInfo> ReadProcessorInfo() {
  auto info = ParseProcessorInfo(
      QString::fromUtf8(ReadSmallFile(QStringLiteral("/proc/cpuinfo"), 1 << 20)));
  if (!info)
    return info;
  const QString freq = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
  // cpu0's current scaling frequency replaces the cpuinfo value when it can be read. The nominal
  // clock falls back from base_frequency to cpuinfo_max_freq and stays 0 when neither can be read.
  if (const int current = KhzFileToMhz(freq + QStringLiteral("scaling_cur_freq")))
    info->currentMhz = current;
  info->nominalMhz = KhzFileToMhz(freq + QStringLiteral("base_frequency"));
  if (info->nominalMhz == 0)
    info->nominalMhz = KhzFileToMhz(freq + QStringLiteral("cpuinfo_max_freq"));
  return info;
}

QString DmiSocketDesignation(const QByteArray &record) {
  // Header: type, length of the formatted area, handle; the socket designation
  // is the string whose number stands at offset 4. Strings follow the
  // formatted area, each ended by a zero byte.
  if (record.size() < 5 || static_cast<unsigned char>(record[0]) != 4)
    return {};
  // length is the size of the formatted area, so the strings start at that offset.
  const int length = static_cast<unsigned char>(record[1]);
  const int number = static_cast<unsigned char>(record[4]);
  // String number 0 means there is no string. The formatted area must reach past offset 4, and the
  // record must have bytes after it for the strings.
  if (number == 0 || length < 5 || length >= record.size())
    return {};
  qsizetype at = length;
  // String i runs from at to the next zero byte. An empty string (two zero bytes in a row) or a
  // missing terminator gives empty, so a number beyond the last string also gives empty. Example:
  // length 42 and number 1 return the bytes from offset 42 up to the first zero byte.
  for (int i = 1; at < record.size(); ++i) {
    const qsizetype end = record.indexOf('\0', at);
    if (end < 0 || end == at)
      return {};
    if (i == number)
      return QString::fromLatin1(record.mid(at, end - at)).trimmed();
    at = end + 1;
  }
  return {};
}

// Skips comment lines and lines with no key before '='. One pair of matching single or double
// quotes around a value is removed, and a later duplicate key replaces an earlier one.
void ParseOsRelease(const QString &osRelease, TMachineFacts &facts) {
  QHash<QString, QString> values;
  for (const QString &line : osRelease.split(u'\n')) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0 || line.startsWith(u'#'))
      continue;
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    values.insert(line.left(eq).trimmed(), value);
  }
  facts.osProductName = values.value(QStringLiteral("PRETTY_NAME"));
  // NAME and VERSION_ID are joined by a space, and trimmed so a missing part leaves no stray
  // space: NAME=Example with VERSION_ID="1.2" gives "Example 1.2".
  facts.osVersionName =
      (values.value(QStringLiteral("NAME")) + u' ' + values.value(QStringLiteral("VERSION_ID")))
          .trimmed();
}

// "vmware" in either string marks VMware. The product kind is then chosen from the product name
// alone, testing esx, gsx, express and workstation in that order. Virtual PC is recognised only in
// the product name.
void ClassifyVirtualMachine(const QString &vendor, const QString &product, TMachineFacts &facts) {
  facts.virtualMachine = TVirtualMachine::None;
  if (vendor.contains(u"vmware", Qt::CaseInsensitive) ||
      product.contains(u"vmware", Qt::CaseInsensitive)) {
    facts.virtualMachine = TVirtualMachine::VMware;
    facts.vmwareProduct =
        product.contains(u"esx", Qt::CaseInsensitive)           ? TVmwareProduct::ESX
        : product.contains(u"gsx", Qt::CaseInsensitive)         ? TVmwareProduct::GSX
        : product.contains(u"express", Qt::CaseInsensitive)     ? TVmwareProduct::Express
        : product.contains(u"workstation", Qt::CaseInsensitive) ? TVmwareProduct::Workstation
                                                                : TVmwareProduct::Other;
  } else if (product.contains(u"virtual pc", Qt::CaseInsensitive)) {
    facts.virtualMachine = TVirtualMachine::VirtualPC;
  }
}

TMachineFacts CollectMachineFacts() {
  TMachineFacts facts;
  // The host name is capped at 256 characters.
  facts.computerName = QSysInfo::machineHostName().left(256);
  facts.diskSerial = ReadRootDiskSerial();
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // CPUID is read only on x86; elsewhere the processor fields stay 0. Each leaf is asked only when
  // the highest leaf reported reaches it.
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx))
    facts.processorSignature = eax;
  // The registers are reused: leaf 3 overwrites them after the leaf 1 signature has been stored.
  if (maxLeaf >= 3 && __get_cpuid(3, &eax, &ebx, &ecx, &edx)) {
    facts.processorSerialEdx = edx;
    facts.processorSerialEcx = ecx;
  }
#endif
  const QString dmi = QStringLiteral("/sys/class/dmi/id/");
  facts.boardMaker = ReadLineFile(dmi + QStringLiteral("board_vendor"));
  facts.boardSerial =
      ReadLineFile(dmi + QStringLiteral("board_serial")); // root only on most systems
  ClassifyVirtualMachine(ReadLineFile(dmi + QStringLiteral("sys_vendor")),
                         ReadLineFile(dmi + QStringLiteral("product_name")), facts);
  // /etc/os-release comes first, then /usr/lib/os-release; with neither, ParseOsRelease gets empty
  // text and both names stay empty.
  QByteArray osRelease = ReadSmallFile(QStringLiteral("/etc/os-release"));
  if (osRelease.isEmpty())
    osRelease = ReadSmallFile(QStringLiteral("/usr/lib/os-release"));
  ParseOsRelease(QString::fromUtf8(osRelease), facts);
  // A 64-bit system is judged from the architecture name (e.g. x86_64, arm64). The process counts
  // as 32-bit when this build's pointer size is 32 bits.
  facts.os64Bit = QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64"));
  facts.process32Bit = QSysInfo::WordSize == 32;
  return facts;
}
