#include "common/ui/CToolStrip.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

QToolBar *MakeToolStrip(QWidget *parent, const char *name, const QString &accessibleName,
                        const QList<QWidget *> &controls) {
  auto *strip = new QToolBar(parent);
  strip->setObjectName(QLatin1String(name));
  strip->setAccessibleName(accessibleName);
  strip->setMovable(false);
  strip->setFloatable(false);
  strip->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QWidget *control : controls)
    strip->addWidget(control);
  GiveOverflowMenu(strip, QStringLiteral("More"));
  return strip;
}

namespace {

// The "More" button of a tool bar outside a main window. Qt's own extension
// button stays disabled there while the controls that do not fit are widgets
// (it can list only plain actions), so this button takes its place: it stands
// where the bar puts the extension, shows when controls overflow, and its
// menu offers each control that does not fit, built when it opens.
class TOverflowButton : public QToolButton {
public:
  TOverflowButton(QToolBar *strip, QToolButton *qtButton, const QString &accessibleName)
      : QToolButton(strip), strip_(strip), qtButton_(qtButton) {
    setObjectName(QStringLiteral("btnMore"));
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setText(QStringLiteral("\u00BB"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(this);
    menu->setAccessibleName(accessibleName);
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { Fill(*menu); });
    // Qt's button is laid out but never shown: its place is this one's.
    qtButton_->setAccessibleName(accessibleName);
    auto *holder = new QWidget(strip);
    holder->hide();
    qtButton_->setParent(holder);
    strip->installEventFilter(this);
    hide();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == strip_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::Show))
      QMetaObject::invokeMethod(
          this, [this] { Follow(); }, Qt::QueuedConnection);
    return QToolButton::eventFilter(watched, event);
  }

private:
  // The controls the bar hid because they did not fit.
  QList<QWidget *> Overflowing() const {
    QList<QWidget *> controls;
    for (QAction *action : strip_->actions())
      if (QWidget *control = strip_->widgetForAction(action);
          control && action->isVisible() && !control->isVisible())
        controls.append(control);
    return controls;
  }

  void Follow() {
    const bool overflowing = !qtButton_->isHidden() && !Overflowing().isEmpty();
    if (overflowing) {
      setGeometry(qtButton_->geometry());
      raise();
    }
    setVisible(overflowing);
  }

  // A menu item for each control: a button's caption, tick and click, a
  // button's own menu, a choice box's choices.
  void Fill(QMenu &menu) {
    menu.clear();
    for (QWidget *control : Overflowing()) {
      if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        const QString caption =
            button->text().isEmpty() ? button->accessibleName() : button->text();
        QAction *item = menu.addAction(caption);
        item->setEnabled(button->isEnabled());
        if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->menu()) {
          item->setMenu(tool->menu());
          continue;
        }
        item->setCheckable(button->isCheckable());
        item->setChecked(button->isChecked());
        connect(item, &QAction::triggered, button, [button] { button->click(); });
      } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QMenu *choices = menu.addMenu(combo->accessibleName());
        choices->setEnabled(combo->isEnabled());
        for (int i = 0; i < combo->count(); ++i) {
          QAction *item = choices->addAction(combo->itemText(i));
          item->setCheckable(true);
          item->setChecked(i == combo->currentIndex());
          connect(item, &QAction::triggered, combo, [combo, i] { combo->setCurrentIndex(i); });
        }
      }
    }
  }

  QToolBar *strip_;
  QToolButton *qtButton_;
};

} // namespace

void GiveOverflowMenu(QToolBar *strip, const QString &accessibleName) {
  if (auto *qtButton = strip->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"),
                                                       Qt::FindDirectChildrenOnly))
    new TOverflowButton(strip, qtButton, accessibleName);
}

namespace {

// The action of the control in its tool bar, or nullptr.
QAction *ToolAction(const QWidget *control) {
  auto *bar = control ? qobject_cast<QToolBar *>(control->parentWidget()) : nullptr;
  if (!bar)
    return nullptr;
  for (QAction *action : bar->actions())
    if (bar->widgetForAction(action) == control)
      return action;
  return nullptr;
}

} // namespace

void SetToolShown(QWidget *control, bool shown) {
  if (QAction *action = ToolAction(control)) {
    action->setVisible(shown);
    // The bar lays its controls out later (one that does not fit goes into
    // the overflow menu); a hidden one goes at once.
    if (!shown)
      control->hide();
    return;
  }
  control->setVisible(shown);
}

bool ToolShown(const QWidget *control) {
  if (const QAction *action = ToolAction(control))
    return action->isVisible();
  return control->isVisibleTo(control->parentWidget());
}
