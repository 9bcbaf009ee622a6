/*
 * Supplies the contact icons and two flat Qt item models, one for the contact list and one for the
 * status history. ContactIconImage maps an icon index to a picture file and falls back to a
 * painted dot when the file cannot be loaded. It caches the result per program folder, index, list
 * kind and screen scale. TContactModel reads its rows from one source of a shared TBuddyIndexes
 * and wraps each change to the indexes in the matching begin/end insert, remove or reset calls, so
 * views stay in step. TStatusHistoryModel reads history entries and looks up each name's current
 * record for colour, weight and icon.
 */
#include "shell/CContactModel.h"

#include "common/UFiles.h"
#include "common/UText.h"
#include "settings/UProgramFolder.h"
#include "shell/CPictureFetcher.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSize>

namespace {
// The picture of a state in the program's "Images" folder.
QString ContactIconFile(int index, bool compact) {
  using namespace BuddyIcon;
  // Each state is checked against the compact or the normal index constant; any index that matches
  // none of them gets the online picture.
  if (index == (compact ? CompactOffline : Offline))
    return QStringLiteral("Images/ContactOffline.png");
  if (index == (compact ? CompactBusy : Busy))
    return QStringLiteral("Images/ContactBusy.png");
  if (index == (compact ? CompactIdle : Idle))
    return QStringLiteral("Images/ContactIdle.png");
  if (index == (compact ? CompactInCall : InCall))
    return QStringLiteral("Images/ContactInCall.png");
  return QStringLiteral("Images/ContactOnline.png");
}

// Without the picture: a filled dot in the colour of the state, with a ring
// for a call and a bar for "Busy".
QImage PaintedContactIcon(int index, bool compact, int side) {
  using namespace BuddyIcon;
  // Green is the default, so any unmatched index is drawn as online.
  QColor colour(0x00, 0xA0, 0x00);
  bool busy = false, call = false;
  if (index == (compact ? CompactOffline : Offline))
    colour = QColor(0xA0, 0xA0, 0xA0);
  else if (index == (compact ? CompactBusy : Busy))
    colour = QColor(0xE0, 0x00, 0x00), busy = true;
  else if (index == (compact ? CompactIdle : Idle))
    colour = QColor(0x16, 0x85, 0xAA);
  else if (index == (compact ? CompactInCall : InCall))
    colour = QColor(0x20, 0x60, 0xE0), call = true;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(140), 1));
  painter.setBrush(colour);
  // The dot fills the middle 60% of the image with a 20% margin on each side; for a side of 24 it
  // spans 4.8 to 19.2.
  const QRectF dot(side * 0.2, side * 0.2, side * 0.6, side * 0.6);
  painter.drawEllipse(dot);
  if (busy) {
    painter.setPen(QPen(Qt::white, side / 8.0));
    // The bar sits at the dot's vertical centre, inset 3 pixels from the dot's left and right
    // edges.
    painter.drawLine(QPointF(dot.left() + 3, dot.center().y()),
                     QPointF(dot.right() - 3, dot.center().y()));
  }
  if (call) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.5));
    // The ring runs just inside the image edge, in the margin around the dot.
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
  }
  return image;
}
} // namespace

QImage ContactIconImage(int index, bool compact) {
  // Read once per program folder, scale and (list, index): rows are drawn often.
  static QHash<QString, QImage> cache;
  // Drawn with the screen's pixels: at a scale factor above 1 from the
  // picture drawn at twice the size, where there is one.
  const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  // The scale is part of the key, so a change of device pixel ratio loads a picture at the new
  // size instead of reusing one of the wrong size. For folder F, index 2, compact and scale 2, the
  // key is "F|2c2".
  const QString key = ProgramFolder() + QLatin1Char('|') + QString::number(index) +
                      (compact ? QLatin1Char('c') : QLatin1Char('n')) + QString::number(scale);
  if (const auto found = cache.constFind(key); found != cache.constEnd())
    return *found;
  // At scale 1.5 a compact icon is qRound(16 * 1.5) = 24 pixels; setDevicePixelRatio below makes
  // it draw at 16 logical pixels.
  const int side = qRound((compact ? 16 : 24) * scale);
  const QString file = ProgramFile(ContactIconFile(index, compact));
  const QString twice = scale > 1 ? TwiceSizePicture(file) : QString();
  QImage image = LoadPictureFitted(twice.isEmpty() ? file : twice, QSize(side, side));
  // A null image (missing or unreadable file) is replaced by the painted icon, which is cached as
  // well, so the file is not read again for this key.
  if (image.isNull())
    image = PaintedContactIcon(index, compact, side);
  image.setDevicePixelRatio(scale);
  cache.insert(key, image);
  return image;
}

