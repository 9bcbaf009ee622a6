#pragma once
// TKivoraRPC: one remote procedure call on the network's web server at a time.
// It writes a fixed GET request over a plain TCP connection, collects the reply
// until the server closes, unscrambles the body (every byte complemented) and
// raises the result event of the method that was called.

#include "platform/CClock.h"
#include "platform/CSocket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// 1 aborted by the time-out, 2 transport failure or missing success prefix,
// 3 the server answered "-1", 4 success.
enum class TKivoraRPCStatus { Aborted = 1, TransportFailed = 2, Refused = 3, Success = 4 };

struct TKivoraRPCBuddyItem {
  QString UserName;
  QString Status;
  bool Online = false;
  QString LastOnline; // days since 30 December 1899, UTC, as the server wrote them
  QString PictureId;  // only for online contacts whose line carries a picture
  QString PictureKind;
};

struct TKivoraRPCBuddyResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<TKivoraRPCBuddyItem> Items;
};

// Status history and offline messages: the line's fields 0, 1 and 2.
struct TKivoraRPCTripleItem {
  QString Field0, Field1, Field2;
};
struct TKivoraRPCStatusResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<TKivoraRPCTripleItem> Items;
};
struct TKivoraRPCOfflinePMResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<TKivoraRPCTripleItem> Items;
};

struct TKivoraRPCRequestItem {
  QString UserName;
  QString Message;
};
struct TKivoraRPCRequestResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<TKivoraRPCRequestItem> Items;
};

struct TKivoraRPCDenialResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<QString> Items; // user names
};

struct TKivoraRPCTutorialItem {
  QString Field0, Field1;
};
struct TKivoraRPCTutorialResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  std::vector<TKivoraRPCTutorialItem> Items;
};

// Any other method: the unscrambled body.
struct TKivoraRPCResult {
  TKivoraRPCStatus Status = TKivoraRPCStatus::TransportFailed;
  QByteArray Body;
};

// A reply taken apart: its status and the unscrambled body.
struct TKivoraRPCReply {
  TKivoraRPCStatus Status;
  QByteArray Body;
};

// Removes the headers, checks the success prefix "1" CR LF, complements the body
// and decides the status.
TKivoraRPCReply DecodeRPCReply(QByteArrayView reply, bool aborted, bool transportFailed);
// The body's lines cut into fields; lines with fewer than `needed` fields or an
// empty (after trimming) field 0 are skipped.
std::vector<QStringList> RPCItemLines(QByteArrayView body, int needed);
// The scrambling both ways: every byte complemented.
QByteArray ComplementBytes(QByteArrayView bytes);
// The request the call writes, lines ended by CR LF.
QByteArray BuildRPCRequest(const QString &method, const QString &argument, const QString &host);
// The credential argument of "get_contact_list": SHA-1 of the lower-cased name in
// hexadecimal, "/", SHA-1 of the lower-cased name followed by the password.
// Password-equivalent: never log it.
QString MakeWebCredential(const QString &userName, const QString &password);

class TKivoraRPC {
public:
  // A reply larger than this ends the call as a transport failure, so a server
  // that streams for ever cannot exhaust memory.
  static constexpr qsizetype kMaxReplyBytes = 8 * 1024 * 1024;

  TKivoraRPC(std::unique_ptr<TClientSocket> socket, TClock &clock);
  ~TKivoraRPC();

  // The web server, "host" or "host:port" (port 80 when none is given).
  void SetServer(const QString &hostAndPort);
  // Seconds until a call is aborted; 0 (the default) waits for ever.
  void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }

  void Call(const QString &method, const QString &argument = QString());

  std::function<void(TKivoraRPC &, const TKivoraRPCBuddyResult &)> OnContactListResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCStatusResult &)> OnStatusHistoryResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCRequestResult &)> OnOfflineRequestsResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCDenialResult &)> OnOfflineDenialsResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCOfflinePMResult &)> OnOfflinePMResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCTutorialResult &)> OnTutorialResult;
  std::function<void(TKivoraRPC &, const TKivoraRPCResult &)> OnResult;

private:
  void SocketConnected(int error);
  void SocketData();
  void SocketClosed();
  void TimeoutFired();
  void Complete();
  void RaiseResult(TKivoraRPCStatus status, const QByteArray &body);

  std::unique_ptr<TClientSocket> socket_;
  std::unique_ptr<TTimer> timeout_;
  QString host_ = QStringLiteral("127.0.0.1");
  QString port_ = QStringLiteral("80");
  int timeoutSeconds_ = 0;
  QString method_;
  QString argument_;
  QByteArray reply_;
  bool aborted_ = false;
  bool transportFailed_ = false;
  bool active_ = false;
};
