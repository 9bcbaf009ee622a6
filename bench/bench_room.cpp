// The room window against a kivora-localnet process, offscreen, in two parts.
//
// posts: N markup posts from M members (default 20,000 from 200) arrive from
// the network while the room window shows them, the room's clock stepping
// 600 ms a post so no filter takes a post for a flood. It prints the client's
// processor time per post (this process and its web-engine processes) and its
// ratio to the bare path in the same run: the same posts as frames, cut and
// deciphered, rendered and appended to a fresh view. Target: at most 1.25.
//
// soak: --soak-minutes (default 10; 0 skips it) at 50 posts a second with an
// enter or a leave each second: the process tree's memory at the end against
// that at two minutes (target: within 5%), and no backlog: once the posters
// stop, every post they sent is shown within five seconds.
//
// memory: the room window on the lobby with 200 members (the user and 199
// posters) and 400 lines shown, against one bare view showing the same page
// with the same lines, each in a process of its own: the process tree's
// resident memory (the process and its web-engine processes). Target: at most
// 1.2. --memory-rounds (default 2; 0 skips it) rounds, each printing its ratio.
//
//   [--posts 20000] [--members 200] [--rate 25] [--soak-minutes 10]
//   [--memory-rounds 2] [--only posts|soak|memory]
//
// The posters are the load tool's fill-room members, in a process of their
// own; the network runs with --load-accounts.

#include "markup/CQenAdvRC.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"
#include "protocol/UFrame.h"
#include "rooms/CRoomSession.h"
#include "rooms/ui/FChat.h"
#include "settings/CPreferences.h"
#include "settings/UProgramFolder.h"
#include "shell/CSessionSupervisor.h"
#include "support/CLocalNetProcess.h"
#include "support/CVirtualClock.h"

#include "bench_windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::RunUntil;
using bench::TreeCpuSeconds;
using bench::TreeMemoryKiB;

int IntOption(const QStringList &args, const QString &name, int def, int lo, int hi) {
  const qsizetype i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.size())
    return def;
  return std::clamp(args[i + 1].toInt(), lo, hi);
}

// Waits until the view has handled every call handed to it so far.
void RoundTrip(THtmlView &view) {
  bool done = false;
  view.RunScript(QStringLiteral("0"), [&done](const QVariant &) { done = true; });
  RunUntil([&done] { return done; }, 60000);
}

// kivora-localnet on free loopback ports with the load tool's accounts.
struct TNetwork {
  QTemporaryDir dir;
  TLocalNetProcess process;
  quint16 web = 0, chat = 0;
  bool Start(int loadAccounts) {
    if (!process.Start(QStringLiteral(KIVORA_LOCALNET_PROGRAM), dir.path(),
                       TLocalNetProcess::AnyPortOptions() +
                           QStringList{QStringLiteral("--demo-data"),
                                       QStringLiteral(KIVORA_SOURCE_DIR "/data/localnet"),
                                       QStringLiteral("--load-accounts"),
                                       QString::number(loadAccounts)}))
      return false;
    web = process.Port(QStringLiteral("web"));
    chat = process.Port(QStringLiteral("chat"));
    return true;
  }
};

// The load tool's fill-room members in their own process.
struct TPosters {
  QProcess process;
  int posted = -1;
  void Start(quint16 chatPort, const QString &room, int members, int rate, int seconds, int posts,
             bool moves) {
    process.start(QStringLiteral(KIVORA_LOAD_TOOL),
                  {QStringLiteral("--scenario"), QStringLiteral("fill-room"),
                   QStringLiteral("--chat-port"), QString::number(chatPort),
                   QStringLiteral("--room"), room, QStringLiteral("--members"),
                   QString::number(members), QStringLiteral("--rate"), QString::number(rate),
                   QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--posts"),
                   QString::number(posts), QStringLiteral("--moves"),
                   moves ? QStringLiteral("1") : QStringLiteral("0")});
  }
  // Waits for the process to end and reads how many posts it sent.
  bool Finish(int ms) {
    if (!RunUntil([this] { return process.state() == QProcess::NotRunning; }, ms))
      return false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
      if (line.startsWith("fill-room: ") && line.contains(" posts, "))
        posted = line.mid(11, line.indexOf(' ', 11) - 11).toInt();
    return true;
  }
};