// ---------------------------------------------------------------- TContactModel

TContactModel::TContactModel(TBuddyIndexes &indexes, QObject *parent)
    : QAbstractItemModel(parent), indexes_(indexes) {}

void TContactModel::SetSource(TBuddyIndexes::TSource source) {
  // The same source issues no reset, so views are not made to rebuild.
  if (source == source_)
    return;
  beginResetModel();
  source_ = source;
  endResetModel();
}

void TContactModel::SetCompact(bool compact) {
  if (compact == compact_)
    return;
  beginResetModel(); // every row changes height
  compact_ = compact;
  endResetModel();
}

void TContactModel::SetDisplayPictures(bool on) {
  if (on == displayPictures_)
    return;
  displayPictures_ = on;
  // index() returns an invalid index on an empty model, hence the row check; only the decoration
  // role is named because only icons depend on the picture setting.
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void TContactModel::SetCallPartner(const QString &name) {
  const QString key = NameKey(name);
  if (key == callPartnerKey_)
    return;
  // Every row's icon is refreshed, because both the old and the new partner's rows may change.
  callPartnerKey_ = key;
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

// change runs between begin and end, so views never read the indexes half-changed.
void TContactModel::Reset(const std::function<void()> &change) {
  beginResetModel();
  change();
  endResetModel();
}

void TContactModel::SetOnline(TBuddyItem *item, bool online) {
  // While another source is shown, going online or offline adds or removes no row here, so only
  // the record's row look is refreshed.
  if (source_ != TBuddyIndexes::TSource::Online) {
    indexes_.SetOnline(item, online);
    ItemChanged(item);
    return;
  }
  // Already in the wanted state: returning avoids announcing a row that already exists or removing
  // one that does not.
  if (indexes_.InOnline(item) == online)
    return;
  if (online) {
    // The row it will take: the online contacts sorted before it.
    indexes_.SetOnline(item, true);
    const int row = indexes_.RowOf(source_, item);
    indexes_.SetOnline(item, false);
    beginInsertRows({}, row, row);
    indexes_.SetOnline(item, true);
    endInsertRows();
  } else {
    // The row is read while the item is still in the index, before it is removed.
    const int row = indexes_.RowOf(source_, item);
    beginRemoveRows({}, row, row);
    indexes_.SetOnline(item, false);
    endRemoveRows();
  }
}

void TContactModel::RemoveItem(TBuddyItem *item) {
  const int row = indexes_.RowOf(source_, item);
  // An item the shown source does not list has no row to remove, but it is still dropped from the
  // indexes.
  if (row < 0) {
    indexes_.Remove(item);
    return;
  }
  beginRemoveRows({}, row, row);
  indexes_.Remove(item);
  endRemoveRows();
}

void TContactModel::InsertItem(TBuddyItem *item) {
  if (source_ == TBuddyIndexes::TSource::Search) {
    indexes_.Insert(item); // results hold what matched when searched
    return;
  }
  indexes_.Insert(item);
  const int row = indexes_.RowOf(source_, item);
  // A record that the shown source does not list (row -1) stays in the indexes, with no row
  // announced.
  if (row < 0)
    return;
  // The same steps as in SetOnline: inserted to find the row, taken out, announced, then inserted
  // for good.
  indexes_.Remove(item);
  beginInsertRows({}, row, row);
  indexes_.Insert(item);
  endInsertRows();
}

void TContactModel::ItemChanged(const TBuddyItem *item) {
  const QModelIndex at = IndexOf(item);
  if (at.isValid())
    emit dataChanged(at, at);
}

TBuddyItem *TContactModel::ItemAt(const QModelIndex &index) const {
  // An index from another model is rejected, since its row numbers do not belong to this model.
  if (!index.isValid() || index.model() != this)
    return nullptr;
  return indexes_.At(source_, index.row());
}

QModelIndex TContactModel::IndexOf(const TBuddyItem *item) const {
  const int row = indexes_.RowOf(source_, item);
  return row < 0 ? QModelIndex() : createIndex(row, 0);
}

QModelIndex TContactModel::index(int row, int column, const QModelIndex &parent) const {
  // Only (row, 0) under the root exists; anything else gives an invalid index, which also keeps
  // data from reading past Count.
  if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
    return {};
  return createIndex(row, 0);
}

QModelIndex TContactModel::parent(const QModelIndex &) const {
  return {};
}

int TContactModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : indexes_.Count(source_);
}

int TContactModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : 1;
}

