// Load on kivora-localnet, on loopback only, in two scenarios (both by default;
// --scenario sign-ins or --scenario busy-room picks one), and a room filler:
//
// sign-ins: signs in many chat connections, puts some of them in one room and
// posts there at a steady rate, then prints sign-ins per second, delivery
// latency percentiles and the server's peak memory, and checks that every post
// reached every member.
//
//   [--connections 500] [--members 200] [--rate 50] [--seconds 60]
//
// busy-room: a room of 28 members where five post 40 posts of 1.5 KB a second
// each (within every limit of a connection), six read slowly (4 KB every
// 250 ms) and one honest member reads all it is sent; the rest read at once.
// It prints the honest member's delivery latency in a quiet phase (four posts a
// second) and in the busy phase, their ratio (the quiet phase is the baseline,
// measured in the same run), how many posts the room passed on, and who was
// dropped. The honest member must never be dropped.
//
//   [--busy-seconds 20]
//
// fill-room (only when asked for): fills a room of a kivora-localnet that is
// already running (started with --load-accounts N) with the members load1 to
// load<members>, who post styled lines at the given rate while one member a
// second leaves or enters, until the time is up; then they sign out. Run the
// client beside it to watch a busy room.
//
//   [--chat-port 7065] [--room Lobby] [--members 20] [--rate 2] [--seconds 60]
//   [--posts N]: stop after N posts; [--moves 0]: no enters and leaves
//
// --server PATH names the server program. Counts and time are bounded (at most
// 2000 connections, 600 seconds). The server runs as its own process so its
// memory is its own; the clients are in this process: the program's chat
// connection class where deliveries are timed, and bare frame clients that
// read without deciphering where only load is wanted.

#include "common/UText.h"
#include "protocol/CKivoraClient.h"
#include "protocol/UChatOpcodes.h"
#include "protocol/UFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs the event loop until done() or the time is up.
bool RunUntil(const std::function<bool()> &done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

int IntOption(const QStringList &args, const QString &name, int def, int lo, int hi) {
  const qsizetype i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.size())
    return def;
  return std::clamp(args[i + 1].toInt(), lo, hi);
}

QString PeakMemory(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return QStringLiteral("unknown");
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return QString::fromLatin1(line.mid(6).simplified());
  return QStringLiteral("unknown");
}

// Processor seconds the server used (user and system).
double ServerCpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13)
    return 0;
  return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> &sorted, double p) {
  if (sorted.empty())
    return 0;
  const auto index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

// A kivora-localnet process over a data folder with the accounts load0 to
// load<count - 1> (password pw<number>), on free loopback ports.
struct TServer {
  QTemporaryDir dir;
  QProcess process;
  QString chatPort;

  bool Start(const QString &program, int accounts) {
    QFile file(dir.filePath(QStringLiteral("accounts.ini")));
    if (!file.open(QIODevice::WriteOnly))
      return false;
    for (int i = 0; i < accounts; ++i)
      file.write(QStringLiteral("[load%1]\nPassword=pw%1\n").arg(i).toLatin1());
    file.close();
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--listen"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
                            QStringLiteral("0"), QStringLiteral("--chat-port"), QStringLiteral("0"),
                            QStringLiteral("--contact-port"), QStringLiteral("0"),
                            QStringLiteral("--demo-interval"), QStringLiteral("0")});
    QByteArray out;
    if (!RunUntil(
            [&] {
              out += process.readAllStandardOutput();
              for (const QByteArray &line : out.split('\n'))
                if (line.startsWith("chat "))
                  chatPort = QString::fromLatin1(line.mid(line.lastIndexOf(':') + 1));
              return !chatPort.isEmpty();
            },
            10000)) {
      std::cerr << "could not start " << program.toStdString() << "\n";
      return false;
    }
    return true;
  }
  // The lines the server logged (sign-ins, drops).
  QByteArray Log() { return process.readAllStandardError(); }
  ~TServer() {
    process.terminate();
    if (!process.waitForFinished(5000))
      process.kill();
    process.waitForFinished(1000);
  }
};

