/*
 * Backs the room directory window. TRoomDirectory fetches the category feed and one room feed per
 * category over HTTP, retries each once on a fallback host, and fills TCategoryModel and two
 * TRoomListModel tables. Room rows and cache records hold QStringViews into the feed bodies, so
 * the directory keeps those bodies alive in cachedBodies_ and shownBody_. Both list models read
 * the shared cache, keyed by TRoomKey regardless of letter case, for a room's privacy and level
 * when they paint. Shown starts a delayed fetch, and busy flags drop a request made while the same
 * kind of request is still running.
 */
#include "rooms/CRoomDirectory.h"

#include "platform/CClock.h"
#include "rooms/CRoomMembers.h"

#include <QFont>

#include <algorithm>
#include <array>

// ---- categories

int TCategoryModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(categories_.size());
}

QVariant TCategoryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= categories_.size())
    return {};
  const TCategoryRecord &category = categories_[index.row()];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return category.name;
  if (role == IdRole)
    return category.id;
  return {};
}

void TCategoryModel::SetCategories(QList<TCategoryRecord> categories) {
  // A stable sort keeps feed order among names that are equal apart from letter case.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const TCategoryRecord &a, const TCategoryRecord &b) {
                     return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                   });
  beginResetModel();
  categories_ = std::move(categories);
  endResetModel();
}

// ---- room lists

namespace {

// A character of a room name as the cache compares it: ASCII, nearly every
// name, folded without the character tables.
inline char16_t Folded(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) [[likely]]
    return char16_t(u - u'A') < 26 ? char16_t(u | 0x20) : u;
  return c.toCaseFolded().unicode();
}

} // namespace

bool TRoomKey::operator==(const TRoomKey &other) const noexcept {
  const qsizetype size = name.size();
  if (size != other.name.size())
    return false;
  const QChar *a = name.data();
  const QChar *b = other.name.data();
  // Equal code units skip folding, and only a mismatch folds both sides, so "Room" equals "ROOM".
  // Lengths are compared first because folding works one code unit at a time.
  for (qsizetype i = 0; i < size; ++i)
    if (a[i] != b[i] && Folded(a[i]) != Folded(b[i]))
      return false;
  return true;
}

size_t qHash(const TRoomKey &key, size_t seed) noexcept {
  std::uint64_t hash = seed;
  // The hash uses the same Folded as operator==, so keys that compare equal always hash equally.
  // QHash depends on this.
  for (const QChar *c = key.name.begin(), *end = key.name.end(); c != end; ++c)
    hash = hash * 31 + Folded(*c);
  // The cache finds a name's slot from the low bits of its hash, and names
  // that differ only in their last digits ("Room 120", "Room 121") would
  // otherwise land side by side and make long runs of taken slots: every bit
  // of the sum is spread over all of them.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return size_t(hash);
}

TRoomListModel::TRoomListModel(bool userRooms, const TRoomCache &cache, QObject *parent)
    : QAbstractTableModel(parent), userRooms_(userRooms), cache_(cache) {}

int TRoomListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int TRoomListModel::columnCount(const QModelIndex &parent) const {
  // User rooms have a third column, which shows the rating picture.
  return parent.isValid() ? 0 : (userRooms_ ? 3 : 2);
}

QVariant TRoomListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return {};
  switch (section) {
  case 0:
    return userRooms_ ? QStringLiteral("User Rooms") : QStringLiteral("Rooms");
  case 1:
    return QStringLiteral("User Count");
  default:
    return QString();
  }
}

