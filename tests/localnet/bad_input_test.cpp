// Misbehaving connections are dropped without disturbing the others.

#include "RawClient.h"

#include <gtest/gtest.h>

namespace {

// Four misbehaving connections run beside a signed-in alice: a megabyte with no frame in it, one
// frame whose payload is 0xFFFF bytes long, 200 pings after a key exchange, and a command on the
// contact port sent before any key exchange.
TEST(LocalNetBadInput, GarbageOversizeFramesAndFloodsEndOnlyTheirOwnConnection) {
  TLocalNetFixture f;
  TConnectionLimits limits;
  limits.frameBurst = 50;
  limits.byteBurst = 256 * 1024;
  // The fixture constructor already started the network with default limits, so these limits take
  // effect only through Restart.
  f.Restart(limits);
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);

  TRawClient garbage, oversize, frames, early;
  ASSERT_TRUE(garbage.Connect(f.net->ChatPort()));
  ASSERT_TRUE(oversize.Connect(f.net->ChatPort()));
  ASSERT_TRUE(frames.Connect(f.net->ChatPort()));
  ASSERT_TRUE(early.Connect(f.net->ContactPort()));

  garbage.SendRaw(QByteArray(1024 * 1024, 'x'));
  QByteArray big = "KIVORA\xFF\xFF\x15";
  big += QByteArray(0xFFFF, 'y');
  oversize.SendRaw(big);
  // The handshake comes first so that the 200 pings carry a session key; 200 is four times the
  // frameBurst of 50.
  ASSERT_TRUE(frames.Handshake());
  for (int i = 0; i < 200; ++i)
    frames.Send(0x30, {});
  // Commands before the key exchange or before sign-in do nothing.
  early.SendRaw(*BuildFrame(0x55, JoinFields({QStringLiteral("bob")}), {}, TPayloadMode::Text));

  EXPECT_TRUE(garbage.WaitClosed());
  EXPECT_TRUE(oversize.WaitClosed());
  EXPECT_TRUE(frames.WaitClosed());
  // The early connection stays open and bob gets no request: the command is ignored, not punished.
  EXPECT_TRUE(early.Connected());
  EXPECT_TRUE(f.net->Store().RequestsTo(QStringLiteral("bob")).isEmpty());

  alice->Send(0x52, {});
  EXPECT_TRUE(alice->WaitFor(0x52)) << "a well-behaved connection was disturbed";
}

TEST(LocalNetBadInput, AccountsFileIsKeptToItsOwner) {
  TLocalNetFixture f;
  const QFile::Permissions permissions =
      QFile::permissions(f.dir.filePath(QStringLiteral("accounts.ini")));
  EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther));
  QFile state(f.dir.filePath(QStringLiteral("state.json")));
  // state.json is opened only after Stop, the point by which the test expects the state to be on
  // disk.
  f.net->Stop();
  ASSERT_TRUE(state.open(QIODevice::ReadOnly));
  EXPECT_FALSE(state.readAll().contains("alice-pw"));
  EXPECT_FALSE(state.permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

} // namespace
