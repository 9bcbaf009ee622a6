#pragma once
// What every role of the local network shares: the options, the clock, the
// store of accounts and its delayed write, the log, and the chat and contact
// servers' connections by account, through which any role reaches a
// signed-in client. The roles (web, chat, contacts, rooms, voice, video,
// files, the demo account) each hold this and nothing of one another; what
// one role needs of another reaches it through hooks its owner sets.

#include "CFrameServer.h"
#include "CLocalNetOptions.h"
#include "CLocalNetStore.h"
#include "CSideListener.h"
#include "platform/CClock.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLocalNetContext {
public:
  TLocalNetContext(TLocalNetOptions options, TClock &clock);
  ~TLocalNetContext();
  TLocalNetContext(const TLocalNetContext &) = delete;
  TLocalNetContext &operator=(const TLocalNetContext &) = delete;

  TLocalNetOptions options;
  TClock &clock;
  TLocalNetStore store;
  TFrameServer chat;
  TFrameServer contact;
  // Set while the network runs: when it started, by the tick clock and by date.
  bool started = false;
  std::int64_t startTick = 0;
  QDate startDate;

  // Where the log lines go (the owner passes them on).
  std::function<void(const QString &)> OnLog;
  void Log(const QString &line) const;

  // The state changed: it is written at most once a second (kStateWriteMs
  // after the first change since the last write) and at Stop, whole or not at
  // all, so a burst of changes costs one write.
  void SaveState();
  void WriteState();

  // The address clients are told to use (the listen address, or loopback
  // when listening on every address).
  QString ClientHost() const;
  // What the voice, video and file servers hold each connection to.
  TSideLimits SideLimits() const;

  // Sends a chat-server message to every chat connection of an account.
  void SendChat(const QString &account, std::uint8_t opcode, const QStringList &fields);
  bool OnChat(const QString &account) const { return !chat.ConnectionsOf(account).empty(); }
  // The contacts who see an account's presence: those kept by both sides.
  QStringList Watchers(const QString &account) const;
  // A newer sign-in of the same account ends these, telling them why.
  static void EndOlderConnections(const std::vector<TServerConnection *> &older,
                                  std::uint8_t loggedInElsewhere);

  // A server time as the wire writes it: days with six decimals.
  static QString DaysText(double days);
  // Names and texts from clients may hold control characters; log lines do not.
  static QString Printable(const QString &text);

private:
  std::unique_ptr<TTimer> stateWrite_; // running while a change waits to be written
};
