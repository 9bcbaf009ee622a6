// Load on kivora-localnet, on loopback only: signs in many chat connections,
// puts some of them in one room and posts there at a steady rate, then prints
// sign-ins per second, delivery latency percentiles and the server's peak
// memory, and checks that every post reached every member.
//
//   bench_localnet_load [--connections 500] [--members 200] [--rate 50]
//                       [--seconds 60] [--server PATH]
//
// Counts and time are bounded (at most 2000 connections, 600 seconds). The
// server runs as its own process so its memory is its own; the clients are the
// program's chat connection class, all in this process.

#include "common/UText.h"
#include "protocol/CKivoraClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int connections = IntOption(args, QStringLiteral("--connections"), 500, 1, 2000);
  const int members = IntOption(args, QStringLiteral("--members"), 200, 1, connections);
  const int rate = IntOption(args, QStringLiteral("--rate"), 50, 1, 1000);
  const int seconds = IntOption(args, QStringLiteral("--seconds"), 60, 1, 600);
  const qsizetype serverArg = args.indexOf(QStringLiteral("--server"));
  const QString program = serverArg >= 0 && serverArg + 1 < args.size()
                              ? args[serverArg + 1]
                              : QStringLiteral(KIVORA_LOCALNET_PROGRAM);

  // A data folder with one account per connection.
  QTemporaryDir dir;
  {
    QFile accounts(dir.filePath(QStringLiteral("accounts.ini")));
    if (!accounts.open(QIODevice::WriteOnly))
      return 1;
    for (int i = 0; i < connections; ++i)
      accounts.write(QStringLiteral("[load%1]\nPassword=pw%1\n").arg(i).toLatin1());
  }

  QProcess server;
  server.setProcessChannelMode(QProcess::SeparateChannels);
  server.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--listen"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
                         QStringLiteral("0"), QStringLiteral("--chat-port"), QStringLiteral("0"),
                         QStringLiteral("--contact-port"), QStringLiteral("0"),
                         QStringLiteral("--demo-interval"), QStringLiteral("0")});
  QString chatPort;
  QByteArray serverOut;
  if (!RunUntil(
          [&] {
            serverOut += server.readAllStandardOutput();
            for (const QByteArray &line : serverOut.split('\n'))
              if (line.startsWith("chat "))
                chatPort = QString::fromLatin1(line.mid(line.lastIndexOf(':') + 1));
            return !chatPort.isEmpty();
          },
          10000)) {
    std::cerr << "could not start " << program.toStdString() << "\n";
    return 1;
  }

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
              Percentile(latencies, 0.50), Percentile(latencies, 0.90),
              Percentile(latencies, 0.99), latencies.empty() ? 0.0 : latencies.back());
  std::printf("server peak memory: %s, processor time %.1f s\n",
              qPrintable(PeakMemory(server.processId())), ServerCpuSeconds(server.processId()));
  const bool target = Percentile(latencies, 0.99) < 50.0;
  std::printf("target p99 under 50 ms: %s\n", target ? "met" : "MISSED");

  for (auto &client : clients)
    client->Logout();
  RunUntil([] { return false; }, 200);
  server.terminate();
  if (!server.waitForFinished(5000))
    server.kill();
  server.waitForFinished(1000);
  return delivered == expected ? 0 : 1;
}