// The client: the session on a virtual clock (real sockets), the room
// session and the room window, signed in as alice and sitting in the room.
struct TClient {
  TVirtualClock clock;
  TPreferences prefs;
  TSessionSupervisor session{clock};
  TRoomSession room{session};
  std::unique_ptr<TfrmChat> window;
  int shown = 0;
  QStringList received;   // "sender\ntext" of every post, for the bare path
  QList<qint64> arrivals; // milliseconds from the first post
  QElapsedTimer sinceFirst;

  bool SignInAndJoin(const TNetwork &net, const QString &folder, const QString &roomName) {
    session.OwnStatus().IdleMilliseconds = [] { return std::int64_t(0); };
    session.OwnStatus().AskSteamUserID = [] { return std::nullopt; };
    session.Load();
    const THostPort web{QStringLiteral("127.0.0.1"), net.web};
    TNetworkSettings &n = session.Settings().network;
    n.locatorPrimary = n.locatorAlternate = n.gatekeeperPrimary = n.gatekeeperAlternate =
        n.webServer = web;
    n.fallbackChatServer = {QStringLiteral("127.0.0.1"), net.chat};
    session.SetPreferences(&prefs);
    room.SetPreferences(&prefs);
    room.SetProgramFolder(folder);
    window = std::make_unique<TfrmChat>(&room, folder);
    window->resize(900, 600);
    QObject::connect(&session, &TSessionSupervisor::roomPostReceived,
                     [this](const QString &sender, const QString &text) {
                       if (received.isEmpty())
                         sinceFirst.start();
                       received.append(sender + u'\n' + text);
                       arrivals.append(sinceFirst.elapsed());
                       clock.Advance(600);
                     });
    QObject::connect(&room, &TRoomSession::lineRendered, [this] { ++shown; });
    session.SetSignInDetails(QStringLiteral("alice"), QStringLiteral("alice"), false);
    session.Login(true);
    if (!RunUntil([this] { return session.SignedIn(); }, 20000))
      return false;
    session.Client().JoinRoom(roomName);
    if (!RunUntil([this] { return window->isVisible(); }, 20000))
      return false;
    clock.Advance(TRoomSession::kWelcomeDelayMs);
    return RunUntil([this] { return window->wbDisplay->PageCallsUp(); }, 60000);
  }
};

// The bare path over the same posts at the same pace: the frames built
// beforehand, then, each at the moment its post reached the client, cut,
// deciphered, rendered and appended to a fresh view.
double BarePathCpu(const QStringList &posts, const QList<qint64> &arrivals,
                   const QList<qint64> &skip) {
  const QByteArray key = "bench-session-key";
  QList<QByteArray> frameBytes;
  for (const QString &post : posts) {
    const qsizetype cut = post.indexOf(u'\n');
    frameBytes.append(
        *BuildFrame(0x15, JoinFields({post.left(cut), post.mid(cut + 1)}), key, TPayloadMode::Raw));
  }
  THtmlView view;
  view.resize(700, 600);
  QTemporaryDir folder;
  TChatDisplay display(&view, folder.path());
  display.SetLineLimit(400);
  display.LoadDisplayPage(false, false);
  view.show();
  RoundTrip(view);
  RunUntil([&view] { return view.PageCallsUp(); }, 60000);

  TQenAdvRC rc;
  TRenderCall call;
  call.returnHtml = true;
  TFrameBuffer frames;
  const double start = TreeCpuSeconds(skip);
  QElapsedTimer clock;
  clock.start();
  qsizetype next = 0;
  QTimer feed;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    QByteArray chunk;
    while (next < frameBytes.size() && arrivals[next] <= clock.elapsed())
      chunk += frameBytes[next++];
    if (chunk.isEmpty())
      return;
    frames.AppendReceived(chunk);
    while (auto frame = frames.ExtractFrame()) {
      const QStringList fields =
          SplitFields(QByteArrayView(*frame).sliced(kFrameHeaderSize), key, TPayloadMode::Raw);
      call.userName = fields.value(0);
      display.RenderLine(fields.value(0) + QStringLiteral(": ") +
                             rc.RenderMessage(fields.value(1), call),
                         fields.value(0));
    }
  });
  feed.start(5);
  RunUntil([&] { return next >= frameBytes.size(); }, arrivals.value(arrivals.size() - 1) + 60000);
  feed.stop();
  RoundTrip(view);
  return TreeCpuSeconds(skip) - start;
}