// A bare chat connection: greets, signs in and joins a room deciphering what it
// must, then only counts what it reads (all at once, or a little at a time),
// and posts when told.
class TBareMember {
public:
  enum class TReading { AtOnce, Slowly };

  TBareMember(TReading reading) : reading_(reading) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
      if (reading_ == TReading::AtOnce || !inRoom_)
        Read();
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { dropped_ = true; });
  }
  void Start(const QString &port, const QString &name, const QString &password,
             const QString &room) {
    name_ = name;
    password_ = password;
    room_ = room;
    socket_.connectToHost(host_, port.toUShort());
    QObject::connect(&socket_, &QTcpSocket::connected, [this] {
      Write(0x80, {}, TPayloadMode::Text); // the hello, before any key
    });
  }
  bool InRoom() const { return inRoom_; }
  // Leaves the room, or enters it again (what the member reads is not looked
  // at once it first entered).
  void Move(bool enter) {
    if (!inRoom_ || dropped_)
      return;
    away_ = !enter;
    if (enter)
      Write(ChatCmd::JoinRoom, {room_}, TPayloadMode::Raw);
    else
      Write(ChatCmd::LeaveRoom, {}, TPayloadMode::Raw);
  }
  bool Dropped() const { return dropped_; }
  // False when the member is not in the room to post.
  bool Post(const QString &text) {
    if (!inRoom_ || dropped_ || away_)
      return false;
    Write(ChatCmd::SendRoomPost, {text}, TPayloadMode::Raw);
    return true;
  }
  // A slow reader takes this much every tick, and no more is read for it.
  void ReadSlowly(qint64 bytes) {
    socket_.setReadBufferSize(bytes);
    socket_.read(bytes);
  }

private:
  void Write(std::uint8_t opcode, const QStringList &fields, TPayloadMode mode) {
    socket_.write(*BuildFrame(opcode, JoinFields(fields), key_, mode));
  }
  void Read() {
    const QByteArray chunk = socket_.readAll();
    if (inRoom_)
      return; // counted by the system's reading only
    frames_.AppendReceived(chunk);
    while (auto frame = frames_.ExtractFrame()) {
      const auto opcode = static_cast<std::uint8_t>((*frame)[8]);
      const QByteArrayView payload = QByteArrayView(*frame).sliced(kFrameHeaderSize);
      if (key_.isEmpty() && opcode == 0x80) {
        key_ = ToWire(SplitFields(payload, {}, TPayloadMode::Text).value(0));
        Write(ChatCmd::SignIn,
              {name_, password_, QString(), QStringLiteral("Msgr 1.0.0.1"), QStringLiteral("load"),
               QStringLiteral("VISIBLE")},
              TPayloadMode::Text);
      } else if (opcode == ChatMsg::LoginAccepted) {
        Write(ChatCmd::JoinRoom, {room_}, TPayloadMode::Raw);
      } else if (opcode == ChatMsg::RoomJoined) {
        inRoom_ = true;
        return;
      }
    }
  }

  QTcpSocket socket_;
  TFrameBuffer frames_;
  TReading reading_;
  QByteArray key_;
  QString name_, password_, room_;
  QString host_ = QStringLiteral("127.0.0.1");
  bool inRoom_ = false;
  bool away_ = false; // left the room for a while (fill-room)
  bool dropped_ = false;
};

struct TLatencies {
  std::vector<double> ms;
  void Print(const char *phase) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %s: %zu posts, latency ms p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", phase,
                ms.size(), Percentile(ms, 0.50), Percentile(ms, 0.90), Percentile(ms, 0.99),
                ms.empty() ? 0.0 : ms.back());
  }
};

// The post text: the moment it was sent, then filler up to the length.
QString TimedPost(int length) {
  QString text = QStringLiteral("load:%1:").arg(NowNs());
  text += QString(std::max<qsizetype>(0, length - text.size()), u'x');
  return text;
}

