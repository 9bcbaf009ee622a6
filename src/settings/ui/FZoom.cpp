/*
 * A tool window with a slider for one display's zoom level and a label showing its percentage. One
 * window is registered through SetZoomWindow and held in a QPointer, so the free ShowZoom does
 * nothing when none was registered or the window has since been deleted. Opening the window places
 * the slider while no callback is set, then installs the display's callback. Each later slider
 * move updates the label and passes the level, converted to a factor, to that callback.
 */
#include "settings/ui/FZoom.h"

#include "common/ui/UWidgets.h"
#include "common/ui/UWindowKeys.h"
#include "settings/UDisplayEffects.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <utility>

namespace {
// A function-local static, created on first use; QPointer turns null when the window is deleted,
// which the free ShowZoom relies on.
QPointer<TfrmZoom> &ZoomWindow() {
  static QPointer<TfrmZoom> window;
  return window;
}
} // namespace

TfrmZoom::TfrmZoom(QWidget *parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("frmZoom"));
  setWindowTitle(QStringLiteral("Zoom Level"));
  CloseWithEscape(this);
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  tbZoom = new QSlider(Qt::Horizontal, this);
  tbZoom->setObjectName(QStringLiteral("tbZoom"));
  tbZoom->setAccessibleName(QStringLiteral("Zoom Level"));
  tbZoom->setRange(kMinZoomLevel, kMaxZoomLevel);
  tbZoom->setTickPosition(QSlider::TicksBelow);
  // Starts with level 0's text; ShowZoom sets the real text before the window is shown.
  lblPercent = new QLabel(ZoomPercentText(0), this);
  lblPercent->setObjectName(QStringLiteral("lblPercent"));
  lblPercent->setAccessibleName(QStringLiteral("Zoom percentage"));
  lblPercent->setMinimumWidth(48);
  row->addWidget(tbZoom, 1);
  row->addWidget(lblPercent);
  layout->addLayout(row);
  auto *buttons = new QHBoxLayout;
  btnReset = MakeButton(this, "btnReset", QStringLiteral("Reset"));
  btnClose = MakeButton(this, "btnClose", QStringLiteral("Close"));
  buttons->addStretch(1);
  buttons->addWidget(btnReset);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  resize(300, sizeHint().height());
  connect(tbZoom, &QSlider::valueChanged, this, &TfrmZoom::LevelChanged);
  // Setting the slider to 0 goes through valueChanged, so Reset also updates the label and reports
  // the factor to the callback.
  connect(btnReset, &QPushButton::clicked, this, [this] { tbZoom->setValue(0); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmZoom::ShowZoom(double factor, std::function<void(double factor)> changed,
                        const QPoint &at) {
  changed_ = {}; // placing the slider is not a change
  // setValue emits valueChanged only when the value differs, so the label is set explicitly on the
  // next line for the case where the level is unchanged.
  tbZoom->setValue(ZoomLevelOfFactor(factor));
  lblPercent->setText(ZoomPercentText(tbZoom->value()));
  changed_ = std::move(changed);
  // The window is raised by its frame height so that its bottom edge lands on the given point.
  move(at.x(), at.y() - frameGeometry().height());
  ShowWindow(this);
}

void TfrmZoom::LevelChanged(int level) {
  lblPercent->setText(ZoomPercentText(level));
  // Empty while ShowZoom positions the slider, so no factor is reported then.
  if (changed_)
    changed_(ZoomFactorOfLevel(level));
}

void SetZoomWindow(TfrmZoom *window) {
  ZoomWindow() = window;
}

void ShowZoom(double factor, std::function<void(double factor)> changed) {
  // The window opens at the mouse pointer's current screen position.
  if (TfrmZoom *window = ZoomWindow())
    window->ShowZoom(factor, std::move(changed), QCursor::pos());
}
