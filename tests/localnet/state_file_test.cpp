// The state file: written whole, at most once a second and at exit, so a burst
// of changes never holds up the network.

#include "RawClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t kSetStatus = 0x31;

// alice's status as the state file holds it; "<no file>" before the first write.
std::string WrittenStatus(const TLocalNetFixture &f) {
  QFile file(f.dir.filePath(QStringLiteral("state.json")));
  if (!file.open(QIODevice::ReadOnly))
    return "<no file>";
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  return root.value(QLatin1String("status"))
      .toObject()
      .value(QLatin1String("alice"))
      .toString()
      .toStdString();
}

// Sends a status and waits until the server has taken it.
void SetStatus(TLocalNetFixture &f, TRawClient &client, const QString &status) {
  client.Send(kSetStatus, {status});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return f.net->Store().Status(QStringLiteral("alice")) == status; }, 3000));
}

TEST(LocalNetState, ABurstOfChangesIsWrittenOnceASecondAndAtExit) {
  TLocalNetFixture f;
  TVirtualClock &clock = f.UseVirtualClock();
  QFile::remove(f.dir.filePath(QStringLiteral("state.json"))); // the first start's exit
  auto alice = f.Contact(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);

  // 45 changes within the first second (at 0 ms to 990 ms): nothing is written.
  for (int i = 1; i <= 45; ++i) {
    SetStatus(f, *alice, QStringLiteral("status %1").arg(i));
    EXPECT_EQ(WrittenStatus(f), "<no file>") << "after change " << i;
    if (i % 5 == 0)
      clock.Advance(110);
  }
  // At 1000 ms the last of them is written.
  clock.Advance(10);
  EXPECT_EQ(WrittenStatus(f), "status 45");

  // The next change waits for the next second.
  SetStatus(f, *alice, QStringLiteral("status 46"));
  clock.Advance(999);
  EXPECT_EQ(WrittenStatus(f), "status 45");
  clock.Advance(1);
  EXPECT_EQ(WrittenStatus(f), "status 46");

  // Nothing changed: nothing more falls due; the state is written at exit.
  clock.Advance(5000);
  SetStatus(f, *alice, QStringLiteral("status 47"));
  f.net->Stop();
  EXPECT_EQ(WrittenStatus(f), "status 47");
}

} // namespace