int RunBusyRoom(const QStringList &args, const QString &program) {
  constexpr int kMembers = 28, kPosters = 5, kSlow = 6, kPostsPerSecond = 40, kPostLength = 1500;
  constexpr int kSlowBytes = 4096, kSlowTickMs = 250;
  const int seconds = IntOption(args, QStringLiteral("--busy-seconds"), 20, 1, 600);
  const QString room = QStringLiteral("BusyRoom");
  std::printf("busy room: %d members, %d posting %d posts of %d bytes a second each, %d reading "
              "%d bytes every %d ms, one honest member\n",
              kMembers, kPosters, kPostsPerSecond, kPostLength, kSlow, kSlowBytes, kSlowTickMs);

  TServer server;
  if (!server.Start(program, kMembers))
    return 1;

  // The honest member: the program's own chat connection, reading all it is sent.
  TLatencies *phase = nullptr;
  std::int64_t honestPosts = 0;
  bool honestIn = false, honestDropped = false;
  TKivoraClient honest;
  honest.SetMachineFactsSource([] { return TMachineFacts{}; });
  honest.OnLoginAccepted = [&](const QString &, const QString &, const QString &) {
    honest.JoinRoom(room);
  };
  honest.OnRoomJoined = [&](const QString &, const QString &, const QString &,
                            const QStringList &) { honestIn = true; };
  honest.OnDisconnected = [&] { honestDropped = true; };
  honest.OnRoomPostReceived = [&](const QString &, const QString &text) {
    ++honestPosts;
    if (phase)
      phase->ms.push_back(static_cast<double>(NowNs() - text.section(u':', 1, 1).toLongLong()) /
                          1e6);
  };
  honest.Login(true, QStringLiteral("load0"), QStringLiteral("pw0"), QStringLiteral("127.0.0.1"),
               server.chatPort);
  if (!RunUntil([&] { return honestIn; }, 10000)) {
    std::cerr << "the honest member did not get into the room\n";
    return 1;
  }

  std::vector<std::unique_ptr<TBareMember>> posters, slow, others;
  for (int i = 1; i < kMembers; ++i) {
    auto &group = i <= kPosters ? posters : i <= kPosters + kSlow ? slow : others;
    group.push_back(std::make_unique<TBareMember>(&group == &slow ? TBareMember::TReading::Slowly
                                                                  : TBareMember::TReading::AtOnce));
    group.back()->Start(server.chatPort, QStringLiteral("load%1").arg(i),
                        QStringLiteral("pw%1").arg(i), room);
  }
  const auto everyone = [&](const auto &test) {
    for (const auto *group : {&posters, &slow, &others})
      for (const auto &m : *group)
        if (!test(*m))
          return false;
    return true;
  };
  if (!RunUntil([&] { return everyone([](const TBareMember &m) { return m.InRoom(); }); }, 20000)) {
    std::cerr << "not every member got into the room\n";
    return 1;
  }
  QTimer slowTick;
  slowTick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&slowTick, &QTimer::timeout, [&] {
    for (auto &m : slow)
      m->ReadSlowly(kSlowBytes);
  });
  slowTick.start(kSlowTickMs);

  // Quiet: four posts a second for five seconds, the baseline.
  TLatencies quiet, busy;
  phase = &quiet;
  std::int64_t sent = 0;
  QTimer quietPoster;
  QObject::connect(&quietPoster, &QTimer::timeout, [&] {
    posters[0]->Post(TimedPost(kPostLength));
    ++sent;
  });
  quietPoster.setTimerType(Qt::PreciseTimer);
  quietPoster.start(250);
  RunUntil([] { return false; }, 5500);
  quietPoster.stop();
  RunUntil([&] { return honestPosts >= sent; }, 2000);

  // Busy: every poster at full rate, each on its own timer.
  phase = &busy;
  const std::int64_t honestBefore = honestPosts;
  std::int64_t busySent = 0;
  std::vector<std::unique_ptr<QTimer>> timers;
  for (auto &poster : posters) {
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [&, p = poster.get()] {
      p->Post(TimedPost(kPostLength));
      ++busySent;
    });
    timer->start(1000 / kPostsPerSecond);
    timers.push_back(std::move(timer));
  }
  QElapsedTimer run;
  run.start();
  RunUntil([&] { return run.elapsed() >= seconds * 1000LL || honestDropped; },
           seconds * 1000 + 1000);
  for (auto &timer : timers)
    timer->stop();
  RunUntil([] { return false; }, 2000); // what is on its way arrives

  const std::int64_t passed = honestPosts - honestBefore;
  std::printf("busy room, honest member's delivery latency:\n");
  quiet.Print("quiet, 4 posts a second");
  busy.Print("busy");
  const double quietP99 = Percentile(quiet.ms, 0.99);
  std::printf("  ratio busy p99 / quiet p99: %.2f (baseline: the quiet phase of this run)\n",
              quietP99 > 0 ? Percentile(busy.ms, 0.99) / quietP99 : 0.0);
  std::printf("  posts: %lld sent in %d s, %lld passed on by the room (%.0f%%)\n",
              static_cast<long long>(busySent), seconds, static_cast<long long>(passed),
              busySent ? 100.0 * static_cast<double>(passed) / static_cast<double>(busySent) : 0.0);
  const auto droppedOf = [](const auto &group) {
    return std::count_if(group.begin(), group.end(), [](const auto &m) { return m->Dropped(); });
  };
  std::printf("  dropped: honest member %s, posters %ld of %d, slow readers %ld of %d, "
              "other readers %ld of %zu\n",
              honestDropped ? "YES" : "no", static_cast<long>(droppedOf(posters)), kPosters,
              static_cast<long>(droppedOf(slow)), kSlow, static_cast<long>(droppedOf(others)),
              others.size());
  std::printf("  server processor time %.1f s, peak memory %s\n",
              ServerCpuSeconds(server.process.processId()),
              qPrintable(PeakMemory(server.process.processId())));
  const bool failed = honestDropped || droppedOf(posters) > 0 || droppedOf(others) > 0;
  honest.OnDisconnected = nullptr;
  honest.Logout();
  RunUntil([] { return false; }, 200);
  return failed ? 1 : 0;
}

