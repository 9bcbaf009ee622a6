/*
 * Sends one HTTP GET per call over a client socket and turns the reply into a typed result for the
 * method that was called. Use SetServer, then Call. Socket events then drive the call:
 * SocketConnected sends the request, SocketData collects bytes, and SocketClosed finishes through
 * Complete. Complete decodes the reply with DecodeRPCReply, and RaiseResult parses it by method
 * name. The per-call fields (reply_, method_, argument_, aborted_, transportFailed_ and active_)
 * are reset by each Call, so only one call can be in flight at a time.
 */
#include "protocol/CKivoraRPC.h"

#include "common/UText.h"
#include "protocol/UFrame.h"

#include <botan/hash.h>
#include <botan/hex.h>

namespace {

// Botan's hex_encode with false gives lowercase hex.
QString Sha1Hex(const QByteArray &bytes) {
  auto sha1 = Botan::HashFunction::create_or_throw("SHA-1");
  sha1->update(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  return QString::fromStdString(Botan::hex_encode(sha1->final(), false));
}

// Only Status is set; every item list keeps its default, empty value.
template <typename Result> Result Empty(TKivoraRPCStatus status) {
  Result result;
  result.Status = status;
  return result;
}

} // namespace

// Inverts every bit, so 0x31 becomes 0xCE and applying it twice gives back the input; an empty
// view gives an empty array.
QByteArray ComplementBytes(QByteArrayView bytes) {
  QByteArray out(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
  return out;
}

// The header ends at the first blank line; if there is none, the whole reply counts as body. For
// "…\r\n\r\n1\r\nXY", the body is the complement of "XY". Status precedence is Aborted, then
// TransportFailed, then Refused. The "-1" test runs on the complemented bytes.
TKivoraRPCReply DecodeRPCReply(QByteArrayView reply, bool aborted, bool transportFailed) {
  const qsizetype headerEnd = reply.indexOf(QByteArrayView("\r\n\r\n"));
  QByteArrayView body = headerEnd >= 0 ? reply.sliced(headerEnd + 4) : reply;
  bool failed = transportFailed;
  if (body.startsWith(QByteArrayView("1\r\n")))
    body = body.sliced(3);
  else
    failed = true;
  TKivoraRPCReply out{TKivoraRPCStatus::Success, ComplementBytes(body)};
  if (aborted)
    out.Status = TKivoraRPCStatus::Aborted;
  else if (failed)
    out.Status = TKivoraRPCStatus::TransportFailed;
  else if (TrimControls(out.Body) == QByteArrayView("-1"))
    out.Status = TKivoraRPCStatus::Refused;
  return out;
}

// needed is the minimum field count. With needed 4, a line of three fields is dropped, and so is
// any line whose first field is blank after trimming.
std::vector<QStringList> RPCItemLines(QByteArrayView body, int needed) {
  std::vector<QStringList> lines;
  // Lines first (separators are not line ends yet), then each line's fields.
  for (const QByteArrayView line : CutLines(body, false)) {
    QStringList fields = SplitPlainFields(line);
    if (fields.size() >= needed && !TrimControls(fields[0]).isEmpty())
      lines.push_back(std::move(fields));
  }
  return lines;
}

// For method "m", argument "a" and host "h", this gives "GET /rpcn/m/a HTTP/1.1" plus the headers.
// Only get_tutorial_feed leaves out the argument segment. "Connection: close" asks the server to
// end the reply by closing, and that close is the point where SocketClosed completes the call.
QByteArray BuildRPCRequest(const QString &method, const QString &argument, const QString &host) {
  QByteArray path = "/rpcn/" + ToWire(method);
  if (method != QLatin1String("get_tutorial_feed"))
    path += "/" + ToWire(argument);
  return "GET " + path + " HTTP/1.1\r\nHost: " + ToWire(host) + "\r\nConnection: close\r\n\r\n";
}

// The name is lowercased before both hashes. The second hash covers that name followed directly by
// the password, with no separator between them.
QString MakeWebCredential(const QString &userName, const QString &password) {
  const QByteArray name = ToWire(userName.toLower());
  return (Sha1Hex(name) + QLatin1Char('/') + Sha1Hex(name + ToWire(password))).toLower();
}

// The timer starts with interval 0; each Call sets the real interval.
TKivoraRPC::TKivoraRPC(std::unique_ptr<TClientSocket> socket, TClock &clock)
    : socket_(std::move(socket)), timeout_(clock.CreateTimer(0, [this] { TimeoutFired(); })) {
  socket_->OnConnected = [this](int error) { SocketConnected(error); };
  socket_->OnDataAvailable = [this] { SocketData(); };
  socket_->OnClosed = [this] { SocketClosed(); };
  socket_->OnError = [this](int) { transportFailed_ = true; };
}

// Callbacks are detached before the abort, so no socket handler runs on this object during
// destruction.
TKivoraRPC::~TKivoraRPC() {
  socket_->Unhook();
  socket_->Abort();
}

// "host:8080" splits into host and port. "host", "host:0", "host:abc", "host:99999" and ":80" are
// all kept whole as the host, with port 80.
void TKivoraRPC::SetServer(const QString &hostAndPort) {
  const qsizetype colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const int port = colon > 0 ? hostAndPort.mid(colon + 1).toInt(&ok) : 0;
  if (ok && port > 0 && port < 65536) {
    host_ = hostAndPort.left(colon);
    port_ = QString::number(port);
  } else {
    host_ = hostAndPort;
    port_ = QStringLiteral("80");
  }
}

// Any reply from an earlier call is discarded. The timer is disabled before its interval changes
// and is only re-enabled when timeoutSeconds_ is above 0, so 0 means no timeout.
void TKivoraRPC::Call(const QString &method, const QString &argument) {
  aborted_ = false;
  transportFailed_ = false;
  active_ = true;
  reply_.clear();
  method_ = method;
  argument_ = argument;
  timeout_->SetEnabled(false);
  timeout_->SetInterval(timeoutSeconds_ * 1000);
  timeout_->SetEnabled(timeoutSeconds_ > 0);
  socket_->SetAddress(host_);
  socket_->SetPort(port_);
  socket_->Connect();
}

void TKivoraRPC::SocketConnected(int error) {
  if (error != 0) {
    transportFailed_ = true;
    return; // OnClosed follows and completes the call
  }
  socket_->Send(BuildRPCRequest(method_, argument_, host_));
}

void TKivoraRPC::SocketData() {
  reply_ += socket_->Read();
  // A reply larger than kMaxReplyBytes marks the call failed and drops the connection.
  if (reply_.size() > kMaxReplyBytes) {
    transportFailed_ = true;
    socket_->Abort();
  }
}

void TKivoraRPC::SocketClosed() {
  // A close that arrives with no call active is ignored, so each call completes at most once.
  if (active_)
    Complete();
}

void TKivoraRPC::TimeoutFired() {
  timeout_->SetEnabled(false);
  // Because aborted_ outranks every other status, a timed-out call reports nothing.
  aborted_ = true;
  socket_->Abort();
}

void TKivoraRPC::Complete() {
  // active_ is cleared first so that a later close event cannot complete the call a second time.
  active_ = false;
  timeout_->SetEnabled(false);
  if (!aborted_ && !transportFailed_)
    reply_ += socket_->Read(); // what arrived together with the close
  const QByteArray reply = std::exchange(reply_, QByteArray());
  const TKivoraRPCReply decoded = DecodeRPCReply(reply, aborted_, transportFailed_);
  // Aborted and Refused calls raise nothing. A transport failure raises with an empty body so the
  // listener still learns of it.
  switch (decoded.Status) {
  case TKivoraRPCStatus::Success:
    // A body of "0" means there is nothing to report.
    if (TrimControls(decoded.Body) != QByteArrayView("0"))
      RaiseResult(decoded.Status, decoded.Body);
    break;
  case TKivoraRPCStatus::TransportFailed:
    RaiseResult(decoded.Status, {});
    break;
  case TKivoraRPCStatus::Aborted:
  case TKivoraRPCStatus::Refused:
    break;
  }
}

// Results are dispatched by method_, and methods not listed here get the raw body through
// OnResult. When status is not Success, the typed results carry only the status.
void TKivoraRPC::RaiseResult(TKivoraRPCStatus status, const QByteArray &body) {
  const bool ok = status == TKivoraRPCStatus::Success;
  if (method_ == QLatin1String("get_contact_list")) {
    auto result = Empty<TKivoraRPCBuddyResult>(status);
    if (ok)
      for (const QStringList &f : RPCItemLines(body, 4)) {
        // The third field sets Online. Picture id and kind are only read when the contact is
        // online and the line has at least six fields.
        TKivoraRPCBuddyItem item{f[0], f[1], ReadFlag(f[2]), f[3], {}, {}};
        if (item.Online && f.size() >= 6) {
          item.PictureId = f[4];
          item.PictureKind = f[5];
        }
        result.Items.push_back(std::move(item));
      }
    if (OnContactListResult)
      OnContactListResult(*this, result);
  } else if (method_ == QLatin1String("get_status_history") ||
             method_ == QLatin1String("get_offline_pms")) {
    std::vector<TKivoraRPCTripleItem> items;
    if (ok)
      for (const QStringList &f : RPCItemLines(body, 3))
        items.push_back({f[0], f[1], f[2]});
    if (method_ == QLatin1String("get_status_history")) {
      auto result = Empty<TKivoraRPCStatusResult>(status);
      result.Items = std::move(items);
      if (OnStatusHistoryResult)
        OnStatusHistoryResult(*this, result);
    } else {
      auto result = Empty<TKivoraRPCOfflinePMResult>(status);
      result.Items = std::move(items);
      if (OnOfflinePMResult)
        OnOfflinePMResult(*this, result);
    }
  } else if (method_ == QLatin1String("get_offline_requests")) {
    auto result = Empty<TKivoraRPCRequestResult>(status);
    if (ok)
      for (const QStringList &f : RPCItemLines(body, 2))
        result.Items.push_back({f[0], f[1]});
    if (OnOfflineRequestsResult)
      OnOfflineRequestsResult(*this, result);
  } else if (method_ == QLatin1String("get_offline_denials")) {
    auto result = Empty<TKivoraRPCDenialResult>(status);
    if (ok)
      for (const QStringList &f : RPCItemLines(body, 1))
        result.Items.push_back(f[0]);
    if (OnOfflineDenialsResult)
      OnOfflineDenialsResult(*this, result);
  } else if (method_ == QLatin1String("get_tutorial_feed")) {
    auto result = Empty<TKivoraRPCTutorialResult>(status);
    if (ok)
      for (const QStringList &f : RPCItemLines(body, 2))
        result.Items.push_back({f[0], f[1]});
    if (OnTutorialResult)
      OnTutorialResult(*this, result);
  } else {
    auto result = Empty<TKivoraRPCResult>(status);
    result.Body = body;
    if (OnResult)
      OnResult(*this, result);
  }
}
