// Fuzz target of INI files: any bytes as a file. Besides crashes and hangs it
// checks that writing one value back keeps every other value the file had:
// after a write and a fresh read, every key of every section reads as before.

#include "common/CIniFile.h"

#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace {

// Every value the file gives, by lower-cased section and key.
QHash<QString, QString> Values(const TIniFile &ini) {
  QHash<QString, QString> values;
  for (const QString &section : ini.ReadSections())
    for (const QString &key : ini.ReadSection(section))
      values.insert(section.toLower() + u'\n' + key.toLower(), ini.ReadString(section, key, {}));
  return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // In memory where the system offers it: every write is synced to its disk.
  static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                  ? QStringLiteral("/dev/shm/kivora-fuzz-ini-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/kivora-fuzz-ini-XXXXXX"));
  const QString fileName = folder.filePath(QStringLiteral("fuzz.ini"));
  {
    QFile file(fileName);
    fuzz::Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
  }

  QHash<QString, QString> before;
  {
    TIniFile ini(fileName);
    before = Values(ini);
    for (const QString &section : ini.ReadSections())
      for (const QString &key : ini.ReadSection(section)) {
        ini.ReadInteger(section, key, 0);
        ini.ReadBool(section, key, false);
      }
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Written"), QStringLiteral("value 1"));
    fuzz::Require(ini.UpdateFile());
  }

  TIniFile again(fileName);
  fuzz::Require(again.ReadString(QStringLiteral("fuzz"), QStringLiteral("written"), {}) ==
                QStringLiteral("value 1"));
  QHash<QString, QString> after = Values(again);
  after.remove(QStringLiteral("fuzz\nwritten"));
  before.remove(QStringLiteral("fuzz\nwritten"));
  fuzz::Require(after == before);
  return 0;
}
