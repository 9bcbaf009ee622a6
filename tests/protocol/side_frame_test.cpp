/*
 * Tests side frames. BuildSideFrame writes a marker, a two-byte length, a type byte and the
 * payload masked with a key byte. TSideFrameBuffer reverses this over a byte stream that may carry
 * junk and split frames across reads. Receive also drops a read that holds the greeting banner and
 * asks the caller before handing over each frame.
 */
#include "protocol/USideFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(SideFrame, BuildsMarkerLengthTypeAndMaskedPayload) {
  // "Bob" = 42 6F 62, each combined with A5.
  EXPECT_EQ(BuildSideFrame("MVV3P2", 0x11, "Bob", 0xA5), QByteArray::fromHex("4d5656335032"
                                                                             "0003"
                                                                             "11"
                                                                             "e7cac7"));
  // An empty payload gives a length of zero, and the frame ends after the type byte.
  EXPECT_EQ(BuildSideFrame("MVV3P2", 0x12, "", 0xA5), QByteArray::fromHex("4d5656335032"
                                                                          "0000"
                                                                          "12"));
  // 65536 bytes do not fit the two-byte length, so no frame is built.
  EXPECT_FALSE(BuildSideFrame("MVV3P2", 0x13, QByteArray(65536, 'x'), 0xA5));
  EXPECT_FALSE(BuildSideFrame("MVV3", 0x13, "x", 0xA5));
}

TEST(SideFrame, BufferFindsFramesAcrossReadsAndDropsGarbage) {
  TSideFrameBuffer buffer("MVV3P2", 0xA5);
  const QByteArray first = QByteArray::fromHex("4d5656335032"
                                               "0003"
                                               "11"
                                               "e7cac7");
  const QByteArray second = QByteArray::fromHex("4d5656335032"
                                                "0000"
                                                "18");
  const QByteArray stream = "junk" + first + second;
  // The first read holds the junk and four marker bytes. The second brings the buffer to 15 bytes,
  // one payload byte short, so neither read yields a frame.
  buffer.AppendReceived(stream.first(8));
  EXPECT_FALSE(buffer.ExtractFrame());
  buffer.AppendReceived(stream.mid(8, 7));
  EXPECT_FALSE(buffer.ExtractFrame());
  buffer.AppendReceived(stream.mid(15));
  const auto a = buffer.ExtractFrame();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, 0x11);
  EXPECT_EQ(a->payload, "Bob");
  // The second frame comes from the same buffer without another read; the junk before the first
  // frame was dropped.
  const auto b = buffer.ExtractFrame();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->type, 0x18);
  EXPECT_TRUE(b->payload.isEmpty());
  EXPECT_FALSE(buffer.ExtractFrame());
}

TEST(SideFrame, BufferWithoutMarkerKeepsOnlyAPossibleMarkerStart) {
  TSideFrameBuffer buffer("MVV3P2", 0xA5);
  buffer.AppendReceived(QByteArray(100000, 'z') + "MVV3");
  // Of 100004 bytes only five are kept, one fewer than the six-byte marker, since a marker could
  // still begin within them.
  EXPECT_EQ(buffer.Size(), 5);
  buffer.AppendReceived(QByteArray::fromHex("5032"
                                            "0000"
                                            "10"));
  const auto frame = buffer.ExtractFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, 0x10);
}

TEST(SideFrame, ListPayloadLines) {
  EXPECT_EQ(SideFrameLines("a\xC0\x80"
                           "b"),
            (QStringList{"a", "b"}));
  EXPECT_TRUE(SideFrameLines("").isEmpty());
}

TEST(SideFrame, ReceiveDropsTheBannerAndStopsWhenTheReaderIsDone) {
  const QByteArray bob = QByteArray::fromHex("4d5656335032"
                                             "0003"
                                             "11"
                                             "e7cac7");
  const QByteArray empty = QByteArray::fromHex("4d5656335032"
                                               "0000"
                                               "18");
  TSideFrameBuffer buffer("MVV3P2", 0xA5);
  QList<int> types;
  const auto collect = [&types](const TSideFrame &frame) { types << frame.type; };
  const auto always = [] { return true; };

  // A read that holds the greeting carries no frame, even one beside it.
  EXPECT_FALSE(buffer.Receive("Welcome to ICS" + bob, always, collect));
  EXPECT_TRUE(types.isEmpty());
  // The whole read was dropped, the frame beside the banner included.
  EXPECT_EQ(buffer.Size(), 0);

  // Two frames in one read: the reader asks before each; once it is done
  // (its connection ended) the second frame stays unread.
  bool open = true;
  EXPECT_TRUE(buffer.Receive(
      bob + empty, [&open] { return open; },
      [&](const TSideFrame &frame) {
        collect(frame);
        open = false;
      }));
  EXPECT_EQ(types, QList<int>{0x11});
  // The unread frame stays buffered: 6 marker, 2 length and 1 type bytes, with no payload.
  EXPECT_EQ(buffer.Size(), 9);

  // A frame cut between reads comes whole with the second.
  types.clear();
  buffer.Clear();
  // Five bytes are only part of the marker, so there is no frame yet, but the read still succeeds.
  EXPECT_TRUE(buffer.Receive(bob.first(5), always, collect));
  EXPECT_TRUE(types.isEmpty());
  EXPECT_TRUE(buffer.Receive(bob.mid(5) + empty, always, collect));
  EXPECT_EQ(types, (QList<int>{0x11, 0x18}));
}

} // namespace
