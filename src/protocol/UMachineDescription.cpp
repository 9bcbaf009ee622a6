/*
 * Turns gathered machine facts into the short texts a client reports: a machine tag, a hardware
 * tag, the machine kind, an operating-system or virtual-machine detail, and a one-line processor
 * description. ProcessorText combines a processor query, cached across calls in
 * TProcessorTextCache, with the processor info it is given. Its result is what HardwareTag takes
 * as processorDescription; there the spaces are removed and each double broken bar of kSeparator
 * becomes a dash. Processor code names come from kCodeNames, looked up by family and model.
 */
#include "protocol/UMachineDescription.h"

#include "protocol/UFrame.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr char16_t kBrokenBar = u'\u00A6';
const QString kSeparator = QStringLiteral(" \u00A6\u00A6 ");

QString Hex8(std::uint32_t value) {
  // Eight upper-case hex digits split into two groups of four: 0x000306A9 gives "0003-06A9".
  const QString hex = QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
  return hex.left(4) + u'-' + hex.mid(4);
}

QString RemoveSpaces(QString text) {
  return text.remove(u' ');
}

// One processor code name: its launch year and quarter, a comma-separated list of family_model
// keys, and the process size, which may be empty.
struct TCodeNameRow {
  const char16_t *name;
  int year;
  int quarter;
  const char16_t *keys;
  const char16_t *process;
};

