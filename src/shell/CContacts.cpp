/*
 * Keeps the contact records and the views drawn from them. TBuddyItemCollection owns each record
 * and finds it by lower-cased name. TBuddyIndexes holds raw pointers to the same records in key
 * order, stores each one's position in sortPos and tracks online contacts as a Fenwick tree of
 * flags. The two keep separate online counts, so a presence change goes through the collection's
 * setter and then through the indexes' SetOnline. The free functions turn a record into its row
 * look, hover-card lines and picture file name, and make the privacy decisions.
 */
#include "shell/CContacts.h"

#include "common/UServerTime.h"
#include "common/UText.h"
#include "settings/ULanguage.h"

#include <QLocale>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------- TBuddyItem

void TBuddyItem::ApplyStatus(const QString &newStatus) {
  // Leaving Idle, or a repeated Idle, first wipes both fields. Example: "Busy" then "Idle" keeps
  // "Busy" before idle, shown "Idle - Busy". A second "Idle" clears it, so only "Idle" is shown. A
  // following "Away" leaves "Away" with nothing kept.
  if (status == kStatusIdle) {
    statusBeforeIdle.clear();
    status.clear();
  }
  if (newStatus == kStatusIdle)
    statusBeforeIdle = status;
  status = newStatus;
}

QString TBuddyItem::ShownStatus() const {
  if (status == kStatusIdle && !statusBeforeIdle.isEmpty())
    return QStringLiteral("Idle - ") + statusBeforeIdle;
  return status;
}

bool TBuddyItem::ShownIdle() const {
  return status == kStatusIdle;
}

TParsedStatus ParseServerStatus(const QString &wire) {
  TParsedStatus parsed;
  // "-" yields an empty status with no idle time.
  if (wire == QLatin1String("-"))
    return parsed;
  // The five characters of "Idle-" are skipped and the rest goes to ServerDaysToLocal; a bare
  // "Idle" without the dash falls through as an ordinary status without a start time.
  if (wire.startsWith(QLatin1String("Idle-"))) {
    parsed.status = kStatusIdle;
    parsed.idleStart = ServerDaysToLocal(QStringView(wire).mid(5));
    parsed.idleWithTime = true;
    return parsed;
  }
  parsed.status = wire;
  return parsed;
}

bool IsHistoryStatus(const QString &status) {
  // The comparisons are exact, so a text differing from one of these only in letter case still
  // counts as history.
  return !status.isEmpty() && status != kStatusAvailable && status != QLatin1String("-") &&
         status != kStatusIdle && status != kStatusBusy;
}

// ---------------------------------------------------------------- TBuddyItemCollection

int TBuddyItemCollection::IndexOf(const QString &name) const {
  // The hash finds the record, then a linear scan of the arrival order turns the pointer into an
  // index.
  const TBuddyItem *item = Find(name);
  if (!item)
    return -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item)
      return int(i);
  return -1;
}

TBuddyItem *TBuddyItemCollection::Find(const QString &name) const {
  return byKey_.value(NameKey(name), nullptr);
}

void TBuddyItemCollection::SetOnlineFlag(TBuddyItem &item, bool online, const QDateTime &now) {
  // The count moves only on a real change, so repeating a state keeps it right. Last online is
  // stamped on every call with online set, even for a contact already online.
  if (item.online != online)
    onlineCount_ += online ? 1 : -1;
  item.online = online;
  if (online) {
    item.lastOnline = now;
    item.lastOnlineKnown = true;
  }
}

TBuddyItem *TBuddyItemCollection::AddOrGet(const QString &name, const QString &status, bool online,
                                           const QDateTime &now) {
  // A known name returns its record untouched; the status and online arguments are then ignored.
  if (TBuddyItem *existing = Find(name))
    return existing;
  // Records live behind unique_ptr, so the pointers in byKey_ and in TBuddyIndexes stay valid
  // while items_ grows or shifts.
  auto item = std::make_unique<TBuddyItem>();
  item->name = name;
  item->key = NameKey(name);
  item->ApplyStatus(status);
  if (online)
    SetOnlineFlag(*item, true, now);
  TBuddyItem *raw = item.get();
  byKey_.insert(raw->key, raw);
  items_.push_back(std::move(item));
  return raw;
}

