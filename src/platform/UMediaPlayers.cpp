/*
 * Lists the media players on the session bus and the top-level windows of the X display.
 * ReadMprisPlayers finds bus names with the MPRIS prefix and reads each one's root and player
 * properties into identity, status, artist and title, with one time budget shared by all calls.
 * ReadTopWindows opens its own xcb connection for each call and takes the window manager's client
 * list, or else the root window's children. It then reads each window's class and title. Both
 * functions cap how many entries they return.
 */
#include "platform/UMediaPlayers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QStringList>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// At most 16 players are read.
constexpr int kMaxPlayers = 16;

// One Properties.GetAll on the MPRIS object path. A failed call, a timeout or an empty reply gives
// an empty map, so every value read from it is empty.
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

// Metadata may arrive still wrapped as a D-Bus argument or already as a map; anything else gives
// an empty map.
QVariantMap Unwrap(const QVariant &value) {
  if (value.canConvert<QDBusArgument>())
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
  return value.toMap();
}

// xesam:artist is a list of names, joined with ", "; a plain string is taken as it stands.
QString Joined(const QVariant &value) {
  if (value.canConvert<QDBusArgument>())
    return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QStringLiteral(", "));
  if (value.userType() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

} // namespace

QList<TMediaPlayer> ReadMprisPlayers(int timeoutMs) {
  return ReadMprisPlayers(QDBusConnection::sessionBus(), timeoutMs);
}

QList<TMediaPlayer> ReadMprisPlayers(QDBusConnection bus, int timeoutMs) {
  QList<TMediaPlayer> players;
  // The whole reading gives up after timeoutMs: each call gets what is left.
  QElapsedTimer elapsed;
  elapsed.start();
  // Each call gets the milliseconds still left, but at least 1, so the timeout is never zero or
  // negative. Example: timeoutMs 500 with 420 elapsed gives 80.
  const auto left = [&] { return std::max<int>(1, timeoutMs - int(elapsed.elapsed())); };
  if (!bus.isConnected())
    return players;
  // ListNames itself gets the whole budget.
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
    // This check comes after the prefix test, so names that are not players never end the loop.
    // Once the cap or the budget is reached, no further players are read.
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
    // Without an Identity property, the part of the name after the prefix stands in:
    // org.mpris.MediaPlayer2.foo gives foo. sizeof counts the terminating zero, hence the minus
    // one.
    if (player.identity.isEmpty())
      player.identity = name.mid(int(sizeof("org.mpris.MediaPlayer2.")) - 1);
    players.append(player);
  }
  return players;
}

namespace {

// At most 512 windows are read.
constexpr int kMaxWindows = 512;
// Property texts are read up to this many bytes.
constexpr std::uint32_t kMaxPropertyBytes = 1024;

// only_if_exists is 1, so an atom the server does not know gives XCB_ATOM_NONE instead of being
// created. A failed request also gives NONE.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  std::free(reply);
  return atom;
}

// Reads up to kMaxPropertyBytes; xcb takes the length in 32-bit units, hence the division by 4. A
// NONE property, a missing reply or a type that does not match gives an empty value.
QByteArray Property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type) {
  if (property == XCB_ATOM_NONE)
    return {};
  xcb_get_property_reply_t *reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, kMaxPropertyBytes / 4),
      nullptr);
  if (!reply)
    return {};
  const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                         xcb_get_property_value_length(reply));
  std::free(reply);
  return value;
}

} // namespace

QList<TTopWindow> ReadTopWindows() {
  QList<TTopWindow> windows;
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    return windows;
  // xcb_connect returns a connection object even when it fails, so the error path disconnects it
  // too.
  xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return windows;
  }
  // Only the first screen's root is used.
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_atom_t clientList = Atom(connection, "_NET_CLIENT_LIST");
  const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  // The window manager's list of the windows it manages.
  QByteArray list = Property(connection, screen->root, clientList, XCB_ATOM_WINDOW);
  if (list.isEmpty()) {
    // Without a window manager: the root window's children.
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree) {
      list = QByteArray(reinterpret_cast<const char *>(xcb_query_tree_children(tree)),
                        xcb_query_tree_children_length(tree) * int(sizeof(xcb_window_t)));
      // The tree reply is freed only after its children have been copied into list.
      std::free(tree);
    }
  }
  // list holds raw window ids; count takes whole ids only and is capped at kMaxWindows.
  const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
  const int count = std::min<int>(int(list.size() / sizeof(xcb_window_t)), kMaxWindows);
  for (int i = 0; i < count; ++i) {
    TTopWindow window;
    // WM_CLASS: instance and class, each ending with a zero byte. A program
    // run under the compatibility layer has its file name there.
    const QList<QByteArray> names =
        Property(connection, ids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // Part 1 is the class; when it is missing the name is empty. A trailing .exe in any case is
    // removed, so game.EXE gives game.
    window.className = QString::fromLocal8Bit(names.value(1));
    if (window.className.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
      window.className.chop(4);
    // The UTF-8 _NET_WM_NAME is preferred; without it, WM_NAME is read as Latin-1.
    const QByteArray title = Property(connection, ids[i], netName, utf8);
    window.title =
        title.isEmpty()
            ? QString::fromLatin1(Property(connection, ids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
            : QString::fromUtf8(title);
    windows.append(window);
  }
  // The connection lives only for this call.
  xcb_disconnect(connection);
  return windows;
}
