#include "protocol/UFrame.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray Frame(std::uint8_t opcode, QByteArrayView plain, TPayloadMode mode = TPayloadMode::Raw) {
  return *BuildFrame(opcode, plain, "k", mode);
}

// Records every dispatched frame as "opcode:field|field".
struct Recorder {
  TFrameReceiver receiver;
  QStringList seen;
  Recorder() {
    for (int op : {0x15, 0x16, 0x80})
      receiver.Dispatcher().SetHandler(std::uint8_t(op), [this, op](QByteArrayView payload) {
        seen.append(QString::number(op, 16) + ":" +
                    SplitFields(payload, "k", TPayloadMode::Raw).join('|'));
      });
  }
};

} // namespace

TEST(Frames, LayoutAndLimits) {
  const QByteArray empty = Frame(0x68, "");
  EXPECT_EQ(empty, QByteArray("KIVORA\x00\x00h", 9));
  const QByteArray frame = Frame(0x15, "abc");
  ASSERT_EQ(frame.size(), 12);
  EXPECT_EQ(frame.left(9), QByteArray("KIVORA\x00\x03\x15", 9));
  EXPECT_EQ(frame.mid(9), EncipherPayload("abc", "k", TPayloadMode::Raw));

  EXPECT_TRUE(BuildFrame(1, QByteArray(65535, 'x'), "k", TPayloadMode::Raw));
  EXPECT_FALSE(BuildFrame(1, QByteArray(65536, 'x'), "k", TPayloadMode::Raw));
  // Text mode grows the payload; the largest that still fits is framed, one more byte is refused.
  const auto fits = BuildFrame(1, QByteArray(36861, 'x'), "k", TPayloadMode::Text);
  ASSERT_TRUE(fits);
  EXPECT_LE(fits->size() - 9, 65535);
  EXPECT_EQ(((uchar(fits->at(6)) << 8) | uchar(fits->at(7))), fits->size() - 9);
  EXPECT_FALSE(BuildFrame(1, QByteArray(36864, 'x'), "k", TPayloadMode::Text));
}

TEST(Fields, JoinAndSplit) {
  EXPECT_EQ(JoinFields({"a", "", "b"}), QByteArray("a\xC0\x80\xC0\x80"
                                                   "b"));
  EXPECT_EQ(JoinFields({"one"}), QByteArray("one"));
  const struct {
    QByteArray plain;
    QStringList fields;
  } cases[] = {
      {"a\xC0\x80\xC0\x80"
       "b",
       {"a", "", "b"}},
      {"a\xC0\x80"
       "b\xC0\x80",
       {"a", "b"}}, // a trailing separator adds no field
      {"\xC0\x80"
       "a",
       {"", "a"}},                            // a leading one gives an empty first field
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}}, // a field with CR or LF arrives as two
      {"a\r\r\nb", {"a", "", "b"}},
      {QByteArray("a\xC0\x80"
                  "b\0c\xC0\x80"
                  "d",
                  8),
       {"a", "b"}}, // a zero byte ends the list
      {"", {}},
      {"caf\xE9\x01x\x1By", {QString::fromUtf8("café\x01x\x1By")}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SplitPlainFields(c.plain), c.fields) << c.plain.toHex().data();
  EXPECT_EQ(SplitFields(EncipherPayload(JoinFields({"x", "y"}), "", TPayloadMode::Text), "",
                        TPayloadMode::Text),
            QStringList({"x", "y"}));
  EXPECT_EQ(SplitSubList("a\x01"
                         "b\x01",
                         kSubList01),
            QStringList({"a", "b", ""}));
  EXPECT_EQ(SplitSubList("", kSubList1B), QStringList()) << "an empty field holds no items";
}

TEST(Receiver, CutsFramesFromArbitraryChunks) {
  const QByteArray one = Frame(0x15, JoinFields({"bob", "hi"}));
  const QByteArray two = Frame(0x16, "");
  Recorder r;
  // Junk ahead of a lower-case marker is dropped; frames keep their order.
  QByteArray lower = one;
  lower.replace(0, 6, "kivora");
  r.receiver.ReceiveChunk("junk" + lower + two.left(8));
  EXPECT_EQ(r.seen, QStringList({"15:bob|hi"}));
  // A chunk of exactly "NO" is the refusal, even mid-frame, and is never appended.
  EXPECT_TRUE(r.receiver.ReceiveChunk("NO"));
  EXPECT_EQ(r.receiver.Buffer().Size(), 8);
  r.receiver.ReceiveChunk(two.mid(8));
  EXPECT_EQ(r.seen, QStringList({"15:bob|hi", "16:"}));
  EXPECT_EQ(r.receiver.Buffer().Size(), 0);
  EXPECT_FALSE(r.receiver.ReceiveChunk("NOT"));
  EXPECT_EQ(r.receiver.Counters().received, quint64(4 + one.size() + two.size() + 2 + 3));
}

TEST(Receiver, HandlesEveryChunkingOfAStream) {
  QByteArray stream;
  QStringList expected;
  for (int i = 0; i < 40; ++i) {
    const QString text = QString("post %1").arg(i);
    stream += Frame(i % 3 == 0 ? 0x80 : 0x15, JoinFields({"n", text}));
    expected.append(QString(i % 3 == 0 ? "80" : "15") + ":n|" + text);
    stream += Frame(0x42, "unknown opcodes are dropped");
  }
  QRandomGenerator rng(7);
  for (int round = 0; round < 20; ++round) {
    Recorder r;
    for (qsizetype at = 0; at < stream.size();) {
      const qsizetype n =
          std::min<qsizetype>(stream.size() - at, 1 + rng.bounded(round < 10 ? 5 : 300));
      r.receiver.ReceiveChunk(stream.mid(at, n));
      at += n;
    }
    EXPECT_EQ(r.seen, expected);
  }
}

TEST(Receiver, BoundedAgainstJunkAndLies) {
  Recorder r;
  QRandomGenerator rng(11);
  QByteArray junk(4096, '\0');
  for (int i = 0; i < 2000; ++i) {
    for (auto &b : junk)
      b = char(rng.bounded(256));
    r.receiver.ReceiveChunk(junk);
    // Without a marker only a possible marker start is kept; with one, at most
    // one largest frame and a chunk.
    ASSERT_LE(r.receiver.Buffer().Size(), 9 + 65535 + junk.size());
  }
  r.receiver.Buffer().Clear();
  r.receiver.ReceiveChunk(QByteArray(100000, 'x'));
  EXPECT_EQ(r.receiver.Buffer().Size(), 5);
  // A marker split over two chunks still starts a frame.
  const QByteArray frame = Frame(0x15, JoinFields({"a", "b"}));
  r.receiver.ReceiveChunk(frame.left(3));
  r.receiver.ReceiveChunk(frame.mid(3));
  EXPECT_EQ(r.seen.last(), "15:a|b");
  // A length that promises more than arrives holds only what came.
  r.receiver.ReceiveChunk(QByteArray("KIVORA\xFF\xFF\x15", 9) + QByteArray(1000, 'z'));
  EXPECT_EQ(r.receiver.Buffer().Size(), 1009);
  // Frames shorter than a header never reach a handler.
  TFrameDispatcher d;
  bool called = false;
  d.SetHandler(0x15, [&](QByteArrayView) { called = true; });
  d.DispatchFrame("KIVORA\x00\x00");
  EXPECT_FALSE(called);
}
