#include "alerts/ui/FAlertPopup.h"

#include "alerts/CAlerts.h"
#include "common/UFiles.h"
#include "common/ui/UWidgets.h"
#include "settings/UProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kGrowMs = 150;
constexpr int kIconSize = 24;
constexpr int kFlashMs = 1000; // one flash

// The contact icon of the pop-up: the picture of the "Images" folder, or a
// plain dot of the state's colour when the picture is missing.
QPixmap PopupPicture(int icon) {
  const char *file = icon == piOnline    ? "Images/ContactOnline.png"
                     : icon == piOffline ? "Images/ContactOffline.png"
                                         : "Images/Message.png";
  // With the screen's pixels: from the picture drawn at twice the size at a
  // scale factor above 1.
  const QString path = ProgramFile(QString::fromLatin1(file));
  const QString twice = qApp->devicePixelRatio() > 1 ? TwiceSizePicture(path) : QString();
  QPixmap picture(twice.isEmpty() ? path : twice);
  QPixmap dot = ScreenPixmap(kIconSize, kIconSize);
  if (!picture.isNull()) {
    picture = picture.scaled(dot.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(dot.devicePixelRatio());
    return picture;
  }
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(icon == piOnline    ? QColor(0x00, 0xA0, 0x00)
                   : icon == piOffline ? QColor(0xA0, 0xA0, 0xA0)
                                       : QColor(0x11, 0x47, 0x89));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(4, 4, kIconSize - 8, kIconSize - 8);
  return dot;
}

} // namespace

TfrmAlertPopup::TfrmAlertPopup(const QString &text, int icon, TClock &clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("frmAlertPopup"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::NoFocus);
  resize(kWidth, kHeight);
  setWindowTitle(QStringLiteral("Kivora Messenger"));
  setAccessibleName(text);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  // The window grows from a point: the layout may not hold it at its minimum.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setPixmap(PopupPicture(icon));
  imgIcon->setAccessibleName(icon == piOnline    ? QStringLiteral("Online")
                             : icon == piOffline ? QStringLiteral("Offline")
                                                 : QStringLiteral("Message"));
  lblHeader = new QLabel(this);
  lblHeader->setObjectName(QStringLiteral("lblHeader"));
  // Names and message texts come from other users: never rich text.
  lblHeader->setTextFormat(Qt::PlainText);
  lblHeader->setText(text);
  lblHeader->setWordWrap(true);
  // The pop-up paints its own light background: its text stays dark whatever
  // the desktop's palette or the skin says.
  lblHeader->setStyleSheet(QStringLiteral("color: #000000; background: transparent;"));
  QFont font = lblHeader->font();
  font.setBold(true);
  lblHeader->setFont(font);
  layout->addWidget(imgIcon);
  layout->addWidget(lblHeader, 1);
  tiLife_ = clock.CreateTimer(kLifeMs, [this] {
    tiLife_->SetEnabled(false);
    if (auto closed = OnClosed)
      closed(this);
    close();
  });
}

TfrmAlertPopup::~TfrmAlertPopup() = default;

QString TfrmAlertPopup::Text() const {
  return lblHeader->text();
}

void TfrmAlertPopup::ShowAt(const QRect &place) {
  place_ = place;
  const QRect start(place.center(), QSize(1, 1));
  setGeometry(place);
  show();
  auto *grow = new QPropertyAnimation(this, "geometry", this);
  grow->setDuration(kGrowMs);
  grow->setStartValue(start);
  grow->setEndValue(place);
  grow->start(QAbstractAnimation::DeleteWhenStopped);
  tiLife_->SetEnabled(true);
}

void TfrmAlertPopup::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(0xBB, 0xE3, 0xFF));
  gradient.setColorAt(1, QColor(0x91, 0xD2, 0xFF));
  painter.fillRect(rect(), gradient);
  // A thin caption strip and the black frame.
  painter.fillRect(QRect(1, 1, width() - 2, 3), QColor(0xA4, 0xAF, 0xB6));
  painter.setPen(QColor(0x00, 0x00, 0x00));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The stack ---------------------------------------------------------------------------

TPopupStack::TPopupStack(TAlerts &alerts, TClock &clock, QObject *parent)
    : QObject(parent), clock_(clock) {
  connect(&alerts, &TAlerts::popupRequested, this, &TPopupStack::Show);
}

TPopupStack::~TPopupStack() {
  for (TfrmAlertPopup *popup : shown_)
    delete popup;
}

QRect TPopupStack::SlotRect(const QRect &available, int slot) {
  const int left = available.right() + 1 - TfrmAlertPopup::kWidth - kGap;
  const int top = available.bottom() + 1 - (slot + 1) * (TfrmAlertPopup::kHeight + kGap);
  return QRect(left, top, TfrmAlertPopup::kWidth, TfrmAlertPopup::kHeight);
}

void TPopupStack::Show(const QString &text, int icon) {
  if (desktop && desktop->Available()) {
    desktop->Notify(QGuiApplication::applicationDisplayName(), text, TfrmAlertPopup::kLifeMs);
    return;
  }
  const QScreen *screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The lowest free place.
  auto free = std::find(shown_.begin(), shown_.end(), nullptr);
  const int slot = int(free - shown_.begin());
  if (free == shown_.end())
    shown_.push_back(nullptr);
  auto *popup = new TfrmAlertPopup(text, icon, clock_);
  shown_[size_t(slot)] = popup;
  popup->OnClosed = [this](TfrmAlertPopup *closed) {
    std::replace(shown_.begin(), shown_.end(), closed, static_cast<TfrmAlertPopup *>(nullptr));
    while (!shown_.empty() && !shown_.back())
      shown_.pop_back();
  };
  popup->ShowAt(SlotRect(available, slot));
}

bool FlashWindow(const TAlerts &alerts, QWidget *window) {
  if (!window || !alerts.MayFlash())
    return false;
  // A duration makes it one flash; without one the entry would flash until
  // the window is activated.
  QApplication::alert(window, kFlashMs);
  return true;
}
