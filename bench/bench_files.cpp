// A file transfer through kivora-localnet against a bare copy of the same
// file along the same path, in one run:
//
//   sender -> relay process -> receiver, all on loopback
//
// The transfer: the program's file clients (TMarroFileClient), offered and
// accepted on the chat server, through the kivora-localnet process's file
// server with a window of W blocks (--window, default 8), and again with W = 1
// (one block per acknowledgement). The bare copy: plain sockets through a
// plain relay process (this program started with --bare-relay) that forwards
// bytes with the same 4 MB hold-back as the file server; the sender reads the
// file in the same 102400-byte blocks and keeps at most W of them queued, the
// receiver writes what it reads; a second bare copy also flushes its file to
// the disk before it counts as done, as the client's receiver does before its
// file takes its name (the same work). The source is on the disk before the
// first run. Each of --rounds rounds (default 3, every other one in the
// opposite order) prints MB/s and the processor time of each (this process
// with the relay or the server: on a shared machine the steadier figure),
// the transfer's ratio to both bare copies
// (target: at least 0.8 against the flushed one in every round), and the
// resident memory of this process (sender and receiver) and of the relay at
// a quarter of the way and at the end (flat: no growth with the file).
//
//   [--mib 1024] [--window 8] [--rounds 3] [--server PATH] [--dir FOLDER]

#include "files/CKivoraFileClient.h"
#include "protocol/CKivoraClient.h"
#include "support/CLocalNetProcess.h"

#include "bench_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kBlock = 102400;
constexpr qint64 kRelayHoldBack = 4 * 1024 * 1024;

// Waits without spinning: a busy wait would take the processor from the
// relay and the server on a small machine, and count as this process's time.
bool RunUntil(const std::function<bool()> &done, int ms) {
  return bench::RunUntil(done, ms);
}

int IntOption(const QStringList &args, const QString &name, int def, int lo, int hi) {
  const qsizetype i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.size())
    return def;
  return std::clamp(args[i + 1].toInt(), lo, hi);
}

QString TextOption(const QStringList &args, const QString &name, const QString &def) {
  const qsizetype i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
}

// The relay process: the first connection that says 'S' sends, the first
// that says 'R' receives; bytes go from one to the other as they come, held
// back while 4 MB wait for the receiver.
int BareRelay() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0))
    return 1;
  std::printf("relay %d\n", server.serverPort());
  std::fflush(stdout);
  QTcpSocket *sender = nullptr, *receiver = nullptr;
  std::function<void()> pump = [&] {
    if (!sender || !receiver)
      return;
    if (receiver->bytesToWrite() > kRelayHoldBack)
      return;
    const QByteArray bytes = sender->readAll();
    if (!bytes.isEmpty())
      receiver->write(bytes);
  };
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
        if (s != sender && s != receiver) {
          char role = 0;
          if (!s->getChar(&role))
            return;
          (role == 'S' ? sender : receiver) = s;
        }
        pump();
      });
      QObject::connect(s, &QTcpSocket::bytesWritten, [&] { pump(); });
      QObject::connect(s, &QTcpSocket::disconnected, [&, s] {
        if (s == sender) {
          pump();
          if (receiver)
            receiver->disconnectFromHost();
        }
      });
    }
  });
  return QCoreApplication::exec();
}

struct TRun {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0; // of this process and the relay or server
  qint64 selfQuarterKiB = 0, selfEndKiB = 0, relayQuarterKiB = 0, relayEndKiB = 0;
};

// Samples the memory of both processes once a quarter of the bytes is in.
struct TMemory {
  qint64 relayPid = 0;
  bool sampled = false;
  void Progress(TRun &run, qint64 done, qint64 total) {
    if (!sampled && done >= total / 4) {
      sampled = true;
      run.selfQuarterKiB = ProcessStatusKiB(QCoreApplication::applicationPid(), "VmRSS");
      run.relayQuarterKiB = ProcessStatusKiB(relayPid, "VmRSS");
    }
  }
  void End(TRun &run) const {
    run.selfEndKiB = ProcessStatusKiB(QCoreApplication::applicationPid(), "VmRSS");
    run.relayEndKiB = ProcessStatusKiB(relayPid, "VmRSS");
  }
};

