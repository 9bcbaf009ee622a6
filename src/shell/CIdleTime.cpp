#include "shell/CIdleTime.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::Wheel:
  case QEvent::TouchBegin:
  case QEvent::TabletPress:
    return true;
  default:
    return false;
  }
}

} // namespace

TIdleTime::TIdleTime(TClock &clock, bool askDesktop, QObject *parent)
    : QObject(parent), clock_(clock), lastInputTick_(clock.TickCount()), askDesktop_(false) {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
  if (askDesktop) {
    // Asked once: a service that is not there now is not asked every tick.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    askDesktop_ = bus.isConnected() && bus.interface() &&
                  bus.interface()->isServiceRegistered(kScreenSaverService).value();
  }
}

std::int64_t TIdleTime::IdleMilliseconds() {
  const std::int64_t own = clock_.TickCount() - lastInputTick_;
  if (askDesktop_) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaverService,
        QStringLiteral("GetSessionIdleTime"));
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    if (reply.isValid())
      return std::min<std::int64_t>(reply.value(), own);
    askDesktop_ = false; // the service does not implement it; stay with our own input
  }
  return own;
}

bool TIdleTime::eventFilter(QObject *watched, QEvent *event) {
  if (IsInputEvent(event->type()))
    lastInputTick_ = clock_.TickCount();
  return QObject::eventFilter(watched, event);
}
