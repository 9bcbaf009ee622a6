#pragma once
// What the fuzz targets share: a check that ends the run as a finding, a
// reader of the fuzzer's bytes, and delivery in chunks.

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// Ends the run as a finding when a property does not hold.
inline void Require(bool condition) {
  if (!condition)
    std::abort();
}

// Takes the fuzzer's bytes from the front; past the end every read gives zero
// or nothing.
class TInput {
public:
  TInput(const std::uint8_t *data, std::size_t size)
      : bytes_(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)) {}
  bool Empty() const { return at_ >= bytes_.size(); }
  std::uint8_t Byte() { return Empty() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  std::uint16_t Word() {
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>(high << 8 | Byte());
  }
  QByteArrayView Take(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, bytes_.size() - at_);
    const QByteArrayView taken = bytes_.sliced(at_, count);
    at_ += count;
    return taken;
  }
  QByteArrayView Rest() { return Take(bytes_.size() - at_); }

private:
  QByteArrayView bytes_;
  qsizetype at_ = 0;
};

// Feeds bytes to a receiver in chunks of the given size (at least one byte).
template <typename Receive>
void InChunks(QByteArrayView bytes, qsizetype chunk, Receive &&receive) {
  chunk = std::max<qsizetype>(chunk, 1);
  for (qsizetype at = 0; at < bytes.size(); at += chunk)
    receive(bytes.sliced(at, std::min(chunk, bytes.size() - at)));
}

} // namespace fuzz
