// Room voice through kivora-localnet in this process, on loopback.
//
// BM_MouthToEar/2 and /16: a talker's voice client and a listener's, fake
// devices on the real clock. A marked sample opens the talker's first chunk;
// the time from that sample entering the microphone to the listener's device
// getting it, divided by the floor the protocol sets (the listener waits for
// four packets of chunks-per-packet 20 ms chunks: 4 x N x 20 ms). Target: at
// most 1.1.
//
// BM_VoiceRelayAgainstBareFanOut: the server's CPU time for one second of
// talk (25 packets at 8000 samples per second) going to 200 listeners,
// through the voice server and through a bare fan-out of the same bytes over
// plain sockets (read, then one send of them to each descriptor), in
// alternating rounds of the same run. Each server runs on a thread of its own
// and only that thread's CPU time counts: the talker and the listeners, which
// read and count, are clients on the main thread. Both servers hold as many
// other connections (the chat sign-ins of the voice run). The ratio of the
// medians is printed at the end. Target: at most 1.5.

#include "localnet/RawClient.h"
#include "support/CFakeAudio.h"
#include "voice/CMarroVoiceClient.h"
#include "voice/UVoiceWire.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kListeners = 200;
constexpr int kMark = 32000;

bool WaitFor(const std::function<bool()> &done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QByteArray Frame(std::uint8_t type, const QByteArray &payload) {
  return *BuildSideFrame(kVoiceServerMarker, type, payload, kDefaultSideMask);
}

// A data folder with the two talkers and the listeners.
struct TNet {
  explicit TNet(int accounts, TClock &clock = SystemClock()) {
    QFile file(dir.filePath(QStringLiteral("accounts.ini")));
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < accounts; ++i)
      file.write(QStringLiteral("[u%1]\nPassword=pw\n").arg(i).toUtf8());
    file.close();
    TLocalNetOptions options;
    options.dataDir = dir.path();
    options.webPort = options.chatPort = options.contactPort = 0;
    options.voicePort = 0;
    options.demoPostIntervalMs = 0;
    net = std::make_unique<TLocalNet>(options, clock);
    QString error;
    started = net->Start(&error);
    if (!started)
      std::cerr << error.toStdString() << "\n";
    chatPort = net->ChatPort();
    voicePort = net->VoicePort();
  }
  // Signs the account in on chat and seats it in the room.
  bool Seat(TRawClient &chat, int account, const QString &room) {
    if (!chat.Connect(chatPort) ||
        !chat.ChatSignIn(QStringLiteral("u%1").arg(account), QStringLiteral("pw")))
      return false;
    chat.Send(0x17, {room});
    return chat.WaitFor(0x14).has_value();
  }
  QTemporaryDir dir;
  std::unique_ptr<TLocalNet> net;
  bool started = false;
  quint16 chatPort = 0;
  quint16 voicePort = 0;
};

// A thread of its own for the server side of a run, so that its CPU time can
// be read apart from the clients'. What lives there is made, used and
// destroyed there, through Run.
class TServerThread {
public:
  TServerThread() {
    thread_.start();
    context_.moveToThread(&thread_);
    Run([this] { id_ = pthread_self(); });
  }
  ~TServerThread() {
    thread_.quit();
    thread_.wait();
  }
  // Runs the function on the server thread and waits for it.
  void Run(const std::function<void()> &function) {
    QMetaObject::invokeMethod(&context_, function, Qt::BlockingQueuedConnection);
  }
  double CpuSeconds() const {
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(id_, &clock) != 0 || clock_gettime(clock, &t) != 0)
      return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }

private:
  QThread thread_;
  QObject context_;
  pthread_t id_{};
};

void BM_MouthToEar(benchmark::State &state) {
  const int chunksPerPacket = int(state.range(0));
  TNet world(2);
  TRawClient chatA, chatB;
  if (!world.started || !world.Seat(chatA, 0, "Studio") || !world.Seat(chatB, 1, "Studio")) {
    state.SkipWithError("the network did not start");
    return;
  }
  TFakeAudioDevices talkerDevices(SystemClock()), listenerDevices(SystemClock());
  TMarroVoiceClient talker(CreateTcpSocket, SystemClock(), talkerDevices);
  TMarroVoiceClient listener(CreateTcpSocket, SystemClock(), listenerDevices);
  talker.SetChunksPerPacket(chunksPerPacket);
  const QString port = QString::number(world.voicePort);
  talker.Connect("u0", "127.0.0.1", port, "Studio", 1);
  listener.Connect("u1", "127.0.0.1", port, "Studio", 1);
  if (!WaitFor(
          [&] { return talker.VoiceUsers().size() == 2 && listener.VoiceUsers().size() == 2; })) {
    state.SkipWithError("voice did not come up");
    return;
  }
  // Distinct chunks (a ramp below the mark), the mark first.
  QByteArray signal = PcmSamples({kMark});
  for (int i = 1; i < 8000 * 4; ++i)
    signal += PcmSamples({(i % 2 ? 3000 : -3000) + i % 2000});
  const double floorMs = 4.0 * chunksPerPacket * kAudioChunkMs;
  double ratioSum = 0;
  int runs = 0;
  for (auto _ : state) {
    TFakeAudioCapture *mic = talkerDevices.LastCapture();
    TFakeAudioPlayback *ear = listenerDevices.LastPlayback();
    ear->blocks.clear();
    mic->SetSignal(signal);
    talker.KeyUp(); // opens the microphone: the mark is its first sample
    const std::int64_t mouth = mic->openedAt;
    std::int64_t heard = -1;
    WaitFor([&] {
      for (const auto &block : ear->blocks)
        if (block.pcm.startsWith(PcmSamples({kMark}))) {
          heard = block.tick;
          return true;
        }
      return false;
    });
    talker.KeyOff(true);
    WaitFor([&] { return listener.Speaker().isEmpty(); });
    if (heard < 0) {
      state.SkipWithError("the mark did not arrive");
      return;
    }
    const double ms = double(heard - mouth);
    state.SetIterationTime(ms / 1000.0);
    ratioSum += ms / floorMs;
    ++runs;
  }
  state.counters["floor_ms"] = floorMs;
  state.counters["ratio_to_floor"] = runs ? ratioSum / runs : 0;
}
BENCHMARK(BM_MouthToEar)
    ->Arg(2)
    ->Arg(16)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Listeners that read and count what arrives.