int RunPosts(const QStringList &args) {
  const int posts = IntOption(args, QStringLiteral("--posts"), 20000, 10, 1000000);
  const int members = IntOption(args, QStringLiteral("--members"), 200, 1, 2000);
  const int rate = IntOption(args, QStringLiteral("--rate"), 25, 1, 1000);
  TNetwork net;
  if (!net.Start(members)) {
    std::cerr << "bench_room: kivora-localnet did not start\n";
    return 1;
  }
  QTemporaryDir folder;
  SetProgramFolder(folder.path());
  TClient client;
  if (!client.SignInAndJoin(net, folder.path(), QStringLiteral("Bench"))) {
    std::cerr << "bench_room: the client did not get into the room\n";
    return 1;
  }
  const QList<qint64> skip = {net.process.Process().processId()};
  TPosters posters;
  posters.Start(net.chat, QStringLiteral("Bench"), members, rate, posts / rate + 600, posts, false);
  // The measurement starts with the first post.
  if (!RunUntil([&] { return !client.received.isEmpty(); }, 60000)) {
    std::cerr << "bench_room: no post arrived\n";
    return 1;
  }
  QList<qint64> notClient = skip;
  notClient.append(posters.process.processId());
  const double start = TreeCpuSeconds(notClient);
  const qsizetype first = client.received.size();
  RunUntil([&] { return client.received.size() >= posts; }, qint64(posts) * 1000 / rate + 600000);
  RoundTrip(*client.window->wbDisplay);
  const double clientCpu = TreeCpuSeconds(notClient) - start;
  const qsizetype measured = client.received.size() - first;
  posters.Finish(30000);
  client.window->SetShuttingDown();
  client.window->hide();

  QList<qint64> pace;
  for (qsizetype i = first; i < client.arrivals.size(); ++i)
    pace.append(client.arrivals[i] - client.arrivals[first]);
  const double bareCpu = BarePathCpu(client.received.mid(first), pace, notClient);
  const double ratio = bareCpu > 0 ? clientCpu / bareCpu : 0;
  std::printf("posts: %lld of %d arrived from %d members\n", static_cast<long long>(measured),
              posts, members);
  std::printf("client cpu per post: %.1f us; bare path: %.1f us; ratio %.3f (target <= 1.25: %s)\n",
              clientCpu / double(measured) * 1e6, bareCpu / double(measured) * 1e6, ratio,
              ratio <= 1.25 ? "met" : "MISSED");
  return 0;
}

