/*
 * Tests the payload cipher against the crypto library used as a reference. As the reference helper
 * rebuilds it, the construction takes the SHA-1 of the key string, adds a 0x01 byte and zeros up
 * to 32 bytes for a Serpent key, makes the IV by encrypting a zero block under that key, and runs
 * CFB with 8-bit feedback. Text mode puts base64 on top, and the protocol's own base64 rules are
 * checked on their own. The default and machine key strings are process-wide settings, so the
 * tests that change them either restore them or set them first.
 */
#include "protocol/UCipher.h"

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char *hex) {
  return QByteArray::fromHex(hex);
}

// Copies the view's bytes into the byte vector that the library calls take.
std::vector<std::uint8_t> Bytes(QByteArrayView b) {
  return {reinterpret_cast<const std::uint8_t *>(b.data()),
          reinterpret_cast<const std::uint8_t *>(b.data()) + b.size()};
}

// Encrypts one 16-byte block with Serpent and no mode; used for the primitive checks and to make
// the IV.
QByteArray SerpentBlock(const QByteArray &key, const QByteArray &block) {
  auto cipher = Botan::BlockCipher::create_or_throw("Serpent");
  cipher->set_key(Bytes(key));
  auto data = Bytes(block);
  cipher->encrypt(data);
  return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

// CFB-8 by the library's own mode, with the construction's key and IV, as an
// independent reference for the hand-driven shift register.
QByteArray ReferenceCfb8(QByteArrayView plain, const QByteArray &keyString) {
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(Bytes(keyString));
  // SHA-1 gives 20 bytes; the 0x01 byte makes 21, and resize fills with zeros up to 32.
  auto key = sha1->final();
  key.push_back(0x01);
  key.resize(32, 0);
  const QByteArray keyBytes(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
  // The IV depends only on the key, so the same plaintext under the same key always gives the same
  // output.
  const QByteArray iv = SerpentBlock(keyBytes, QByteArray(16, '\0'));
  auto mode = Botan::Cipher_Mode::create_or_throw("Serpent/CFB(8)", Botan::ENCRYPTION);
  mode->set_key(key);
  mode->start(Bytes(iv));
  Botan::secure_vector<std::uint8_t> buf(plain.begin(), plain.end());
  // CFB-8 needs no padding, so the output is exactly as long as the input.
  mode->finish(buf);
  return QByteArray(reinterpret_cast<const char *>(buf.data()), qsizetype(buf.size()));
}

} // namespace

TEST(Primitives, PublishedSerpentAndSha1Vectors) {
  // Serpent, 256-bit zero key and zero block; and a 128-bit key, which the
  // library pads itself, giving the same result as our explicit padding.
  EXPECT_EQ(SerpentBlock(QByteArray(32, '\0'), QByteArray(16, '\0')).toHex(),
            "49672ba898d98df95019180445491089");
  const QByteArray key128 = Hex("80000000000000000000000000000000");
  QByteArray padded = key128 + Hex("01");
  padded.resize(32, '\0');
  EXPECT_EQ(SerpentBlock(key128, QByteArray(16, '\0')).toHex(), "264e5481eff42a4606abda06c0bfda3d");
  // Explicit padding and the library's own padding give the same block.
  EXPECT_EQ(SerpentBlock(padded, QByteArray(16, '\0')), SerpentBlock(key128, QByteArray(16, '\0')));
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  EXPECT_EQ(Botan::hex_encode(sha1->process("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Cipher, RawModeIsCfb8OverSerpentWithTheHashedKey) {
  // Field separators plus 300 more bytes make the stream run far past a single block.
  const QByteArray plain = "LoginAccepted\xC0\x80guest\xC0\x80" + QByteArray(300, 'x');
  for (const QByteArray key : {QByteArray("mubokin4"), QByteArray("s3ss10n-key"), QByteArray("k")})
    EXPECT_EQ(EncipherPayload(plain, key, TPayloadMode::Raw), ReferenceCfb8(plain, key))
        << key.data();
  // An empty key string means the default key string.
  EXPECT_EQ(EncipherPayload(plain, "", TPayloadMode::Raw), ReferenceCfb8(plain, "mubokin4"));
}

TEST(Cipher, RoundTripsAndOutputForms) {
  QByteArray all;
  for (int i = 0; i < 256; ++i)
    all.append(char(i));
  for (const QByteArray plain : {QByteArray("a"), QByteArray("ab"), QByteArray("abc"), all}) {
    for (const auto mode : {TPayloadMode::Raw, TPayloadMode::Text}) {
      const QByteArray sealed = EncipherPayload(plain, "key", mode);
      EXPECT_EQ(DecipherPayload(sealed, "key", mode), plain);
      EXPECT_EQ(EncipherPayload(plain, "key", mode), sealed) << "fixed IV per key";
    }
    // Raw mode keeps the length exactly.
    EXPECT_EQ(EncipherPayload(plain, "key", TPayloadMode::Raw).size(), plain.size());
    const QByteArray text = EncipherPayload(plain, "key", TPayloadMode::Text);
    // Text mode is base64 applied twice to the raw output, so decoding twice gives back the raw
    // bytes; the lengths 1, 2 and 3 cover every padding case.
    EXPECT_EQ(ProtocolBase64Decode(ProtocolBase64Decode(text)),
              EncipherPayload(plain, "key", TPayloadMode::Raw));
    // Every Text character must come from the base64 alphabet or be "=".
    for (const char c : text)
      EXPECT_TRUE(
          QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
              .contains(c));
  }
  for (const auto mode : {TPayloadMode::Raw, TPayloadMode::Text}) {
    // Empty input gives empty output in both directions and in both modes.
    EXPECT_TRUE(EncipherPayload("", "key", mode).isEmpty());
    EXPECT_TRUE(DecipherPayload("", "key", mode).isEmpty());
  }
}

TEST(Cipher, KeysDoNotInterfereAndTruncationKeepsThePrefix) {
  const QByteArray plain = "the same text under many keys";
  QByteArray first;
  // More keys than the prepared-key cache holds, twice over, in changing order.
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 9; ++k) {
      const QByteArray key = "key" + QByteArray::number(round ? 8 - k : k);
      const QByteArray sealed = EncipherPayload(plain, key, TPayloadMode::Raw);
      EXPECT_EQ(sealed, ReferenceCfb8(plain, key));
      EXPECT_EQ(DecipherPayload(sealed, key, TPayloadMode::Raw), plain);
      if (k == 0 && round == 0)
        first = sealed;
    }
  // A wrong key yields different text, not an error.
  EXPECT_NE(DecipherPayload(first, "key1", TPayloadMode::Raw), plain);
  // Each CFB-8 byte depends only on the ciphertext before it, so dropping the last 5 bytes still
  // deciphers the first 24 of the 29.
  EXPECT_EQ(DecipherPayload(first.left(first.size() - 5), "key0", TPayloadMode::Raw),
            plain.left(plain.size() - 5));
}

TEST(Cipher, DefaultKeyStringIsASetting) {
  const QByteArray plain = "hello";
  const QByteArray builtIn = EncipherPayload(plain, "", TPayloadMode::Raw);
  SetDefaultKeyString("other");
  EXPECT_EQ(EncipherPayload(plain, "", TPayloadMode::Raw),
            EncipherPayload(plain, "other", TPayloadMode::Raw));
  // The empty string brings back the built-in default; without this step the setting would carry
  // over into later tests in the process.
  SetDefaultKeyString("");
  EXPECT_EQ(EncipherPayload(plain, "", TPayloadMode::Raw), builtIn);
}

TEST(Base64, ProtocolDecodingRules) {
  const struct {
    const char *in;
    // In the last case the newline counts as zero bits, so the second group is "\nRA=": 000000
    // 010001 000000 gives 0x01 0x10, and the leftover "=" is ignored.
    QByteArray out;
  } cases[] = {
      {"", ""},
      {"QQ", ""}, // shorter than one group
      {"QUJD", "ABC"},
      {"QUI=", "AB"},          // fourth character "=": two bytes
      {"QQ==", "A"},           // third character "=": one byte
      {"QUJDRA==xyz", "ABCD"}, // trailing characters beyond the last group ignored
      {"QUJD\nRA==",
       QByteArray("ABC\x01\x10")}, // a stray character counts as zero bits; groups stay fixed
  };
  // Input is read in fixed groups of four characters; "=" in third place ends a group at one byte,
  // in fourth place at two.
  for (const auto &c : cases)
    EXPECT_EQ(ProtocolBase64Decode(c.in), c.out) << c.in;
  // Encoding pads with "=" up to a full group.
  EXPECT_EQ(ProtocolBase64Encode("A"), "QQ==");
  EXPECT_EQ(ProtocolBase64Encode("AB"), "QUI=");
  EXPECT_EQ(ProtocolBase64Encode("ABC"), "QUJD");
}

TEST(StoredSecret, MachineKeyFromMachineIdOrFallbackTable) {
  QTemporaryDir dir;
  const QString idFile = dir.filePath("machine-id");
  const QStringList table = {"abcdef", "ghijk", "lmnop", "qrst", "uvwxyz", "0123", "456"};
  // Even entries: first three reversed; odd entries: second and third.
  EXPECT_EQ(FallbackMachineKeyString(table), QByteArray("cbahinmlrswvu12654"));
  // With no id file the fallback table is used.
  EXPECT_EQ(ReadMachineKeyString(idFile, table), QByteArray("cbahinmlrswvu12654"));
  QFile f(idFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("0123456789abcdef0123456789abcdef\n");
  f.close();
  // When the file is there its contents are used, without the trailing newline.
  EXPECT_EQ(ReadMachineKeyString(idFile, table), QByteArray("0123456789abcdef0123456789abcdef"));

  SetMachineKeyString("machine-one");
  // The stored form is the Text-mode payload of the Latin-1 bytes, ä as 0xE4, under the machine
  // key string.
  const QString stored = EncipherStoredSecret(QString::fromUtf8("pässword"));
  EXPECT_EQ(DecipherStoredSecret(stored), QString::fromUtf8("pässword"));
  EXPECT_EQ(stored,
            QString::fromLatin1(EncipherPayload("p\xE4ssword", "machine-one", TPayloadMode::Text)));
  SetMachineKeyString("machine-two");
  // Under a different machine key string the password no longer comes back.
  EXPECT_NE(DecipherStoredSecret(stored), QString::fromUtf8("pässword"));
}
