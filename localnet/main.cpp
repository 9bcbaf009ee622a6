// kivora-localnet: the network on loopback, standalone.

#include "CLocalNet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Only write is used here, since it may be called from a signal handler. The event loop reads the
// other end and does the quitting.
void OnSignal(int) {
  const char byte = 1;
  // The result of the write is deliberately set aside.
  [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// A data folder without accounts starts from the demo data shipped with the
// program (two people and the demo account).
bool SeedDataDir(const QString &dataDir, const QString &demoDir, QTextStream &err) {
  QDir dir(dataDir);
  // An existing accounts.ini means the folder is already seeded, and nothing in it is touched.
  if (dir.exists(QStringLiteral("accounts.ini")))
    return true;
  // mkpath creates the data folder itself along with its pictures folder. This is the only failure
  // that stops the start.
  if (!dir.mkpath(QStringLiteral("pictures"))) {
    err << "kivora-localnet: cannot create " << dataDir << "\n";
    return false;
  }
  const QDir demo(demoDir);
  // QFile::copy never overwrites an existing destination, and the results of these copies are not
  // checked.
  for (const QString &name : {QStringLiteral("accounts.ini"), QStringLiteral("tutorials.txt")})
    QFile::copy(demo.filePath(name), dir.filePath(name));
  for (const QString &name : QDir(demo.filePath(QStringLiteral("pictures"))).entryList(QDir::Files))
    QFile::copy(demo.filePath(QStringLiteral("pictures/") + name),
                dir.filePath(QStringLiteral("pictures/") + name));
  return true;
}

// The web site's files (the update host's downloads, the news page, the
// stand-in game profiles and the room directory) join an older data folder
// too, where missing.
void SeedSiteFiles(const QString &dataDir, const QString &demoDir) {
  // This runs on every start. Since QFile::copy leaves existing files alone, only missing site
  // files are added and edited ones are kept.
  const QDir dir(dataDir);
  const QDir demo(demoDir);
  dir.mkpath(QStringLiteral("downloads"));
  for (const QString &name :
       QDir(demo.filePath(QStringLiteral("downloads"))).entryList(QDir::Files))
    QFile::copy(demo.filePath(QStringLiteral("downloads/") + name),
                dir.filePath(QStringLiteral("downloads/") + name));
  for (const QString &name : {QStringLiteral("whats-new.html"), QStringLiteral("profiles.txt"),
                              QStringLiteral("categories.txt"), QStringLiteral("rooms.txt")})
    QFile::copy(demo.filePath(name), dir.filePath(name));
}

// The demo data beside an installed program, else the source tree's.
QString DefaultDemoData() {
  // For example, a program in /usr/bin looks in /usr/share/kivora-localnet/demo. canonicalPath
  // removes the "..".
  const QString installed =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kivora-localnet/demo");
  if (QDir(installed).exists(QStringLiteral("accounts.ini")))
    return QDir(installed).canonicalPath();
  return QStringLiteral(KIVORA_LOCALNET_DEMO_DATA);
}

bool ReadPort(const QCommandLineParser &parser, const QString &name, quint16 &port) {
  // An option that is not given leaves the default port in place.
  if (!parser.isSet(name))
    return true;
  bool ok = false;
  // toUInt fails on a sign or on text, and 70000 passes the conversion but is refused by the
  // bound. 0 is accepted and, by the option's help, means any port.
  const uint value = parser.value(name).toUInt(&ok);
  if (!ok || value > 65535)
    return false;
  port = static_cast<quint16>(value);
  return true;
}

// A whole number option from lo to hi, left as it is when not given; false
// (with a message) when given as anything else.
bool ReadNumber(const QCommandLineParser &parser, const QString &name, int lo, int hi, int &value,
                QTextStream &err) {
  if (!parser.isSet(name))
    return true;
  bool ok = false;
  const int number = parser.value(name).toInt(&ok);
  // For example, --file-window 0 prints "--file-window takes 1 to 64", and the caller exits with
  // 2.
  if (!ok || number < lo || number > hi) {
    err << "kivora-localnet: --" << name << " takes " << lo << " to " << hi << "\n";
    return false;
  }
  value = number;
  return true;
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kivora-localnet"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION_TEXT));
  QTextStream out(stdout);
  QTextStream err(stderr);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Plays the Kivora network on this machine: web, chat, contact, file, voice "
                     "and video servers."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions({
      {QStringLiteral("demo-data"),
       QStringLiteral("Where to copy a new data folder from (default: the shipped demo data)."),
       QStringLiteral("DIR")},
      {QStringLiteral("data-dir"), QStringLiteral("Folder with accounts.ini and the state."),
       QStringLiteral("DIR")},
      {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
       QStringLiteral("ADDRESS")},
      {QStringLiteral("web-port"), QStringLiteral("Web server port (default 8080, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("chat-port"), QStringLiteral("Chat server port (default 7065, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("contact-port"),
       QStringLiteral("Contact server port (default 7064, 0 = any)."), QStringLiteral("PORT")},
      {QStringLiteral("file-port"), QStringLiteral("File server port (default 7066, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("voice-port"), QStringLiteral("Voice server port (default 6103, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("main-voice-port"),
       QStringLiteral("Voice server port of the main room \"Kivora\", which clients take from "
                      "their MainRoomVoicePort setting (default 6102, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("file-window"),
       QStringLiteral("File blocks a sender may have unacknowledged (default 1)."),
       QStringLiteral("BLOCKS")},
      {QStringLiteral("video-port"), QStringLiteral("Video server port (default 7067, 0 = any)."),
       QStringLiteral("PORT")},
      {QStringLiteral("max-cams"),
       QStringLiteral("Cams one viewer may watch at once (default 0 = no limit)."),
       QStringLiteral("COUNT")},
      {QStringLiteral("lobby"), QStringLiteral("Name of the lobby room (default Lobby)."),
       QStringLiteral("NAME")},
      {QStringLiteral("contact-warmup"),
       QStringLiteral("Seconds after the start during which the contact server refuses to add, "
                      "accept, remove or deny (default 0)."),
       QStringLiteral("SECONDS")},
      {QStringLiteral("demo-interval"),
       QStringLiteral("Seconds between the demo account's lobby posts (0 = never)."),
       QStringLiteral("SECONDS")},
      {QStringLiteral("translate-delay"),
       QStringLiteral("Milliseconds the translation pages wait before answering (default 0)."),
       QStringLiteral("MS")},
      {QStringLiteral("translate-fail"),
       QStringLiteral("The translation pages answer with a server error.")},
      {QStringLiteral("translate-key"),
       QStringLiteral("Key the translation server's POST /translate asks for (default none)."),
       QStringLiteral("KEY")},
      {QStringLiteral("announce-release"),
       QStringLiteral("Release number the update host announces as the latest (default: the "
                      "client's own, %1; a higher one has clients offer downloads/kvupdN.deb).")
           .arg(kOwnRelease),
       QStringLiteral("NUMBER")},
      {QStringLiteral("load-accounts"),
       QStringLiteral("Adds the accounts load1 to loadN, each with its name as password, for "
                      "the load tool (0 to 2000, default 0)."),
       QStringLiteral("N")},
  });
  // process() handles --help and --version itself and ends the program on an unknown option.
  parser.process(app);

  TLocalNetOptions options;
  // ReadPort writes into a quint16, so these four ports are read into locals that hold their
  // defaults and are copied into options afterwards.
  quint16 filePort = 7066;
  quint16 voicePort = 6103;
  quint16 mainVoicePort = 6102;
  quint16 videoPort = 7067;
  options.dataDir = parser.value(QStringLiteral("data-dir"));
  // Without --data-dir the folder sits in the user's generic data location, on Linux usually
  // ~/.local/share/kivora-localnet.
  if (options.dataDir.isEmpty())
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/kivora-localnet");
  // Exit code 2 marks a bad command line, and 1 marks a failure to seed or start.
  if (parser.isSet(QStringLiteral("listen")) &&
      !options.address.setAddress(parser.value(QStringLiteral("listen")))) {
    err << "kivora-localnet: not an address: " << parser.value(QStringLiteral("listen")) << "\n";
    return 2;
  }
  // The checks stop at the first bad port, and one message covers all of them.
  if (!ReadPort(parser, QStringLiteral("web-port"), options.webPort) ||
      !ReadPort(parser, QStringLiteral("chat-port"), options.chatPort) ||
      !ReadPort(parser, QStringLiteral("contact-port"), options.contactPort) ||
      !ReadPort(parser, QStringLiteral("file-port"), filePort) ||
      !ReadPort(parser, QStringLiteral("voice-port"), voicePort) ||
      !ReadPort(parser, QStringLiteral("main-voice-port"), mainVoicePort) ||
      !ReadPort(parser, QStringLiteral("video-port"), videoPort)) {
    err << "kivora-localnet: a port is a number from 0 to 65535\n";
    return 2;
  }
  options.filePort = filePort;
  options.voicePort = voicePort;
  options.mainVoicePort = mainVoicePort;
  options.videoPort = videoPort;
  if (!ReadNumber(parser, QStringLiteral("max-cams"), 0, 1000, options.maxCamViews, err) ||
      !ReadNumber(parser, QStringLiteral("file-window"), 1, 64, options.fileWindow, err))
    return 2;
  if (parser.isSet(QStringLiteral("lobby")))
    options.lobby = parser.value(QStringLiteral("lobby"));
  if (parser.isSet(QStringLiteral("demo-interval")))
    options.demoPostIntervalMs = parser.value(QStringLiteral("demo-interval")).toInt() * 1000;

  int warmupSeconds = 0;
  if (!ReadNumber(parser, QStringLiteral("announce-release"), 1, 999999, options.announcedRelease,
                  err) ||
      !ReadNumber(parser, QStringLiteral("load-accounts"), 0, 2000, options.loadAccounts, err) ||
      !ReadNumber(parser, QStringLiteral("contact-warmup"), 0, 86400, warmupSeconds, err))
    return 2;
  // The bound of 86400 seconds gives at most 86,400,000 ms, which fits in an int.
  options.contactWarmupMs = warmupSeconds * 1000;

  const QString demoDir = parser.isSet(QStringLiteral("demo-data"))
                              ? parser.value(QStringLiteral("demo-data"))
                              : DefaultDemoData();
  // Seeding comes before the net is built, so the data folder already holds the demo accounts and
  // the site files.
  if (!SeedDataDir(options.dataDir, demoDir, err))
    return 1;
  SeedSiteFiles(options.dataDir, demoDir);

  TLocalNet net(options);
  // The translation settings live in the net's Extras, so they can only be read after the net
  // exists.
  if (!ReadNumber(parser, QStringLiteral("translate-delay"), 0, 60000,
                  net.Extras().translateDelayMs, err))
    return 2;
  net.Extras().translateFails = parser.isSet(QStringLiteral("translate-fail"));
  net.Extras().translateApiKey = parser.value(QStringLiteral("translate-key"));
  // OnLog is set before Start, so lines logged while starting are shown too. Each line is flushed
  // because QTextStream buffers.
  net.OnLog = [&err](const QString &line) {
    err << "kivora-localnet: " << line << "\n";
    err.flush();
  };
  QString error;
  if (!net.Start(&error)) {
    err << "kivora-localnet: " << error << "\n";
    return 1;
  }
  // Each server gets one line of the form "chat host:port" on stdout. The output is flushed before
  // the event loop so a reading script gets all the lines at once.
  const QString host = net.HostText();
  out << "data " << QDir(options.dataDir).absolutePath() << "\n";
  out << "web " << host << ":" << net.WebPort() << "\n";
  out << "chat " << host << ":" << net.ChatPort() << "\n";
  out << "contact " << host << ":" << net.ContactPort() << "\n";
  out << "file " << host << ":" << net.FilePort() << "\n";
  out << "voice " << host << ":" << net.VoicePort() << "\n";
  out << "main-voice " << host << ":" << net.MainVoicePort() << "\n";
  out << "video " << host << ":" << net.VideoPort() << "\n";
  out.flush();

  // Ends cleanly on SIGINT and SIGTERM, so the state is written once more.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    // A signal writes a byte into the pair and the notifier wakes the event loop, so exec returns
    // normally and Stop runs. If the pair cannot be made, the signals keep their default action.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
  }
  const int code = QCoreApplication::exec();
  // Stop runs only after the event loop has ended, whether through a signal or a quit.
  net.Stop();
  return code;
}
