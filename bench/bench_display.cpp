// Appending rendered lines to the chat display page in the real web engine.
//
// Reports the steady-state cost of one line (line limit 400, so old lines are
// dropped as new ones come) as a ratio to a bare empty script call in the same
// view, and the page's script heap after 1,000 and after 10,000 lines.
// Targets: cost_ratio <= 3; heap_growth (10,000 against 1,000) within 10%.

#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// Lines (and empty calls) are handed over in bursts of this many, with the
// event loop running between bursts as it does in the program. The benchmark
// waits for the page only at the end of each phase: waiting after every burst
// would measure the engine's frame cadence (a burst that changes the page is
// answered only after the next frame), not the cost of a line.
constexpr int kChunk = 100;

// Runs a script after every call handed to the view so far and waits for its
// answer, handling events meanwhile (no polling sleeps).
QVariant RoundTrip(THtmlView &view, const QString &script = QStringLiteral("0")) {
  QVariant answer;
  QEventLoop loop;
  view.RunScript(script, [&](const QVariant &value) {
    answer = value;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  return answer;
}

// The script heap after a full collection. Memory the engine frees a little
// later (after a frame, say) can still be counted once; the lower of two
// readings a round trip apart is taken, at every point alike.
double Heap(THtmlView &view) {
  const QString read =
      QStringLiteral("if (window.gc) { gc(); gc(); } performance.memory.usedJSHeapSize");
  const double first = RoundTrip(view, read).toDouble();
  RoundTrip(view);
  return std::min(first, RoundTrip(view, read).toDouble());
}

// A line as the room writes it: time stamp, linked name, a formatted post.
QString Line(int n) {
  return QStringLiteral(
             "<div id=timestamp style=\"display: inline\">[12:00:%1] </div><a title=\"User: bob\" "
             "href=\" user:abob\" class=\"hlink\"><font color=#018BFF><b>bob</b></font></a>: "
             "<font style=\"FONT-SIZE: 10pt\"><font color=#000000>message number %2 with some "
             "text&nbsp;in it</font></font>")
      .arg(n % 60)
      .arg(n);
}

void BM_AppendLines(benchmark::State &state) {
  THtmlView view;
  view.resize(600, 400);
  TChatDisplay display(&view, QStringLiteral(KIVORA_SOURCE_DIR "/data"));
  display.SetLineLimit(400);
  display.LoadDisplayPage(false, false);
  view.show();
  RoundTrip(view); // runs once the page has loaded
  // The page takes its calls through its channel once that is up; lines
  // before it would be scripts of their own and are no part of the steady state.
  QElapsedTimer wait;
  wait.start();
  while (!view.PageCallsUp() && wait.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  if (!view.PageCallsUp()) {
    state.SkipWithError("the display page never connected to its channel");
    return;
  }

  for (auto _ : state) {
    // Bare script calls in the same view, handed over in bursts as the
    // program's event loop runs; one answer at the end shows all have run.
    QElapsedTimer timer;
    const int emptyCalls = 5000;
    timer.start();
    for (int i = 0; i < emptyCalls; i += kChunk) {
      for (int k = 0; k < kChunk; ++k)
        view.RunScript(QStringLiteral(";"));
      QCoreApplication::processEvents();
    }
    RoundTrip(view);
    const double emptyNs = double(timer.nsecsElapsed()) / emptyCalls;

    // Lines the same way. The first 2,000 fill the page past its limit; the
    // heap is read after 1,000. The last 8,000 are the steady state.
    double heap1000 = 0, steadyNs = 0;
    int steadyLines = 0;
    QElapsedTimer steady;
    for (int n = 1; n <= 10000; n += kChunk) {
      if (n == 2001) {
        RoundTrip(view);
        steady.start();
      }
      for (int k = 0; k < kChunk; ++k)
        display.RenderLine(Line(n + k), QStringLiteral("bob"));
      QCoreApplication::processEvents();
      if (n >= 2001)
        steadyLines += kChunk;
      if (n + kChunk - 1 == 1000)
        heap1000 = Heap(view);
    }
    RoundTrip(view);
    steadyNs = double(steady.nsecsElapsed()) / steadyLines;
    const double heap10000 = Heap(view);

    state.counters["empty_call_us"] = emptyNs / 1000;
    state.counters["line_us"] = steadyNs / 1000;
    state.counters["lines_per_s"] = 1e9 / steadyNs;
    state.counters["cost_ratio"] = steadyNs / emptyNs;
    state.counters["heap_1000"] = heap1000;
    state.counters["heap_10000"] = heap10000;
    state.counters["heap_growth"] = heap1000 > 0 ? heap10000 / heap1000 - 1 : 0;
  }
}
BENCHMARK(BM_AppendLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          "--disable-gpu --js-flags=--expose-gc --enable-precise-memory-info");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
