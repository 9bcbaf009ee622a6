#pragma once
// The bar of custom buttons below the room's input: ten to a page, "+" and
// "-" turn the pages; a click or a right click on a button reports its entry.

#include "rooms/CButtonBar.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

class TButtonBarWidget : public QWidget {
public:
  TButtonBarWidget(TButtonList &list, QWidget *parent);

  // entry -1: past the end of the list.
  std::function<void(int entry, bool rightClick)> OnClick;

  void SetTop(bool top);
  void Redraw();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TButtonList &list_;
  QList<QPushButton *> buttons_;
  QList<TButtonSlot> slots_;
  QPushButton *next_ = nullptr;
  QPushButton *previous_ = nullptr;
  int page_ = 1;
};
