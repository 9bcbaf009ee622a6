// Cam frames, per frame: the sender's shrink of a 640 x 480 camera frame and
// its compression at quality 25, plus the viewer's decoding of the result and
// its stretch over a tile, as a ratio to one bare TurboJPEG decompression of
// the 640 x 480 frame at quality 25, timed in the same run. Target: the ratio
// stays at most 2.

#include "cams/UCamFrames.h"
#include "platform/CCamera.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QImage>
#include <QTime>

#include <chrono>

namespace {

struct TSetup {
  QImage camera = DrawTestPattern(1234, QTime(12, 34, 56));
  QByteArray fullJpeg;
  std::vector<unsigned char> fullPixels;
  TFrameCodec codec;
  tjhandle bare = tjInitDecompress();

  TSetup() {
    fullJpeg = codec.Compress(camera, kCamFrameQuality);
    fullPixels.resize(size_t(camera.width()) * camera.height() * 4);
  }
  ~TSetup() { tjDestroy(bare); }

  // What the program does for one frame, sender and viewer.
  void Pipeline() {
    const QByteArray jpeg = codec.Compress(ShrinkFrame(camera));
    const std::optional<QImage> picture = codec.Decode(jpeg);
    const QImage tile = picture->scaled(220, 165, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(tile.constBits());
  }
  // The baseline: one bare decompression of the full frame.
  void BareDecompress() {
    tjDecompress2(bare, reinterpret_cast<const unsigned char *>(fullJpeg.data()),
                  static_cast<unsigned long>(fullJpeg.size()), fullPixels.data(), camera.width(), 0,
                  camera.height(), TJPF_BGRX, 0);
    benchmark::DoNotOptimize(fullPixels.data());
  }
};

void BM_FramePipeline(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.Pipeline();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FramePipeline);

void BM_BareDecompress640x480(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.BareDecompress();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareDecompress640x480);

// Both side by side; "ratio" is the pipeline's time over the bare decompression's.
void BM_PipelineToDecompressRatio(benchmark::State &state) {
  TSetup s;
  using Clock = std::chrono::steady_clock;
  Clock::duration pipeline{}, bare{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.Pipeline();
    const auto t1 = Clock::now();
    s.BareDecompress();
    pipeline += t1 - t0;
    bare += Clock::now() - t1;
  }
  state.counters["ratio"] = bare.count() > 0 ? double(pipeline.count()) / double(bare.count()) : 0;
  state.counters["target"] = 2;
  state.SetLabel("ratio = shrink + compress + decode + tile stretch / bare 640x480 decompression");
}
BENCHMARK(BM_PipelineToDecompressRatio);

} // namespace

BENCHMARK_MAIN();
