#include "common/UFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

// The entry of dir whose name equals name without regard to case; the exact
// spelling wins when both exist.
QString MatchEntry(const QDir &dir, const QString &name) {
  if (QFileInfo::exists(dir.filePath(name)))
    return name;
  const QStringList entries =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      return entry;
  return {};
}

} // namespace

QString FindFileNoCase(const QString &folder, const QString &relativeName) {
  QString path = QDir::cleanPath(folder);
  QString name = relativeName;
  name.replace(u'\\', u'/');
  const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
  bool found = true;
  for (const QString &part : parts) {
    QString entry;
    if (found && part != u"." && part != u"..")
      entry = MatchEntry(QDir(path), part);
    if (entry.isEmpty()) {
      found = false;
      entry = part;
    }
    path += u'/' + entry;
  }
  return path;
}

QString FindExistingFileNoCase(const QString &folder, const QString &relativeName) {
  const QString path = FindFileNoCase(folder, relativeName);
  return QFileInfo::exists(path) ? path : QString();
}

bool WriteFileAtomically(const QString &fileName, QByteArrayView bytes,
                         std::optional<QFileDevice::Permissions> permissions) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QSaveFile file(fileName);
  // Unbuffered, a short write shows in write()'s count; a buffered save file
  // would commit a cut-off file when its final flush falls short.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return false;
  if (permissions)
    file.setPermissions(*permissions);
  qsizetype written = 0;
  while (written < bytes.size()) {
    const qint64 n = file.write(bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      file.cancelWriting();
      return false;
    }
    written += n;
  }
  return file.commit();
}

QString TwiceSizePicture(const QString &fileName) {
  const QFileInfo info(fileName);
  const QString twice = info.dir().filePath(info.completeBaseName() + QStringLiteral("@2x.png"));
  return info.completeBaseName().isEmpty() || !QFileInfo::exists(twice) ? QString() : twice;
}