int RunSoak(const QStringList &args) {
  const int minutes = IntOption(args, QStringLiteral("--soak-minutes"), 10, 0, 120);
  if (minutes == 0)
    return 0;
  constexpr int kMembers = 20, kRate = 50;
  TNetwork net;
  if (!net.Start(kMembers))
    return 1;
  QTemporaryDir folder;
  SetProgramFolder(folder.path());
  TClient client;
  if (!client.SignInAndJoin(net, folder.path(), QStringLiteral("Soak")))
    return 1;
  TPosters posters;
  posters.Start(net.chat, QStringLiteral("Soak"), kMembers, kRate, minutes * 60, 0, true);
  QList<qint64> notClient = {net.process.Process().processId(), posters.process.processId()};
  QElapsedTimer run;
  run.start();
  const qint64 two = std::min<qint64>(2, minutes) * 60000;
  RunUntil([&] { return run.elapsed() >= two; }, two + 1000);
  const qint64 atTwo = TreeMemoryKiB(notClient);
  RunUntil([&] { return posters.process.state() == QProcess::NotRunning; },
           qint64(minutes) * 60000 + 60000);
  const qint64 atEnd = TreeMemoryKiB(notClient);
  posters.Finish(1000);
  // No backlog: what the posters sent is shown within five seconds.
  const bool caughtUp = RunUntil([&] { return client.received.size() >= posters.posted; }, 5000) &&
                        client.window->wbDisplay->PageCallsUp();
  RoundTrip(*client.window->wbDisplay);
  const double growth = atTwo > 0 ? double(atEnd - atTwo) / double(atTwo) * 100.0 : 0;
  std::printf("soak: %d min, %lld posts shown of %d sent; memory %lld KiB at 2 min, %lld KiB at "
              "the end (%+.1f%%, target within 5%%: %s); backlog: %s\n",
              minutes, static_cast<long long>(client.received.size()), posters.posted,
              static_cast<long long>(atTwo), static_cast<long long>(atEnd), growth,
              std::abs(growth) <= 5.0 ? "met" : "MISSED", caughtUp ? "none" : "YES");
  client.window->SetShuttingDown();
  return 0;
}

constexpr int kMemoryMembers = 200; // the user and the posters
constexpr int kMemoryLines = 400;   // the display's line limit

