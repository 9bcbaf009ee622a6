/*
 * Runs a room toy. Start shows a message and enables the tiShape timer; each tick, AddShape places
 * a new random shape at a random spot in the window and tracks it in shapes_ through a QPointer. A
 * press on any shape queues Stop, which disables the timer, deletes every shape still alive and
 * shows a closing message. Running is simply the timer's enabled state, so Start and Stop do
 * nothing when already in the state they would set.
 */
#include "rooms/ui/FChatToy.h"

#include "common/ui/UMessageBoxes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>

namespace {

class TToyShape : public QWidget {
public:
  enum TKind { Rectangle, Circle, Square };
  TToyShape(QWidget *parent, TKind kind, QColor fill, QColor edge, std::function<void()> clicked)
      : QWidget(parent), kind_(kind), fill_(fill), edge_(edge), clicked_(std::move(clicked)) {
    setObjectName(QStringLiteral("paToyShape"));
    setAccessibleName(QStringLiteral("Toy shape: click to stop"));
    // Translucent, so the window shows through around the circle and the short rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(TChatToy::kSize, TChatToy::kSize);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge_, 3));
    painter.setBrush(fill_);
    // Inset by 2 px so the 3 px pen is not clipped. With kSize 60 this gives a 56 by 56 area
    // starting at (2,2).
    const QRect all = rect().adjusted(2, 2, -2, -2);
    switch (kind_) {
    case Rectangle:
      // A quarter of the height is cut from the top and the bottom: 56 high loses 14 on each side,
      // leaving a 56 by 28 bar.
      painter.drawRect(all.adjusted(0, all.height() / 4, 0, -all.height() / 4));
      break;
    case Circle:
      painter.drawEllipse(all);
      break;
    case Square:
      painter.drawRect(all);
      break;
    }
  }
  void mousePressEvent(QMouseEvent *) override { clicked_(); }

private:
  TKind kind_;
  QColor fill_, edge_;
  std::function<void()> clicked_;
};

QColor RandomColour(QRandomGenerator &random) {
  // bounded(256) yields 0 to 255 for each channel.
  return QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256));
}

} // namespace

TChatToy::TChatToy(QWidget *window, TClock &clock) : QObject(window), window_(window) {
  tiShape = clock.CreateTimer(kEveryMs, [this] { AddShape(); });
  ShowMessage = [this](const QString &text) {
    ShowInformationBox(window_, QStringLiteral("Kivora Messenger"), text);
  };
}

TChatToy::~TChatToy() = default;

void TChatToy::Start() {
  if (Running())
    return;
  ShowMessage(QStringLiteral("Uh oh... something is loose in the room. Catch it!"));
  tiShape->SetEnabled(true);
}

void TChatToy::AddShape() {
  QRandomGenerator &random = *QRandomGenerator::global();
  // bounded(3) yields 0 to 2, in the order Rectangle, Circle, Square.
  const auto kind = TToyShape::TKind(random.bounded(3));
  // Stop deletes this very shape. Queuing it means the shape is not destroyed inside its own
  // mousePressEvent.
  auto *shape = new TToyShape(window_, kind, RandomColour(random), RandomColour(random), [this] {
    // After the click's events: the shape goes too.
    QMetaObject::invokeMethod(
        this, [this] { Stop(); }, Qt::QueuedConnection);
  });
  // max(1, ...) keeps the bound positive. For a window 40 wide, 40 - 60 = -20 becomes 1, so x is
  // always 0.
  shape->move(random.bounded(std::max(1, window_->width() - kSize)),
              random.bounded(std::max(1, window_->height() - kSize)));
  shape->show();
  shape->raise();
  shapes_.emplace_back(shape);
}

void TChatToy::Stop() {
  if (!Running())
    return;
  tiShape->SetEnabled(false);
  for (const QPointer<QWidget> &shape : shapes_)
    delete shape.data();
  shapes_.clear();
  ShowMessage(QStringLiteral("Caught! Everything is back to normal."));
}