// flush: the file is flushed to the disk before the copy counts as done, as
// the client's receiver does before its file takes its name.
TRun BareCopy(const QString &relayPort, qint64 relayPid, const QString &source,
              const QString &target, qint64 size, int window, bool flush) {
  TRun run;
  TMemory memory{relayPid};
  QFile in(source), out(target);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
    return run;
  QTcpSocket sender, receiver;
  qint64 received = 0;
  QElapsedTimer timer;
  const auto feed = [&] {
    while (sender.bytesToWrite() < window * kBlock && !in.atEnd())
      sender.write(in.read(kBlock));
    if (in.atEnd() && sender.bytesToWrite() == 0)
      sender.disconnectFromHost();
  };
  QObject::connect(&receiver, &QTcpSocket::readyRead, [&] {
    const QByteArray bytes = receiver.readAll();
    out.write(bytes);
    received += bytes.size();
    memory.Progress(run, received, size);
    if (received >= size && !run.seconds)
      run.seconds = timer.nsecsElapsed() / 1e9;
  });
  QObject::connect(&sender, &QTcpSocket::bytesWritten, [&] { feed(); });
  receiver.connectToHost(QStringLiteral("127.0.0.1"), relayPort.toUShort());
  sender.connectToHost(QStringLiteral("127.0.0.1"), relayPort.toUShort());
  if (!receiver.waitForConnected(5000) || !sender.waitForConnected(5000))
    return run;
  receiver.write("R");
  receiver.flush();
  RunUntil([] { return false; }, 100); // the relay knows its receiver first
  const double cpuBefore = bench::TreeCpuSeconds();
  timer.start();
  sender.write("S");
  feed();
  run.ok = RunUntil([&] { return received >= size; }, 600000);
  if (flush) {
    run.ok = out.flush() && ::fdatasync(out.handle()) == 0 && run.ok;
    run.seconds = timer.nsecsElapsed() / 1e9;
  }
  out.close();
  run.cpuSeconds = bench::TreeCpuSeconds() - cpuBefore;
  memory.End(run);
  return run;
}

// A kivora-localnet process with alice and bob on free loopback ports.
struct TServer {
  QTemporaryDir dir;
  TLocalNetProcess net;
  QString chatPort, filePort;

  bool Start(const QString &program, int window) {
    QFile file(dir.filePath(QStringLiteral("accounts.ini")));
    if (!file.open(QIODevice::WriteOnly))
      return false;
    file.write("[alice]\nPassword=alice-pw\n[bob]\nPassword=bob-pw\n");
    file.close();
    if (!net.Start(program, dir.path(),
                   TLocalNetProcess::AnyPortOptions() +
                       QStringList{QStringLiteral("--file-window"), QString::number(window)}))
      return false;
    chatPort = QString::number(net.Port(QStringLiteral("chat")));
    filePort = QString::number(net.Port(QStringLiteral("file")));
    return true;
  }
};

TRun Transfer(const QString &program, int window, const QString &source, const QString &target,
              qint64 size) {
  TRun run;
  TServer server;
  if (!server.Start(program, window)) {
    std::cerr << "could not start " << program.toStdString() << "\n";
    return run;
  }
  TMemory memory{server.net.Process().processId()};
  TKivoraClient alice(SystemClock()), bob(SystemClock());
  int signedIn = 0;
  for (TKivoraClient *c : {&alice, &bob}) {
    c->SetMachineFactsSource([] { return TMachineFacts{}; });
    c->OnLoginAccepted = [&](const QString &, const QString &, const QString &) { ++signedIn; };
  }
  alice.Login(true, QStringLiteral("alice"), QStringLiteral("alice-pw"),
              QStringLiteral("127.0.0.1"), server.chatPort);
  bob.Login(true, QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("127.0.0.1"),
            server.chatPort);
  if (!RunUntil([&] { return signedIn == 2; }, 10000))
    return run;

  TMarroFileClient sender(CreateTcpSocket), receiver(CreateTcpSocket);
  bool complete = false, failed = false;
  QElapsedTimer timer;
  double cpuBefore = 0;
  sender.OnFileGo = [&](const QString &) {
    cpuBefore = bench::TreeCpuSeconds();
    timer.start();
    sender.StartSending();
  };
  receiver.OnFileLoggedIn = [&] { receiver.StartReceiving(QStringLiteral("alice")); };
  receiver.OnReceiveProgress = [&](std::int64_t total, std::int64_t done) {
    memory.Progress(run, done, total);
  };
  receiver.OnReceiveComplete = [&] {
    complete = true;
    run.seconds = timer.nsecsElapsed() / 1e9;
  };
  for (TMarroFileClient *c : {&sender, &receiver})
    c->OnFileError = [&](bool) { failed = true; };
  bob.OnFileOffered = [&](const QString &from, const QString &, std::int64_t) {
    bob.AcceptFile(from);
  };
  alice.OnFileSendConnect = [&](const QString &, const QString &host, const QString &port) {
    sender.Connect({QStringLiteral("alice"), QStringLiteral("alice-pw"), TFileDirection::Sending,
                    QStringLiteral("bob"), source, size, host, port});
  };
  bob.OnFileReceiveConnect = [&](const QString &, const QString &host, const QString &port) {
    receiver.Connect({QStringLiteral("bob"), QStringLiteral("bob-pw"), TFileDirection::Receiving,
                      QStringLiteral("alice"), target, size, host, port});
  };
  alice.OfferFile(QStringLiteral("bob"), QStringLiteral("big.bin"), size);
  run.ok = RunUntil([&] { return complete || failed; }, 600000) && complete;
  run.cpuSeconds = bench::TreeCpuSeconds() - cpuBefore;
  memory.End(run);
  return run;
}

bool SameBytes(const QString &a, const QString &b, qint64 size) {
  QFile x(a), y(b);
  if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || y.size() != size)
    return false;
  while (!x.atEnd())
    if (x.read(1 << 20) != y.read(1 << 20))
      return false;
  return true;
}

