// Load on kivora-localnet, on loopback only, in six scenarios (all by
// default; --scenario sign-ins, busy-room, cams, slow-file, toggles or silent
// picks one), and a room filler:
//
// sign-ins: signs in many chat connections, puts some of them in one room and
// posts there at a steady rate, then prints sign-ins per second, delivery
// latency percentiles and the server's peak memory, and checks that every post
// reached every member.
//
//   [--connections 500] [--members 200] [--rate 50] [--seconds 60]
//
// busy-room: a room of 28 members where five post 40 posts of 480 bytes a
// second each (within every limit of a connection, and within the longest
// post a room passes on), six read slowly (4 KB every 250 ms) and one honest
// member reads all it is sent; the rest read at once.
// It prints the honest member's delivery latency in a quiet phase (four posts a
// second) and in the busy phase, their ratio (the quiet phase is the baseline,
// measured in the same run), how many posts the room passed on, and who was
// dropped. The honest member must never be dropped.
//
//   [--busy-seconds 20]
//
// cams: 20 broadcasters in one room, each watched by the same 50 viewers, two
// frames of 240 x 180 a second each; every viewer acknowledges as the cam
// client does. It checks that every frame reaches every viewer before the
// next is due, and prints the server's processor time per relayed byte as a
// ratio to a bare fan-out of the same bytes (this program started again with
// --bare-fanout: it reads what broadcasters write and writes it to every
// viewer, and reads and drops the viewers' acknowledgements, nothing more),
// measured in the same run. Target: at most 1.5.
//
//   [--cam-seconds 20]
//
// slow-file: a hostile file sender (it pushes as fast as the system takes the
// bytes, heeding no FileNext) and a receiver that reads 256 KB a second; it
// prints what went through and the server's idle and peak memory against
// the bound (idle + 10 percent + the bounded buffers).
//
//   [--file-seconds 15]
//
// toggles: a member of a video room sends cam starts and stops as fast as the
// server takes them and reads nothing, beside a member who reads all; it
// prints whether the flooder was dropped; the other must stay, and the
// server's memory stay flat.
//
//   [--toggles 1000000]
//
// silent: 60 connections on each server that never sign in; all must be gone
// 20 s later, with the server's memory flat.
//
//   [--silent 60]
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

#include "cams/CMarroCamClient.h"
#include "cams/UCamFrames.h"
#include "common/UText.h"
#include "platform/CCamera.h"
#include "protocol/CKivoraClient.h"
#include "protocol/UChatOpcodes.h"
#include "protocol/UFrame.h"
#include "protocol/USideFrame.h"
#include "support/CLocalNetProcess.h"

#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sys/socket.h>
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

// The server's peak memory as text.
QString PeakMemory(qint64 pid) {
  const qint64 kib = ProcessStatusKiB(pid, "VmHWM");
  return kib > 0 ? QStringLiteral("%1 kB").arg(kib) : QStringLiteral("unknown");
}

// The server's resident memory, sampled every 20 ms while the event loop runs:
// its peak over a scenario (the process's own peak figure would count its
// start too).
struct TMemorySampler {
  explicit TMemorySampler(qint64 pid) : pid(pid) {
    QObject::connect(&timer, &QTimer::timeout, [this] { Sample(); });
    timer.start(20);
    Sample();
  }
  void Sample() { peak = std::max(peak, ProcessStatusKiB(pid, "VmRSS")); }
  qint64 pid;
  qint64 peak = 0;
  QTimer timer;
};

// Prints the server's idle and peak memory against the bound a hostile
// scenario must keep: the idle figure plus 10 percent plus what the server's
// bounded buffers may hold. True when it kept it.
bool MemoryWithin(qint64 idleKib, qint64 peakKib, qint64 buffersKib) {
  const qint64 bound = idleKib + idleKib / 10 + buffersKib;
  std::printf("  server memory: idle %lld KiB, peak %lld KiB, bound %lld KiB (idle + 10%% + "
              "%lld KiB of bounded buffers): %s\n",
              static_cast<long long>(idleKib), static_cast<long long>(peakKib),
              static_cast<long long>(bound), static_cast<long long>(buffersKib),
              peakKib <= bound ? "flat" : "GROWS");
  return peakKib <= bound;
}

