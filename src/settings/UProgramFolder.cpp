/*
 * Decides and prepares the program folder. SetupProgramFolder picks the folder, records it with
 * SetProgramFolder and creates it. It then seeds it from the first existing installed data folder
 * through SeedProgramFolder, which walks ShippedDataEntries and hands each entry to SeedFolder or
 * CopyShippedFile. The chosen path lives in one function-local string. ProgramFolder fills that
 * string with the default when nothing was set, and ProgramFile resolves names below it without
 * regard to case.
 */
#include "settings/UProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &CurrentFolder() {
  // Empty until SetProgramFolder or the first ProgramFolder call fills it.
  static QString folder;
  return folder;
}

bool CopyShippedFile(const QString &source, const QString &destination) {
  // QFile::copy does not overwrite an existing destination, so an existing file makes this fail
  // rather than be replaced.
  if (!QFile::copy(source, destination))
    return false;
  // Shipped files may be read-only in the installation; the user's copy is his.
  QFile::setPermissions(destination, QFile::permissions(destination) | QFileDevice::ReadOwner |
                                         QFileDevice::WriteOwner);
  return true;
}

} // namespace

QString DefaultProgramFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/kivora");
}

QStringList InstalledDataFolders() {
  QStringList candidates;
  // applicationDirPath needs an application object; without one, the two executable-relative
  // candidates are skipped.
  if (QCoreApplication::instance()) {
    const QString exeDir = QCoreApplication::applicationDirPath();
    candidates << exeDir + QStringLiteral("/data") << exeDir + QStringLiteral("/../share/kivora");
  }
#ifdef KIVORA_SOURCE_DATA_DIR
  candidates << QStringLiteral(KIVORA_SOURCE_DATA_DIR);
#endif
  candidates << QStringLiteral("/usr/share/kivora");
  QStringList existing;
  for (const QString &candidate : candidates) {
    const QFileInfo info(candidate);
    // canonicalFilePath resolves links and "..", so one folder reached by two paths is listed
    // once, at its first place.
    if (info.isDir() && !existing.contains(info.canonicalFilePath()))
      existing << info.canonicalFilePath();
  }
  return existing;
}

bool SeedFolder(const QString &source, const QString &target) {
  const QDir from(source);
  // A missing source folder counts as nothing to copy, not as a failure.
  if (!from.exists())
    return true;
  if (!QDir().mkpath(target))
    return false;
  const QDir to(target);
  bool ok = true;
  const QFileInfoList entries =
      from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &entry : entries) {
    // A folder or file the user already has (in any letter case) is kept.
    const QString existing =
        QFileInfo(FindExistingFileNoCase(to.path(), entry.fileName())).fileName();
    // An empty result from FindExistingFileNoCase means target has no such entry. The shipped
    // spelling is then used; otherwise the user's spelling is kept.
    const QString destination = to.filePath(existing.isEmpty() ? entry.fileName() : existing);
    if (entry.isDir()) {
      // The call comes before "&& ok", so every entry is still tried after an earlier failure.
      // Existing folders are entered as well, so missing files inside them get added.
      ok = SeedFolder(entry.filePath(), destination) && ok;
    } else if (existing.isEmpty()) {
      ok = CopyShippedFile(entry.filePath(), destination) && ok;
    }
  }
  return ok;
}

const QStringList &ShippedDataEntries() {
  static const QStringList entries{
      QStringLiteral("Alerts"),         QStringLiteral("Config"),
      QStringLiteral("IDBackgrounds"),  QStringLiteral("Images"),
      QStringLiteral("Languages"),      QStringLiteral("Resources"),
      QStringLiteral("Skins"),          QStringLiteral("Smileys"),
      QStringLiteral("AdvDisplay.ini"), QStringLiteral("Backgrounds.ini"),
      QStringLiteral("Links.txt"),      QStringLiteral("Smilies.ini"),
      QStringLiteral("XmasCEFBG.png"),  QStringLiteral("XmasULBG.bmp"),
  };
  return entries;
}

bool SeedProgramFolder(const QString &shippedData, const QString &target) {
  if (!QDir().mkpath(target))
    return false;
  bool ok = true;
  for (const QString &name : ShippedDataEntries()) {
    const QFileInfo entry(FindExistingFileNoCase(shippedData, name));
    if (!entry.exists())
      continue;
    // A folder or file the user already has (in any letter case) is kept.
    const QString existing = FindExistingFileNoCase(target, name);
    const QString destination =
        existing.isEmpty() ? QDir(target).filePath(entry.fileName()) : existing;
    if (entry.isDir())
      ok = SeedFolder(entry.filePath(), destination) && ok;
    else if (existing.isEmpty())
      ok = CopyShippedFile(entry.filePath(), destination) && ok;
  }
  return ok;
}

bool SetupProgramFolder(const QString &dataDirOption, const QStringList &installedData) {
  // A relative --data-dir is resolved against the current working folder.
  const QString chosen = dataDirOption.isEmpty() ? DefaultProgramFolder() : dataDirOption;
  const QString folder = QDir::cleanPath(QDir(chosen).absolutePath());
  // The folder is recorded before mkpath, so ProgramFolder names it even when creation fails.
  SetProgramFolder(folder);
  if (!QDir().mkpath(folder))
    return false;
  // Only the first source that is a folder is used. The loop stops there even when that folder is
  // the program folder itself, and the seeding result does not change the return value.
  for (const QString &source : installedData) {
    if (QFileInfo(source).isDir()) {
      // The installed data must not seed itself (--data-dir pointing at it).
      if (QFileInfo(source).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        SeedProgramFolder(source, folder);
      break;
    }
  }
  return true;
}

QString ProgramFolder() {
  QString &folder = CurrentFolder();
  if (folder.isEmpty())
    folder = QDir::cleanPath(DefaultProgramFolder());
  return folder;
}

void SetProgramFolder(const QString &folder) {
  CurrentFolder() = QDir::cleanPath(QDir(folder).absolutePath());
}

QString ProgramFile(const QString &relativeName) {
  return FindFileNoCase(ProgramFolder(), relativeName);
}