// Processor code names by family and model (hexadecimal, "06_3AH"), tried in
// this order; rows without keys never match.
const TCodeNameRow kCodeNames[] = {
    {u"Arrandale", 2010, 1, u"06_25H", u"32nm"},
    {u"Avoton", 2013, 3, u"06_4DH", u""},
    {u"Banias", 2003, 2, u"06_09H", u""},
    {u"Bay Trail", 2013, 3, u"06_37H", u""},
    {u"Bloomfield", 2008, 4, u"06_1AH", u"45nm"},
    {u"Briarwood", 2013, 2, u"", u""},
    {u"Broadwell", 2014, 3, u"06_3DH, 06_47H, 06_4FH, 06_56H", u"14nm"},
    {u"Cascades", 1999, 4, u"06_07H", u""},
    {u"Cedarmill", 2006, 1, u"0F_06H", u"65nm"},
    {u"Cedarview", 2011, 3, u"06_36H", u""},
    {u"Centerton", 2012, 4, u"06_36H", u""},
    {u"Chevelon", 2007, 1, u"", u""},
    {u"Clanton", 2013, 4, u"05_09H", u""},
    {u"Clarkdale", 2010, 1, u"06_25H", u"32nm"},
    {u"Clarksfield", 2009, 3, u"06_1EH", u"45nm"},
    {u"Clovertown", 2006, 4, u"06_0FH", u"65nm"},
    {u"Cloverview", 2013, 2, u"06_35H", u""},
    {u"Conroe", 2006, 3, u"06_0FH", u"65nm"},
    {u"Coppermine", 2000, 1, u"06_08H", u""},
    {u"Cranford", 2005, 2, u"0F_04H", u""},
    {u"Crystal Well", 2013, 2, u"06_46H", u""},
    {u"Dempsey", 2006, 2, u"0F_06H", u""},
    {u"Devil's Canyon", 2014, 2, u"06_3CH", u"22nm"},
    {u"Diamondville", 2008, 2, u"06_1CH", u""},
    {u"Dixon", 1999, 1, u"06_06H", u""},
    {u"Dothan", 2004, 2, u"06_0DH", u""},
    {u"Dunnington", 2008, 3, u"06_1DH", u"45nm"},
    {u"Foster", 2001, 1, u"0F_01H", u""},
    {u"Gallatin", 2003, 2, u"0F_02H", u""},
    {u"Gladden", 2012, 2, u"06_2AH", u""},
    {u"Gulftown", 2010, 1, u"06_2CH", u"32nm"},
    {u"Harpertown", 2007, 4, u"06_17H", u"45nm"},
    {u"Haswell", 2013, 2, u"06_3CH", u"22nm"},
    {u"Haswell E", 2014, 3, u"06_3FH", u"22nm"},
    {u"Irwindale", 2005, 1, u"0F_07H", u""},
    {u"Ivy Bridge", 2012, 2, u"06_3AH", u"22nm"},
    {u"Ivy Bridge E", 2013, 3, u"06_3EH", u"22nm"},
    {u"Ivy Bridge EN", 2014, 1, u"06_3EH", u"22nm"},
    {u"Ivy Bridge EP", 2013, 3, u"06_3EH", u"22nm"},
    {u"Jasper Forest", 2010, 1, u"06_1EH", u""},
    {u"Katmai", 1999, 1, u"06_07H", u""},
    {u"Kentsfield", 2006, 4, u"06_0FH", u"65nm"},
    {u"Knights Corner", 2012, 4, u"0B_01H", u""},
    {u"Lincroft", 2010, 2, u"06_26H", u""},
    {u"Lynnfield", 2009, 3, u"06_1EH", u"45nm"},
    {u"Madison", 2004, 2, u"1F_03H", u""},
    {u"Mendocino", 1999, 1, u"06_06H", u""},
    {u"Merom", 2006, 3, u"06_0FH", u"65nm"},
    {u"Merrifield", 2014, 1, u"06_4AH", u""},
    {u"Montecito", 2007, 1, u"20_00H", u""},
    {u"Montvale", 2007, 4, u"20_01H", u""},
    {u"Moorefield", 2014, 2, u"06_5AH", u""},
    {u"Nehalem EP", 2009, 1, u"06_1AH", u"45nm"},
    {u"Nehalem EX", 2010, 1, u"06_2EH", u"45nm"},
    {u"Nocona", 2004, 2, u"0F_03H", u""},
    {u"Northwood", 2002, 1, u"0F_02H", u""},
    {u"Paxville", 2005, 3, u"0F_04H", u""},
    {u"Penryn", 2008, 1, u"06_17H", u"45nm"},
    {u"Penwell", 2012, 2, u"06_27H", u""},
    {u"Pine Cove", 2014, 3, u"", u""},
    {u"Pineview", 2010, 1, u"06_1CH", u""},
    {u"Potomac", 2005, 2, u"0F_04H", u""},
    {u"Poulson", 2012, 4, u"21_00H", u""},
    {u"Prescott", 2004, 1, u"0F_03H", u""},
    {u"Presler", 2006, 1, u"0F_06H", u"65nm"},
    {u"Prestonia", 2002, 1, u"0F_02H", u""},
    {u"Rangeley", 2013, 3, u"06_4DH", u""},
    {u"Sandy Bridge", 2011, 1, u"06_2AH", u"32nm"},
    {u"Sandy Bridge E", 2011, 4, u"06_2DH", u"32nm"},
    {u"Sandy Bridge EN", 2012, 2, u"06_2DH", u"32nm"},
    {u"Sandy Bridge EP", 2012, 1, u"06_2DH", u"32nm"},
    {u"Silverthorne", 2008, 2, u"06_1CH", u""},
    {u"Skylake", 2015, 3, u"06_5EH", u"14nm"},
    {u"Smithfield", 2005, 1, u"0F_04H", u""},
    {u"Sossaman", 2006, 1, u"06_0EH", u""},
    {u"Stellarton", 2010, 4, u"06_1CH", u""},
    {u"Sunrise Lake", 2007, 1, u"", u""},
    {u"Tanner", 1999, 1, u"06_07H", u""},
    {u"Tigerton", 2007, 3, u"06_0FH", u"65nm"},
    {u"Tolapai", 2008, 3, u"06_0DH", u""},
    {u"Tualatin", 2001, 4, u"06_0BH", u""},
    {u"Tukwila", 2010, 1, u"20_02H", u""},
    {u"Tulsa", 2006, 3, u"0F_06H", u""},
    {u"Tunnel Creek", 2010, 3, u"06_26H", u""},
    {u"Val Vista", 2007, 1, u"", u""},
    {u"Westmere EP", 2010, 1, u"06_2CH", u"32nm"},
    {u"Westmere EX", 2011, 2, u"06_2FH", u"32nm"},
    {u"Willamette", 2000, 4, u"0F_01H", u""},
    {u"Wolfdale", 2007, 4, u"06_17H", u"45nm"},
    {u"Woodcrest", 2006, 2, u"06_0FH", u"65nm"},
    {u"Yonah", 2006, 1, u"06_0EH", u"65nm"},
    {u"Yorkfield", 2007, 4, u"06_17H", u"45nm"},
};

// Replaces every occurrence, ignoring letter case.
void ReplaceAll(QString &text, const QString &what, const QString &with) {
  text.replace(what, with, Qt::CaseInsensitive);
}

void CollapseBlanks(QString &text) {
  // Repeats until no double blank is left, so four blanks become one.
  while (text.contains(QStringLiteral("  ")))
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
}