struct TListeners {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  qint64 received = 0;
  void Watch(QTcpSocket &socket) {
    QObject::connect(&socket, &QTcpSocket::readyRead,
                     [this, s = &socket] { received += s->readAll().size(); });
  }
};

// One second of talk: 25 packets of two 20 ms chunks at 8000 samples per second.
QList<QByteArray> SecondOfTalk() {
  QList<QByteArray> packets;
  for (int p = 0; p < 25; ++p) {
    QByteArray audio;
    for (int i = 0; i < 320; ++i)
      audio += PcmSamples({(i % 2 ? 2000 : -2000) + p * 7 + i});
    packets.append(Frame(VoiceMsg::Audio, BuildVoiceAudioPacket(audio, "60")));
  }
  return packets;
}

double relayToBare = 0;

// The bare fan-out's write: the bytes straight to the descriptor, waiting
// for room when the connection's send buffer is full.
void SendAll(int fd, const QByteArray &bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, 1000);
    } else if (!(n < 0 && errno == EINTR)) {
      return; // the listener is gone
    }
  }
}

// One side of the comparison: a server on a thread of its own, its talker
// and listeners on the main thread.
struct TFanOutRun {
  // The server's CPU seconds for one second of talk, up to when every
  // listener has all of it; nothing when they did not get it.
  std::optional<double> Round(const QList<QByteArray> &packets, qint64 perListener) {
    const qint64 target = listeners.received + perListener * kListeners;
    const double before = server.CpuSeconds();
    for (const QByteArray &p : packets)
      talker.write(p);
    if (!WaitFor([&] { return listeners.received >= target; }))
      return std::nullopt;
    return server.CpuSeconds() - before;
  }

  TServerThread server;
  QTcpSocket talker;
  TListeners listeners;
};

// The voice server of the local network, with the talker and the listeners
// signed in on chat, seated in the room and in its voice channel.
struct TRelayRun : TFanOutRun {
  ~TRelayRun() {
    server.Run([&] {
      world.reset();
      clock.reset();
    });
  }
  // Nothing when everyone is in and the talker holds the floor; else what failed.
  const char *Start() {
    server.Run([&] {
      clock = std::make_unique<TVirtualClock>();
      world = std::make_unique<TNet>(kListeners + 1, *clock);
    });
    for (int i = 0; i <= kListeners; ++i) {
      chats.push_back(std::make_unique<TRawClient>());
      if (!world->started || !world->Seat(*chats.back(), i, "Hall"))
        return "could not seat everyone";
    }
    const auto open = [&](QTcpSocket &s, int account) {
      // Written while connecting: the socket sends it once connected.
      s.connectToHost(QStringLiteral("127.0.0.1"), world->voicePort);
      s.write(Frame(VoiceMsg::Hello, JoinFields({QStringLiteral("u%1").arg(account), "1"})));
      s.write(Frame(VoiceMsg::JoinRoom, "Hall"));
    };
    open(talker, 0);
    for (int i = 1; i <= kListeners; ++i) {
      listeners.sockets.push_back(std::make_unique<QTcpSocket>());
      open(*listeners.sockets.back(), i);
      listeners.Watch(*listeners.sockets.back());
    }
    talker.readAll();
    QObject::connect(&talker, &QTcpSocket::readyRead, [this] { talker.readAll(); });
    const auto members = [&] {
      qsizetype n = 0;
      server.Run([&] { n = world->net->VoiceChannel("Hall").size(); });
      return n;
    };
    if (!WaitFor([&] { return members() == kListeners + 1; }, 60000))
      return "the voice channel did not fill";
    talker.write(Frame(VoiceMsg::TalkRequest, "H"));
    WaitFor([&] { return false; }, 300);
    return nullptr;
  }
  // The talker's allowance refills by a second.
  void NextSecond() {
    server.Run([&] { clock->Advance(1000); });
  }

