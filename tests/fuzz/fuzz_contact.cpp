// Fuzz target of the contact connection's server messages: every handler of
// TKivoraCMClient fed framed messages over a connection.

#include "protocol/CKivoraCMClient.h"

#include "fuzz_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::TInput in(data, size);
  fuzz::TStillClock clock;
  auto owned = std::make_unique<fuzz::TSocket>();
  fuzz::TSocket &socket = *owned;
  TKivoraCMClient client(clock, std::move(owned));
  client.Login(QStringLiteral("fuzzer"), QStringLiteral("secret"), {}, QStringLiteral("127.0.0.1"));
  socket.Accept();
  fuzz::DeliverMessages(in, socket);
  return 0;
}