bool TBuddyItemCollection::Remove(const QString &name) {
  // The record is freed below, so it must be dropped from TBuddyIndexes first, whose Remove reads
  // the record's sortPos.
  TBuddyItem *item = byKey_.take(NameKey(name));
  if (!item)
    return false;
  if (item->online)
    --onlineCount_;
  items_.erase(std::find_if(items_.begin(), items_.end(),
                            [item](const auto &owned) { return owned.get() == item; }));
  return true;
}

TBuddyItem *TBuddyItemCollection::SetOnline(const QString &name, bool online,
                                            const QDateTime &now) {
  TBuddyItem *item = Find(name);
  if (item)
    SetOnlineFlag(*item, online, now);
  return item;
}

TBuddyItem *TBuddyItemCollection::SetStatusAndOnline(const QString &name, const QString &status,
                                                     bool online, const QDateTime &now) {
  // Online is set first so last online is stamped, then the status rule runs; an unknown name
  // returns null and changes nothing.
  TBuddyItem *item = SetOnline(name, online, now);
  if (item)
    item->ApplyStatus(status);
  return item;
}

TBuddyItem *TBuddyItemCollection::SetStatus(const QString &name, const QString &status) {
  TBuddyItem *item = Find(name);
  if (item)
    item->ApplyStatus(status);
  return item;
}

bool TBuddyItemCollection::SetPicture(const QString &name, const QString &address,
                                      const QString &kind) {
  TBuddyItem *item = Find(name);
  if (!item || item->pictureAddress == address || item->pictureKind == kind)
    return false;
  item->pictureAddress = address;
  item->pictureKind = kind;
  item->pictureFetched = false;
  return true;
}

void TBuddyItemCollection::SetLastOnline(const QString &name, const QDateTime &time) {
  if (TBuddyItem *item = Find(name)) {
    item->lastOnline = time;
    item->lastOnlineKnown = true;
  }
}

void TBuddyItemCollection::Clear() {
  // The records are freed here, so any TBuddyIndexes still holding them must be cleared before.
  byKey_.clear();
  items_.clear();
  onlineCount_ = 0;
}

void TBuddyItemCollection::Reserve(int count) {
  items_.reserve(size_t(count));
  byKey_.reserve(count);
}

std::vector<std::unique_ptr<TBuddyItem>> TBuddyItemCollection::TakeAll() {
  // Unlike Clear, the records survive in the returned vector, so index pointers to them stay
  // usable until the caller frees them.
  byKey_.clear();
  onlineCount_ = 0;
  return std::exchange(items_, {});
}

// ---------------------------------------------------------------- TBuddyIndexes

void TBuddyIndexes::Clear() {
  // The records keep their stale positions: Indexed() checks that the
  // position still holds the record.
  all_.clear();
  onlineFlag_.clear();
  // A one-slot tree is an empty Fenwick tree; slot 0 is never used.
  tree_.assign(1, 0);
  onlineCount_ = 0;
  ClearSearch();
}

void TBuddyIndexes::Rebuild(const TBuddyItemCollection &buddies) {
  std::vector<TBuddyItem *> sorted;
  sorted.reserve(size_t(buddies.Count()));
  for (int i = 0; i < buddies.Count(); ++i)
    sorted.push_back(buddies.At(i));
  // This key order is the order of all three indexes.
  std::sort(sorted.begin(), sorted.end(), BuddyKeyLess);
  AdoptSorted(std::move(sorted));
}

void TBuddyIndexes::AdoptSorted(std::vector<TBuddyItem *> sorted) {
  std::vector<std::uint8_t> flags(sorted.size(), 0);
  for (size_t i = 0; i < sorted.size(); ++i) {
    // Each record learns its position, so Indexed and RowOf need no search.
    sorted[i]->sortPos = int(i);
    flags[i] = sorted[i]->online ? 1 : 0;
  }
  AdoptNumbered(std::move(sorted), std::move(flags));
}

void TBuddyIndexes::AdoptNumbered(std::vector<TBuddyItem *> sorted,
                                  std::vector<std::uint8_t> onlineFlags) {
  // Clear also ends any active search.
  Clear();
  all_ = std::move(sorted);
  onlineFlag_ = std::move(onlineFlags);
  RebuildTree();
}

