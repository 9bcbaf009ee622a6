// Room voice through kivora-localnet in this process, on loopback.
//
// BM_MouthToEar/2 and /16: a talker's voice client and a listener's, fake
// devices on the real clock. A marked sample opens the talker's first chunk;
// the time from that sample entering the microphone to the listener's device
// getting it, divided by the floor the protocol sets (the listener waits for
// four packets of chunks-per-packet 20 ms chunks: 4 x N x 20 ms). Target: at
// most 1.1.
//
// BM_VoiceRelay and BM_BareFanOut: the process CPU time for one second of
// talk (25 packets at 8000 samples per second) going to 200 listeners, once
// through the voice server and once through a bare fan-out of the same bytes
// over plain sockets (read, write to each). The listeners in both read and
// count, and both runs hold as many other connections (the chat sign-ins of
// the voice run). The ratio is printed at the end. Target: at most 1.5.

#include "localnet/RawClient.h"
#include "support/CFakeAudio.h"
#include "voice/CMarroVoiceClient.h"
#include "voice/UVoiceWire.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

namespace {

constexpr int kListeners = 200;
constexpr int kMark = 32000;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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
  }
  // Signs the account in on chat and seats it in the room.
  bool Seat(TRawClient &chat, int account, const QString &room) {
    if (!chat.Connect(net->ChatPort()) ||
        !chat.ChatSignIn(QStringLiteral("u%1").arg(account), QStringLiteral("pw")))
      return false;
    chat.Send(0x17, {room});
    return chat.WaitFor(0x14).has_value();
  }
  QTemporaryDir dir;
  std::unique_ptr<TLocalNet> net;
  bool started = false;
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
  const QString port = QString::number(world.net->VoicePort());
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

double relayCpu = 0, bareCpu = 0;

void BM_VoiceRelay(benchmark::State &state) {
  TVirtualClock serverClock; // the talker's allowance refills a second per iteration
  TNet world(kListeners + 1, serverClock);
  std::vector<std::unique_ptr<TRawClient>> chats;
  for (int i = 0; i <= kListeners; ++i) {
    chats.push_back(std::make_unique<TRawClient>());
    if (!world.started || !world.Seat(*chats.back(), i, "Hall")) {
      state.SkipWithError("could not seat everyone");
      return;
    }
  }
  TListeners listeners;
  QTcpSocket talker;
  const auto open = [&](QTcpSocket &s, int account) {
    // Written while connecting: the socket sends it once connected.
    s.connectToHost(QStringLiteral("127.0.0.1"), world.net->VoicePort());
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
  QObject::connect(&talker, &QTcpSocket::readyRead, [&] { talker.readAll(); });
  WaitFor([&] { return world.net->VoiceChannel("Hall").size() == kListeners + 1; }, 60000);
  talker.write(Frame(VoiceMsg::TalkRequest, "H"));
  WaitFor([&] { return false; }, 300);
  const QList<QByteArray> packets = SecondOfTalk();
  qint64 perSecond = 0;
  for (const QByteArray &p : packets)
    perSecond += p.size();
  double cpu = 0;
  for (auto _ : state) {
    serverClock.Advance(1000);
    const qint64 target = listeners.received + perSecond * kListeners;
    const double before = ProcessCpuSeconds();
    for (const QByteArray &p : packets)
      talker.write(p);
    if (!WaitFor([&] { return listeners.received >= target; })) {
      state.SkipWithError("the listeners did not get everything");
      return;
    }
    const double used = ProcessCpuSeconds() - before;
    state.SetIterationTime(used);
    cpu += used;
  }
  relayCpu = cpu / double(state.iterations());
}
BENCHMARK(BM_VoiceRelay)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_BareFanOut(benchmark::State &state) {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  std::vector<QTcpSocket *> accepted;
  QTcpSocket *source = nullptr;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = server.nextPendingConnection()) {
      if (!source) {
        source = s;
        QObject::connect(s, &QTcpSocket::readyRead, [&] {
          const QByteArray bytes = source->readAll();
          for (QTcpSocket *out : accepted)
            out->write(bytes);
        });
      } else {
        accepted.push_back(s);
      }
    }
  });
  QTcpSocket talker;
  talker.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
  WaitFor([&] { return source != nullptr; });
  // As many idle connections as the voice run keeps on the chat server, so
  // both runs wait on the same number of sockets.
  QTcpServer idleServer;
  idleServer.listen(QHostAddress::LocalHost, 0);
  std::vector<QTcpSocket *> idleAccepted;
  QObject::connect(&idleServer, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = idleServer.nextPendingConnection())
      idleAccepted.push_back(s);
  });
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i <= kListeners; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QStringLiteral("127.0.0.1"), idleServer.serverPort());
    WaitFor([&] { return int(idleAccepted.size()) == i + 1; });
  }
  TListeners listeners;
  for (int i = 0; i < kListeners; ++i) {
    listeners.sockets.push_back(std::make_unique<QTcpSocket>());
    listeners.sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    listeners.Watch(*listeners.sockets.back());
    // A few at a time, within the listen backlog.
    WaitFor([&] { return int(accepted.size()) == i + 1; });
  }
  const QList<QByteArray> packets = SecondOfTalk();
  qint64 perSecond = 0;
  for (const QByteArray &p : packets)
    perSecond += p.size();
  double cpu = 0;
  for (auto _ : state) {
    const qint64 target = listeners.received + perSecond * kListeners;
    const double before = ProcessCpuSeconds();
    for (const QByteArray &p : packets)
      talker.write(p);
    if (!WaitFor([&] { return listeners.received >= target; })) {
      state.SkipWithError("the listeners did not get everything");
      return;
    }
    const double used = ProcessCpuSeconds() - before;
    state.SetIterationTime(used);
    cpu += used;
  }
  bareCpu = cpu / double(state.iterations());
}
BENCHMARK(BM_BareFanOut)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (relayCpu > 0 && bareCpu > 0) {
    const double ratio = relayCpu / bareCpu;
    std::cout << "voice relay CPU / bare fan-out CPU = " << ratio << " (target at most 1.5"
              << (ratio <= 1.5 ? ", met)" : ", NOT met)") << "\n";
  }
  return 0;
}
