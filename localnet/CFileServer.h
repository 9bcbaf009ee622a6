#pragma once
// The file server: pairs a sender's and a receiver's connection by their names
// and relays the file between them. Both sign in with the account's password
// and only for an offer the receiver accepted on the chat server. The
// receiver's FileStart lets the sender begin (FileGo); the sender's raw bytes
// go on to the receiver, never more than the offered size; each FileAck of the
// receiver grants the sender one more block (FileNext), so at most `window`
// blocks are unacknowledged. FileDone or FileAbort from either side, or either
// connection closing, ends both with FileEnded.

#include "CSideListener.h"
#include "protocol/USideFrame.h"

#include <QHash>
#include <QHostAddress>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TLocalFileServer {
public:
  // Whether a name and password sign in.
  std::function<bool(const QString &name, const QString &password)> CheckPassword;
  // The size of the offer sender -> receiver once the receiver accepted it.
  std::function<std::optional<std::int64_t>(const QString &sender, const QString &receiver)>
      AcceptedOffer;
  // Whether an account takes files only to discard them (the demo account):
  // the server stands in as its receiver.
  std::function<bool(const QString &account)> IsSink;
  // What an account offers from the server itself (the demo account's
  // small file): the server stands in as its sender and writes these bytes,
  // cut to the offered size, once the receiver starts. Nothing: a client
  // sends.
  std::function<std::optional<QByteArray>(const QString &sender, const QString &receiver)>
      SourceBytes;
  // A transfer is over (finished or not): the offer is used up.
  std::function<void(const QString &sender, const QString &receiver)> OnTransferEnded;
  std::function<void(const QString &)> OnLog;

  TLocalFileServer(TClock &clock, int window = 1, TSideLimits limits = {},
                   std::uint8_t mask = kDefaultSideMask);
  ~TLocalFileServer();
  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 Port() const { return listener_.Port(); }
  void Close();
  // Scripting: sends a frame to the connections of this account.
  bool SendToAccount(const QString &account, std::uint8_t type, QByteArrayView payload);

private:
  struct TPeer;
  struct TPair;
  void Read(TPeer &peer);
  // The receiver took bytes: a sender held back may read on.
  void Written(TPeer &peer);
  void Frame(TPeer &peer, const TSideFrame &frame);
  void Relay(TPeer &sender, QByteArray bytes);
  void SendFrame(TPeer &peer, std::uint8_t type, QByteArrayView payload = {});
  void End(TPair &pair);
  void Dropped(TPeer &peer);
  TPair *PairOf(const TPeer &peer);

  int window_;
  std::uint8_t mask_;
  TSideListener listener_;
  QHash<QString, std::shared_ptr<TPair>> pairs_; // "sender\nreceiver", name keys
};
