// ChunkyColour with 20 colours over 500-character posts holding tags, smiley
// codes and web addresses, as a ratio to a baseline timed in the same run: a
// bare pass that copies each post with the same escapes at positions worked
// out beforehand. Target: the ratio stays at most 3.

#include "markup/CSmileys.h"
#include "settings/UColourEffects.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <chrono>
#include <utility>
#include <vector>

namespace {

QStringList Corpus() {
  const QStringList pieces = {"hello there everyone ",
                              "<b>bold words</b> ",
                              ":) ",
                              "see www.example.org/page ",
                              "<i>italic</i> and more ",
                              ";-) ",
                              "numbers 12345 and letters ",
                              "<#FF8000>orange</#FF8000> ",
                              ":D ",
                              "a plain stretch of ordinary chat text "};
  QStringList posts;
  for (int p = 0; p < 16; ++p) {
    QString post;
    for (int i = p; post.size() < 470; ++i)
      post += pieces[i % pieces.size()];
    post.truncate(470);
    post += " http://example.com/x"; // the address at the end
    post = post.left(500);
    posts << post;
  }
  return posts;
}

QString Colours() {
  QStringList colours;
  for (int i = 0; i < 20; ++i)
    colours << QStringLiteral("#%1%2%3")
                   .arg(i * 12, 2, 16, QLatin1Char('0'))
                   .arg(255 - i * 12, 2, 16, QLatin1Char('0'))
                   .arg(i * 7, 2, 16, QLatin1Char('0'))
                   .toUpper();
  return colours.join(u',');
}

// Where ChunkyColour put its escapes in one post: source position and escape.
using TEscapes = std::vector<std::pair<qsizetype, QString>>;
TEscapes EscapesOf(const QString &coloured) {
  TEscapes escapes;
  qsizetype source = 0;
  for (qsizetype i = 0; i < coloured.size();) {
    if (coloured[i] == QChar(0x1B)) {
      const qsizetype end = coloured.indexOf(u'm', i) + 1;
      escapes.emplace_back(source, coloured.mid(i, end - i));
      i = end;
    } else {
      ++source;
      ++i;
    }
  }
  return escapes;
}

struct TSetup {
  TSmileys smileys;
  QStringList posts = Corpus();
  QString colours = Colours();
  std::vector<TEscapes> escapes;
  TSetup() {
    smileys.SetProgramFolder(QStringLiteral(KIVORA_SOURCE_DIR "/data"));
    smileys.LoadSmileys();
    for (const QString &post : posts)
      escapes.push_back(EscapesOf(ChunkyColour(post, colours, smileys)));
  }
  void ColourAll() {
    for (const QString &post : posts)
      benchmark::DoNotOptimize(ChunkyColour(post, colours, smileys));
  }
  void CopyAll() {
    for (size_t p = 0; p < size_t(posts.size()); ++p) {
      const QString &post = posts[qsizetype(p)];
      QString out;
      out.reserve(post.size() + qsizetype(escapes[p].size()) * 12);
      qsizetype from = 0;
      for (const auto &[at, escape] : escapes[p]) {
        out += QStringView(post).mid(from, at - from);
        out += escape;
        from = at;
      }
      out += QStringView(post).mid(from);
      benchmark::DoNotOptimize(out);
    }
  }
};

void BM_ChunkyColour(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.ColourAll();
  state.SetItemsProcessed(state.iterations() * s.posts.size());
}
BENCHMARK(BM_ChunkyColour);

void BM_CopyWithEscapes(benchmark::State &state) {
  TSetup s;
  for (auto _ : state)
    s.CopyAll();
  state.SetItemsProcessed(state.iterations() * s.posts.size());
}
BENCHMARK(BM_CopyWithEscapes);

// Both passes side by side; "ratio" is colouring time over copying time.
void BM_ChunkyToCopyRatio(benchmark::State &state) {
  TSetup s;
  using Clock = std::chrono::steady_clock;
  Clock::duration colour{}, copy{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.ColourAll();
    const auto t1 = Clock::now();
    s.CopyAll();
    colour += t1 - t0;
    copy += Clock::now() - t1;
  }
  state.counters["ratio"] = copy.count() > 0 ? double(colour.count()) / double(copy.count()) : 0;
  state.counters["target"] = 3;
  state.SetLabel("ratio = ChunkyColour time / time of copying with the escapes precomputed");
}
BENCHMARK(BM_ChunkyToCopyRatio);

} // namespace

BENCHMARK_MAIN();