// Processor seconds the server used (user and system): to the nanosecond from
// the scheduler's statistics where the kernel keeps them, else in clock ticks.
double ServerCpuSeconds(qint64 pid) {
  QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
  if (schedstat.open(QIODevice::ReadOnly)) {
    bool ok = false;
    const qint64 ns = schedstat.readAll().split(' ').value(0).toLongLong(&ok);
    if (ok)
      return static_cast<double>(ns) / 1e9;
  }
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
  TLocalNetProcess net;
  QString chatPort;
  QString videoPort;

  bool Start(const QString &program, int accounts, const QStringList &more = {}) {
    QFile file(dir.filePath(QStringLiteral("accounts.ini")));
    if (!file.open(QIODevice::WriteOnly))
      return false;
    for (int i = 0; i < accounts; ++i)
      file.write(QStringLiteral("[load%1]\nPassword=pw%1\n").arg(i).toLatin1());
    file.close();
    if (!net.Start(program, dir.path(), TLocalNetProcess::AnyPortOptions() + more)) {
      std::cerr << "could not start " << program.toStdString() << "\n" << net.Log().toStdString();
      return false;
    }
    chatPort = QString::number(net.Port(QStringLiteral("chat")));
    videoPort = QString::number(net.Port(QStringLiteral("video")));
    return true;
  }
  // The lines the server logged (sign-ins, drops).
  QByteArray Log() { return net.Log(); }
  qint64 Pid() { return net.Process().processId(); }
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
  // The room refused the member as full.
  bool RoomWasFull() const { return full_; }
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
      } else if (opcode == ChatMsg::RoomFull) {
        full_ = true;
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
  bool full_ = false;
};

// Signs in the accounts load0 to load<count - 1> on the chat server and seats
// them in the room, as a video room requires; none when not all got in in time.
std::vector<std::unique_ptr<TBareMember>> SeatInRoom(TServer &server, int count,
                                                     const QString &room, int ms) {
  std::vector<std::unique_ptr<TBareMember>> members;
  for (int i = 0; i < count; ++i) {
    members.push_back(std::make_unique<TBareMember>(TBareMember::TReading::AtOnce));
    members.back()->Start(server.chatPort, QStringLiteral("load%1").arg(i),
                          QStringLiteral("pw%1").arg(i), room);
  }
  if (!RunUntil(
          [&] {
            return std::all_of(members.begin(), members.end(),
                               [](const auto &m) { return m->InRoom(); });
          },
          ms)) {
    std::cerr << "not every member joined the room\n";
    members.clear();
  }
  return members;
}

struct TLatencies {
  std::vector<double> ms;
  void Print(const char *phase) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %s: %zu posts, latency ms p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", phase,
                ms.size(), Percentile(ms, 0.50), Percentile(ms, 0.90), Percentile(ms, 0.99),
                ms.empty() ? 0.0 : ms.back());
  }
};

