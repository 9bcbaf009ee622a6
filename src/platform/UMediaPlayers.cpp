#include "platform/UMediaPlayers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr int kMaxPlayers = 16;

QVariantMap GetAll(QDBusConnection &bus, const QString &service, const QString &interface,
                   int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/mpris/MediaPlayer2"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
  call << interface;
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return {};
  return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

QVariantMap Unwrap(const QVariant &value) {
  if (value.canConvert<QDBusArgument>())
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

QString Joined(const QVariant &value) {
  if (value.canConvert<QDBusArgument>())
    return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QStringLiteral(", "));
  if (value.userType() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

} // namespace

QList<TMediaPlayer> ReadMprisPlayers(int timeoutMs) {
  QList<TMediaPlayer> players;
  // The whole reading gives up after timeoutMs: each call gets what is left.
  QElapsedTimer elapsed;
  elapsed.start();
  const auto left = [&] { return std::max<int>(1, timeoutMs - int(elapsed.elapsed())); };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return players;
  const QDBusMessage list =
      bus.call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
               QDBus::Block, timeoutMs);
  if (list.type() != QDBusMessage::ReplyMessage || list.arguments().isEmpty())
    return players;
  for (const QString &name : list.arguments().constFirst().toStringList()) {
    if (!name.startsWith(QLatin1String("org.mpris.MediaPlayer2.")))
      continue;
    if (players.size() >= kMaxPlayers || elapsed.elapsed() >= timeoutMs)
      break;
    TMediaPlayer player;
    player.identity = GetAll(bus, name, QStringLiteral("org.mpris.MediaPlayer2"), left())
                          .value(QStringLiteral("Identity"))
                          .toString();
    const QVariantMap state =
        GetAll(bus, name, QStringLiteral("org.mpris.MediaPlayer2.Player"), left());
    player.status = state.value(QStringLiteral("PlaybackStatus")).toString();
    const QVariantMap metadata = Unwrap(state.value(QStringLiteral("Metadata")));
    player.artist = Joined(metadata.value(QStringLiteral("xesam:artist")));
    player.title = metadata.value(QStringLiteral("xesam:title")).toString();
    if (player.identity.isEmpty())
      player.identity = name.mid(int(sizeof("org.mpris.MediaPlayer2.")) - 1);
    players.append(player);
  }
  return players;
}

QList<TTopWindow> ReadTopWindows() {
  return {};
}
