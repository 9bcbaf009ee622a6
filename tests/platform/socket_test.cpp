/*
 * Tests the TCP socket wrappers over loopback. A listener hands each accepted connection over as a
 * TClientSocket, and both ends report connect, close and error through callbacks that a Recorder
 * turns into strings in arrival order. The tests check that these reports come only through the
 * event loop, never from inside Connect or Close, that each close is reported once, and that
 * failed or aborted connects report as expected.
 */
#include "platform/CSocket.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

namespace {

// Keeps events as text in the order they arrive, plus any data a test chooses to collect.
struct Recorder {
  QStringList events;
  QByteArray data;
  void Bind(TClientSocket &socket) {
    socket.OnConnected = [this](int error) {
      // A nonzero error code is recorded as "connected failed".
      events << QStringLiteral("connected %1").arg(error ? "failed" : "ok");
    };
    socket.OnClosed = [this] { events << QStringLiteral("closed"); };
    socket.OnError = [this](int) { events << QStringLiteral("error"); };
  }
};

} // namespace

TEST(TcpSockets, ConnectExchangeAndCloseFromEitherSide) {
  auto listener = CreateTcpListener();
  std::unique_ptr<TClientSocket> server;
  // The listener gives up ownership of each accepted socket; the test keeps the last one.
  listener->OnAccept = [&](std::unique_ptr<TClientSocket> accepted) {
    server = std::move(accepted);
  };
  // Port 0 lets the system choose a free port, and Port reports the one chosen.
  ASSERT_TRUE(listener->Listen(0, QHostAddress::LocalHost));
  ASSERT_NE(listener->Port(), 0);

  auto client = CreateTcpSocket();
  Recorder clientEvents, serverEvents;
  clientEvents.Bind(*client);
  client->OnDataAvailable = [&] { clientEvents.data += client->Read(); };
  client->SetAddress("127.0.0.1");
  client->SetPort(QString::number(listener->Port()));
  client->Connect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->IsConnected() && server; }, 5000));
  EXPECT_EQ(clientEvents.events, QStringList{"connected ok"});
  EXPECT_TRUE(server->IsConnected());
  EXPECT_EQ(server->PeerAddress(), "127.0.0.1");
  // The server side is bound only after it is accepted, so none of its connect events are
  // recorded.
  serverEvents.Bind(*server);
  server->OnDataAvailable = [&] { serverEvents.data += server->Read(); };

  // The two sends may arrive in one read or in two; collecting the data makes the check hold
  // either way.
  client->Send("hello ");
  client->Send("server");
  server->Send("hi");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return serverEvents.data == "hello server" && clientEvents.data == "hi"; }, 5000));

  // A close reports through the event loop, never from inside Close.
  server->Send("last words");
  server->Close();
  EXPECT_TRUE(serverEvents.events.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return clientEvents.events.contains("closed"); }, 5000));
  // Data sent just before Close still reaches the client before the close is reported.
  EXPECT_EQ(clientEvents.data, "hilast words");
  EXPECT_FALSE(client->IsConnected());
  ASSERT_TRUE(QTest::qWaitFor([&] { return serverEvents.events.contains("closed"); }, 5000));
  EXPECT_EQ(serverEvents.events.count("closed"), 1);
  EXPECT_EQ(clientEvents.events.count("closed"), 1);
  client->Send("into the void"); // dropped, no crash
}

TEST(TcpSockets, FailedConnectsReportAFailureThenAClose) {
  auto listener = CreateTcpListener();
  ASSERT_TRUE(listener->Listen(0, QHostAddress::LocalHost));
  const QString port = QString::number(listener->Port());
  listener->Close();
  // Each case must fail: a port that was just closed, the text "http" as the port, and an empty
  // host.
  for (const auto &[host, portText] : {std::pair{QString("127.0.0.1"), port},
                                       {QString("127.0.0.1"), QString("http")},
                                       {QString(""), port}}) {
    auto client = CreateTcpSocket();
    Recorder events;
    events.Bind(*client);
    client->SetAddress(host);
    client->SetPort(portText);
    client->Connect();
    // Connect reports nothing by itself; every event arrives later.
    EXPECT_TRUE(events.events.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.contains("closed"); }, 5000));
    // A failed connect reports exactly a failure and then a close, with no error event.
    EXPECT_EQ(events.events, (QStringList{"connected failed", "closed"}));
  }
}

TEST(TcpSockets, AbortWhileConnectingEndsTheAttemptOnce) {
  auto listener = CreateTcpListener();
  ASSERT_TRUE(listener->Listen(0, QHostAddress::LocalHost));
  auto client = CreateTcpSocket();
  Recorder events;
  events.Bind(*client);
  client->SetAddress("127.0.0.1");
  client->SetPort(QString::number(listener->Port()));
  client->Connect();
  client->Abort();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.events.contains("closed"); }, 5000));
  // The short wait gives any later event a chance to arrive before the check.
  QTest::qWait(10);
  // Aborting before the connect completes gives one close and no connect report.
  EXPECT_EQ(events.events, QStringList{"closed"});
}