// slow-file: a hostile sender pushes a file as fast as the system takes it,
// heeding no FileNext, to a receiver that reads 256 KB a second; the transfer
// must run at the receiver's pace with the server's memory flat.
//
//   [--file-seconds 15]
int RunSlowFile(const QStringList &args, const QString &program) {
  const int seconds = IntOption(args, QStringLiteral("--file-seconds"), 15, 2, 600);
  constexpr qint64 kSlowBytes = 64 * 1024, kSlowTickMs = 250;
  std::printf("slow file: a sender pushing as fast as it can, a receiver reading %lld KB every "
              "%lld ms, for %d s\n",
              static_cast<long long>(kSlowBytes / 1024), static_cast<long long>(kSlowTickMs),
              seconds);
  TServer server;
  if (!server.Start(program, 2))
    return 1;
  TKivoraClient alice, bob;
  int signedIn = 0;
  for (TKivoraClient *c : {&alice, &bob}) {
    c->SetMachineFactsSource([] { return TMachineFacts{}; });
    c->OnLoginAccepted = [&](const QString &, const QString &, const QString &) { ++signedIn; };
  }
  alice.Login(true, QStringLiteral("load0"), QStringLiteral("pw0"), QStringLiteral("127.0.0.1"),
              server.chatPort);
  bob.Login(true, QStringLiteral("load1"), QStringLiteral("pw1"), QStringLiteral("127.0.0.1"),
            server.chatPort);
  if (!RunUntil([&] { return signedIn == 2; }, 10000)) {
    std::fprintf(stderr, "slow file: the two could not sign in\n");
    return 1;
  }
  RunUntil([] { return false; }, 500);
  const qint64 idle = ProcessStatusKiB(server.Pid(), "VmRSS");
  TMemorySampler memory(server.Pid());

  quint16 filePort = 0;
  bool accepted = false;
  bob.OnFileOffered = [&](const QString &from, const QString &, std::int64_t) {
    bob.AcceptFile(from);
  };
  alice.OnFileSendConnect = [&](const QString &, const QString &, const QString &port) {
    filePort = port.toUShort();
  };
  bob.OnFileReceiveConnect = [&](const QString &, const QString &, const QString &) {
    accepted = true;
  };
  alice.OfferFile(QStringLiteral("load1"), QStringLiteral("big.bin"), 1LL << 30);
  if (!RunUntil([&] { return filePort != 0 && accepted; }, 10000)) {
    std::fprintf(stderr, "slow file: the offer was not accepted\n");
    return 1;
  }
  const auto frame = [](std::uint8_t type, const QStringList &fields) {
    return *BuildSideFrame("MVV3P2", type, JoinFields(fields), kDefaultSideMask);
  };
  QTcpSocket receiver, sender;
  receiver.setReadBufferSize(kSlowBytes);
  receiver.connectToHost(QStringLiteral("127.0.0.1"), filePort);
  sender.connectToHost(QStringLiteral("127.0.0.1"), filePort);
  if (!receiver.waitForConnected(3000) || !sender.waitForConnected(3000))
    return 1;
  receiver.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(kSlowBytes));
  receiver.write(frame(0x10, {QStringLiteral("load1"), QStringLiteral("pw1"), QStringLiteral("0"),
                              QStringLiteral("load0")}) +
                 frame(0x11, {QStringLiteral("load0")}));
  RunUntil([] { return false; }, 200);
  sender.write(frame(0x10, {QStringLiteral("load0"), QStringLiteral("pw0"), QStringLiteral("1"),
                            QStringLiteral("load1")}));
  // FileLoggedIn and FileGo: the data may flow.
  if (!RunUntil([&] { return sender.bytesAvailable() >= 21; }, 5000)) {
    std::fprintf(stderr, "slow file: the sender was not let in\n");
    return 1;
  }
  receiver.read(10); // its FileLoggedIn

  const QByteArray chunk(64 * 1024, 'f');
  qint64 pushed = 0, received = 0;
  QElapsedTimer timer, tick;
  timer.start();
  tick.start();
  const int fd = int(sender.socketDescriptor());
  while (timer.elapsed() < seconds * 1000) {
    const ssize_t n =
        ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0)
      pushed += n;
    if (tick.elapsed() >= kSlowTickMs) {
      tick.restart();
      received += receiver.read(kSlowBytes).size();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, n > 0 ? 0 : 5);
    if (sender.state() != QAbstractSocket::ConnectedState ||
        receiver.state() != QAbstractSocket::ConnectedState)
      break;
  }
  const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;
  std::printf("  pushed %.1f MB, received %.1f MB in %.1f s (the receiver's pace: %.1f MB/s)\n",
              static_cast<double>(pushed) / 1e6, static_cast<double>(received) / 1e6, elapsed,
              static_cast<double>(received) / 1e6 / elapsed);
  // The sender's read-ahead and the receiver's queue, 64 KB and 512 KB, and
  // the same again for good measure.
  memory.Sample();
  return MemoryWithin(idle, memory.peak, 2 * (64 + 512 + 64)) ? 0 : 1;
}

