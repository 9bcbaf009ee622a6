/*
 * Implements the payload cipher, the protocol's Base64 and the machine-bound key for remembered
 * passwords. Every encipher and decipher runs through RunCfb8, which fetches a prepared Serpent
 * schedule and IV for the key string from a per-thread cache; an empty key string is mapped to the
 * current default first. Text mode wraps the cipher bytes in two Base64 passes going out and
 * strips them in reverse order coming in. The machine key is read from the machine-id file on
 * first use, unless SetMachineKeyString has set one before.
 */
#include "protocol/UCipher.h"

#include "common/UText.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <botan/mem_ops.h>
#include <botan/secmem.h>

#include <QFile>

#include <array>
#include <memory>
#include <optional>

namespace {

constexpr std::size_t kBlock = 16;

// A function-local static, so the built-in value is in place on first use; it is returned by
// reference so SetDefaultKeyString can replace it.
QByteArray &DefaultKeySlot() {
  static QByteArray key = BuiltInDefaultKeyString();
  return key;
}

// A prepared key: the Serpent key schedule and the IV of one key string.
struct TPreparedKey {
  QByteArray keyString;
  std::unique_ptr<Botan::BlockCipher> cipher;
  std::array<std::uint8_t, kBlock> iv{};
};

// Preparing a key costs one SHA-1, one key expansion and one block encryption,
// more than enciphering a typical payload; a connection uses one or two key
// strings for its whole life, so a few prepared keys are kept. Results are the
// same as with a fresh schedule per payload.
class TKeyCache {
public:
  ~TKeyCache() {
    for (auto &entry : entries_)
      if (entry.cipher)
        entry.cipher->clear();
  }

  // Move-to-front lookup: a hit at index i rotates that slot to 0, so [A,B,C] asked for C becomes
  // [C,A,B]. A miss first grows count_ up to four, then rotates the last slot in use to the front
  // and prepares it, so with four entries the least recently used one is overwritten. The
  // reference returned is to slot 0, whose contents the next Get may replace.
  const TPreparedKey &Get(QByteArrayView keyString) {
    for (std::size_t i = 0; i < count_; ++i)
      if (entries_[i].keyString == keyString) {
        if (i != 0)
          std::rotate(entries_.begin(), entries_.begin() + i, entries_.begin() + i + 1);
        return entries_[0];
      }
    if (count_ < entries_.size())
      ++count_;
    // Reuse the least recently used slot; its schedule is wiped by Prepare.
    std::rotate(entries_.begin(), entries_.begin() + (count_ - 1), entries_.begin() + count_);
    Prepare(entries_[0], keyString);
    return entries_[0];
  }

private:
  static void Prepare(TPreparedKey &entry, QByteArrayView keyString) {
    auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
    sha1->update(reinterpret_cast<const std::uint8_t *>(keyString.data()), keyString.size());
    // A 20-byte digest; the padding below makes it 21 bytes and then 32.
    Botan::secure_vector<std::uint8_t> key = sha1->final();
    // Standard Serpent padding of a short key: a 1 bit right after the key bits.
    key.push_back(0x01);
    key.resize(32, 0x00);
    // The cipher object is created once per slot and afterwards only rekeyed; clear wipes the
    // previous schedule before set_key.
    if (!entry.cipher)
      entry.cipher = Botan::BlockCipher::create_or_throw("Serpent");
    entry.cipher->clear();
    entry.cipher->set_key(key);
    entry.iv.fill(0);
    entry.cipher->encrypt(entry.iv.data());
    entry.keyString = keyString.toByteArray();
  }

  std::array<TPreparedKey, 4> entries_;
  std::size_t count_ = 0;
};

const TPreparedKey &PreparedKey(QByteArrayView keyString) {
  // thread_local gives each thread its own cache, so Get needs no lock; because the empty key is
  // replaced before lookup, the default is cached under its own value.
  thread_local TKeyCache cache;
  return cache.Get(keyString.isEmpty() ? QByteArrayView(DefaultKeySlot()) : keyString);
}

// The shift register at step i is bytes i..i+15 of IV followed by the
// ciphertext, so one buffer of IV + ciphertext replaces the shifting.
QByteArray RunCfb8(QByteArrayView input, QByteArrayView keyString, bool encipher) {
  const TPreparedKey &key = PreparedKey(keyString);
  const auto n = static_cast<std::size_t>(input.size());
  // Holds 16 + n bytes: the IV, then room for the n ciphertext bytes. At i = 0 the block
  // enciphered is the IV; at i = 16 it is ciphertext bytes 0 to 15.
  Botan::secure_vector<std::uint8_t> chain(kBlock + n);
  std::copy(key.iv.begin(), key.iv.end(), chain.begin());
  const auto *in = reinterpret_cast<const std::uint8_t *>(input.data());
  // Deciphering already has the ciphertext, so it is copied in up front. Enciphering writes each
  // ciphertext byte into the chain as soon as it is made, before step i + 1 reads it.
  if (!encipher)
    std::copy(in, in + n, chain.begin() + kBlock);
  QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
  auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
  std::array<std::uint8_t, kBlock> block;
  for (std::size_t i = 0; i < n; ++i) {
    key.cipher->encrypt(chain.data() + i, block.data());
    // Only the first byte of each enciphered block is used: one block cipher call per payload
    // byte, and the output is exactly as long as the input.
    dst[i] = in[i] ^ block[0];
    if (encipher)
      chain[kBlock + i] = dst[i];
  }
  Botan::secure_scrub_memory(block.data(), block.size());
  return out;
}

// Any character outside the alphabet, including the padding "=", yields 0, so padding adds only
// zero bits.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return 0;
}

