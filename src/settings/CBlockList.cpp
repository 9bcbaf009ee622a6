/*
 * Keeps the block list as a QStringList of the keys that NameKey gives, so lookups, adds and
 * removals all go through the same key, and builds the room announcement for blocking. Load
 * rebuilds the list from the file and drops blanks and repeats, so Block's duplicate check and
 * Unblock's removeAll see each name at most once. Save writes the list back in order.
 */
#include "settings/CBlockList.h"

#include "common/UText.h"
#include "settings/USettingValues.h"

#include <QLocale>

bool TBlockList::Contains(QStringView name) const {
  return names_.contains(NameKey(name));
}

// The self check comes first, so the user's own name gives RefusedSelf even if it is already
// listed.
TBlockList::TBlockResult TBlockList::Block(const QString &name, const QString &ownName) {
  if (SameName(name, ownName))
    return TBlockResult::RefusedSelf;
  if (Contains(name))
    return TBlockResult::AlreadyBlocked;
  names_ << NameKey(name);
  return TBlockResult::Added;
}

// removeAll returns how many entries it dropped, so a name that was not listed gives false.
bool TBlockList::Unblock(const QString &name) {
  return names_.removeAll(NameKey(name)) > 0;
}

void TBlockList::Load(const QString &fileName) {
  names_.clear();
  for (const QString &line : ReadLineList(fileName)) {
    const QString name = NameKey(line.trimmed());
    if (!name.isEmpty() && !names_.contains(name))
      names_ << name;
  }
}

bool TBlockList::Save(const QString &fileName) const {
  return WriteLineList(fileName, names_);
}

QString CannotBlockYourselfText() {
  return QStringLiteral("You cannot block yourself.");
}

QString BlockAnnouncement(const QString &templateText, const QString &name, int count,
                          const QDateTime &now) {
  const QLocale locale = QLocale::system();
  const QString date = locale.toString(now.date(), QLocale::ShortFormat);
  const QString time = locale.toString(now.time(), QLocale::ShortFormat);
  const struct {
    QLatin1String placeholder;
    QString value;
  } replacements[] = {
      {QLatin1String("<username>"), name},
      {QLatin1String("<count>"), QString::number(count)},
      {QLatin1String("<datetime>"), date + u' ' + time},
      {QLatin1String("<date>"), date},
      {QLatin1String("<time>"), time},
  };
  // Scans the template once, left to right. At each "<" it tries the placeholders in table order
  // and copies the value without scanning it again, so a name holding "<count>" stays literal.
  // Example: "<USERNAME> blocked (<count>)" with "bob" and 3 gives "bob blocked (3)". An unknown
  // tag such as "<x>" is copied one character at a time.
  QString out;
  qsizetype pos = 0;
  while (pos < templateText.size()) {
    bool replaced = false;
    if (templateText[pos] == u'<') {
      for (const auto &r : replacements) {
        if (QStringView(templateText).mid(pos).startsWith(r.placeholder, Qt::CaseInsensitive)) {
          out += r.value;
          pos += r.placeholder.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced)
      out += templateText[pos++];
  }
  return out;
}
