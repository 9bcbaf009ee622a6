/*
 * Answers what role an account has in a room and whether it may enter, keeps the room's moderation
 * log bounded, edits name lists, and reads the directory's bar-separated text files. Both file
 * readers share ReadBarFile, which skips any line without a "|", so every line they receive has at
 * least two fields.
 */
#include "CRoomRules.h"

#include "common/UText.h"

#include <QFile>

TRoomRole TRoomRules::RoleOf(const QString &account) const {
  if (SameName(owner, account))
    return TRoomRole::Owner;
  return HasName(moderators, account) ? TRoomRole::Moderator : TRoomRole::Member;
}

// The owner is let in even when banned; bans come before privacy, so a banned moderator is
// refused; a private room also admits moderators and accounts whose NameKey is in letIn.
bool TRoomRules::Admits(const QString &account) const {
  if (RoleOf(account) == TRoomRole::Owner)
    return true;
  if (HasName(bans, account))
    return false;
  return !isPrivate || RoleOf(account) == TRoomRole::Moderator || letIn.contains(NameKey(account));
}

// Drops the oldest entries until at most kMaxLog remain: the 201st entry removes the first.
void TRoomRules::Log(const TRoomLogEntry &entry) {
  log.append(entry);
  while (log.size() > kMaxLog)
    log.removeFirst();
}

bool TRoomRules::HasName(const QStringList &list, const QString &name) {
  return list.contains(name, Qt::CaseInsensitive);
}

bool TRoomRules::AddName(QStringList &list, const QString &name) {
  if (HasName(list, name))
    return false;
  list.append(name);
  return true;
}

bool TRoomRules::RemoveName(QStringList &list, const QString &name) {
  return list.removeIf([&name](const QString &n) { return SameName(n, name); }) > 0;
}

namespace {

// A file that cannot be opened gives an empty list; each kept line is split on "|" with every
// field trimmed.
QList<QStringList> ReadBarFile(const QString &path) {
  QList<QStringList> lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return lines;
  for (const QByteArray &raw : file.readAll().split('\n')) {
    const QString line = FromWire(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || !line.contains(u'|'))
      continue;
    QStringList fields = line.split(u'|');
    for (QString &field : fields)
      field = field.trimmed();
    lines.append(fields);
  }
  return lines;
}

} // namespace

// Fields after the id are joined again, so "3|Music|Live" gives id 3 named "Music|Live"; a
// non-numeric id or an empty name skips the line.
QList<QPair<int, QString>> ReadCategoriesFile(const QString &path) {
  QList<QPair<int, QString>> categories;
  for (const QStringList &f : ReadBarFile(path)) {
    bool ok = false;
    const int id = f[0].toInt(&ok);
    if (ok && !f[1].isEmpty())
      categories.append({id, QStringList(f.mid(1)).join(u'|')});
  }
  return categories;
}

// A category that is not a number becomes 0; the room is adult only when a fourth field reads
// "adult" in any letter case.
QList<TOfficialRoom> ReadOfficialRoomsFile(const QString &path) {
  QList<TOfficialRoom> rooms;
  for (const QStringList &f : ReadBarFile(path)) {
    if (f.size() < 3 || f[0].isEmpty())
      continue;
    rooms.append({f[0], f[1], f[2].toInt(),
                  f.size() > 3 && f[3].compare(u"adult", Qt::CaseInsensitive) == 0});
  }
  return rooms;
}