// silent: connections that open and never sign in, on every server, and
// connections that sign in on the video server and then say nothing outside
// any room. Those that never sign in must be gone 20 s later (the limit is
// 15 s), with the server's memory flat meanwhile.
//
//   [--silent 60] (per server)
int RunSilent(const QStringList &args, const QString &program) {
  const int perServer = IntOption(args, QStringLiteral("--silent"), 60, 1, 120);
  std::printf("silent: %d connections that never sign in on each of the chat, contact, voice, "
              "video and file servers\n",
              perServer);
  TServer server;
  if (!server.Start(program, 1))
    return 1;
  RunUntil([] { return false; }, 500);
  const qint64 idle = ProcessStatusKiB(server.Pid(), "VmRSS");
  TMemorySampler memory(server.Pid());
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (const char *name : {"chat", "contact", "voice", "video", "file"})
    for (int i = 0; i < perServer; ++i) {
      auto socket = std::make_unique<QTcpSocket>();
      socket->connectToHost(QStringLiteral("127.0.0.1"), server.net.Port(QLatin1String(name)));
      sockets.push_back(std::move(socket));
    }
  const auto open = [&] {
    int n = 0;
    for (const auto &socket : sockets)
      n += socket->state() != QAbstractSocket::UnconnectedState ? 1 : 0;
    return n;
  };
  RunUntil([] { return false; }, 2000);
  std::printf("  open after 2 s: %d of %zu\n", open(), sockets.size());
  RunUntil([&] { return open() == 0; }, 20000);
  std::printf("  open after 22 s: %d of %zu\n", open(), sockets.size());
  // What each connection holds while it is open (its socket, its notifiers,
  // its peer and frame buffer, never a read-ahead it does not fill): some
  // 16 KB, bounded by the number of connections the limits let be open.
  memory.Sample();
  const bool flat = MemoryWithin(idle, memory.peak, 16 * qint64(sockets.size()));
  return open() == 0 && flat ? 0 : 1;
}

// The post text: the moment it was sent, then filler up to the length.
QString TimedPost(int length) {
  QString text = QStringLiteral("load:%1:").arg(NowNs());
  text += QString(std::max<qsizetype>(0, length - text.size()), u'x');
  return text;
}

int RunBusyRoom(const QStringList &args, const QString &program) {
  // Posts longer than 500 bytes are dropped by the room, whoever sends them.
  constexpr int kMembers = 28, kPosters = 5, kSlow = 6, kPostsPerSecond = 40, kPostLength = 480;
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
    int in = 0, full = 0, dropped = 0;
    everyone([&](const TBareMember &m) {
      in += m.InRoom();
      full += m.RoomWasFull();
      dropped += m.Dropped();
      return true;
    });
    std::cerr << "not every member got into the room: " << in << " in, " << full
              << " told it is full, " << dropped << " dropped\n";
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
  // The latencies are those of posts the honest member was delivered; a
  // phase in which none arrived measured nothing.
  if (quiet.ms.empty() || busy.ms.empty())
    std::printf("busy room: the honest member was delivered no post in the %s phase; nothing "
                "measured\n",
                quiet.ms.empty() ? "quiet" : "busy");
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
  std::printf("  server processor time %.1f s, peak memory %s\n", ServerCpuSeconds(server.Pid()),
              qPrintable(PeakMemory(server.Pid())));
  const bool failed = honestDropped || droppedOf(posters) > 0 || droppedOf(others) > 0 ||
                      quiet.ms.empty() || busy.ms.empty();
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
              qPrintable(PeakMemory(server.Pid())), ServerCpuSeconds(server.Pid()));
  const bool target = Percentile(latencies, 0.99) < 50.0;
  std::printf("target p99 under 50 ms: %s\n", target ? "met" : "MISSED");

  for (auto &client : clients)
    client->Logout();
  RunUntil([] { return false; }, 200);
  return delivered == expected ? 0 : 1;
}