void Print(const char *name, const TRun &run, qint64 size) {
  std::printf("%-22s %8.1f MB/s, %5.2f s of processor  memory KiB: this process %lld -> %lld, "
              "relay %lld -> %lld\n",
              name, size / 1048576.0 / run.seconds, run.cpuSeconds,
              static_cast<long long>(run.selfQuarterKiB), static_cast<long long>(run.selfEndKiB),
              static_cast<long long>(run.relayQuarterKiB), static_cast<long long>(run.relayEndKiB));
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--bare-relay")))
    return BareRelay();
  const qint64 size = qint64(IntOption(args, QStringLiteral("--mib"), 1024, 1, 4096)) * 1048576;
  const int window = IntOption(args, QStringLiteral("--window"), 8, 1, 64);
  const int rounds = IntOption(args, QStringLiteral("--rounds"), 3, 1, 21);
  const QString program =
      TextOption(args, QStringLiteral("--server"), QStringLiteral(KIVORA_LOCALNET_PROGRAM));
  QTemporaryDir dir(TextOption(args, QStringLiteral("--dir"), QDir::tempPath()) +
                    QStringLiteral("/bench_files-XXXXXX"));
  const QString source = dir.filePath(QStringLiteral("source.bin"));
  const QString target = dir.filePath(QStringLiteral("target.bin"));
  {
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
      return 1;
    QByteArray block(1 << 20, 0);
    for (qsizetype i = 0; i < block.size(); ++i)
      block[i] = char((i * 131) ^ (i >> 9));
    for (qint64 written = 0; written < size; written += block.size())
      file.write(block.left(std::min<qint64>(block.size(), size - written)));
  }

  // The source goes to the disk before any run, so that its writing back
  // does not fall on the first one.
  {
    QFile file(source);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
      return 1;
  }

  QProcess relay;
  relay.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-relay")});
  QString relayPort;
  QByteArray relayOut;
  if (!RunUntil(
          [&] {
            relayOut += relay.readAllStandardOutput();
            if (relayOut.startsWith("relay ") && relayOut.contains('\n'))
              relayPort = QString::fromLatin1(relayOut.mid(6).trimmed());
            return !relayPort.isEmpty();
          },
          10000)) {
    std::cerr << "the relay did not start\n";
    return 1;
  }
  std::printf("%lld MiB from sender to receiver through a relay process on loopback, %d rounds\n",
              static_cast<long long>(size / 1048576), rounds);
  // Each round: the bare copy, the bare copy flushed to the disk, the
  // transfer with W and with 1; every other round in the opposite order, so
  // that a busy spell of the shared machine (or of its disk) falls on all.
  const std::string name = "transfer, W = " + std::to_string(window);
  bool worst = true;
  std::vector<double> ratios, flushedRatios;
  for (int round = 0; round < rounds; ++round) {
    TRun bare, flushed, transfer, strict;
    std::vector<std::function<bool()>> runs = {
        [&] {
          bare = BareCopy(relayPort, relay.processId(), source, target, size, window, false);
          return bare.ok;
        },
        [&] {
          flushed = BareCopy(relayPort, relay.processId(), source, target, size, window, true);
          return flushed.ok;
        },
        [&] {
          transfer = Transfer(program, window, source, target, size);
          return transfer.ok;
        },
        [&] {
          strict = Transfer(program, 1, source, target, size);
          return strict.ok;
        }};
    if (round % 2 == 1)
      std::reverse(runs.begin(), runs.end());
    for (const auto &run : runs) {
      const bool same = run() && SameBytes(source, target, size);
      QFile::remove(target);
      if (!same) {
        std::printf("failed: a copy did not arrive whole in round %d\n", round + 1);
        return 1;
      }
    }
    std::printf("round %d\n", round + 1);
    Print("bare copy", bare, size);
    Print("bare copy, flushed", flushed, size);
    Print(name.c_str(), transfer, size);
    Print("transfer, W = 1", strict, size);
    ratios.push_back(bare.seconds / transfer.seconds);
    flushedRatios.push_back(flushed.seconds / transfer.seconds);
    std::printf("ratio to the bare copy: %.2f, to the flushed bare copy: %.2f (W = %d), W = 1: "
                "%.2f, %.2f; processor time of the bare copy over the transfer's: %.2f\n",
                ratios.back(), flushedRatios.back(), window, bare.seconds / strict.seconds,
                flushed.seconds / strict.seconds, bare.cpuSeconds / transfer.cpuSeconds);
    worst = worst && flushedRatios.back() >= 0.8;
  }
  relay.kill();
  relay.waitForFinished(2000);
  std::printf("lowest ratio to the bare copy %.2f, to the flushed bare copy %.2f (target at least "
              "0.8 in every round against the copy doing the same work: %s)\n",
              *std::min_element(ratios.begin(), ratios.end()),
              *std::min_element(flushedRatios.begin(), flushedRatios.end()),
              worst ? "met" : "MISSED");
  return 0;
}
