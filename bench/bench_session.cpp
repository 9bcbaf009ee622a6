// The chat connection's receive path at full stretch: a mixed stream of server
// messages (room posts, joins and leaves, status changes, private messages) cut
// into random chunks and handed to a signed-in client with every event bound.
// Reports events per second and the cost per payload byte as a ratio to bare
// CFB-8 over Serpent on the same bytes (target: at most 1.25).

#include "protocol/CKivoraClient.h"
#include "protocol/UFrame.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include "bench_support.h"

#include <QRandomGenerator>

#include <iostream>

namespace {

const QByteArray kSessionKey = "7d41a9c03e55";

struct Stream : bench::FrameStream {
  std::vector<qsizetype> cuts;
};

// 100,000 messages: half room posts, the rest joins, leaves, status changes and
// private messages, from a pool of 200 users so the room table stays room-sized.
const Stream &MixedStream() {
  static const Stream stream = [] {
    Stream s;
    QRandomGenerator rng(42);
    QStringList users;
    for (int i = 0; i < 200; ++i)
      users << QStringLiteral("user%1").arg(i);
    for (int i = 0; i < 100000; ++i) {
      const QString &user = users[rng.bounded(users.size())];
      std::uint8_t op;
      QStringList fields;
      switch (rng.bounded(8)) {
      case 0:
        op = 0x12, fields = {user, QString::number(1 + rng.bounded(8))};
        break;
      case 1:
        op = 0x13, fields = {user};
        break;
      case 2:
        op = 0x31, fields = {user, bench::RandomText(rng, 3 + rng.bounded(20))};
        break;
      case 3:
        op = 0x68, fields = {user, bench::RandomText(rng, 20 + rng.bounded(160))};
        break;
      default:
        op = 0x15, fields = {user, bench::RandomText(rng, 20 + rng.bounded(160))};
      }
      s.Append(*BuildFrame(op, JoinFields(fields), kSessionKey, TPayloadMode::Raw));
    }
    s.cuts = bench::RandomCuts(s.bytes, 7);
    return s;
  }();
  return stream;
}

void BM_BareCfb8(benchmark::State &state) {
  const Stream &stream = MixedStream();
  bench::MeasureBareCfb8(state, kSessionKey, stream.bytes, stream.payloadBytes);
}
BENCHMARK(BM_BareCfb8)->Unit(benchmark::kMillisecond);

void BM_ChatReceive(benchmark::State &state) {
  const Stream &stream = MixedStream();
  TVirtualClock clock;
  auto socket = std::make_unique<TFakeClientSocket>();
  TFakeClientSocket &fake = *socket;
  TKivoraClient client(clock, std::move(socket));
  client.SetMachineFactsSource([] { return TMachineFacts{}; });
  std::int64_t events = 0;
  auto pair = [&](const QString &a, const QString &b) { events += a.size() > 0 && b.size() >= 0; };
  auto name = [&](const QString &a) { events += a.size() > 0; };
  client.OnRoomPostReceived = pair;
  client.OnRoomUserStatus = pair;
  client.OnPrivateMessageReceived = pair;
  client.OnRoomUserJoined = name;
  client.OnRoomUserLeft = name;
  client.Login(true, "bench", "pw", "localhost");
  fake.AcceptConnection();
  fake.Receive(*BuildFrame(0x80, kSessionKey, {}, TPayloadMode::Text));

  for (auto _ : state) {
    events = 0;
    qsizetype from = 0;
    for (const qsizetype to : stream.cuts) {
      fake.Receive(QByteArrayView(stream.bytes).sliced(from, to - from));
      from = to;
    }
    if (events != stream.frames)
      state.SkipWithError("messages were lost");
  }
  state.SetBytesProcessed(state.iterations() * stream.payloadBytes);
  state.SetItemsProcessed(state.iterations() * stream.frames);
  state.counters["events_per_second"] =
      benchmark::Counter(double(stream.frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChatReceive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.rates["BM_BareCfb8"];
  const double session = reporter.rates["BM_ChatReceive"];
  if (bare > 0 && session > 0) {
    const double ratio = bare / session;
    std::cout << "BM_ChatReceive cost / bare CFB-8 cost = " << ratio << " (target at most 1.25"
              << (ratio <= 1.25 ? ", met)" : ", NOT met)") << "\n";
  }
  return 0;
}