// One side of a video-server connection: signs in, joins a room, and either
// broadcasts (writing the frames it is given) or views (counting the frames
// of each broadcaster with their arrival times, acknowledging as the cam
// client does: every frame of a sender but the first).
class TCamPeer {
public:
  TCamPeer() : buffer_(kVideoServerMarker, kDefaultSideMask) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
  }
  void Start(quint16 port, const QString &name, const QString &password, const QString &room) {
    name_ = name;
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    QObject::connect(&socket_, &QTcpSocket::connected, [this, password, room] {
      Send(CamMsg::Hello, JoinFields({name_, password}));
      Send(CamMsg::JoinRoom, JoinFields({room, QStringLiteral("nav")}));
    });
  }
  // For the bare fan-out: says which side this connection is; then the same
  // traffic as with the server, acknowledgements included.
  void StartBare(quint16 port, char role) {
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    QObject::connect(&socket_, &QTcpSocket::connected, [this, role] {
      socket_.write(QByteArray(1, role));
      joined_ = true;
    });
  }
  void Send(std::uint8_t type, QByteArrayView payload) {
    socket_.write(*BuildSideFrame(kVideoServerMarker, type, payload, kDefaultSideMask));
  }
  void WriteRaw(const QByteArray &bytes) { socket_.write(bytes); }
  bool Joined() const { return joined_; }
  const QString &Name() const { return name_; }
  std::int64_t bytesIn = 0;
  QHash<QString, std::vector<std::int64_t>> arrivals; // sender -> arrival times

private:
  void Read() {
    const QByteArray chunk = socket_.readAll();
    bytesIn += chunk.size();
    buffer_.AppendReceived(chunk);
    while (auto frame = buffer_.ExtractFrame()) {
      if (frame->type == CamMsg::BroadcasterList)
        joined_ = true;
      if (frame->type != CamMsg::Frame)
        continue;
      const qsizetype at = frame->payload.indexOf(kFieldSeparator);
      if (at < 0)
        continue;
      const QString sender = QString::fromLatin1(frame->payload.left(at));
      std::vector<std::int64_t> &times = arrivals[sender];
      times.push_back(NowNs());
      if (times.size() > 1)
        Send(CamMsg::FrameAck, JoinFields({sender}));
    }
  }
  QTcpSocket socket_;
  TSideFrameBuffer buffer_;
  QString name_;
  bool joined_ = false;
};

// The baseline server: every byte a broadcaster ('B') writes goes to every
// viewer ('V') as it came; what viewers write is read and dropped.
int RunBareFanout() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 1;
  std::vector<QTcpSocket *> viewers;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *socket = server.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &viewers] {
        QByteArray bytes = socket->readAll();
        if (socket->property("role").isNull()) {
          socket->setProperty("role", bytes.left(1));
          if (bytes.startsWith('V'))
            viewers.push_back(socket);
          bytes.remove(0, 1);
        }
        if (socket->property("role").toByteArray() == "B" && !bytes.isEmpty())
          for (QTcpSocket *viewer : viewers)
            viewer->write(bytes);
      });
    }
  });
  std::printf("port %d\n", server.serverPort());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// One broadcast phase: every broadcaster writes a frame every 500 ms for the
// given time. Returns the moments the frames were written.
std::vector<std::int64_t> Broadcast(std::vector<std::unique_ptr<TCamPeer>> &broadcasters,
                                    const std::function<void(TCamPeer &)> &sendFrame, int seconds) {
  std::vector<std::int64_t> sentAt;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(500);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    sentAt.push_back(NowNs());
    for (auto &b : broadcasters)
      sendFrame(*b);
  });
  ticker.start();
  RunUntil([&] { return int(sentAt.size()) >= seconds * 2; }, seconds * 1000 + 2000);
  ticker.stop();
  RunUntil([] { return false; }, 600); // the last frames arrive
  return sentAt;
}

// How many frames missed their viewer or came after the next was due.
struct TDelivery {
  std::int64_t late = 0, missing = 0;
  double worstMs = 0;
};
TDelivery CheckDelivery(const std::vector<std::unique_ptr<TCamPeer>> &viewers,
                        const QStringList &senders, const std::vector<std::int64_t> &sentAt) {
  TDelivery d;
  for (const auto &viewer : viewers)
    for (const QString &sender : senders) {
      const std::vector<std::int64_t> times = viewer->arrivals.value(sender);
      for (size_t i = 0; i < sentAt.size(); ++i) {
        if (i >= times.size()) {
          ++d.missing;
          continue;
        }
        const double ms = double(times[i] - sentAt[i]) / 1e6;
        d.worstMs = std::max(d.worstMs, ms);
        if (ms >= 500)
          ++d.late;
      }
    }
  return d;
}