  std::unique_ptr<TVirtualClock> clock; // the server's
  std::unique_ptr<TNet> world;
  std::vector<std::unique_ptr<TRawClient>> chats;
};

// The bare fan-out: what comes from the first connection goes to each of
// the others. It holds as many idle connections as the voice run keeps on
// the chat server, so both servers wait on the same number of sockets.
struct TBareRun : TFanOutRun {
  ~TBareRun() {
    server.Run([&] {
      fanOut.reset();
      idleServer.reset();
    });
  }
  const char *Start() {
    quint16 fanOutPort = 0, idlePort = 0;
    server.Run([&] {
      fanOut = std::make_unique<QTcpServer>();
      fanOut->listen(QHostAddress::LocalHost, 0);
      auto outs = std::make_shared<std::vector<QTcpSocket *>>();
      QObject::connect(fanOut.get(), &QTcpServer::newConnection, [this, outs] {
        while (QTcpSocket *s = fanOut->nextPendingConnection()) {
          if (sources == 0) {
            QObject::connect(s, &QTcpSocket::readyRead, [s, outs] {
              const QByteArray bytes = s->readAll();
              for (QTcpSocket *out : *outs)
                SendAll(int(out->socketDescriptor()), bytes);
            });
            ++sources;
          } else {
            outs->push_back(s);
            ++accepted;
          }
        }
      });
      idleServer = std::make_unique<QTcpServer>();
      idleServer->listen(QHostAddress::LocalHost, 0);
      QObject::connect(idleServer.get(), &QTcpServer::newConnection, [this] {
        while (idleServer->nextPendingConnection())
          ++idleAccepted;
      });
      fanOutPort = fanOut->serverPort();
      idlePort = idleServer->serverPort();
    });
    talker.connectToHost(QStringLiteral("127.0.0.1"), fanOutPort);
    if (!WaitFor([&] { return sources == 1; }))
      return "the talker did not connect";
    for (int i = 0; i <= kListeners; ++i) {
      idle.push_back(std::make_unique<QTcpSocket>());
      idle.back()->connectToHost(QStringLiteral("127.0.0.1"), idlePort);
      if (!WaitFor([&] { return idleAccepted == i + 1; }))
        return "the idle connections did not connect";
    }
    for (int i = 0; i < kListeners; ++i) {
      listeners.sockets.push_back(std::make_unique<QTcpSocket>());
      listeners.sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), fanOutPort);
      listeners.Watch(*listeners.sockets.back());
      // A few at a time, within the listen backlog.
      if (!WaitFor([&] { return accepted == i + 1; }))
        return "the listeners did not connect";
    }
    return nullptr;
  }

  std::unique_ptr<QTcpServer> fanOut, idleServer; // the server's
  std::atomic<int> sources = 0, accepted = 0, idleAccepted = 0;
  std::vector<std::unique_ptr<QTcpSocket>> idle;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Both sides live at once; each iteration is one second of talk through
// each, in turns (the side that goes first alternates). The iteration time
// is the voice server's.
void BM_VoiceRelayAgainstBareFanOut(benchmark::State &state) {
  TRelayRun relay;
  TBareRun bare;
  for (const char *error : {relay.Start(), bare.Start()})
    if (error) {
      state.SkipWithError(error);
      return;
    }
  const QList<QByteArray> packets = SecondOfTalk();
  qint64 perListener = 0;
  for (const QByteArray &p : packets)
    perListener += p.size();
  std::vector<double> relayCpu, bareCpu;
  bool relayFirst = true;
  for (auto _ : state) {
    relay.NextSecond();
    std::optional<double> relayUsed, bareUsed;
    if (relayFirst) {
      relayUsed = relay.Round(packets, perListener);
      bareUsed = bare.Round(packets, perListener);
    } else {
      bareUsed = bare.Round(packets, perListener);
      relayUsed = relay.Round(packets, perListener);
    }
    relayFirst = !relayFirst;
    if (!relayUsed || !bareUsed) {
      state.SkipWithError("the listeners did not get everything");
      return;
    }
    relayCpu.push_back(*relayUsed);
    bareCpu.push_back(*bareUsed);
    state.SetIterationTime(*relayUsed);
  }
  const double relayMedian = Median(relayCpu), bareMedian = Median(bareCpu);
  state.counters["relay_cpu_ms"] = relayMedian * 1000;
  state.counters["bare_cpu_ms"] = bareMedian * 1000;
  relayToBare = bareMedian > 0 ? relayMedian / bareMedian : 0;
  state.counters["ratio"] = relayToBare;
}
BENCHMARK(BM_VoiceRelayAgainstBareFanOut)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (relayToBare > 0)
    std::cout << "voice relay CPU / bare fan-out CPU (medians) = " << relayToBare
              << " (target at most 1.5" << (relayToBare <= 1.5 ? ", met)" : ", NOT met)") << "\n";
  return 0;
}
