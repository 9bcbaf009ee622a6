/*
 * Turns platform facts into the single-line system texts that are posted to a room. Each function
 * reads only its arguments, including the "now" inside TOperatingSystemFacts, so equal facts
 * always give equal text. Byte counts go through Megabytes, which rounds to whole mebibytes, and
 * then through SizeText or Fixed2, which switch to gigabytes with two decimals above 1024 MB.
 * Items are joined with kJoin, the separator padded with blanks, though some texts append the bare
 * separator. Missing or zero facts lead to each text's own fallback sentence.
 */
#include "sysinfo/USystemTexts.h"

#include "protocol/UMachineDescription.h"

#include <QSet>

#include <cmath>

const QString kSysInfoSeparator = QStringLiteral("\u00A6\u00A6");

namespace {

// Built from kSysInfoSeparator at start-up; this works because both are defined in this file, in
// this order, and are initialised in that order.
const QString kJoin = u' ' + kSysInfoSeparator + u' ';

// Whole megabytes, rounded.
std::int64_t Megabytes(std::uint64_t bytes) {
  // Divides by 2^20 and rounds halves away from zero: 3,670,016 bytes are 3.5 MiB and give 4.
  return static_cast<std::int64_t>(std::llround(double(bytes) / 1048576.0));
}

QString Fixed2(double value) {
  return QString::number(value, 'f', 2);
}

// Above 1024 megabytes gigabytes with two decimals, else whole megabytes.
QString SizeText(std::int64_t megabytes, const QString &after) {
  // Exactly 1024 stays "1024 MB"; 1536 gives "1.50 GB". after follows either form.
  if (megabytes > 1024)
    return Fixed2(double(megabytes) / 1024.0) + QStringLiteral(" GB") + after;
  return QString::number(megabytes) + QStringLiteral(" MB") + after;
}

QString CollapseBlanks(QString text) {
  // One replace pass is not enough because it does not see overlaps: "a    b" becomes "a  b" after
  // the first pass and "a b" after the second.
  while (text.contains(QLatin1String("  ")))
    text.replace(QLatin1String("  "), QLatin1String(" "));
  return text;
}

} // namespace

QString LongDurationText(std::int64_t seconds) {
  // 93784 seconds give 1 day, 2 hours (93784/3600 = 26, mod 24), 3 minutes and 4 seconds. Zero and
  // negative units are left out, so a negative input gives an empty text.
  const std::int64_t values[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60,
                                 seconds % 60};
  const char *units[] = {"day", "hour", "minute", "second"};
  QStringList parts;
  for (int i = 0; i < 4; ++i)
    if (values[i] > 0)
      parts.append(QStringLiteral("%1 %2%3").arg(values[i]).arg(QLatin1String(units[i]),
                                                                values[i] > 1 ? "s" : ""));
  // A single part is returned as it is, and none gives an empty text; two parts still get the
  // comma: "2 hours, and 5 seconds".
  if (parts.size() <= 1)
    return parts.value(0);
  const QString last = parts.takeLast();
  return parts.join(QStringLiteral(", ")) + QStringLiteral(", and ") + last;
}

QString MemoryModuleText(const std::optional<TMemoryModules> &modules) {
  if (!modules)
    return {};
  // Blanks are collapsed first so that the single chop removes the only trailing blank.
  QString maker = CollapseBlanks(modules->manufacturer);
  if (maker.endsWith(u' '))
    maker.chop(1);
  // A maker containing "manufact" or "undefined" is not shown, but a non-blank maker still selects
  // the bracket branch below.
  const bool makerCounts = !maker.contains(QLatin1String("manufact"), Qt::CaseInsensitive) &&
                           !maker.contains(QLatin1String("undefined"), Qt::CaseInsensitive);
  QString text;
  // Tested on a copy with its blanks removed, so an all-blank maker falls to the count-only
  // branch.
  if (!QString(maker).remove(u' ').isEmpty()) {
    QStringList parts;
    if (makerCounts)
      parts.append(maker);
    if (modules->count > 0)
      parts.append(QStringLiteral("%1 sticks").arg(modules->count));
    if (!parts.isEmpty())
      text = u'[' + parts.join(QStringLiteral(", ")) + QStringLiteral("] ");
  } else if (modules->count > 0) {
    text = QStringLiteral("[%1 sticks] ").arg(modules->count);
  }
  if (modules->count > 0) {
    // The speed appears only when modules were counted; 1600 MHz gives "1.60 GHz ", while 1000
    // stays "1000 MHz ".
    const QString speed = modules->speedMhz > 1000
                              ? Fixed2(modules->speedMhz / 1000.0) + QStringLiteral(" GHz ")
                              : QString::number(modules->speedMhz) + QStringLiteral(" MHz ");
    // Without bracket text, a blank is put before the separator; maker "Acme", 2 sticks and 1600
    // MHz give "[Acme, 2 sticks] ¦¦ Speed: 1.60 GHz ".
    text += (text.isEmpty() ? QStringLiteral(" ") : QString()) + kSysInfoSeparator +
            QStringLiteral(" Speed: ") + speed;
  }
  return text;
}