// The decimal that follows a word ("family 6"), up to the next blank; nothing
// when the word is missing, 0 when it is not a number.
std::optional<int> NumberAfter(const QString &text, const QString &word) {
  // Given "Intel64 Family 6 Model 58 Stepping 9", the word "family " yields 6; "Family 6," yields
  // 0, because "6," is not a number.
  const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
  if (at < 0)
    return std::nullopt;
  const qsizetype start = at + word.size();
  qsizetype end = text.indexOf(u' ', start);
  if (end < 0)
    end = text.size();
  bool ok = false;
  const int value = text.mid(start, end - start).toInt(&ok);
  return ok ? value : 0;
}

QString CountText(int count) {
  // Zero or negative counts are reported as 1.
  return QString::number(count > 0 ? count : 1);
}

int TextNumber(const QString &text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

} // namespace

QString CpuIdText(const TMachineFacts &facts) {
  // Three 9-character groups, 27 characters in all.
  const QString id = Hex8(facts.processorSignature) + Hex8(facts.processorSerialEdx) +
                     Hex8(facts.processorSerialEcx);
  return id.isEmpty() ? QStringLiteral("NULLHSTR") : id;
}

QString MachineTag(const TMachineFacts &facts) {
  const QString &disk = facts.diskSerial.isEmpty() ? facts.computerName : facts.diskSerial;
  return u'[' + disk + u'-' + CpuIdText(facts) + u']';
}

QString HardwareTag(const TMachineFacts &facts, const QString &processorDescription) {
  const QString board = facts.boardMaker + facts.boardSerial;
  // A missing disk serial is written as CAS, and an empty board maker plus serial as CAB.
  QString tag = u'[' + (facts.diskSerial.isEmpty() ? QStringLiteral("CAS") : facts.diskSerial) +
                u'#' + CpuIdText(facts) + u'#' + processorDescription + u'#' +
                (board.isEmpty() ? QStringLiteral("CAB") : board) + u']';
  // Spaces go from the whole tag, the processor text included. So "Cores: 4 - Threads: 8" becomes
  // "Cores:4-Threads:8", and " ¦¦ " becomes "¦¦", which the next line turns into "-".
  tag = RemoveSpaces(tag);
  tag.replace(QString(2, QChar(kBrokenBar)), QStringLiteral("-"));
  return tag;
}

QString MachineKind(const TMachineFacts &facts) {
  switch (facts.virtualMachine) {
  case TVirtualMachine::VMware:
    return QStringLiteral("VMWare");
  case TVirtualMachine::VirtualPC:
    return QStringLiteral("VirtualPC");
  case TVirtualMachine::Wine:
    // Wine is reported as an unknown virtual machine here; MachineDetail names it.
    return QStringLiteral("UnknownVM");
  case TVirtualMachine::None:
    break;
  }
  return QStringLiteral("PC");
}

QString MachineDetail(const TMachineFacts &facts) {
  switch (facts.virtualMachine) {
  case TVirtualMachine::VMware:
    // VMware products map to short codes and any other product to vvUnknown. Virtual PC has no
    // detail, and only a real machine gets the operating-system text.
    switch (facts.vmwareProduct) {
    case TVmwareProduct::Express:
      return QStringLiteral("vvExpress");
    case TVmwareProduct::ESX:
      return QStringLiteral("vvESX");
    case TVmwareProduct::GSX:
      return QStringLiteral("vvGSX");
    case TVmwareProduct::Workstation:
      return QStringLiteral("vvWS");
    case TVmwareProduct::Other:
      break;
    }
    return QStringLiteral("vvUnknown");
  case TVirtualMachine::VirtualPC:
    return {};
  case TVirtualMachine::Wine:
    return QStringLiteral("Wine");
  case TVirtualMachine::None:
    break;
  }
  return OperatingSystemText(facts);
}

QString OperatingSystemText(const TMachineFacts &facts) {
  QString text = facts.osProductName;
  // The product name wins. The version name is used only when there is no product name, and it
  // gets " [64 bit]" only when a 32-bit process runs on a 64-bit system.
  if (text.isEmpty() && !facts.osVersionName.isEmpty())
    text = facts.osVersionName +
           (facts.process32Bit && facts.os64Bit ? QStringLiteral(" [64 bit]") : QString());
  if (text.isEmpty())
    text = QStringLiteral("OS information unavailable");
  text.remove(QStringLiteral(" (TM)"));
  // For example, "Microsoft Windows 10 Pro" on 64 bit without a service pack becomes "Microsoft
  // Windows 10 Pro 64 ", then " Windows 10 Pro 64 ", then " Win 10 Pro 64 ", and finally
  // "Win10Pro64" once the spaces go; service pack 2 would make it "Win10Pro64SP2".
  text += u' ';
  text += facts.os64Bit ? QStringLiteral("64 ") : QStringLiteral("32 ");
  if (facts.servicePack > 0)
    text += QStringLiteral("SP") + QString::number(facts.servicePack);
  text.remove(QStringLiteral("Microsoft"), Qt::CaseInsensitive);
  ReplaceAll(text, QStringLiteral("Windows"), QStringLiteral("Win"));
  return RemoveSpaces(text);
}