QVariant TRoomListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size())
    return {};
  const TRow &row = rows_[size_t(index.row())];
  const int column = index.column();
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    if (column == 0)
      return row.name.toString();
    if (column == 1)
      return QStringLiteral("u") + QString::number(row.members);
    // Column 2 has no display text, only the accessible "Adult" or "General" that matches its
    // picture.
    if (role == Qt::AccessibleTextRole)
      return row.adult ? QStringLiteral("Adult") : QStringLiteral("General");
    return {};
  case NameRole:
    return row.name.toString();
  case Qt::DecorationRole: {
    // Without a Picture callback from the window, no column gets a decoration.
    if (!Picture)
      return {};
    if (column == 2)
      return Picture(row.adult ? TRoomPicture::Adult : TRoomPicture::General);
    if (column != 0)
      return {};
    const auto it = cache_.constFind(TRoomKey{row.name});
    // A room without a cache record shows as open.
    const bool locked = it != cache_.constEnd() && it->isPrivate;
    return Picture(locked ? TRoomPicture::Locked : TRoomPicture::Open);
  }
  case Qt::FontRole:
  case Qt::ForegroundRole: {
    // The level colours and the bold font, made once.
    static const auto looks = [] {
      // Indexed by digit: only levels 1 to 8 get LevelColour values. Slots 0 and 9 stay invalid,
      // and so does any level LevelColour has no colour for. The table is built once per process.
      std::array<QVariant, 10> colours;
      for (int level = 1; level <= 8; ++level)
        if (const std::optional<QColor> colour = LevelColour(QString::number(level)))
          colours[size_t(level)] = *colour;
      return colours;
    }();
    static const QVariant bold = [] {
      QFont font;
      font.setBold(true);
      return QVariant(font);
    }();
    const auto it = cache_.constFind(TRoomKey{row.name});
    // The level must be one digit. Level "3" reads looks[3] and gives its colour for
    // ForegroundRole or the bold font for FontRole. Levels "12", "9", or a level without a colour
    // fall back to the default look.
    if (it == cache_.constEnd() || it->level.size() != 1 || it->level[0] < u'0' ||
        it->level[0] > u'9')
      return {};
    const QVariant &colour = looks[size_t(it->level[0].unicode() - u'0')];
    if (!colour.isValid())
      return {};
    return role == Qt::ForegroundRole ? colour : bold;
  }
  default:
    return {};
  }
}

