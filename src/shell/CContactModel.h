#pragma once
// Item models over the contacts and the status history, for the contact tree
// and the status history tree. The contact model is flat, one row per contact
// of the index in use, and is updated in place: a contact coming online,
// going offline or changing status costs one row insertion, removal or change
// (O(log n)), never a rebuild.

#include "shell/CContacts.h"

#include <QAbstractItemModel>
#include <QImage>

#include <functional>

// The pictures of the two icon lists (normal and compact), by index: the
// state's picture in the program's "Images" folder ("ContactOnline.png",
// "ContactOffline.png", "ContactBusy.png", "ContactIdle.png",
// "ContactInCall.png") fitted into 24 x 24 (normal) or 16 x 16 (compact), or a
// dot painted in the state's colour when the picture is missing.
QImage ContactIconImage(int index, bool compact);

class TContactModel : public QAbstractItemModel {
  Q_OBJECT
public:
  enum TRole { NameRole = Qt::UserRole + 1, ItemRole };

  explicit TContactModel(TBuddyIndexes &indexes, QObject *parent = nullptr);

  // Which index the rows come from; changing it resets the model.
  void SetSource(TBuddyIndexes::TSource source);
  TBuddyIndexes::TSource Source() const { return source_; }
  void SetCompact(bool compact);
  void SetDisplayPictures(bool on);
  // The partner of the current direct voice call (empty: none).
  void SetCallPartner(const QString &name);

  // Every structural change of the indexes goes through one of these.
  // A change of many rows at once (a new list, a search) runs inside Reset.
  void Reset(const std::function<void()> &change);
  // Enters or leaves the online index, as rows when the online index is shown.
  void SetOnline(TBuddyItem *item, bool online);
  // Drops the record from every index (before it is freed).
  void RemoveItem(TBuddyItem *item);
  // Adds a new record to the indexes.
  void InsertItem(TBuddyItem *item);
  // The record's row text, colour, height or icon changed.
  void ItemChanged(const TBuddyItem *item);

  TBuddyItem *ItemAt(const QModelIndex &index) const;
  QModelIndex IndexOf(const TBuddyItem *item) const;

  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  TBuddyIndexes &indexes_;
  TBuddyIndexes::TSource source_ = TBuddyIndexes::TSource::All;
  bool compact_ = false;
  bool displayPictures_ = true;
  QString callPartnerKey_;
};

// The status history, newest first: name, status and time on three lines,
// drawn in the colours of the contact's current record.
class TStatusHistoryModel : public QAbstractItemModel {
  Q_OBJECT
public:
  enum TRole { NameRole = Qt::UserRole + 1, StatusRole, TimeRole };

  TStatusHistoryModel(const TStatusItemCollection &history, const TBuddyItemCollection &buddies,
                      QObject *parent = nullptr);
  // The history or the records changed: the view is built again.
  void Rebuild();
  // The records' presence changed: the rows are drawn again.
  void Repaint();

  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

private:
  const TStatusItemCollection &history_;
  const TBuddyItemCollection &buddies_;
};