QString TitleCase(const QString &text) {
  static const QString kWordStarts = QStringLiteral("\t\n\r \"(),./:;[\\]{}");
  // Everything is lowered first, then a letter is raised at the start and after each listed
  // character. "-" is not in the list, so "SOCKET LGA1155" gives "Socket Lga1155" and
  // "WD10EZEX-08WN4A0" gives "Wd10ezex-08wn4a0".
  QString result = text.toLower();
  for (qsizetype i = 0; i < result.size(); ++i)
    if (i == 0 || kWordStarts.contains(result[i - 1]))
      result[i] = result[i].toUpper();
  // Read as ignoring letter case, so that a word that starts with them ("Ata")
  // is caught as well as one that holds them.
  ReplaceAll(result, QStringLiteral("ata"), QStringLiteral("ATA"));
  ReplaceAll(result, QStringLiteral("ssd"), QStringLiteral("SSD"));
  ReplaceAll(result, QStringLiteral("asus"), QStringLiteral("ASUS"));
  return result;
}

QString CodeNameText(int family, int model) {
  // Family 6 and model 58 give the key "06_3AH".
  const QString key = QStringLiteral("%1_%2H")
                          .arg(family, 2, 16, QLatin1Char('0'))
                          .arg(model, 2, 16, QLatin1Char('0'))
                          .toUpper();
  // Rows are tried in table order and the first whose key list holds the key wins, so "06_25H"
  // gives Arrandale, not Clarkdale. "06_3AH" gives "Code Name: Ivy Bridge [22nm] - Launched: Q2
  // 2012"; a key that no row lists gives an empty text.
  for (const TCodeNameRow &row : kCodeNames) {
    const QStringList keys = QString::fromUtf16(row.keys).split(u',', Qt::SkipEmptyParts);
    const bool listed = std::any_of(keys.begin(), keys.end(), [&](const QString &k) {
      return k.trimmed().compare(key, Qt::CaseInsensitive) == 0;
    });
    if (!listed)
      continue;
    QString text = QStringLiteral("Code Name: ") + QString::fromUtf16(row.name);
    const QString process = QString::fromUtf16(row.process);
    if (!process.isEmpty())
      text += QStringLiteral(" [") + process + u']';
    return text + QStringLiteral(" - Launched: Q%1 %2").arg(row.quarter).arg(row.year);
  }
  return {};
}