bool TBuddyIndexes::Indexed(const TBuddyItem *item) const {
  // A record counts only if its stored position is in range and that slot holds this very record,
  // which rejects positions left stale by Clear or a removal.
  return item && item->sortPos >= 0 && size_t(item->sortPos) < all_.size() &&
         all_[size_t(item->sortPos)] == item;
}

void TBuddyIndexes::Renumber(int from) {
  // Only entries from the changed position on have moved, so earlier ones keep their numbers.
  for (size_t i = size_t(from); i < all_.size(); ++i)
    all_[i]->sortPos = int(i);
}

void TBuddyIndexes::RebuildTree() {
  const size_t n = all_.size();
  tree_.assign(n + 1, 0);
  onlineCount_ = 0;
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += onlineFlag_[i - 1];
    onlineCount_ += onlineFlag_[i - 1];
    // Builds the tree in O(n): each node adds its sum to its parent i + lowbit(i), where i & (~i +
    // 1) is the lowest set bit. Example: node 6 (binary 110) has lowbit 2, so it feeds node 8.
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n)
      tree_[parent] += tree_[i];
  }
}

void TBuddyIndexes::TreeAdd(int pos, int delta) {
  // Position pos is node pos + 1, and the loop climbs by the lowest set bit. Example: pos 2
  // updates nodes 3, 4, 8 and so on while they exist.
  for (size_t i = size_t(pos) + 1; i < tree_.size(); i += i & (~i + 1))
    tree_[i] += delta;
}

int TBuddyIndexes::TreePrefix(int pos) const {
  int sum = 0;
  // Example: flags 1,0,1,1 and pos 3 sum nodes 3 and 2 to 2, the online row of the record at
  // position 3.
  for (size_t i = size_t(pos); i > 0; i -= i & (~i + 1))
    sum += tree_[i];
  return sum;
}

int TBuddyIndexes::TreeFind(int row) const {
  // Descends the tree for the smallest position whose prefix count is row + 1.
  size_t pos = 0;
  size_t step = 1;
  // The largest power of two below tree_.size() is the first step.
  while (step * 2 < tree_.size())
    step *= 2;
  int remaining = row + 1;
  for (; step > 0; step /= 2) {
    // Example: flags 1,0,1,1 give nodes 1,1,1,3. For row 1, remaining is 2. Node 4 (3) is not
    // below 2, but node 2 (1) is, so pos becomes 2 and remaining 1. Node 3 (1) is not below 1, so
    // the result is position 2, the second online flag.
    if (pos + step < tree_.size() && tree_[pos + step] < remaining) {
      pos += step;
      remaining -= tree_[pos];
    }
  }
  return int(pos); // 0-based position of the flag
}

void TBuddyIndexes::Insert(TBuddyItem *item) {
  // A record already indexed is ignored, so no duplicates enter.
  if (Indexed(item))
    return;
  const auto at = std::lower_bound(all_.begin(), all_.end(), item, BuddyKeyLess);
  const int pos = int(at - all_.begin());
  all_.insert(at, item);
  onlineFlag_.insert(onlineFlag_.begin() + pos, item->online ? 1 : 0);
  Renumber(pos);
  // Every later flag moved one slot, so the whole tree is rebuilt; this is the O(n) path.
  RebuildTree();
}

void TBuddyIndexes::Remove(TBuddyItem *item) {
  if (!Indexed(item))
    return;
  const int pos = item->sortPos;
  all_.erase(all_.begin() + pos);
  onlineFlag_.erase(onlineFlag_.begin() + pos);
  // -1 makes Indexed fail for the record from now on.
  item->sortPos = -1;
  Renumber(pos);
  RebuildTree();
  // The removal keeps the remaining search results in key order.
  search_.erase(std::remove(search_.begin(), search_.end(), item), search_.end());
}

bool TBuddyIndexes::SetOnline(TBuddyItem *item, bool online) {
  if (!Indexed(item))
    return false;
  // Only the flag, the tree and the count change; the record's own online field is set through
  // TBuddyItemCollection, and the caller keeps both in step.
  std::uint8_t &flag = onlineFlag_[size_t(item->sortPos)];
  if (bool(flag) == online)
    return false;
  flag = online ? 1 : 0;
  TreeAdd(item->sortPos, online ? 1 : -1);
  onlineCount_ += online ? 1 : -1;
  return true;
}