int RunSignIns(const QStringList &args, const QString &program) {
  const int connections = IntOption(args, QStringLiteral("--connections"), 500, 1, 2000);
  const int members = IntOption(args, QStringLiteral("--members"), 200, 1, connections);
  const int rate = IntOption(args, QStringLiteral("--rate"), 50, 1, 1000);
  const int seconds = IntOption(args, QStringLiteral("--seconds"), 60, 1, 600);
  TServer server;
  if (!server.Start(program, connections))
    return 1;
  const QString &chatPort = server.chatPort;

  // Sign-ins.
  std::vector<std::unique_ptr<TKivoraClient>> clients;
  int accepted = 0;
  std::vector<double> latencies;
  latencies.reserve(static_cast<size_t>(rate) * seconds * members);
  std::int64_t delivered = 0;
  std::vector<int> joined(connections, 0);
  for (int i = 0; i < connections; ++i) {
    auto client = std::make_unique<TKivoraClient>();
    client->SetMachineFactsSource([] { return TMachineFacts{}; });
    client->OnLoginAccepted = [&](const QString &, const QString &, const QString &) {
      ++accepted;
    };
    client->OnRoomJoined = [&joined, i](const QString &, const QString &, const QString &,
                                        const QStringList &) { joined[i] = 1; };
    client->OnRoomPostReceived = [&](const QString &, const QString &text) {
      const std::int64_t sent = text.section(u':', 1, 1).toLongLong();
      latencies.push_back(static_cast<double>(NowNs() - sent) / 1e6);
      ++delivered;
    };
    clients.push_back(std::move(client));
  }
  QElapsedTimer signIn;
  signIn.start();
  for (int i = 0; i < connections; ++i)
    clients[i]->Login(true, QStringLiteral("load%1").arg(i), QStringLiteral("pw%1").arg(i),
                      QStringLiteral("127.0.0.1"), chatPort);
  const bool allIn = RunUntil([&] { return accepted == connections; }, 60000);
  const double signInSeconds = static_cast<double>(signIn.elapsed()) / 1000.0;
  std::printf("sign-ins: %d of %d in %.2f s, %.0f per second\n", accepted, connections,
              signInSeconds, accepted / std::max(signInSeconds, 0.001));
  if (!allIn)
    return 1;

  // The room: members join one after another, then wait for the last one.
  for (int i = 0; i < members; ++i)
    clients[i]->JoinRoom(QStringLiteral("LoadRoom"));
  if (!RunUntil(
          [&] {
            return std::count(joined.begin(), joined.begin() + members, 1) == members &&
                   clients[0]->RoomUsers().Count() == members;
          },
          60000)) {
    std::cerr << "not every member joined the room\n";
    return 1;
  }

  // Posts at a steady rate, each from the next member in turn.
  std::int64_t posted = 0;
  QTimer poster;
  poster.setTimerType(Qt::PreciseTimer);
  poster.setInterval(1000 / rate);
  QObject::connect(&poster, &QTimer::timeout, [&] {
    clients[posted % members]->SendRoomPost(
        QStringLiteral("load:%1:post number %2").arg(NowNs()).arg(posted));
    ++posted;
  });
  QElapsedTimer run;
  run.start();
  poster.start();
  RunUntil([&] { return run.elapsed() >= seconds * 1000LL; }, seconds * 1000 + 1000);
  poster.stop();
  const std::int64_t expected = posted * members;
  RunUntil([&] { return delivered >= expected; }, 10000);

  std::sort(latencies.begin(), latencies.end());
  std::printf("posts: %lld to %d members, %lld of %lld deliveries arrived\n",
              static_cast<long long>(posted), members, static_cast<long long>(delivered),
              static_cast<long long>(expected));
  std::printf("delivery latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
              Percentile(latencies, 0.50), Percentile(latencies, 0.90), Percentile(latencies, 0.99),
              latencies.empty() ? 0.0 : latencies.back());
  std::printf("server peak memory: %s, processor time %.1f s\n",
              qPrintable(PeakMemory(server.process.processId())),
              ServerCpuSeconds(server.process.processId()));
  const bool target = Percentile(latencies, 0.99) < 50.0;
  std::printf("target p99 under 50 ms: %s\n", target ? "met" : "MISSED");

  for (auto &client : clients)
    client->Logout();
  RunUntil([] { return false; }, 200);
  return delivered == expected ? 0 : 1;
}