QString ProcessorText(TProcessorTextCache &cache, const TProcessorQueryFunction &query,
                      const std::optional<TProcessorInfo> &info) {
  const bool haveName = info && !info->name.isEmpty();
  bool queryFailed = false;
  // The query runs only while cache.cores is empty. After a failed query, cores is filled below
  // when a name is present, so the query is not retried; without a name, it is retried on the next
  // call.
  if (cache.cores.isEmpty()) {
    // A null query function counts as a failed query.
    const std::optional<TProcessorQuery> facts = query ? query() : std::nullopt;
    if (!facts) {
      queryFailed = true;
    } else {
      cache.cores = CountText(facts->cores);
      cache.threads = CountText(facts->logicalProcessors);
      cache.socket =
          facts->socketDesignation.isEmpty() ? QString() : TitleCase(facts->socketDesignation);
      const QString &d = facts->description;
      const bool intel = d.contains(QStringLiteral("intel"), Qt::CaseInsensitive);
      // For non-Intel descriptions, socket numbers are rewritten as substrings, so "Socket 940"
      // becomes "Socket AM2+".
      if (!intel) {
        // Socket numbers that other makers report for their named sockets.
        static const std::pair<const char16_t *, const char16_t *> kSockets[] = {
            {u"940", u"AM2+"}, {u"941", u"AM3"}, {u"942", u"AM3+"}, {u"1207", u"F"},
            {u"1,207", u"F"},  {u"905", u"FM1"}, {u"904", u"FM2"}};
        for (const auto &[from, to] : kSockets)
          ReplaceAll(cache.socket, QString::fromUtf16(from), QString::fromUtf16(to));
      }
      // The code name is empty for an empty description. It is the raw description for other
      // makers or when no name is known. For Intel it comes from the table lookup, or is the raw
      // description when family or model is missing or below 1; an unlisted Intel model leaves it
      // empty.
      if (d.isEmpty()) {
        cache.codeName.clear();
      } else if (!intel || !haveName) {
        cache.codeName = d;
      } else {
        const auto family = NumberAfter(d, QStringLiteral("family "));
        const auto model = NumberAfter(d, QStringLiteral("model "));
        if (!family || !model || *family < 1 || *model < 1)
          cache.codeName = d;
        else
          cache.codeName = CodeNameText(*family, *model);
      }
    }
  }
  if (!haveName)
    return QStringLiteral("Unable to retrieve CPU information");
  if (queryFailed) {
    // Only the physical core count is known here, so threads are set equal to cores.
    cache.cores = CountText(info->physicalCores);
    cache.threads = cache.cores;
  }
  QString name = info->name;
  // For AMD FX names, the thread count is reported as the core count.
  if (name.contains(QStringLiteral("amd"), Qt::CaseInsensitive) &&
      name.contains(QStringLiteral("fx"), Qt::CaseInsensitive))
    cache.cores = cache.threads;

  // For example, "Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz" reads "Intel Core i7-3770  @ 3.40GHz"
  // after these replacements and removals. It then loses everything from " @ " on, and once the
  // trailing blank is chopped it reads "Intel Core i7-3770".
  ReplaceAll(name, QStringLiteral("x("), QStringLiteral("x ("));
  CollapseBlanks(name);
  ReplaceAll(name, QStringLiteral("intel(r)"), QStringLiteral("Intel"));
  ReplaceAll(name, QStringLiteral("core(tm)"), QStringLiteral("Core"));
  for (const char16_t *word : {u"cpu", u"processor", u"(tm)"})
    name.remove(QString::fromUtf16(word), Qt::CaseInsensitive);
  ReplaceAll(name, QStringLiteral("fx -"), QStringLiteral("FX-"));
  // The clock speed in the name (" @ 3.40GHz") goes: the measured one follows.
  const qsizetype at = name.indexOf(QStringLiteral(" @ "), 0, Qt::CaseInsensitive);
  const qsizetype ghz = name.indexOf(QStringLiteral("ghz"), 0, Qt::CaseInsensitive);
  if (at >= 0 && at < ghz)
    name.remove(at, ghz + 4);
  if (name.endsWith(u' '))
    name.chop(1);
  CollapseBlanks(name);
  QString text = TrimControls(name).toString();

  if (!cache.socket.isEmpty()) {
    QString socket = cache.socket;
    // "socket " is removed before "socket", so both "Socket AM3+" and "SocketAM3" reduce to the
    // bare name.
    socket.remove(QStringLiteral("socket "), Qt::CaseInsensitive);
    socket.remove(QStringLiteral("socket"), Qt::CaseInsensitive);
    text += QStringLiteral(" - Socket: ") + socket + kSeparator;
  } else {
    text += kSeparator;
  }
  if (!cache.codeName.isEmpty())
    text += cache.codeName + kSeparator;
  // Assembled, the example reads "Intel Core i7-3770 - Socket: 1155 ¦¦ Code Name: Ivy Bridge
  // [22nm] - Launched: Q2 2012 ¦¦ Cores: 4 - Threads: 8 (HT) ¦¦ Clock Speed: 3.40 GHz".
  text += QStringLiteral("Cores: ") + cache.cores + QStringLiteral(" -") +
          QStringLiteral(" Threads: ") + cache.threads;
  // "intel" is searched for in the whole text built so far, so an Intel code name or description
  // counts as well; HT also needs more threads than cores.
  const bool hyperThreads = text.contains(QStringLiteral("intel"), Qt::CaseInsensitive) &&
                            TextNumber(cache.threads) > TextNumber(cache.cores);
  text += hyperThreads ? QStringLiteral(" (HT)") + kSeparator : kSeparator;
  // The larger of the current and nominal MHz, shown in GHz with two decimals: 3400 gives "3.40".
  const int mhz = std::max(info->currentMhz, info->nominalMhz);
  text += QStringLiteral("Clock Speed: ") + QString::number(mhz / 1000.0, 'f', 2) +
          QStringLiteral(" GHz");
  return text;
}

QString ProcessorText(TProcessorTextCache &cache) {
  return ProcessorText(cache, QueryProcessor, ReadProcessorInfo());
}
