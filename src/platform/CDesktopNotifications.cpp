/*
 * Sends notices to the desktop's notification service over the session bus. Available asks the bus
 * whether the service name is registered. Notify makes an asynchronous Notify call, passing the id
 * of the last notice as the one to replace. Each reply's id is stored for the next call.
 */
#include "CDesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

bool TDesktopNotifications::Available() const {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(kService).value();
}

void TDesktopNotifications::Notify(const QString &summary, const QString &body, int timeoutMs) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The stored id asks the service to replace that notice. It holds whatever id the latest valid
  // reply returned.
  call << QCoreApplication::applicationName() << *lastId_
       << QStringLiteral("kivora") // the icon by its name in the icon theme
       << summary << body.toHtmlEscaped() << QStringList() << QVariantMap() << timeoutMs;
  auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
  // The lambda captures the shared id, not this, so a late reply writes only to that. An error
  // reply leaves the previous id, and the watcher deletes itself after either outcome.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [lastId = lastId_, watcher] {
                     const QDBusPendingReply<quint32> reply = *watcher;
                     if (reply.isValid())
                       *lastId = reply.value();
                     watcher->deleteLater();
                   });
}