// Styled lines as the client writes them: the room's style header, the
// format, a colour escape and some markup.
QString FillPost(int n) {
  static const char *const colours[] = {"#FF0000", "#008000", "#0000FF", "#800080", "#FF8000"};
  static const char *const bodies[] = {"hello everyone :)", "<b>bold</b> and <i>italic</i> words",
                                       "<fade #FF0000,#0000FF>a fade</fade>",
                                       "a link: www.example.com/page", "how is everybody today?"};
  return QStringLiteral("<font INF ID:KVM Ver:132 V:K><font face=\"Arial\" size=\"10\">\x1b[") +
         QLatin1String(colours[n % 5]) + u'm' + QLatin1String(bodies[n % 5]) +
         QStringLiteral(" #%1").arg(n);
}

int RunFillRoom(const QStringList &args) {
  const int port = IntOption(args, QStringLiteral("--chat-port"), 7065, 1, 65535);
  const qsizetype roomArg = args.indexOf(QStringLiteral("--room"));
  const QString room =
      roomArg >= 0 && roomArg + 1 < args.size() ? args[roomArg + 1] : QStringLiteral("Lobby");
  const int members = IntOption(args, QStringLiteral("--members"), 20, 1, 2000);
  const int rate = IntOption(args, QStringLiteral("--rate"), 2, 1, 1000);
  const int seconds = IntOption(args, QStringLiteral("--seconds"), 60, 1, 3600);
  const int maxPosts = IntOption(args, QStringLiteral("--posts"), 0, 0, 10000000);
  const bool moving = IntOption(args, QStringLiteral("--moves"), 1, 0, 1) == 1;

  std::vector<std::unique_ptr<TBareMember>> crowd;
  for (int i = 1; i <= members; ++i) {
    crowd.push_back(std::make_unique<TBareMember>(TBareMember::TReading::AtOnce));
    const QString name = QStringLiteral("load%1").arg(i);
    crowd.back()->Start(QString::number(port), name, name, room);
  }
  const bool allIn = RunUntil(
      [&] {
        return std::all_of(crowd.begin(), crowd.end(),
                           [](const auto &m) { return m->InRoom() || m->Dropped(); });
      },
      15000);
  const auto in =
      std::count_if(crowd.begin(), crowd.end(), [](const auto &m) { return m->InRoom(); });
  std::printf("fill-room: %lld of %d members in %s on port %d%s\n", static_cast<long long>(in),
              members, qPrintable(room), port,
              allIn ? "" : " (is kivora-localnet running with --load-accounts?)");
  if (in == 0)
    return 1;

  int posted = 0, moves = 0, turn = 0;
  std::vector<TBareMember *> out; // members who left, to come back in turn
  QTimer poster, mover;
  QObject::connect(&poster, &QTimer::timeout, [&] {
    if (maxPosts > 0 && posted >= maxPosts)
      return;
    // The next member in the room posts; one who stepped out is passed over.
    for (size_t tries = 0; tries < crowd.size(); ++tries)
      if (crowd[size_t(turn++) % crowd.size()]->Post(FillPost(posted))) {
        ++posted;
        break;
      }
  });
  QObject::connect(&mover, &QTimer::timeout, [&] {
    // Leaves and enters by turns, so the room stays about as full.
    if (moves % 2 == 1 && !out.empty()) {
      out.front()->Move(true);
      out.erase(out.begin());
    } else {
      TBareMember *leaving = crowd[size_t(moves) % crowd.size()].get();
      leaving->Move(false);
      out.push_back(leaving);
    }
    ++moves;
  });
  poster.start(std::max(1, 1000 / rate));
  if (moving)
    mover.start(1000);
  std::printf("fill-room: posting\n");
  std::fflush(stdout);
  QElapsedTimer run;
  run.start();
  RunUntil(
      [&] { return run.elapsed() >= seconds * 1000LL || (maxPosts > 0 && posted >= maxPosts); },
      seconds * 1000 + 1000);
  RunUntil([] { return false; }, 500); // the last posts leave
  poster.stop();
  mover.stop();
  const auto dropped =
      std::count_if(crowd.begin(), crowd.end(), [](const auto &m) { return m->Dropped(); });
  std::printf("fill-room: %d posts, %d enters and leaves in %d s; %lld members dropped\n", posted,
              moves, seconds, static_cast<long long>(dropped));
  return 0;
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype serverArg = args.indexOf(QStringLiteral("--server"));
  const QString program = serverArg >= 0 && serverArg + 1 < args.size()
                              ? args[serverArg + 1]
                              : QStringLiteral(KIVORA_LOCALNET_PROGRAM);
  const qsizetype scenarioArg = args.indexOf(QStringLiteral("--scenario"));
  const QString scenario = scenarioArg >= 0 && scenarioArg + 1 < args.size()
                               ? args[scenarioArg + 1]
                               : QStringLiteral("all");
  if (scenario == QLatin1String("fill-room"))
    return RunFillRoom(args);
  int code = 0;
  if (scenario == QLatin1String("all") || scenario == QLatin1String("sign-ins"))
    code |= RunSignIns(args, program);
  if (scenario == QLatin1String("all") || scenario == QLatin1String("busy-room"))
    code |= RunBusyRoom(args, program);
  return code;
}