QString MemoryText(const std::optional<TMemoryStatus> &memory,
                   const std::optional<TMemoryModules> &modules) {
  const TMemoryStatus m = memory.value_or(TMemoryStatus{});
  const std::int64_t total = Megabytes(m.totalPhysical);
  const std::int64_t used = total - Megabytes(m.availablePhysical);
  QString text;
  // A zero load, zero used or zero total selects the fallback sentence, which is what an absent
  // status falls back to when its values are zero.
  if (m.loadPercent != 0 && used != 0 && total != 0) {
    // The total is rounded to whole thousands of megabytes before it is
    // turned into gigabytes, and only the whole gigabytes are shown.
    const QString totalText =
        total > 1024
            ? Fixed2(std::floor(double(std::llround(double(total) / 1000.0) * 1000) / 1024.0)) +
                  QStringLiteral(" GB ")
            : QString::number(total) + QStringLiteral(" MB ");
    // Total 16300 MB is rounded to 16000, and 16000/1024 = 15.625 is floored to "15.00 GB", while
    // used goes through SizeText unfloored: 8192 MB gives "8.00 GB / ".
    text = QStringLiteral("Physical Mem Used: ") + SizeText(used, QStringLiteral(" / ")) +
           totalText + QStringLiteral("(%1%) ").arg(m.loadPercent) + MemoryModuleText(modules);
  } else {
    text = QStringLiteral("Mem Usage Ommited (above 4 GB RAM not supported)");
  }
  // The page-file part is added in both branches and has no zero check, so missing values show "0
  // MB / 0 MB".
  const std::int64_t pageTotal = Megabytes(m.totalPageFile);
  const std::int64_t pageUsed = pageTotal - Megabytes(m.availablePageFile);
  return text + kSysInfoSeparator + QStringLiteral(" Page File Memory Used: ") +
         SizeText(pageUsed, QStringLiteral(" / ")) + SizeText(pageTotal, QString());
}

QString OperatingSystemText(const TOperatingSystemFacts &facts) {
  // The override wins over the product name, and the product name wins over the fallback sentence.
  QString text = !facts.overrideText.isEmpty()  ? facts.overrideText
                 : !facts.productName.isEmpty() ? facts.productName
                                                : QStringLiteral("OS information unavailable");
  // Removes every " (TM)", in any case, from whichever name was chosen, the override included.
  text.remove(QLatin1String(" (TM)"), Qt::CaseInsensitive);
  text += u' ';
  if (facts.is64Bit)
    text += QStringLiteral("[64 bit] ");
  // The service pack is shown only for the product name, never after an override.
  if (facts.overrideText.isEmpty() && facts.servicePack > 0)
    text += QStringLiteral("(Service Pack %1) ").arg(facts.servicePack);
  const TMemoryStatus m = facts.memory.value_or(TMemoryStatus{});
  const std::int64_t total = Megabytes(m.totalPhysical);
  const std::int64_t used = total - Megabytes(m.availablePhysical);
  // Unlike MemoryText, this line stays in whole megabytes at any size.
  if (m.loadPercent == 0 || used == 0 || total == 0)
    text += kSysInfoSeparator + QStringLiteral(" Mem Usage Ommited (not supported)");
  else
    text +=
        kSysInfoSeparator +
        QStringLiteral(" Mem Used: %1 MB / %2 MB (%3%)").arg(used).arg(total).arg(m.loadPercent);
  if (facts.installTime > 0) {
    // The age is clamped at zero when the install time lies after now. Years are 365-day blocks,
    // so an age of 31,626,061 s reads "1 years, 1 days, 1h, 1m, and 1s."
    const std::int64_t age = std::max<std::int64_t>(0, facts.now - facts.installTime);
    text += kJoin + QStringLiteral("Installed For: %1 years, %2 days, %3h, %4m, and %5s.")
                        .arg(age / 31536000)
                        .arg(age % 31536000 / 86400)
                        .arg(age % 86400 / 3600)
                        .arg(age % 3600 / 60)
                        .arg(age % 60);
  }
  return text;
}

QString DisplayDevicesText(const QList<TDeviceFact> &devices) {
  QStringList entries;
  for (const TDeviceFact &device : devices) {
    // Devices without a name are skipped, and the driver version is added only when known; the
    // fallback appears only when no device has a name.
    if (device.name.isEmpty())
      continue;
    QString entry = QStringLiteral("Display Device: ") + device.name;
    if (!device.driverVersion.isEmpty())
      entry += QStringLiteral(" - Driver Version: ") + device.driverVersion;
    entries.append(entry);
  }
  return entries.isEmpty() ? QStringLiteral("Unable to detect display device")
                           : entries.join(kJoin);
}

