// Render throughput of the chat markup over a corpus of typical posts, and its
// cost as a ratio to a baseline: one bare HTML-escape pass (AppendHtmlEscaped)
// over the same posts, timed in the same run. Target: the ratio stays below 10.

#include "markup/CQenAdvRC.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <chrono>

namespace {

// Builds ten short posts plus one long post, so the corpus always holds eleven posts.
QStringList Corpus() {
  QStringList posts = {
      "hey everyone, how is it going tonight?",
      "lol that was funny :) :D",
      "<b>welcome</b> to the room, <i>make yourself at home</i>",
      "<red>red</red> <blue>blue</blue> <#00A000>green</#00A000> and back",
      "<font face=\"Tahoma\" size=\"12\" color=\"#8000FF\">signature style</font> hello",
      "<fade #FF0000,#FFFF00,#0000FF>a colourful faded line of chat text</fade>",
      "<alt #FF0000,#0000FF>alternating colours here</alt> :P",
      "check this out http://www.example.com/page?id=42 and www.example.org too",
      "\x1b[1mbold\x1b[x1m \x1b[34mgreen escape\x1b[30m and \x1b[#FF8000morange",
      ";) ;-) :( :O 8) <3 :$ :* :))",
  };
  QString longPost;
  // Twelve copies of the sentence make the long post twelve times its length.
  for (int i = 0; i < 12; ++i)
    longPost += "this is a longer post that keeps going with words, numbers 12345 and a :) ";
  posts.append(longPost);
  return posts;
}

struct TSetup {
  TSmileys smileys;
  TQenAdvRC rc;
  TRenderCall call;
  QStringList posts = Corpus();
  // Sum of QString::size() over the corpus, so it counts UTF-16 code units rather than encoded
  // bytes; it is filled once in the constructor.
  qsizetype bytes = 0;
  TSetup() {
    smileys.SetProgramFolder(QStringLiteral(KIVORA_SOURCE_DIR "/data"));
    smileys.LoadSmileys();
    rc.Smileys = &smileys;
    // Only the family "Tahoma" counts as installed, which is the face the corpus's font post asks
    // for.
    rc.IsFontInstalled = [](const QString &family) { return family == u"Tahoma"; };
    call.returnHtml = true;
    for (const QString &post : posts)
      bytes += post.size();
  }
  void RenderAll() {
    for (const QString &post : posts)
      benchmark::DoNotOptimize(rc.RenderMessage(post, call));
  }
  void EscapeAll() {
    // Starts at zero on each pass and is carried from one post to the next within that pass.
    char16_t last = 0;
    for (const QString &post : posts) {
      QString out;
      AppendHtmlEscaped(out, post, last);
      benchmark::DoNotOptimize(out);
    }
  }
};

void BM_RenderPosts(benchmark::State &state) {
  // Construction, including loading the smileys, happens before the timed loop, so it is not
  // measured.
  TSetup s;
  for (auto _ : state)
    s.RenderAll();
  // Items are posts rendered: with eleven posts and 1000 iterations this reports 11000.
  state.SetItemsProcessed(state.iterations() * s.posts.size());
  state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_RenderPosts);

void BM_EscapePass(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.EscapeAll();
  state.SetItemsProcessed(state.iterations() * s.posts.size());
  state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_EscapePass);

// Both passes timed side by side; "ratio" is render time over escape time.
void BM_RenderToEscapeRatio(benchmark::State &state) {
  TSetup s;
  using Clock = std::chrono::steady_clock;
  // Both durations add up over all iterations, so the ratio is total render time over total escape
  // time.
  Clock::duration render{}, escape{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.RenderAll();
    const auto t1 = Clock::now();
    s.EscapeAll();
    render += t1 - t0;
    escape += Clock::now() - t1;
  }
  // A zero escape total reports 0 instead of dividing by zero; for example, 900 ms of rendering
  // over 100 ms of escaping gives 9, under the target.
  state.counters["ratio"] =
      escape.count() > 0 ? double(render.count()) / double(escape.count()) : 0;
  state.counters["target"] = 10;
  state.SetLabel("ratio = render time / time of one HTML-escape pass over the same posts");
}
BENCHMARK(BM_RenderToEscapeRatio);

} // namespace

BENCHMARK_MAIN();
