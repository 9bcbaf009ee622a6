// The cost of the wire: bare CFB-8 over Serpent (one block encryption per byte,
// the limit of the construction), enciphering 200-byte payloads in both modes,
// and the whole receive path (random chunks -> frames -> field lists) over
// 100,000 typical frames. Prints the receive path and raw encipher as ratios to
// the bare CFB-8 cost of the same bytes.

#include "common/UText.h"
#include "protocol/UFrame.h"

#include "bench_support.h"

#include <QRandomGenerator>

#include <iostream>

namespace {

// The same key both builds the frames and is handed to the decipher and field-splitting calls, so
// every benchmark reads back what it wrote.
const QByteArray kSessionKey = "2f9c1e77a0b4";

using Stream = bench::FrameStream;

// Room posts, joins, status changes and private messages of typical sizes.
const Stream &TypicalStream() {
  // Built once on first use and shared by every benchmark that reads it, and the fixed seed 42
  // makes the stream the same on every run.
  static const Stream stream = [] {
    Stream s;
    QRandomGenerator rng(42);
    for (int i = 0; i < 100000; ++i) {
      // Two fields per frame: 4 to 15 characters, then 20 to 179 characters, since bounded(n)
      // returns 0 to n-1.
      const QStringList fields = {bench::RandomText(rng, 4 + rng.bounded(12)),
                                  bench::RandomText(rng, 20 + rng.bounded(160))};
      // Opcodes 0x15 to 0x18, the four that BM_ReceivePath installs handlers for.
      s.Append(*BuildFrame(std::uint8_t(0x15 + rng.bounded(4)), JoinFields(fields), kSessionKey,
                           TPayloadMode::Raw));
    }
    return s;
  }();
  return stream;
}

void BM_BareCfb8(benchmark::State &state) {
  const Stream &stream = TypicalStream();
  // The baseline whose rate main divides by the others: the same wire bytes and the same payload
  // count.
  bench::MeasureBareCfb8(state, kSessionKey, stream.bytes, stream.payloadBytes);
}
BENCHMARK(BM_BareCfb8)->Unit(benchmark::kMillisecond);

void BM_ReceivePath(benchmark::State &state) {
  const Stream &stream = TypicalStream();
  // Cut points are fixed before timing, so every iteration feeds the receiver the same pieces,
  // whose borders need not fall between frames.
  const std::vector<qsizetype> cuts = bench::RandomCuts(stream.bytes, 7);
  for (auto _ : state) {
    // A fresh receiver each iteration, so bytes buffered from one pass cannot join the next.
    TFrameReceiver receiver;
    std::int64_t fields = 0;
    for (int op = 0x15; op < 0x19; ++op)
      receiver.Dispatcher().SetHandler(std::uint8_t(op), [&](QByteArrayView payload) {
        fields += SplitFields(payload, kSessionKey, TPayloadMode::Raw).size();
      });
    qsizetype from = 0;
    for (const qsizetype to : cuts) {
      receiver.ReceiveChunk(QByteArrayView(stream.bytes).sliced(from, to - from));
      from = to;
    }
    // Two fields were built per frame, so any shortfall means a frame was lost or split wrongly.
    if (fields != 2 * stream.frames)
      state.SkipWithError("frames were lost");
  }
  // Only payload bytes are counted, so this rate compares directly with BM_BareCfb8 over the same
  // payloadBytes.
  state.SetBytesProcessed(state.iterations() * stream.payloadBytes);
}
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond);

void EncipherDecipher(benchmark::State &state, TPayloadMode mode) {
  QRandomGenerator rng(3);
  const QByteArray plain = bench::RandomText(rng, 200).toLatin1();
  for (auto _ : state) {
    const QByteArray sealed = EncipherPayload(plain, kSessionKey, mode);
    // Deciphering the sealed bytes keeps both directions in the timed loop, and DoNotOptimize
    // keeps the result from being discarded.
    benchmark::DoNotOptimize(DecipherPayload(sealed, kSessionKey, mode));
  }
  // Twice the plain size, because each iteration enciphers and then deciphers 200 bytes.
  state.SetBytesProcessed(state.iterations() * 2 * plain.size());
}
void BM_RoundTrip200Raw(benchmark::State &state) {
  EncipherDecipher(state, TPayloadMode::Raw);
}
void BM_RoundTrip200Text(benchmark::State &state) {
  EncipherDecipher(state, TPayloadMode::Text);
}
BENCHMARK(BM_RoundTrip200Raw);
BENCHMARK(BM_RoundTrip200Text);

void BM_EncipherRaw(benchmark::State &state) {
  const Stream &stream = TypicalStream();
  // The first payloadBytes of the wire stream, the same count the bare CFB-8 baseline processes.
  const QByteArrayView plain = QByteArrayView(stream.bytes).first(stream.payloadBytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(EncipherPayload(plain, kSessionKey, TPayloadMode::Raw));
  state.SetBytesProcessed(state.iterations() * stream.payloadBytes);
}
BENCHMARK(BM_EncipherRaw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double bare = reporter.rates["BM_BareCfb8"];
  auto ratio = [&](const char *name, double target) {
    // A zero or missing rate, for a benchmark that did not run, prints nothing and never divides
    // by zero.
    if (!bare || !reporter.rates[name])
      return;
    // With rates as throughput, bare over this rate is the relative cost per byte: 100 MB/s bare
    // against 95 MB/s here gives about 1.05.
    const double r = bare / reporter.rates[name];
    std::cout << name << " cost / bare CFB-8 cost = " << r << " (target at most " << target
              << (r <= target ? ", met)" : ", NOT met)") << "\n";
  };
  // The receive path may cost at most 10% more per byte than bare CFB-8, and raw enciphering at
  // most 5% more.
  ratio("BM_ReceivePath", 1.10);
  ratio("BM_EncipherRaw", 1.05);
  return 0;
}