QVariant TContactModel::data(const QModelIndex &index, int role) const {
  const TBuddyItem *item = ItemAt(index);
  if (!item)
    return {};
  // An empty partner key never matches, so no row counts as in a call when no partner is set.
  const bool inCall = !callPartnerKey_.isEmpty() && item->key == callPartnerKey_;
  switch (role) {
  case Qt::DisplayRole:
    return BuddyRowLook(*item, compact_, inCall).text;
  case Qt::ToolTipRole:
    return {}; // the hover card stands in for a tooltip
  case Qt::ForegroundRole:
    return StatusColour(item->online, item->ShownStatus());
  case Qt::FontRole: {
    QFont font(QStringLiteral("Verdana"), 9);
    font.setBold(BuddyRowLook(*item, compact_, inCall).bold);
    return font;
  }
  case Qt::SizeHintRole:
    // A width of -1 leaves the width to the view; only the height comes from the row look.
    return QSize(-1, BuddyRowLook(*item, compact_, inCall).height);
  case Qt::DecorationRole:
    // The contact's thumbnail is shown only in the normal list with pictures on, for an online
    // contact not in the call whose pictureIndex is 0, the value TContactPictures sets when a
    // thumbnail arrives. In every other case the state icon is shown.
    if (!compact_ && displayPictures_ && item->online && item->pictureIndex == 0 && !inCall)
      return item->thumbnail;
    return ContactIconImage(BuddyRowLook(*item, compact_, inCall).icon, compact_);
  case NameRole:
    return item->name;
  default:
    return {};
  }
}

// ---------------------------------------------------------------- TStatusHistoryModel

TStatusHistoryModel::TStatusHistoryModel(const TStatusItemCollection &history,
                                         const TBuddyItemCollection &buddies, QObject *parent)
    : QAbstractItemModel(parent), history_(history), buddies_(buddies) {}

void TStatusHistoryModel::Rebuild() {
  // The model holds no data of its own; the reset alone makes views read history_ and buddies_
  // again.
  beginResetModel();
  endResetModel();
}

void TStatusHistoryModel::Repaint() {
  // dataChanged with no roles listed covers every role of every row, while the row structure
  // stays.
  if (rowCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QModelIndex TStatusHistoryModel::index(int row, int column, const QModelIndex &parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
    return {};
  return createIndex(row, 0);
}

QModelIndex TStatusHistoryModel::parent(const QModelIndex &) const {
  return {};
}

int TStatusHistoryModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : history_.Count();
}

int TStatusHistoryModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : 1;
}

QVariant TStatusHistoryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= history_.Count())
    return {};
  const TStatusItem &entry = history_.At(index.row());
  // Find may return null for a name no longer on the list; each role below then falls back to
  // black text, regular weight and the offline icon.
  const TBuddyItem *record = buddies_.Find(entry.name);
  switch (role) {
  case Qt::DisplayRole:
    return entry.name + QLatin1Char('\n') + entry.status + QLatin1Char('\n') +
           LongDateTimeText(entry.time);
  case Qt::ForegroundRole:
    return record ? StatusColour(record->online, record->ShownStatus()) : QColor(0, 0, 0);
  case Qt::FontRole: {
    bool bold = false;
    // StatusColour is called here only for its bold out-parameter; the colour it returns is
    // discarded.
    if (record)
      StatusColour(record->online, record->ShownStatus(), &bold);
    QFont font(QStringLiteral("Verdana"), 9);
    font.setBold(bold);
    return font;
  }
  case Qt::SizeHintRole:
    return QSize(-1, 50);
  case Qt::DecorationRole:
    return ContactIconImage(record ? BuddyRowLook(*record, false, false).icon : BuddyIcon::Offline,
                            false);
  case NameRole:
    return entry.name;
  case StatusRole:
    return entry.status;
  case TimeRole:
    return entry.time;
  default:
    return {};
  }
}
