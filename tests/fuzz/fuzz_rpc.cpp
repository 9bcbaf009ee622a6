// Fuzz target of the web-procedure replies: TKivoraRPC calls one of the
// methods, the server answers with the fuzzer's bytes in chunks and closes.

#include "protocol/CKivoraRPC.h"

#include "fuzz_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const QString kMethods[] = {
      QStringLiteral("get_contact_list"),     QStringLiteral("get_status_history"),
      QStringLiteral("get_offline_requests"), QStringLiteral("get_offline_denials"),
      QStringLiteral("get_offline_pms"),      QStringLiteral("get_tutorial_feed"),
      QStringLiteral("other_method")};
  fuzz::TInput in(data, size);
  const std::uint8_t choice = in.Byte();
  const QString &method = kMethods[choice % std::size(kMethods)];
  const qsizetype chunk = 1 + in.Byte();
  const QByteArrayView reply = in.Rest();

  fuzz::TStillClock clock;
  auto owned = std::make_unique<fuzz::TSocket>();
  fuzz::TSocket &socket = *owned;
  TKivoraRPC rpc(std::move(owned), clock);
  int results = 0;
  auto count = [&](TKivoraRPC &, const auto &result) {
    fuzz::Require(result.Status == TKivoraRPCStatus::Success ||
                  result.Status == TKivoraRPCStatus::TransportFailed);
    ++results;
  };
  rpc.OnContactListResult = count;
  rpc.OnStatusHistoryResult = count;
  rpc.OnOfflineRequestsResult = count;
  rpc.OnOfflineDenialsResult = count;
  rpc.OnOfflinePMResult = count;
  rpc.OnTutorialResult = count;
  rpc.OnResult = count;

  rpc.Call(method, QStringLiteral("argument"));
  if (choice & 0x80) {
    socket.PeerClose(); // refused: a transport failure
  } else {
    socket.Accept();
    fuzz::InChunks(reply, chunk, [&](QByteArrayView piece) { socket.Deliver(piece); });
    socket.PeerClose();
  }
  fuzz::Require(results <= 1);

  // The reply taken apart on its own, in every state of the call.
  for (const bool aborted : {false, true})
    for (const bool failed : {false, true})
      DecodeRPCReply(reply, aborted, failed);
  for (int needed = 1; needed <= 4; ++needed)
    RPCItemLines(reply, needed);
  return 0;
}
