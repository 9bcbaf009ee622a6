/*
 * Keeps the private-message archive on disk: each entry is enciphered and appended to its
 * partner's file for that day, and a catalogue of partners and their files is built from the file
 * names in the folder. AppendEntry and RemoveFile mark the cached catalogue stale when they add or
 * remove a file. Catalogue, RecentLines and RemovePartner go through Catalogue first, which reads
 * the folder again only when CatalogueCurrent finds it may have changed. FindPartner and Days then
 * work on items_ as it stands.
 */
#include "conversations/CMessageArchive.h"

#include "common/UText.h"
#include "platform/CClock.h"
#include "settings/CSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A folder whose modification time lies closer than this to the moment it was
// read may have changed within the same tick of the file system's clock, so
// its catalogue is read again.
constexpr std::int64_t kTimeGrainNs = 2'000'000'000;

// The folder's modification time in nanoseconds; -1 when it does not exist.
std::int64_t FolderTime(const QString &folder) {
  struct stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
    return -1;
  return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

std::int64_t WallTimeNs() {
  // Wall-clock time on the same nanosecond scale as st_mtim, so readTime_ and folderTime_ can be
  // compared in CatalogueCurrent.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

TMessageArchive::TMessageArchive(QString folder, QByteArray keyString, TClock &clock)
    : folder_(std::move(folder)), clock_(clock) {
  SetKeyString(std::move(keyString));
}

void TMessageArchive::SetKeyString(QByteArray keyString) {
  // An empty key string is replaced by the built-in archive key; any other key is used as given.
  key_ = keyString.isEmpty() ? QByteArray(kBuiltInArchiveKey) : std::move(keyString);
}

QString TMessageArchive::FilePath(const QString &fileName) const {
  return folder_ + u'/' + fileName;
}

bool TMessageArchive::ArchiveMessage(const QString &partner, const QString &sender,
                                     const QString &message) {
  // Without a Privacy callback nothing is archived. With one, the partner's present facts go
  // through ArchiveAllowed before the entry is stamped with the clock's present time.
  if (!Privacy || !ArchiveAllowed(partner, Privacy(partner)))
    return false;
  return AppendEntry(partner, sender, message, clock_.Now());
}

bool TMessageArchive::AppendEntry(const QString &partner, const QString &sender,
                                  const QString &message, const QDateTime &at) {
  if (!QFileInfo(folder_).isDir() && !QDir().mkdir(folder_, kFolderPermissions))
    return false;
  const QString path = FilePath(ArchiveFileName(partner, at.date()));
  // Checked before opening, because opening in append mode creates the file; a new file means the
  // cached catalogue lacks it.
  const bool existed = QFileInfo::exists(path);
  QFile file(path);
  // Unbuffered, so that a short write is seen here and not lost in a flush.
  if (!file.open(QIODevice::Append | QIODevice::Unbuffered, kFilePermissions))
    return false;
  if (!existed)
    changed_ = true;
  // The point to cut back to; in append mode the new line begins here.
  const qint64 before = file.size();
  // Each entry is enciphered on its own and ended with CR LF; ReadLines splits on LF and drops the
  // CR.
  const QByteArray line =
      EncipherArchiveLine(ArchiveEntry(at.time(), sender, message), key_) + "\r\n";
  if (file.write(line) != line.size()) {
    // A cut-off line would run into the next one: take it back.
    file.resize(before);
    return false;
  }
  return true;
}

bool TMessageArchive::CatalogueCurrent() const {
  if (!read_ || changed_)
    return false;
  const std::int64_t folderTime = FolderTime(folder_);
  // The folder must exist (-1 is always read again), its time must be unmoved, and it must lie
  // more than 2 s before the read. Example: folder changed at 100.0 s and read at 101.5 s: 100.0 <
  // 99.5 fails, so it is read again. Read at 103 s: 100.0 < 101.0 holds and the cache stands.
  return folderTime == folderTime_ && folderTime >= 0 && folderTime < readTime_ - kTimeGrainNs;
}

const std::vector<TPMAItem> &TMessageArchive::Catalogue() {
  if (!CatalogueCurrent())
    ReadFolder();
  return items_;
}

const std::vector<TPMAItem> &TMessageArchive::Refresh() {
  ReadFolder();
  return items_;
}

// Both times are taken before listing, so a file added during the listing moves the folder's time
// past folderTime_ and the next Catalogue reads again.
void TMessageArchive::ReadFolder() {
  items_.clear();
  changed_ = false;
  read_ = true;
  readTime_ = WallTimeNs();
  folderTime_ = FolderTime(folder_);
  // Files are grouped by their partner part first, so each part is read once.
  QHash<QString, qsizetype> byPart;
  QHash<QString, qsizetype> byName;
  QStringList companyFiles;
  QDirIterator it(folder_, {QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    const std::optional<TArchiveNameParts> parts = SplitArchiveFileName(name);
    if (!parts)
      continue;
    const QString hex = parts->partnerHex.toString();
    auto found = byPart.constFind(hex);
    if (found == byPart.cend()) {
      const QString partner = DecodeArchivePartner(hex);
      // The company account gets -1 instead of an item: its files are gathered for removal and it
      // never enters the catalogue.
      if (IsCompanyAccount(partner)) {
        found = byPart.insert(hex, -1);
      } else {
        const QString key = NameKey(partner);
        auto item = byName.constFind(key);
        if (item == byName.cend()) {
          item = byName.insert(key, qsizetype(items_.size()));
          items_.push_back({partner, {}});
        }
        found = byPart.insert(hex, *item);
      }
    }
    if (*found < 0)
      companyFiles << name;
    else
      items_[size_t(*found)].files << name;
  }
  // Removed once the listing is done; a failed removal is ignored.
  for (const QString &name : std::as_const(companyFiles))
    QFile::remove(FilePath(name));
}

const TPMAItem *TMessageArchive::FindPartner(const QString &partner) const {
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const TPMAItem &item) {
    return SameName(item.partner, partner);
  });
  return found == items_.end() ? nullptr : &*found;
}

std::vector<TDateStrContainer> TMessageArchive::Days(const TPMAItem &item) const {
  std::vector<TDateStrContainer> days;
  if (IsCompanyAccount(item.partner))
    return days;
  const QLocale locale;
  days.reserve(size_t(item.files.size()));
  for (const QString &name : item.files) {
    const std::optional<TArchiveNameParts> parts = SplitArchiveFileName(name);
    if (!parts)
      continue;
    const TArchiveDay day = ReadArchiveDay(parts->dayPart, locale);
    days.push_back({parts->dayPart.toString(), day.dateForm, FilePath(name), day.number});
  }
  // Newest first by day number. Days that could not be read (0) sort last, and ties keep the
  // files' catalogue order.
  std::stable_sort(days.begin(), days.end(),
                   [](const TDateStrContainer &a, const TDateStrContainer &b) {
                     return a.dayNumber > b.dayNumber;
                   });
  return days;
}

QString TMessageArchive::ImportProblemNote() {
  return QStringLiteral(" [There was a problem importing the date into the new Archive System]");
}

QString TMessageArchive::DayCaption(const TDateStrContainer &day) const {
  const QLocale locale;
  // A day number of 0 or less means the day part did not read, so the caption falls back to
  // today's date with the import note.
  if (day.dayNumber > 0)
    return locale.toString(ArchiveDate(day.dayNumber), QLocale::ShortFormat);
  return locale.toString(clock_.Now().date(), QLocale::ShortFormat) + ImportProblemNote();
}

QStringList TMessageArchive::ReadLines(const QString &path) const {
  QStringList lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return lines;
  // A file that cannot be opened gives an empty list, the same as an empty file.
  const QByteArray bytes = file.readAll();
  for (QByteArray &line : bytes.split('\n')) {
    if (line.endsWith('\r'))
      line.chop(1);
    if (!line.isEmpty())
      lines << DecipherArchiveLine(line, key_);
  }
  return lines;
}

QStringList TMessageArchive::RecentLines(const QString &partner, QString *dayText) {
  if (dayText)
    dayText->clear();
  Catalogue();
  const TPMAItem *item = FindPartner(partner);
  if (!item)
    return {};
  const std::vector<TDateStrContainer> days = Days(*item);
  if (days.empty())
    return {};
  // days.front() is the newest day, since Days sorts newest first.
  if (dayText)
    *dayText = DayCaption(days.front());
  return ReadLines(days.front().path);
}

bool TMessageArchive::RemoveFile(const QString &path) {
  if (!QFile::remove(path))
    return false;
  // Marks the catalogue stale, so the next Catalogue call reads the folder again and does not list
  // the removed file.
  changed_ = true;
  return true;
}

int TMessageArchive::RemovePartner(const QString &partner) {
  Catalogue();
  const TPMAItem *item = FindPartner(partner);
  if (!item)
    return 0;
  // Only removals that succeed are counted, so a partly failed removal returns fewer than the
  // item's file count.
  const QStringList files = item->files;
  int removed = 0;
  for (const QString &name : files)
    removed += RemoveFile(FilePath(name)) ? 1 : 0;
  return removed;
}