bool TBuddyIndexes::InOnline(const TBuddyItem *item) const {
  return Indexed(item) && onlineFlag_[size_t(item->sortPos)] != 0;
}

void TBuddyIndexes::SetSearch(const QString &text) {
  // Keys are lower-cased names, so lowering the text makes the match ignore case.
  const QString needle = text.toLower();
  search_.clear();
  // Walking all_ keeps the results in key order, which the binary search in RowOf relies on.
  for (TBuddyItem *item : all_)
    if (item->key.contains(needle))
      search_.push_back(item);
  searchActive_ = true;
}

void TBuddyIndexes::ClearSearch() {
  search_.clear();
  searchActive_ = false;
}

int TBuddyIndexes::Count(TSource source) const {
  switch (source) {
  case TSource::All:
    return int(all_.size());
  case TSource::Online:
    return onlineCount_;
  case TSource::Search:
    return int(search_.size());
  }
  // Reached only for a value outside the enum.
  return 0;
}

TBuddyItem *TBuddyIndexes::At(TSource source, int row) const {
  if (row < 0 || row >= Count(source))
    return nullptr;
  switch (source) {
  case TSource::All:
    return all_[size_t(row)];
  case TSource::Online:
    // TreeFind maps the online row to its position in the all index.
    return all_[size_t(TreeFind(row))];
  case TSource::Search:
    return search_[size_t(row)];
  }
  return nullptr;
}

int TBuddyIndexes::RowOf(TSource source, const TBuddyItem *item) const {
  if (!Indexed(item))
    return -1;
  switch (source) {
  case TSource::All:
    return item->sortPos;
  case TSource::Online:
    // The count of online flags before the record is its online row. Example: positions 0 and 2
    // online, the record at 2 is row 1.
    return InOnline(item) ? TreePrefix(item->sortPos) : -1;
  case TSource::Search: {
    // A binary search is possible because search_ follows key order.
    const auto at = std::lower_bound(search_.begin(), search_.end(), item, BuddyKeyLess);
    return at != search_.end() && *at == item ? int(at - search_.begin()) : -1;
  }
  }
  return -1;
}

// ---------------------------------------------------------------- TStatusItemCollection

