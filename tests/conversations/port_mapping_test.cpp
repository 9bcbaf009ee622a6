// The call port on the router: only when wanted, renewed every hour, removed
// at exit; and which chat server hosts count as this machine.
#include "conversations/CCallPortMapping.h"
#include "support/CVirtualClock.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

class TFakePortMapper : public TPortMapper {
public:
  void Map(std::uint16_t port, const QString &, std::function<void(bool)> done) override {
    maps << port;
    done(answer);
  }
  void Unmap() override { ++unmaps; }
  QList<int> maps;
  int unmaps = 0;
  bool answer = true;
};

TEST(CallPortMapping, LoopbackHosts) {
  const struct {
    const char *host;
    bool loopback;
  } cases[] = {{"localhost", true},     {"LocalHost", true}, {"127.0.0.1", true},
               {"127.8.9.10", true},    {"::1", true},       {"192.168.1.2", false},
               {"chat.example", false}, {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(CallPortMapping, OnlyWhenWantedAndRenewedHourly) {
  TVirtualClock clock;
  TFakePortMapper mapper;
  TCallPortMapping mapping(clock, mapper);
  bool wanted = false;
  mapping.Wanted = [&] { return wanted; };
  mapping.Start(32100);
  clock.Advance(TCallPortMapping::kRenewMs);
  EXPECT_TRUE(mapper.maps.isEmpty());
  mapping.Stop();
  EXPECT_EQ(mapper.unmaps, 0);

  wanted = true;
  mapping.Start(32100);
  mapping.Start(32100); // a second sign-in within the hour maps nothing new
  EXPECT_EQ(mapper.maps, QList<int>{32100});
  clock.Advance(TCallPortMapping::kRenewMs - 1);
  EXPECT_EQ(mapper.maps.size(), 1);
  clock.Advance(1);
  EXPECT_EQ(mapper.maps, (QList<int>{32100, 32100}));
  mapping.Stop();
  EXPECT_EQ(mapper.unmaps, 1);
  clock.Advance(TCallPortMapping::kRenewMs);
  EXPECT_EQ(mapper.maps.size(), 2);
}

} // namespace
