// SIGTERM and SIGINT reach the event loop as an event.

#include "platform/CTermination.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(Termination, SignalsArriveOnTheEventLoop) {
  TTermination termination;
  QList<int> received;
  termination.OnTerminate = [&](int signal) { received << signal; };
  std::raise(SIGTERM);
  // std::raise runs the handler at once, yet the callback has not run: the signal is passed on
  // through the event loop.
  EXPECT_TRUE(received.isEmpty()) << "never inside the signal handler";
  // qWaitFor spins the event loop, which delivers the signal; the second one arrives after the
  // first, in order.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 2000));
  std::raise(SIGINT);
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 2000));
  EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
}

} // namespace
