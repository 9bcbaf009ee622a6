/*
 * A row of kPageSize custom buttons, plus "+" and "-" page buttons, over a TButtonList. Redraw
 * maps the current page to slots_ through PageSlots and relabels every button. Clicks read slots_,
 * so Redraw runs at construction, on each page turn and on each resize. Left clicks come through
 * clicked and right clicks through the event filter, and both end in OnClick.
 */
#include "rooms/ui/FButtonBar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

TButtonBarWidget::TButtonBarWidget(TButtonList &list, QWidget *parent)
    : QWidget(parent), list_(list) {
  setObjectName(QStringLiteral("paButtons"));
  setAccessibleName(QStringLiteral("Button Bar"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  for (int i = 0; i < TButtonList::kPageSize; ++i) {
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("btnCustom%1").arg(i + 1));
    button->installEventFilter(this);
    // The slot is read when the button is clicked, not when it is connected, so the entry follows
    // the page on show.
    connect(button, &QPushButton::clicked, this, [this, i] {
      if (OnClick)
        OnClick(slots_[i].entry, false);
    });
    buttons_.append(button);
    row->addWidget(button);
  }
  next_ = new QPushButton(QStringLiteral("+"), this);
  next_->setObjectName(QStringLiteral("btnNextPage"));
  next_->setAccessibleName(QStringLiteral("Next page of buttons"));
  previous_ = new QPushButton(QStringLiteral("-"), this);
  previous_->setObjectName(QStringLiteral("btnPreviousPage"));
  previous_->setAccessibleName(QStringLiteral("Previous page of buttons"));
  for (QPushButton *b : {next_, previous_}) {
    b->setFixedWidth(24);
    row->addWidget(b);
  }
  connect(next_, &QPushButton::clicked, this, [this] {
    ++page_;
    Redraw();
  });
  connect(previous_, &QPushButton::clicked, this, [this] {
    // Pages count from 1, so "-" on page 1 stays on page 1.
    page_ = std::max(1, page_ - 1);
    Redraw();
  });
  Redraw();
}

void TButtonBarWidget::SetTop(bool top) {
  // On top the bar is 25 pixels high with no top margin; otherwise it is 30 pixels high with 5
  // above.
  setFixedHeight(top ? 25 : 30);
  layout()->setContentsMargins(0, top ? 0 : 5, 0, 0);
}

void TButtonBarWidget::Redraw() {
  slots_ = PageSlots(page_, list_.Count());
  // The room left for the buttons is the bar's width less the two 24-pixel page buttons and 10
  // more.
  const int width = ButtonWidth(std::max(0, this->width() - 2 * 24 - 10));
  for (int i = 0; i < buttons_.size(); ++i) {
    const TButtonSlot &slot = slots_[i];
    const QString text =
        slot.entry >= 0 ? list_.Entries()[slot.entry].name : QString::number(slot.number);
    buttons_[i]->setText(ButtonCaption(text, width));
    buttons_[i]->setToolTip(slot.entry >= 0 ? list_.Entries()[slot.entry].command
                                            : QStringLiteral("Add a button"));
    buttons_[i]->setAccessibleName(slot.entry >= 0 ? text : QStringLiteral("Add a button"));
    // A button is never narrower than 16 pixels, whatever ButtonWidth gives.
    buttons_[i]->setFixedWidth(std::max(width, 16));
  }
}

void TButtonBarWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Redraw();
}

bool TButtonBarWidget::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
    // The filter is installed only on the page's buttons, so only they are found here.
    const int i = int(buttons_.indexOf(static_cast<QPushButton *>(watched)));
    if (i >= 0 && OnClick) {
      OnClick(slots_[i].entry, true);
      // The event is consumed, so a right press does not also press the button.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
