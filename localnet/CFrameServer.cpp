/*
 * Accepts TCP clients, wraps each socket in a TServerConnection whose hooks forward to this
 * server's own hooks, and keeps them in connections_, with signed-in ones also indexed by account
 * name key in byAccount_. A closing connection reaches Bury, which takes it out of the live list
 * and the index, reports OnClosed, and parks it in ended_ until the reap timer frees it. Once
 * Listen succeeds, a sweep timer drops connections that never signed in or fell silent. Close
 * clears every connection's hooks before destroying them.
 */
#include "CFrameServer.h"

#include "common/UText.h"

#include <QTcpSocket>

#include <algorithm>

namespace {
// A connection can outlive its sign-in or idle limit by up to one sweep interval before it is
// dropped.
constexpr int kSweepMs = 5000;
// Ended connections are freed on a later turn of the event loop, never from
// inside their own handlers.
constexpr int kReapMs = 1;
} // namespace

TFrameServer::TFrameServer(TServerRole role, TClock &clock, TConnectionLimits limits)
    : role_(role), clock_(clock), limits_(limits) {
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
  sweep_ = clock_.CreateTimer(kSweepMs, [this] { Sweep(); });
  // One-shot timer: Bury enables it, and its first tick turns it off again and destroys every
  // parked connection.
  reap_ = clock_.CreateTimer(kReapMs, [this] {
    reap_->SetEnabled(false);
    ended_.clear();
  });
}

TFrameServer::~TFrameServer() {
  Close();
}

bool TFrameServer::Listen(const QHostAddress &address, quint16 port, QString *error) {
  // Connections wait in Qt's queue until accepted; keep it large enough for a
  // burst of sign-ins.
  server_.setMaxPendingConnections(1024);
  server_.setListenBacklogSize(1024);
  if (!server_.listen(address, port)) {
    if (error)
      *error = server_.errorString();
    return false;
  }
  // Sweeping runs only while listening; Close turns it off again.
  sweep_->SetEnabled(true);
  return true;
}

quint16 TFrameServer::Port() const {
  return server_.serverPort();
}

void TFrameServer::Close() {
  sweep_->SetEnabled(false);
  server_.close();
  for (auto &connection : connections_) {
    // Hooks are cleared first, so a connection being destroyed cannot reach Bury or the server's
    // hooks while connections_ is being cleared.
    connection->OnClosed = nullptr;
    connection->OnCommand = nullptr;
    connection->OnSignIn = nullptr;
    connection->OnAccountChanged = nullptr;
  }
  connections_.clear();
  ended_.clear();
  byAccount_.clear();
}

std::vector<TServerConnection *> TFrameServer::Connections() const {
  std::vector<TServerConnection *> out;
  for (const auto &connection : connections_)
    if (!connection->Closed())
      out.push_back(connection.get());
  return out;
}

std::vector<TServerConnection *> TFrameServer::ConnectionsOf(const QString &account) const {
  std::vector<TServerConnection *> out;
  const auto it = byAccount_.constFind(NameKey(account));
  if (it != byAccount_.constEnd())
    for (TServerConnection *connection : *it)
      if (!connection->Closed())
        out.push_back(connection);
  return out;
}

void TFrameServer::Accept() {
  while (QTcpSocket *socket = server_.nextPendingConnection()) {
    // Qt makes the pending socket a child of the QTcpServer; detaching it keeps the server from
    // deleting it along with itself.
    socket->setParent(nullptr);
    auto connection = std::make_unique<TServerConnection>(socket, role_, clock_, limits_);
    connection->OnCommand = [this](TServerConnection &c, const TReceivedCommand &command) {
      if (OnCommand)
        OnCommand(c, command);
    };
    connection->OnSignIn = [this](TServerConnection &c, const QStringList &fields) {
      if (OnSignIn)
        OnSignIn(c, fields);
    };
    connection->OnClosed = [this](TServerConnection &c) { Bury(c); };
    // The connection is dropped from the index under its old name, then added back under the new
    // one only if still signed in, so signing off leaves it unindexed.
    connection->OnAccountChanged = [this](TServerConnection &c, const QString &before) {
      Unindex(c, before);
      if (c.SignedIn())
        byAccount_[NameKey(c.Account())].push_back(&c);
    };
    connection->OnLog = [this](const QString &line) {
      if (OnLog)
        OnLog(line);
    };
    connections_.push_back(std::move(connection));
  }
}

void TFrameServer::Bury(TServerConnection &connection) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [&](const auto &c) { return c.get() == &connection; });
  // Not found: the connection was already buried or removed by Close.
  if (it == connections_.end())
    return;
  // Held in ended_ rather than destroyed, because Bury runs inside the connection's own close
  // handler; OnClosed still sees a live object.
  auto owned = std::move(*it);
  connections_.erase(it);
  Unindex(connection, connection.Account());
  if (OnClosed)
    OnClosed(*owned);
  ended_.push_back(std::move(owned));
  reap_->SetEnabled(true);
}

void TFrameServer::Unindex(TServerConnection &connection, const QString &account) {
  if (account.isEmpty())
    return;
  const auto it = byAccount_.find(NameKey(account));
  if (it == byAccount_.end())
    return;
  std::erase(*it, &connection);
  // Empty entries are removed so byAccount_ only holds accounts with connections.
  if (it->empty())
    byAccount_.erase(it);
}

void TFrameServer::Sweep() {
  const std::int64_t now = clock_.TickCount();
  // Iterates a snapshot, so a Drop that leads to Bury erasing from connections_ does not disturb
  // the loop. With signInLimitMs 10000, a connection made at tick 1000 and unsigned at tick 11500
  // is dropped (10500 > 10000); one still within its sign-in time can still be dropped for
  // silence.
  for (TServerConnection *connection : Connections()) {
    if (!connection->SignedIn() && now - connection->ConnectedAt() > limits_.signInLimitMs)
      connection->Drop(QStringLiteral("did not sign in in time"));
    else if (now - connection->LastActivity() > limits_.idleLimitMs)
      connection->Drop(QStringLiteral("fell silent"));
  }
}
