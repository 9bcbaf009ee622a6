#pragma once
// A listener for chat or contact connections: accepts clients, keeps their
// connections, and sweeps out those that never sign in or fall silent.

#include "CServerConnection.h"

#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class TFrameServer {
public:
  TFrameServer(TServerRole role, TClock &clock, TConnectionLimits limits = {});
  ~TFrameServer();
  TFrameServer(const TFrameServer &) = delete;
  TFrameServer &operator=(const TFrameServer &) = delete;

  // Port 0 takes a free port. False (with a reason) when the port cannot be had.
  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 Port() const;
  void Close();

  // Live connections, in order of acceptance.
  std::vector<TServerConnection *> Connections() const;
  // Live signed-in connections of an account (name compared without case).
  std::vector<TServerConnection *> ConnectionsOf(const QString &account) const;

  std::function<void(TServerConnection &, const TReceivedCommand &)> OnCommand;
  std::function<void(TServerConnection &, const QStringList &fields)> OnSignIn;
  std::function<void(TServerConnection &)> OnClosed;
  std::function<void(const QString &)> OnLog;

private:
  void Accept();
  void Sweep();
  void Bury(TServerConnection &connection);
  void Unindex(TServerConnection &connection, const QString &account);

  TServerRole role_;
  TClock &clock_;
  TConnectionLimits limits_;
  QTcpServer server_;
  std::vector<std::unique_ptr<TServerConnection>> connections_;
  std::vector<std::unique_ptr<TServerConnection>> ended_;
  // Signed-in connections by account name key: rooms look members up often.
  QHash<QString, std::vector<TServerConnection *>> byAccount_;
  std::unique_ptr<TTimer> sweep_;
  std::unique_ptr<TTimer> reap_;
};
