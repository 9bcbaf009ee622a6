/*
 * Wraps a QSystemTrayIcon with its tooltip and menu, and shows balloons on it when the desktop has
 * a notification area and the icon is visible. Otherwise a balloon goes asynchronously to the
 * session bus's org.freedesktop.Notifications service, replacing the previous notification by the
 * id the last reply returned. Tests answer HasTrayArea through TrayAreaAvailable and watch every
 * balloon through OnBalloon.
 */
#include "shell/ui/CTrayIcon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVariantMap>

TTrayIcon::TTrayIcon(const QIcon &icon, const QString &tip, QMenu *menu, QObject *parent)
    : QObject(parent) {
  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setToolTip(tip);
  icon_->setContextMenu(menu);
  // A single click (Trigger) counts the same as a double click; either one calls OnDoubleClick
  // when it is set.
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if ((r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) && OnDoubleClick)
      OnDoubleClick();
  });
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::Show() {
  // shown_ records that the icon was asked for, even when there is no tray area and nothing
  // appears.
  shown_ = true;
  if (HasTrayArea())
    icon_->show();
}

void TTrayIcon::Remove() {
  shown_ = false;
  icon_->hide();
}

bool TTrayIcon::HasTrayArea() const {
  // The hook, when set, takes the place of Qt's own check.
  return TrayAreaAvailable ? TrayAreaAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::ShowBalloon(const QString &title, const QString &text, TBalloonKind kind) {
  // The title is cut to 63 characters and the text to 255; both paths and OnBalloon receive the
  // cut texts.
  const QString t = title.left(kMaxTitle);
  const QString m = text.left(kMaxText);
  if (HasTrayArea() && icon_->isVisible()) {
    // The kinds number the icons as the tray does; a new message replaces
    // the one shown.
    icon_->showMessage(t, m, static_cast<QSystemTrayIcon::MessageIcon>(kind));
  } else {
    // With no session bus the balloon is shown nowhere, although OnBalloon is still told about it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      // Notify(app name, replaces id, icon, summary, body, actions, hints,
      // timeout); the body is plain text for us, so markup is escaped.
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.Notifications"),
          QStringLiteral("/org/freedesktop/Notifications"),
          QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
      // Indexed by the enum's value, 0 to 3, so None gives an empty icon name.
      static const char *const kIconNames[] = {"", "dialog-information", "dialog-warning",
                                               "dialog-error"};
      // Replacing the last notification clears it first.
      call << QStringLiteral("Kivora Messenger") << lastNotification_
           << QString::fromLatin1(kIconNames[int(kind)]) << t << m.toHtmlEscaped() << QStringList()
           << QVariantMap() << int(-1);
      // The call does not block. The watcher belongs to this object and deletes itself once the
      // answer is in.
      auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
      connect(watcher, &QDBusPendingCallWatcher::finished, this,
              [this](QDBusPendingCallWatcher *done) {
                const QDBusPendingReply<uint> reply = *done;
                // An invalid reply keeps the old id. The first call passes 0, which the service
                // treats as nothing to replace.
                if (reply.isValid())
                  lastNotification_ = reply.value();
                done->deleteLater();
              });
    }
  }
  // Runs on every path, including when neither the tray nor the bus showed anything.
  if (OnBalloon)
    OnBalloon(t, m);
}

// Draws the 32 x 32 icon in code: a filled blue disc with three white strokes over it.
QIcon ProgramIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x11, 0x47, 0x89));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(2, 2, 28, 28);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawLine(12, 8, 12, 24);
  painter.drawLine(12, 16, 21, 8);
  painter.drawLine(12, 16, 21, 24);
  return QIcon(pixmap);
}
