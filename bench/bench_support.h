#pragma once
// Pieces the wire benchmarks share: the textbook CFB-8 loop over a Serpent key
// prepared from a key string (the limit of the payload cipher), and a reporter
// that keeps each benchmark's byte rate so ratios can be printed at the end.

#include "protocol/UFrame.h"

#include <benchmark/benchmark.h>
#include <botan/block_cipher.h>
#include <botan/hash.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// Text of the given length from the characters chat posts are made of.
inline QString RandomText(QRandomGenerator &rng, int length) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789.,!?<>#";
  QString text(length, u' ');
  for (auto &c : text)
    c = QLatin1Char(kChars[rng.bounded(int(sizeof kChars) - 1)]);
  return text;
}

// A stream of whole frames: the bytes, and how many of them are payload.
struct FrameStream {
  QByteArray bytes;
  std::int64_t payloadBytes = 0;
  int frames = 0;
  void Append(const QByteArray &frame) {
    payloadBytes += frame.size() - kFrameHeaderSize;
    bytes += frame;
    ++frames;
  }
};

// Ends of the chunks a socket might deliver the bytes in: random sizes from 1
// to 4,096 bytes, the last one ending with the stream.
inline std::vector<qsizetype> RandomCuts(const QByteArray &bytes, quint32 seed) {
  QRandomGenerator rng(seed);
  std::vector<qsizetype> cuts;
  for (qsizetype at = 0; at < bytes.size();) {
    at = std::min(at + 1 + rng.bounded(4096), bytes.size());
    cuts.push_back(at);
  }
  return cuts;
}

// A 16-byte register shifted one byte per output byte.
inline void BareCfb8(Botan::BlockCipher &cipher, const std::uint8_t *iv, const std::uint8_t *in,
                     std::uint8_t *out, std::size_t n) {
  std::uint8_t reg[16], block[16];
  std::memcpy(reg, iv, 16);
  for (std::size_t i = 0; i < n; ++i) {
    cipher.encrypt(reg, block);
    out[i] = in[i] ^ block[0];
    std::memmove(reg, reg + 1, 15);
    reg[15] = out[i];
  }
}

// SHA-1 of the key string, padded to a 256-bit Serpent key; iv receives the
// enciphered zero block.
inline std::unique_ptr<Botan::BlockCipher> PreparedSerpent(const QByteArray &keyString,
                                                           std::uint8_t *iv) {
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(reinterpret_cast<const std::uint8_t *>(keyString.data()), keyString.size());
  auto key = sha1->final();
  key.push_back(1);
  key.resize(32, 0);
  auto cipher = Botan::BlockCipher::create_or_throw("Serpent");
  cipher->set_key(key);
  std::memset(iv, 0, 16);
  cipher->encrypt(iv);
  return cipher;
}

// The bare CFB-8 cost of the first payloadBytes bytes of data under the key
// string: the figure the wire benchmarks compare themselves with.
inline void MeasureBareCfb8(benchmark::State &state, const QByteArray &keyString,
                            const QByteArray &data, std::int64_t payloadBytes) {
  std::uint8_t iv[16];
  auto cipher = PreparedSerpent(keyString, iv);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(data.size()));
  for (auto _ : state) {
    BareCfb8(*cipher, iv, reinterpret_cast<const std::uint8_t *>(data.data()), out.data(),
             static_cast<std::size_t>(payloadBytes));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * payloadBytes);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end())
        rates[run.benchmark_name()] = it->second.value;
    }
  }
};

} // namespace bench