std::optional<QByteArray> &MachineKeySlot() {
  static std::optional<QByteArray> key;
  return key;
}

} // namespace

QByteArray BuiltInDefaultKeyString() {
  return QByteArrayLiteral("mubokin4");
}

QByteArray DefaultKeyString() {
  return DefaultKeySlot();
}

void SetDefaultKeyString(QByteArray keyString) {
  DefaultKeySlot() = keyString.isEmpty() ? BuiltInDefaultKeyString() : std::move(keyString);
}

QByteArray ProtocolBase64Encode(QByteArrayView bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  QByteArray out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  for (; i + 2 < n; i += 3) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                           kAlphabet[v & 63]};
    out.append(group, 4);
  }
  // One or two leftover bytes get a padded last group: the bytes 0x61 0x62 give v = 0x616200, the
  // indices 24, 22 and 8, and the group "YWI=".
  if (n - i == 1) {
    const std::uint32_t v = p[i] << 16;
    const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    out.append(group, 4);
  } else if (n - i == 2) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                           '='};
    out.append(group, 4);
  }
  return out;
}

QByteArray ProtocolBase64Decode(QByteArrayView text) {
  QByteArray out;
  // Only whole groups are decoded: a text of 10 characters decodes its first 8.
  const qsizetype groups = text.size() / 4;
  out.reserve(groups * 3);
  for (qsizetype g = 0; g < groups; ++g) {
    const char *c = text.data() + g * 4;
    const std::uint32_t v = (Base64Value(c[0]) << 18) | (Base64Value(c[1]) << 12) |
                            (Base64Value(c[2]) << 6) | Base64Value(c[3]);
    out.append(static_cast<char>(v >> 16));
    // Padding is checked per group, so "YWI=" gives back 0x61 0x62. An "=" inside a longer text
    // shortens only its own group and does not end the decode.
    if (c[2] == '=')
      continue;
    out.append(static_cast<char>((v >> 8) & 0xFF));
    if (c[3] == '=')
      continue;
    out.append(static_cast<char>(v & 0xFF));
  }
  return out;
}

QByteArray EncipherPayload(QByteArrayView plain, QByteArrayView keyString, TPayloadMode mode) {
  // An empty payload returns at once, without a key lookup.
  if (plain.isEmpty())
    return {};
  QByteArray bytes = RunCfb8(plain, keyString, true);
  if (mode == TPayloadMode::Text)
    return ProtocolBase64Encode(ProtocolBase64Encode(bytes));
  return bytes;
}

QByteArray DecipherPayload(QByteArrayView enciphered, QByteArrayView keyString, TPayloadMode mode) {
  if (enciphered.isEmpty())
    return {};
  if (mode == TPayloadMode::Text)
    return RunCfb8(ProtocolBase64Decode(ProtocolBase64Decode(enciphered)), keyString, false);
  return RunCfb8(enciphered, keyString, false);
}

// Changing any entry changes the fallback machine key, and secrets stored under it on machines
// without a machine-id then no longer decipher.
QStringList BuiltInFallbackTable() {
  return {QStringLiteral("kestrel"), QStringLiteral("lantern"), QStringLiteral("marigold"),
          QStringLiteral("nimbus"),  QStringLiteral("orchard"), QStringLiteral("pebble"),
          QStringLiteral("quarry")};
}

QByteArray FallbackMachineKeyString(const QStringList &table) {
  // For a made-up table {"abcd", "wxyz"} the key is "cba" + "xy" = "cbaxy"; entries shorter than
  // three characters contribute what they have.
  QByteArray key;
  for (qsizetype i = 0; i < table.size(); ++i) {
    const QByteArray entry = ToWire(table[i]);
    if (i % 2 == 0) {
      QByteArray head = entry.left(3);
      std::reverse(head.begin(), head.end());
      key += head;
    } else {
      key += entry.mid(1, 2);
    }
  }
  return key;
}

QByteArray ReadMachineKeyString(const QString &machineIdFile, const QStringList &table) {
  QFile file(machineIdFile);
  if (file.open(QIODevice::ReadOnly)) {
    // At most 4096 bytes are read and surrounding white space, such as the final newline, is
    // trimmed; a file that is unreadable or blank falls through to the table.
    const QByteArray id = file.read(4096).trimmed();
    if (!id.isEmpty())
      return id;
  }
  return FallbackMachineKeyString(table);
}

QByteArray MachineKeyString() {
  auto &slot = MachineKeySlot();
  // The key is read once per process; later calls return the cached value even if the file
  // changes, until SetMachineKeyString replaces it.
  if (!slot)
    slot = ReadMachineKeyString(QStringLiteral("/etc/machine-id"), BuiltInFallbackTable());
  return *slot;
}

void SetMachineKeyString(QByteArray keyString) {
  MachineKeySlot() = std::move(keyString);
}

QString EncipherStoredSecret(const QString &plain) {
  return FromWire(EncipherPayload(ToWire(plain), MachineKeyString(), TPayloadMode::Text));
}

QString DecipherStoredSecret(const QString &stored) {
  return FromWire(DecipherPayload(ToWire(stored), MachineKeyString(), TPayloadMode::Text));
}