QString StringOption(const QStringList &args, const QString &name) {
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

// Lets the engine settle after the last line before the memory is read.
void Settle() {
  RunUntil([] { return false; }, 3000);
}

// Why a memory side gave up, for the run's output.
int SideFailed(const char *why) {
  std::fprintf(stderr, "bench_room: %s\n", why);
  return 1;
}

// The window side: signs in, joins the lobby, lets 199 posters fill it and
// post until 400 lines show, and, with the posters still in the room, prints
// its memory, member count and line count and writes every line the room
// rendered until then (in order) to the file.
int MemoryWindowSide(const QString &linesFile) {
  TNetwork net;
  if (!net.Start(kMemoryMembers - 1))
    return SideFailed("kivora-localnet did not start");
  QTemporaryDir folder;
  SetProgramFolder(folder.path());
  TClient client;
  QJsonArray lines;
  QObject::connect(&client.room, &TRoomSession::lineRendered,
                   [&lines](const QString &html, const QString &user) {
                     lines.append(QJsonArray{html, user});
                   });
  if (!client.SignInAndJoin(net, folder.path(), QStringLiteral("Lobby")))
    return SideFailed("the client did not get into the lobby");
  // The posters stay in the room for as long as this side runs.
  TPosters posters;
  posters.Start(net.chat, QStringLiteral("Lobby"), kMemoryMembers - 1, 20, 600, 0, false);
  if (!RunUntil([&] { return client.received.size() >= kMemoryLines; }, 300000))
    return SideFailed("the posts did not arrive");
  THtmlView &view = *client.window->wbDisplay;
  RoundTrip(view);
  Settle();
  RoundTrip(view);
  const QJsonArray shown = lines; // the lines on the page now
  const qint64 kib =
      TreeMemoryKiB({net.process.Process().processId(), posters.process.processId()});
  const int members = client.room.Members().Count();
  int shownLines = -1;
  view.RunScript(QStringLiteral("document.getElementById('display').children.length"),
                 [&shownLines](const QVariant &n) { shownLines = n.toInt(); });
  RunUntil([&shownLines] { return shownLines >= 0; }, 60000);
  QFile out(linesFile);
  if (!out.open(QIODevice::WriteOnly))
    return SideFailed("cannot write the lines file");
  out.write(QJsonDocument(shown).toJson(QJsonDocument::Compact));
  out.close();
  std::printf("%lld %d %d\n", static_cast<long long>(kib), members, shownLines);
  std::fflush(stdout);
  posters.process.kill();
  posters.process.waitForFinished(5000);
  client.window->SetShuttingDown();
  return 0;
}

// The bare side: one view with the display page and the same lines at the
// same line limit, and its memory.
int MemoryBareSide(const QString &linesFile) {
  QFile in(linesFile);
  if (!in.open(QIODevice::ReadOnly))
    return 1;
  const QJsonArray lines = QJsonDocument::fromJson(in.readAll()).array();
  QTemporaryDir folder;
  THtmlView view;
  view.resize(700, 600);
  TChatDisplay display(&view, folder.path());
  display.SetLineLimit(kMemoryLines);
  display.LoadDisplayPage(false, false);
  view.show();
  for (const QJsonValue &line : lines)
    display.RenderLine(line.toArray().at(0).toString(), line.toArray().at(1).toString());
  RoundTrip(view);
  Settle();
  std::printf("%lld\n", static_cast<long long>(TreeMemoryKiB()));
  return 0;
}

int RunMemory(const QStringList &args) {
  const int rounds = IntOption(args, QStringLiteral("--memory-rounds"), 2, 0, 10);
  QTemporaryDir dir;
  const QString linesFile = dir.filePath(QStringLiteral("lines.json"));
  int code = 0;
  for (int round = 1; round <= rounds; ++round) {
    auto side = [&](const QString &name) {
      QProcess process;
      process.start(args[0], {QStringLiteral("--memory-side"), name, QStringLiteral("--lines-file"),
                              linesFile});
      process.waitForFinished(600000);
      const QByteArray out = process.readAllStandardOutput().trimmed();
      for (const QByteArray &line : process.readAllStandardError().split('\n'))
        if (line.startsWith("bench_room: "))
          std::fprintf(stderr, "%s (%s side)\n", line.constData(), qPrintable(name));
      return process.exitCode() == 0 ? out.split('\n').last().split(' ') : QList<QByteArray>{};
    };
    const QList<QByteArray> window = side(QStringLiteral("window"));
    const QList<QByteArray> bare =
        window.size() == 3 ? side(QStringLiteral("bare")) : QList<QByteArray>{};
    if (window.size() != 3 || bare.size() != 1) {
      std::fprintf(stderr, "bench_room: a memory side did not finish\n");
      code = 1;
      continue;
    }
    const double ratio = window[0].toDouble() / bare[0].toDouble();
    std::printf("memory round %d: room window with %s members and %s lines shown %.0f MiB; bare "
                "view %.0f MiB; ratio %.3f (target <= 1.2: %s)\n",
                round, window[1].constData(), window[2].constData(), window[0].toDouble() / 1024,
                bare[0].toDouble() / 1024, ratio, ratio <= 1.2 ? "met" : "MISSED");
    std::fflush(stdout);
  }
  return code;
}

} // namespace

int main(int argc, char *argv[]) {
  bench::PrepareOffscreenWebEngine();
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString memorySide = StringOption(args, QStringLiteral("--memory-side"));
  if (!memorySide.isEmpty()) {
    const QString linesFile = StringOption(args, QStringLiteral("--lines-file"));
    return memorySide == QLatin1String("window") ? MemoryWindowSide(linesFile)
                                                 : MemoryBareSide(linesFile);
  }
  const QString only = StringOption(args, QStringLiteral("--only"));
  int code = 0;
  if (only.isEmpty() || only == QLatin1String("posts"))
    code |= RunPosts(args);
  if (only.isEmpty() || only == QLatin1String("soak"))
    code |= RunSoak(args);
  if (only.isEmpty() || only == QLatin1String("memory"))
    code |= RunMemory(args);
  return code;
}
