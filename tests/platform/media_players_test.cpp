// The media players as the desktop shows them: a player on a private session
// bus (served from its own thread, as another program would), and a window
// on a private X display when one can be started.

#include "platform/UMediaPlayers.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// The two interfaces of a player, on one object.
class TFakePlayerRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ Identity)
public:
  // Answers only the Identity property of the root interface, with a fixed name.
  explicit TFakePlayerRoot(QObject *parent) : QDBusAbstractAdaptor(parent) {}
  QString Identity() const { return QStringLiteral("VLC media player"); }
};

// Answers the player interface with a fixed status and fixed metadata.
class TFakePlayerState : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
public:
  explicit TFakePlayerState(QObject *parent) : QDBusAbstractAdaptor(parent) {}
  QString PlaybackStatus() const { return QStringLiteral("Playing"); }
  QVariantMap Metadata() const {
    // The artist is a list of two names, which is expected to come back joined as "Band, Guest".
    return {{QStringLiteral("xesam:artist"),
             QStringList{QStringLiteral("Band"), QStringLiteral("Guest")}},
            {QStringLiteral("xesam:title"), QStringLiteral("Song\x01")}};
  }
};

// A private bus daemon for the test's life.
struct TPrivateBus {
  // The private daemon process and the bus address it printed; the address is empty until Start
  // succeeds.
  QProcess daemon;
  QString address;
  // Returns false when the executable is missing, does not start, or prints no address, and the
  // tests skip in those cases.
  bool Start() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
      return false;
    // With --nofork the daemon stays this process's child, so killing it ends the bus;
    // --print-address writes the address to its output.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
      return false;
    // The address is the first line the daemon prints.
    address = QString::fromLatin1(daemon.readLine()).trimmed();
    return !address.isEmpty();
  }
  // Kills the daemon and waits up to 5000 ms, so it does not outlive the test.
  ~TPrivateBus() {
    daemon.kill();
    daemon.waitForFinished(5000);
  }
};

TEST(MediaPlayers, ReadsAPlayerOnTheBus) {
  TPrivateBus bus;
  if (!bus.Start())
    GTEST_SKIP() << "no dbus-daemon";
  // The player: its own connection, serving from its own thread.
  QThread serverThread;
  serverThread.start();
  QObject player;
  // Both adaptors are children of the player, so the ExportAdaptors flag at registration publishes
  // their properties on one object path.
  new TFakePlayerRoot(&player);
  new TFakePlayerState(&player);
  // The player and its adaptor children move to the server thread, so property reads are answered
  // there while the main thread waits inside ReadMprisPlayers.
  player.moveToThread(&serverThread);
  // A separate named connection, so the player and the reader are two distinct clients of the bus.
  QDBusConnection server = QDBusConnection::connectToBus(bus.address, QStringLiteral("player"));
  ASSERT_TRUE(server.isConnected());
  ASSERT_TRUE(server.registerService(QStringLiteral("org.mpris.MediaPlayer2.vlc")));
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player,
                                    QDBusConnection::ExportAdaptors));

  QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("reader"));
  // The second argument is the wait passed to ReadMprisPlayers for the bus replies.
  const QList<TMediaPlayer> players = ReadMprisPlayers(client, 2000);
  ASSERT_EQ(players.size(), 1);
  EXPECT_EQ(players[0].identity, QStringLiteral("VLC media player"));
  EXPECT_EQ(players[0].status, QStringLiteral("Playing"));
  EXPECT_EQ(players[0].artist, QStringLiteral("Band, Guest"));
  EXPECT_EQ(players[0].title, QStringLiteral("Song\x01")); // cleaned by the texts, not here

  // Teardown runs in order: unregister the object, drop both named connections, stop the thread,
  // then move the player back to this thread so it is destroyed in the thread that owns it.
  server.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
  QDBusConnection::disconnectFromBus(QStringLiteral("player"));
  QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
  serverThread.quit();
  serverThread.wait();
  player.moveToThread(QThread::currentThread());
}

TEST(MediaPlayers, NoBusNoPlayers) {
  // No bus exists at this path, so the connection never connects.
  QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                       QStringLiteral("none"));
  // An unreachable bus gives an empty list within the short wait rather than an error.
  EXPECT_TRUE(ReadMprisPlayers(none, 200).isEmpty());
  QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST(MediaPlayers, ReadsTopLevelWindowsOfTheDisplay) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
    GTEST_SKIP() << "no Xvfb";
  // The display number ranges from 500 to 899 and depends on the process id, so parallel runs
  // seldom collide; for example, pid 12345 gives 12345 % 400 = 345 and so ":845".
  const QString display = QStringLiteral(":%1").arg(500 + QCoreApplication::applicationPid() % 400);
  QProcess xvfb;
  xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  ASSERT_TRUE(xvfb.waitForStarted(5000));
  xcb_connection_t *connection = nullptr;
  // Xvfb needs time before it accepts clients, so this retries up to 100 times, 50 ms apart, for
  // about 5 seconds.
  for (int i = 0; i < 100; ++i) {
    connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (!xcb_connection_has_error(connection))
      break;
    // xcb_connect returns a connection object even when it fails, so each failed one is
    // disconnected before the next try.
    xcb_disconnect(connection);
    connection = nullptr;
    QThread::msleep(50);
  }
  ASSERT_TRUE(connection) << "Xvfb did not come up";
  // The window is created on the first screen, as a child of its root.
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  // WM_CLASS holds two NUL-terminated strings, instance then class; sizeof counts the final NUL.
  // The test expects the class to come back as "Winamp", without ".exe".
  const char wmClass[] = "winamp.exe\0Winamp.exe";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      8, sizeof(wmClass), wmClass);
  const char title[] = "12. Artist - Song - Winamp";
  // The title is passed by its length, without a terminating NUL.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, std::strlen(title), title);
  xcb_flush(connection);
  // A round trip: the server has the properties before they are read.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  // ReadTopWindows takes its display from DISPLAY, so the variable points at the private display
  // only for this call and is then put back.
  const QByteArray saved = qgetenv("DISPLAY");
  qputenv("DISPLAY", display.toLatin1());
  const QList<TTopWindow> windows = ReadTopWindows();
  qputenv("DISPLAY", saved);
  xcb_disconnect(connection);
  xvfb.kill();
  xvfb.waitForFinished(5000);

  // The checks come after teardown because the list has already been read.
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0].className, QStringLiteral("Winamp"));
  EXPECT_EQ(windows[0].title, QStringLiteral("12. Artist - Song - Winamp"));
}

} // namespace

#include "media_players_test.moc"