int TStatusItemCollection::IndexOf(const QString &name, const QString &status) const {
  // Linear scan; the first matching pair wins.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i].name, name) &&
        items_[i].status.compare(status, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

bool TStatusItemCollection::AddFront(const TStatusItem &item) {
  // A duplicate pair is refused; a new one goes first, so the newest entry leads.
  if (IndexOf(item.name, item.status) >= 0)
    return false;
  items_.insert(items_.begin(), item);
  return true;
}

void TStatusItemCollection::RemoveName(const QString &name) {
  std::erase_if(items_, [&](const TStatusItem &item) { return SameName(item.name, name); });
}

// ---------------------------------------------------------------- row look

QColor StatusColour(bool online, const QString &shownStatus, bool *bold) {
  // Cleared first so every return but the final green one leaves it false.
  if (bold)
    *bold = false;
  if (!online)
    return QColor(0, 0, 0);
  if (shownStatus == kStatusBusy)
    return QColor(0xFF, 0x00, 0x00);
  // Because Busy is tested only as the exact shown text, an idle contact shown "Idle - Busy" gets
  // the idle blue.
  if (shownStatus == kStatusIdle || shownStatus.startsWith(QLatin1String("Idle - ")))
    return QColor(0x16, 0x85, 0xAA);
  if (shownStatus == kStatusGaming)
    return QColor(0x80, 0x00, 0x80);
  if (bold)
    *bold = true;
  return QColor(0x00, 0x80, 0x00);
}

TBuddyRowLook BuddyRowLook(const TBuddyItem &item, bool compact, bool inCall) {
  TBuddyRowLook look;
  const QString shown = item.ShownStatus();
  // An offline contact shows only its name, whatever status it kept.
  const bool twoLines = item.online && !shown.isEmpty();
  look.text = item.name;
  if (twoLines)
    look.text += (compact ? QStringLiteral(" - ") : QStringLiteral("\n")) + shown;
  // Example: online and Busy, not compact, gives "name", a new line, "Busy", height 40, red and
  // not bold.
  look.height = compact ? 20 : (twoLines ? 40 : 35);
  look.colour = StatusColour(item.online, shown, &look.bold);
  // A call overrides every other icon. Busy tests the raw status, so an idle contact shown "Idle -
  // Busy" gets the idle icon.
  if (inCall)
    look.icon = compact ? BuddyIcon::CompactInCall : BuddyIcon::InCall;
  else if (!item.online)
    look.icon = compact ? BuddyIcon::CompactOffline : BuddyIcon::Offline;
  else if (item.status == kStatusBusy)
    look.icon = compact ? BuddyIcon::CompactBusy : BuddyIcon::Busy;
  else if (item.ShownIdle())
    look.icon = compact ? BuddyIcon::CompactIdle : BuddyIcon::Idle;
  else
    look.icon = compact ? BuddyIcon::CompactOnline : BuddyIcon::Online;
  return look;
}

QString BuddyCounterText(int online, int total) {
  return LangText(u"txt_msgr_online", QStringLiteral("Online")) + QStringLiteral(": ") +
         QString::number(online) + QLatin1Char('/') + QString::number(total);
}

QString LongDateTimeText(const QDateTime &time) {
  const QLocale locale = QLocale::system();
  return locale.toString(time.date(), QLocale::LongFormat) + QLatin1Char(' ') +
         locale.toString(time.time(), QLocale::LongFormat);
}

QStringList HoverCardLines(const TBuddyItem &item, const QDateTime &now) {
  if (item.online) {
    if (item.ShownIdle()) {
      // An idle contact without a valid start time shows a zero duration.
      const qint64 seconds = item.idleSince.isValid() ? item.idleSince.secsTo(now) : 0;
      return {QStringLiteral("Idle For: ") + DurationText(seconds)};
    }
    const QString status = item.ShownStatus();
    // Both an empty status and "-" show as Available.
    return {status.isEmpty() || status == QLatin1String("-") ? kStatusAvailable : status};
  }
  QStringList lines{QStringLiteral("(Offline)")};
  // Without a recorded time only "Never" is shown, with no "Ago" line.
  if (!item.lastOnlineKnown) {
    lines << QStringLiteral("Last Online: Never");
    return lines;
  }
  lines << QStringLiteral("Last Online: ") + LongDateTimeText(item.lastOnline);
  lines << QStringLiteral("(") + DurationText(item.lastOnline.secsTo(now)) +
               QStringLiteral(" Ago)");
  return lines;
}

QString PictureFileName(const QString &prefix, const QString &name) {
  QString cleaned = name;
  // Each UTF-16 unit is checked on its own, so a character outside the basic plane becomes two
  // underscores. Example: "a.b/c" becomes "a_b_c".
  for (QChar &c : cleaned) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    if (!keep)
      c = QLatin1Char('_');
  }
  return prefix + cleaned + kPictureKindPng;
}

// ---------------------------------------------------------------- privacy

bool PrivacyAccepts(TWhoRule rule, const TBlockList &blockList, const QString &name,
                    const TPrivacyFacts &facts, bool writtenToCounts) {
  // Game Mode and the block list are checked before the rule, so even Anyone refuses them.
  if (facts.gameMode || blockList.Contains(name))
    return false;
  switch (rule) {
  case TWhoRule::Nobody:
    return false;
  case TWhoRule::Anyone:
    return true;
  case TWhoRule::ContactsOnly:
    // writtenToCounts is true only from AcceptPrivateMessage, so userWroteFirst matters for
    // private messages alone.
    return facts.isContact || (writtenToCounts && facts.userWroteFirst);
  }
  return false;
}

bool AcceptPrivateMessage(const TPreferences &prefs, const QString &sender,
                          const TPrivacyFacts &facts) {
  return PrivacyAccepts(prefs.pms, prefs.blockList, sender, facts, true);
}
bool AcceptCall(const TPreferences &prefs, const QString &peer, const TPrivacyFacts &facts) {
  return PrivacyAccepts(prefs.calls, prefs.blockList, peer, facts, false);
}
bool AcceptFile(const TPreferences &prefs, const QString &peer, const TPrivacyFacts &facts) {
  return PrivacyAccepts(prefs.files, prefs.blockList, peer, facts, false);
}
bool AcceptInvitation(const TPreferences &prefs, const QString &inviter,
                      const TPrivacyFacts &facts) {
  return PrivacyAccepts(prefs.invites, prefs.blockList, inviter, facts, false);
}
