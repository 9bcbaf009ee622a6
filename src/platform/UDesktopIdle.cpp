/*
 * Answers how long the desktop has had no input, in milliseconds, through three named sources: two
 * session-bus methods and the X11 screen-saver extension. Each source is a callable that returns
 * an empty optional when its service, display or extension is missing or the call fails, so the
 * caller can move on to the next source in the list.
 */
#include "platform/UDesktopIdle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Each bus call blocks for at most half a second, so a service that hangs delays the caller by no
// more than that.
constexpr int kBusTimeoutMs = 500;

// One D-Bus method that answers the idle time in milliseconds.
template <typename T>
std::optional<std::int64_t> AskBus(const QString &service, const QString &path,
                                   const QString &interface, const QString &method) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A service that is not registered is never called, so the call cannot start it; the source just
  // answers nothing.
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(service).value())
    return std::nullopt;
  const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  const QDBusReply<T> reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
  if (!reply.isValid())
    return std::nullopt;
  // T is the reply type the method declares (uint for the screen saver, qulonglong for the idle
  // monitor); either one is widened to int64.
  return std::int64_t(reply.value());
}

std::optional<std::int64_t> X11Idle() {
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    return std::nullopt;
  // One connection for the run, opened on first use.
  static Display *display = XOpenDisplay(nullptr);
  if (!display)
    return std::nullopt;
  int eventBase = 0, errorBase = 0;
  // A display without the screen-saver extension gives no idle time.
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
    return std::nullopt;
  XScreenSaverInfo *info = XScreenSaverAllocInfo();
  if (!info)
    return std::nullopt;
  std::optional<std::int64_t> idle;
  // info->idle is already in milliseconds; the info block is freed whether or not the query
  // succeeded.
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
    idle = std::int64_t(info->idle);
  XFree(info);
  return idle;
}

} // namespace

std::vector<TIdleSource> DesktopIdleSources() {
  return {
      {QStringLiteral("org.freedesktop.ScreenSaver"),
       [] {
         return AskBus<uint>(QStringLiteral("org.freedesktop.ScreenSaver"),
                             QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"),
                             QStringLiteral("GetSessionIdleTime"));
       }},
      {QStringLiteral("org.gnome.Mutter.IdleMonitor"),
       [] {
         return AskBus<qulonglong>(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                   QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                   QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                   QStringLiteral("GetIdletime"));
       }},
      {QStringLiteral("X11 screen saver extension"), X11Idle},
  };
}
