#include "rooms/ui/CRoomRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

void TRoomRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget *widget = opt.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  const auto byStyle = [&] { style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); };
  // The cells laid out here as the style lays them out: left to right, the
  // picture on the left, the whole row selected, no check box, focus frame or
  // editor, and no style sheet that could pad or reshape an item.
  if (opt.direction != Qt::LeftToRight || opt.decorationPosition != QStyleOptionViewItem::Left ||
      !opt.showDecorationSelected ||
      (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::WrapText)) ||
      (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
      style->inherits("QStyleSheetStyle")) {
    byStyle();
    return;
  }

  // The picture's place: its own size and a margin either side, at the left;
  // the text has the rest, less a margin either side.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
  const bool hasPicture = opt.features & QStyleOptionViewItem::HasDecoration;
  const int pictureWidth = hasPicture ? opt.decorationSize.width() + 2 * margin : 0;
  const QRect pictureCell(opt.rect.left(), opt.rect.top(), pictureWidth, opt.rect.height());
  const QRect textRect = QRect(pictureCell.right() + 1, opt.rect.top(),
                               opt.rect.width() - pictureWidth, opt.rect.height())
                             .adjusted(margin, 0, -margin, 0);

  // The text, laid out once: a text of more than one line or wider than its
  // place is left to the style, which cuts it short.
  QTextLayout layout;
  const bool hasText = !opt.text.isEmpty();
  if (hasText) {
    layout.setText(opt.text);
    layout.setFont(opt.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    layout.setTextOption(textOption);
    layout.setCacheEnabled(true); // the glyphs shaped here are the ones drawn
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    if (!oneLine || line.naturalTextWidth() > textRect.width()) {
      byStyle();
      return;
    }
  }

  painter->save();
  painter->setClipRect(opt.rect);
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  if (hasPicture) {
    QIcon::Mode mode = QIcon::Normal;
    if (!(opt.state & QStyle::State_Enabled))
      mode = QIcon::Disabled;
    else if (opt.state & QStyle::State_Selected)
      mode = QIcon::Selected;
    const QIcon::State state = opt.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    const QRect pictureRect = QStyle::alignedRect(opt.direction, opt.decorationAlignment,
                                                  opt.decorationSize, pictureCell);
    opt.icon.paint(painter, pictureRect, opt.decorationAlignment, mode, state);
  }
  if (hasText) {
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
      group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment & Qt::AlignVertical_Mask,
                            layout.boundingRect().size().toSize(), textRect);
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
  }
  painter->restore();
}