int RunCams(const QStringList &args, const QString &program) {
  constexpr int kBroadcasters = 20, kViewers = 50;
  const int seconds = IntOption(args, QStringLiteral("--cam-seconds"), 20, 2, 600);
  const QString room = QStringLiteral("CamRoom");
  std::printf("cams: %d broadcasters, each watched by %d viewers, 2 frames a second for %d s\n",
              kBroadcasters, kViewers, seconds);
  TServer server;
  if (!server.Start(program, kBroadcasters + kViewers))
    return 1;
  // Every account sits in the room on the chat server, as the video room requires.
  const auto members = SeatInRoom(server, kBroadcasters + kViewers, room, 30000);
  if (members.empty())
    return 1;
  const quint16 videoPort = server.videoPort.toUShort();
  std::vector<std::unique_ptr<TCamPeer>> broadcasters, viewers;
  QStringList senders;
  for (int i = 0; i < kBroadcasters + kViewers; ++i) {
    auto peer = std::make_unique<TCamPeer>();
    peer->Start(videoPort, QStringLiteral("load%1").arg(i), QStringLiteral("pw%1").arg(i), room);
    (i < kBroadcasters ? broadcasters : viewers).push_back(std::move(peer));
    if (i < kBroadcasters)
      senders << QStringLiteral("load%1").arg(i);
  }
  const auto allJoined = [](const auto &peers) {
    return std::all_of(peers.begin(), peers.end(), [](const auto &p) { return p->Joined(); });
  };
  if (!RunUntil([&] { return allJoined(broadcasters) && allJoined(viewers); }, 20000)) {
    std::cerr << "not every cam connection joined the room\n";
    return 1;
  }
  for (auto &b : broadcasters)
    b->Send(CamMsg::BroadcastStart, JoinFields({b->Name(), QStringLiteral("0")}));
  RunUntil([] { return false; }, 500);
  for (auto &v : viewers)
    for (const QString &sender : senders)
      v->Send(CamMsg::View, JoinFields({sender}));
  RunUntil([] { return false; }, 500);

  TFrameCodec codec;
  const QByteArray jpeg =
      codec.Compress(ShrinkFrame(DrawTestPattern(0, QTime(12, 0, 0))), kCamFrameQuality);
  const qint64 pid = server.Pid();
  const auto bytesIn = [](const auto &peers) {
    std::int64_t sum = 0;
    for (const auto &p : peers)
      sum += p->bytesIn;
    return sum;
  };
  std::int64_t before = bytesIn(viewers);
  double cpu0 = ServerCpuSeconds(pid);
  const std::vector<std::int64_t> sentAt = Broadcast(
      broadcasters, [&](TCamPeer &b) { b.Send(CamMsg::FrameOut, jpeg); }, seconds);
  const double serverCpu = ServerCpuSeconds(pid) - cpu0;
  const std::int64_t serverBytes = bytesIn(viewers) - before;
  const TDelivery delivery = CheckDelivery(viewers, senders, sentAt);
  std::printf("server: %zu frames per broadcaster, %lld bytes relayed, %.3f s processor time; "
              "late %lld, missing %lld, worst %.1f ms\n",
              sentAt.size(), static_cast<long long>(serverBytes), serverCpu,
              static_cast<long long>(delivery.late), static_cast<long long>(delivery.missing),
              delivery.worstMs);

  // The same bytes through the bare fan-out.
  QProcess bare;
  bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-fanout")});
  QByteArray portLine;
  if (!RunUntil(
          [&] {
            portLine += bare.readAllStandardOutput();
            return portLine.contains('\n');
          },
          5000))
    return 1;
  const quint16 barePort = portLine.mid(5).trimmed().toUShort();
  std::vector<std::unique_ptr<TCamPeer>> bareBroadcasters, bareViewers;
  for (int i = 0; i < kBroadcasters + kViewers; ++i) {
    auto peer = std::make_unique<TCamPeer>();
    peer->StartBare(barePort, i < kBroadcasters ? 'B' : 'V');
    (i < kBroadcasters ? bareBroadcasters : bareViewers).push_back(std::move(peer));
  }
  RunUntil([&] { return allJoined(bareBroadcasters) && allJoined(bareViewers); }, 10000);
  RunUntil([] { return false; }, 300);
  std::vector<QByteArray> relayed;
  for (const QString &sender : senders)
    relayed.push_back(*BuildSideFrame(kVideoServerMarker, CamMsg::Frame,
                                      ToWire(sender) + kFieldSeparator.toByteArray() + jpeg,
                                      kDefaultSideMask));
  before = bytesIn(bareViewers);
  cpu0 = ServerCpuSeconds(bare.processId());
  int next = 0;
  const std::vector<std::int64_t> bareSentAt = Broadcast(
      bareBroadcasters, [&](TCamPeer &b) { b.WriteRaw(relayed[size_t(next++ % kBroadcasters)]); },
      seconds);
  const double bareCpu = ServerCpuSeconds(bare.processId()) - cpu0;
  const std::int64_t bareBytes = bytesIn(bareViewers) - before;
  bare.kill();
  bare.waitForFinished(2000);
  std::printf("bare fan-out: %lld bytes relayed, %.3f s processor time\n",
              static_cast<long long>(bareBytes), bareCpu);

  const double perByte = serverBytes > 0 ? serverCpu / double(serverBytes) : 0;
  const double barePerByte = bareBytes > 0 ? bareCpu / double(bareBytes) : 0;
  const double ratio = barePerByte > 0 ? perByte / barePerByte : 0;
  std::printf("processor time per relayed byte: ratio %.2f to the bare fan-out (target at "
              "most 1.5): %s\n",
              ratio, ratio <= 1.5 ? "met" : "MISSED");
  const bool onTime = delivery.late == 0 && delivery.missing == 0;
  std::printf("every frame to every viewer before the next is due: %s\n",
              onTime ? "met" : "MISSED");
  return onTime && ratio <= 1.5 ? 0 : 1;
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

// toggles: a member of a video room floods it with cam starts and stops and
// never reads what he is sent, while another member watches the room and
// reads all; the flooder is dropped once his queue is full (or, when the
// system stops carrying his flood first, held back), the other must stay, a
// new viewer must get in, and the server's memory must stay flat.
//
//   [--toggles 1000000]
int RunToggles(const QStringList &args, const QString &program) {
  const int toggles = IntOption(args, QStringLiteral("--toggles"), 1000000, 1000, 10000000);
  constexpr int kBatch = 1000;
  const QString room = QStringLiteral("FloodRoom");
  std::printf("toggles: up to %d cam starts and stops from a member who reads nothing, beside a "
              "member who reads all\n",
              toggles);
  TServer server;
  if (!server.Start(program, 2))
    return 1;
  // Both sit in the room on the chat server, as the video room requires.
  const auto members = SeatInRoom(server, 2, room, 10000);
  if (members.empty())
    return 1;
  const quint16 videoPort = server.videoPort.toUShort();
  TCamPeer watcher;
  watcher.Start(videoPort, QStringLiteral("load1"), QStringLiteral("pw1"), room);
  if (!RunUntil([&] { return watcher.Joined(); }, 5000)) {
    std::fprintf(stderr, "toggles: the watcher could not join the video room\n");
    return 1;
  }
  const auto frame = [](std::uint8_t type, const QStringList &fields) {
    return *BuildSideFrame(kVideoServerMarker, type, JoinFields(fields), kDefaultSideMask);
  };
  QTcpSocket flooder;
  flooder.setReadBufferSize(1);
  flooder.connectToHost(QStringLiteral("127.0.0.1"), videoPort);
  if (!flooder.waitForConnected(3000))
    return 1;
  flooder.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  flooder.write(frame(CamMsg::Hello, {QStringLiteral("load0"), QStringLiteral("pw0")}) +
                frame(CamMsg::JoinRoom, {room, QStringLiteral("nav")}));
  // Welcomed (the first byte of it, all he takes in) before the flood.
  if (!RunUntil([&] { return flooder.bytesAvailable() > 0; }, 5000)) {
    std::fprintf(stderr, "toggles: the flooder was not let in\n");
    return 1;
  }
  RunUntil([] { return false; }, 500);
  const qint64 idle = ProcessStatusKiB(server.Pid(), "VmRSS");
  TMemorySampler memory(server.Pid());
  QByteArray batch;
  for (int i = 0; i < kBatch; ++i)
    batch += frame(CamMsg::BroadcastStart, {QStringLiteral("load0"), QStringLiteral("0")}) +
             frame(CamMsg::BroadcastStop, {});
  const std::int64_t watcherBefore = watcher.bytesIn;
  // Straight to the system, as fast as it takes the bytes: the socket's own
  // buffer is left out, so only the server decides how fast the flood goes.
  // A reset connection (the server dropped the flooder) fails the send.
  const int fd = int(flooder.socketDescriptor());
  const qint64 total = qint64(toggles / kBatch) * batch.size();
  qint64 written = 0;
  bool reset = false;
  const auto push = [&](const char *data, qsizetype size) {
    const ssize_t n = ::send(fd, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      reset = true;
    return n > 0 ? qint64(n) : qint64(0);
  };
  QElapsedTimer timer;
  timer.start();
  while (!reset && written < total && timer.elapsed() < 60000) {
    const qsizetype at = qsizetype(written % batch.size());
    const qint64 n = push(batch.constData() + at, batch.size() - at);
    written += n;
    QCoreApplication::processEvents(QEventLoop::AllEvents, n > 0 ? 0 : 5);
  }
  // All written: the server may still be at work on what it has.
  const QByteArray one = batch.left(batch.size() / kBatch);
  RunUntil(
      [&] {
        push(one.constData(), one.size());
        return reset || flooder.state() != QAbstractSocket::ConnectedState;
      },
      2000);
  const int sent = int(written / one.size());
  const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;
  const bool flooderDropped = reset || flooder.state() != QAbstractSocket::ConnectedState;
  RunUntil([] { return false; }, 500);
  const bool watcherHeard = watcher.bytesIn > watcherBefore;
  // The server still serves: a second watcher gets in.
  TCamPeer late;
  late.Start(videoPort, QStringLiteral("load1"), QStringLiteral("pw1"), room);
  const bool serves = RunUntil([&] { return late.Joined(); }, 5000);
  // Not dropped: the server stopped taking the flood (the flooder's own
  // window to it closed while his queue was still within its bound), which
  // holds him back as well; the log says which.
  std::printf("  %d toggles written in %.1f s; the flooder %s; the watcher read %.1f MB of the "
              "flood; a new viewer %s\n",
              sent, elapsed,
              flooderDropped ? "was dropped" : "was NOT dropped, his flood held back by the system",
              static_cast<double>(watcher.bytesIn - watcherBefore) / 1e6,
              serves ? "got in" : "did NOT get in");
  if (!flooderDropped)
    std::printf("  the server's log:\n%s\n", server.Log().constData());
  // Each of the two video connections: the read-ahead (64 KB) and the queue
  // a peer may leave unsent before it is dropped (1 MB).
  memory.Sample();
  const bool flat = MemoryWithin(idle, memory.peak, 2 * (64 + 1024));
  return watcherHeard && serves && flat ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--bare-fanout")))
    return RunBareFanout();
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
  if (scenario == QLatin1String("all") || scenario == QLatin1String("cams"))
    code |= RunCams(args, program);
  if (scenario == QLatin1String("all") || scenario == QLatin1String("slow-file"))
    code |= RunSlowFile(args, program);
  if (scenario == QLatin1String("all") || scenario == QLatin1String("toggles"))
    code |= RunToggles(args, program);
  if (scenario == QLatin1String("all") || scenario == QLatin1String("silent"))
    code |= RunSilent(args, program);
  return code;
}