void TRoomListModel::Reset(std::vector<TRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// ---- the directory

TRoomDirectory::TRoomDirectory(THttpClient &http, TClock &clock,
                               std::function<QString()> feedServer,
                               std::function<QString()> fallback, QObject *parent)
    : QObject(parent), clock_(clock), feedServer_(std::move(feedServer)),
      fallback_(std::move(fallback)), categoryListing_(http, clock), roomListing_(http, clock),
      rooms_(false, cache_), userRooms_(true, cache_) {
  // Category 0 means nothing has been browsed yet, so category 1 is fetched. Otherwise the cache
  // is dropped and the last browsed category is fetched again.
  tiShow = clock.CreateOneShotTimer(kShowDelayMs, [this] {
    FetchCategories();
    if (browsing_ == 0) {
      FetchRooms(1);
    } else {
      ClearCache();
      FetchRooms(browsing_);
    }
  });
  // The busy flag is cleared before parsing, so the next fetch may start even if parsing emits or
  // fails.
  categoryListing_.OnData = [this](TRoomListing &, const QString &body) {
    categoriesBusy_ = false;
    CategoriesReceived(body);
  };
  categoryListing_.OnFailure = [this](TRoomListing &listing) { Failed(listing, true); };
  roomListing_.OnData = [this](TRoomListing &, const QString &body) {
    roomsBusy_ = false;
    RoomsReceived(body);
  };
  roomListing_.OnFailure = [this](TRoomListing &listing) { Failed(listing, false); };
}

TRoomDirectory::~TRoomDirectory() = default;

void TRoomDirectory::ClearCache() {
  cache_.clear();
  cachedBodies_.clear();
}

const TRoomCont *TRoomDirectory::Cached(const QString &name) const {
  const auto it = cache_.constFind(TRoomKey{name});
  return it == cache_.constEnd() ? nullptr : &*it;
}

void TRoomDirectory::Shown() {
  tiShow->Restart();
}

void TRoomDirectory::FetchCategories() {
  if (categoriesBusy_)
    return;
  categoriesBusy_ = true;
  // The fallback flag is reset on every new request, so each request gets one retry on the
  // fallback host.
  categoriesOnFallback_ = false;
  categoryListing_.host = feedServer_();
  categoryListing_.Get(kCategoryPath);
}

void TRoomDirectory::FetchRooms(int category) {
  // A fetch asked for while rooms are loading is dropped whole, so browsing_ keeps the category
  // already on its way.
  if (roomsBusy_)
    return;
  browsing_ = category;
  roomsBusy_ = true;
  roomsOnFallback_ = false;
  roomListing_.host = feedServer_();
  roomListing_.categoryId = category;
  roomListing_.Get(QStringLiteral("/gen3_room_feed.php?cat_id=") + QString::number(category));
}

void TRoomDirectory::Failed(TRoomListing &listing, bool categories) {
  bool &onFallback = categories ? categoriesOnFallback_ : roomsOnFallback_;
  // On the first failure the same path is requested again from the fallback host, and the busy
  // flag stays set. A second failure clears the flag and shows the error.
  if (!onFallback) {
    onFallback = true;
    listing.host = fallback_();
    listing.Get(listing.Path());
    return;
  }
  (categories ? categoriesBusy_ : roomsBusy_) = false;
  emit errorBox(categories ? QStringLiteral("Error fetching categories. Please check your "
                                            "Internet Connection is working correctly.")
                           : QStringLiteral("Error fetching room list. Please check your "
                                            "Internet Connection is working correctly."));
}

void TRoomDirectory::CategoryClicked(int row) {
  if (row < 0 || row >= categories_.rowCount())
    return;
  const std::int64_t now = clock_.TickCount();
  // lastClick_ of -1 means no fetch-starting click has happened yet. After a click at 1000 ms
  // starts a fetch, a click at 1400 ms is ignored and one at 1500 ms passes.
  if (lastClick_ >= 0 && now - lastClick_ < kClickGuardMs)
    return;
  // The guard is re-armed only by a click that actually started a fetch. A click dropped by
  // FetchRooms because rooms were busy does not move it.
  const bool starts = !roomsBusy_;
  FetchRooms(categories_.At(row).id);
  if (starts)
    lastClick_ = now;
}

void TRoomDirectory::CategoriesReceived(const QString &body) {
  categories_.SetCategories(ParseCategoryFeed(body));
}

void TRoomDirectory::RoomsReceived(const QString &body) {
  // The rows and the new records point into the body, which is kept (shared,
  // not copied) as long as they are.
  const QString kept = body;
  // Room lines run to some 30 characters: room for that many records.
  const qsizetype expected = kept.size() / 30 + 1;
  std::vector<TRoomListModel::TRow> rooms, userRooms;
  userRooms.reserve(size_t(expected));
  cache_.reserve(cache_.size() + expected);
  bool recorded = false; // a new record points into this body
  ScanRoomFeed(kept, [this, &rooms, &userRooms, &recorded](const TRoomRecordView &room) {
    // User rooms with no members get neither a row nor a cache record.
    if (!room.official && room.members == 0)
      return;
    // One look-up: a new name takes an empty record, which is filled; a
    // known one keeps its first record.
    TRoomCont &cached = cache_[TRoomKey{room.name}];
    if (cached.name.isNull()) {
      cached = {std::uint8_t(room.isPrivate ? 1 : 0), room.level, room.name, room.members};
      recorded = true;
    }
    const TRoomListModel::TRow row{room.name, room.members, room.adult};
    if (!room.official) {
      userRooms.push_back(row);
      return;
    }
    // An official room with a positive level also appears in User Rooms. It appears in Rooms only
    // when its category is 0 or the one being browsed.
    if (room.levelNumber > 0)
      userRooms.push_back(row);
    if (room.category == 0 || room.category == browsing_)
      rooms.push_back(row);
  });
  // A body is kept for the cache only while a record of its own points into
  // it; the rows keep the one shown.
  if (recorded)
    cachedBodies_.append(kept);
  // The models are reset before shownBody_ is replaced, so no row ever views a body that has
  // already been released.
  rooms_.Reset(std::move(rooms));
  userRooms_.Reset(std::move(userRooms));
  shownBody_ = kept; // the rows of the body before are gone
}