QString MonitorsText(const QList<TMonitorFact> &monitors, int roomWindowMonitor) {
  QString primary;
  QStringList others;
  for (int i = 0; i < monitors.size(); ++i) {
    const TMonitorFact &m = monitors[i];
    // Only the first primary monitor gets the "Primary" entry with its refresh rate; any further
    // primary is listed among the others. Numbers are list positions from 0.
    if (m.primary && primary.isEmpty())
      primary = QStringLiteral("Primary: %1x%2 (Num: %3) [%4 Hz]")
                    .arg(m.width)
                    .arg(m.height)
                    .arg(i)
                    .arg(m.refreshHz);
    else
      others.append(QStringLiteral("Monitor %1: %2x%3").arg(i).arg(m.width).arg(m.height));
  }
  // The four parts are joined whether or not primary or others are empty, and the count is the
  // list size.
  return QStringLiteral("Detected Monitors: %1").arg(monitors.size()) + kJoin +
         QStringLiteral("Kivora is on monitor: %1").arg(roomWindowMonitor) + kJoin + primary +
         kJoin + others.join(kJoin);
}

QString MotherboardText(const TBoardFact &board) {
  // Maker and product are joined by a blank before TitleCase; the result is empty only when both
  // are blank or empty.
  const QString text =
      CollapseBlanks(TitleCase(board.manufacturer + u' ' + board.product)).trimmed();
  return text.isEmpty() ? QStringLiteral("Unable to detect motherboard")
                        : QStringLiteral("Motherboard: ") + text;
}

QString SoundDevicesText(const QList<TDeviceFact> &devices) {
  QStringList names;
  QSet<QString> seen;
  for (const TDeviceFact &device : devices) {
    QString name = device.name;
    // Shortening happens before the duplicate test, so "X High Definition Audio Device" and "x HD
    // Audio" count as one name, compared in lower case; the first spelling is kept.
    name.replace(QLatin1String("High Definition"), QLatin1String("HD"), Qt::CaseInsensitive);
    name.remove(QLatin1String(" Device"), Qt::CaseInsensitive);
    if (name.isEmpty() || seen.contains(name.toLower()))
      continue;
    seen.insert(name.toLower());
    names.append(name);
  }
  // There is no fallback: an empty list gives "Sound Devices: ".
  return QStringLiteral("Sound Devices: ") + names.join(kJoin);
}

QString BatteryText(const std::optional<TBatteryFact> &battery) {
  if (!battery)
    return QStringLiteral("No battery power detected.");
  // Minutes are turned into seconds for LongDurationText, so 125 minutes give "2 hours, and 5
  // minutes", and 0 minutes an empty duration.
  return QStringLiteral("Battery Life Remaining: ") +
         LongDurationText(std::int64_t(battery->minutesRemaining) * 60) +
         QStringLiteral(" (%1%)").arg(battery->percentRemaining);
}

TDriveArgument ParseDriveArgument(const QString &argument) {
  // The label keeps the argument as typed, while the mount point loses its trailing slashes:
  // "/home//" gives "/home", and "/" stays "/".
  if (argument.startsWith(u'/')) {
    QString point = argument;
    while (point.size() > 1 && point.endsWith(u'/'))
      point.chop(1);
    return {argument, point};
  }
  // A two-character argument is used as the label unchanged ("d:" stays lower case); anything else
  // becomes its first character upper-cased plus a colon ("data" gives "D:", and an empty argument
  // gives ":").
  const QString label = argument.size() == 2 ? argument : argument.left(1).toUpper() + u':';
  if (label.compare(QLatin1String("C:"), Qt::CaseInsensitive) == 0)
    return {label, QStringLiteral("/")};
  return {label, {}};
}

QString DriveText(const QString &label, const std::optional<TDriveSpace> &space) {
  if (!space)
    return QStringLiteral("Drive: ") + label + kJoin + QStringLiteral("Not Found.");
  // Gigabytes here are 2^30 bytes. Used space takes min(free, total), so a free count above the
  // total shows 0.00 used rather than wrapping.
  const double gb = 1073741824.0;
  return QStringLiteral("Drive: ") + label + kJoin + QStringLiteral("Free Space: ") +
         Fixed2(double(space->freeBytes) / gb) + QStringLiteral(" GB") + kJoin +
         QStringLiteral("Used Space: ") +
         Fixed2(double(space->totalBytes - std::min(space->freeBytes, space->totalBytes)) / gb) +
         QStringLiteral(" GB") + kJoin + QStringLiteral("Total Space: ") +
         Fixed2(double(space->totalBytes) / gb) + QStringLiteral(" GB.");
}

QString DrivesText(const QStringList &mountPoints, const QList<TDiskFact> &disks) {
  if (mountPoints.isEmpty())
    return QStringLiteral("No Drives Found.");
  // A copy is sorted, with Qt's default case-sensitive order. Disks without a model are skipped,
  // and the "Disk Drives" part appears only when some disk has one.
  QStringList sorted = mountPoints;
  sorted.sort();
  QString text = QStringLiteral("Detected Drives: ") + sorted.join(QStringLiteral(", "));
  QStringList rows;
  for (const TDiskFact &disk : disks) {
    if (disk.model.isEmpty())
      continue;
    rows.append(disk.interfaceType.isEmpty()
                    ? disk.model
                    : disk.model + QStringLiteral(" - ") + disk.interfaceType);
  }
  if (!rows.isEmpty())
    text += kJoin + QStringLiteral("Disk Drives: ") + rows.join(kJoin);
  return text;
}
