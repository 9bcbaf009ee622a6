#include "protocol/USideFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(SideFrame, BuildsMarkerLengthTypeAndMaskedPayload) {
  // "Bob" = 42 6F 62, each combined with A5.
  EXPECT_EQ(BuildSideFrame("MVV3P2", 0x11, "Bob", 0xA5), QByteArray::fromHex("4d5656335032"
                                                                             "0003"
                                                                             "11"
                                                                             "e7cac7"));
  EXPECT_EQ(BuildSideFrame("MVV3P2", 0x12, "", 0xA5), QByteArray::fromHex("4d5656335032"
                                                                          "0000"
                                                                          "12"));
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
  buffer.AppendReceived(stream.first(8));
  EXPECT_FALSE(buffer.ExtractFrame());
  buffer.AppendReceived(stream.mid(8, 7));
  EXPECT_FALSE(buffer.ExtractFrame());
  buffer.AppendReceived(stream.mid(15));
  const auto a = buffer.ExtractFrame();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, 0x11);
  EXPECT_EQ(a->payload, "Bob");
  const auto b = buffer.ExtractFrame();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->type, 0x18);
  EXPECT_TRUE(b->payload.isEmpty());
  EXPECT_FALSE(buffer.ExtractFrame());
}

TEST(SideFrame, BufferWithoutMarkerKeepsOnlyAPossibleMarkerStart) {
  TSideFrameBuffer buffer("MVV3P2", 0xA5);
  buffer.AppendReceived(QByteArray(100000, 'z') + "MVV3");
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

} // namespace
