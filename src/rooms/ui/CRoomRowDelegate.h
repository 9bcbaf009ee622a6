#pragma once
// TRoomRowDelegate: draws the cells of the room lists. A cell of one line of
// text that fits, with or without its picture, is drawn directly, laying its
// text out once; the style, which lays a text out several times to place and
// elide it, draws every other cell (a name cut short, the focused cell, a
// style sheet's rules). Both give the same picture.

#include <QStyledItemDelegate>

class TRoomRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
};
