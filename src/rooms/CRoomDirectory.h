#pragma once
// TRoomDirectory: the room directory without its window. It fetches the
// category and room feeds (from the directory server, once more from the
// fallback web server when that fails), keeps the room record cache, and
// fills the three lists the window shows: the categories (sorted by name),
// "Rooms" and "User Rooms". The lists are models whose rows are made on
// demand, so a feed of thousands of rooms costs the window only the rows it
// paints.

#include "rooms/CRoomListing.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class THttpClient;
class TClock;
class TTimer;

// A room name as the key of the record cache: names match without regard to
// letter case (each character case-folded), without making a folded copy of
// each.
struct TRoomKey {
  QStringView name;
  bool operator==(const TRoomKey &other) const noexcept;
};
size_t qHash(const TRoomKey &key, size_t seed = 0) noexcept;
using TRoomCache = QHash<TRoomKey, TRoomCont>;

// Pictures the room lists show; the window supplies them.
enum class TRoomPicture { Open, Locked, General, Adult };

// The category list: one column, sorted by name.
class TCategoryModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { IdRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  void SetCategories(QList<TCategoryRecord> categories);
  const TCategoryRecord &At(int row) const { return categories_[row]; }

private:
  QList<TCategoryRecord> categories_;
};

// "Rooms" (name, user count) or "User Rooms" (name, user count, rating).
class TRoomListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Role { NameRole = Qt::UserRole + 1 };
  // A row: its name is a view into the feed body the directory keeps.
  struct TRow {
    QStringView name;
    int members = 0;
    bool adult = false;
  };
  TRoomListModel(bool userRooms, const TRoomCache &cache, QObject *parent = nullptr);
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void Reset(std::vector<TRow> rows);
  const TRow &At(int row) const { return rows_[size_t(row)]; }
  std::function<QVariant(TRoomPicture)> Picture;

private:
  bool userRooms_;
  const TRoomCache &cache_;
  std::vector<TRow> rows_;
};

class TRoomDirectory : public QObject {
  Q_OBJECT
public:
  static constexpr int kShowDelayMs = 700;
  static constexpr int kClickGuardMs = 500;
  static inline const QString kCategoryPath = QStringLiteral("/r-cat_feed.php");

  // feedServer and fallback give "host[:port]" at the moment of each request.
  TRoomDirectory(THttpClient &http, TClock &clock, std::function<QString()> feedServer,
                 std::function<QString()> fallback, QObject *parent = nullptr);
  ~TRoomDirectory() override;

  TCategoryModel &Categories() { return categories_; }
  TRoomListModel &Rooms() { return rooms_; }
  TRoomListModel &UserRooms() { return userRooms_; }
  // The cached record of a room (letter case ignored), or null.
  const TRoomCont *Cached(const QString &name) const;
  int Browsing() const { return browsing_; }
  // The feed bodies the cache keeps for its records.
  qsizetype CachedBodyCount() const { return cachedBodies_.size(); }
  bool CategoriesBusy() const { return categoriesBusy_; }
  bool RoomsBusy() const { return roomsBusy_; }

  // The window was shown: the feeds follow kShowDelayMs later.
  void Shown();
  // The window goes away: the cache is dropped, and the feed bodies only
  // it kept.
  void ClearCache();
  void FetchCategories();
  void FetchRooms(int category);
  // A click on a category row: fetches its rooms, unless it comes within
  // kClickGuardMs of a click that started a fetch.
  void CategoryClicked(int row);

  // The feed bodies, as they arrive.
  void CategoriesReceived(const QString &body);
  void RoomsReceived(const QString &body);

  // Timers, exposed for tests.
  std::unique_ptr<TTimer> tiShow;

signals:
  void errorBox(const QString &text);

private:
  void Failed(TRoomListing &listing, bool categories);

  TClock &clock_;
  std::function<QString()> feedServer_;
  std::function<QString()> fallback_;
  TRoomListing categoryListing_;
  TRoomListing roomListing_;
  bool categoriesBusy_ = false;
  bool roomsBusy_ = false;
  bool categoriesOnFallback_ = false;
  bool roomsOnFallback_ = false;
  int browsing_ = 0;
  std::int64_t lastClick_ = -1;
  TRoomCache cache_;
  // The bodies the cached records point into, and the one the rows do.
  QStringList cachedBodies_;
  QString shownBody_;
  TCategoryModel categories_;
  TRoomListModel rooms_;
  TRoomListModel userRooms_;
};
