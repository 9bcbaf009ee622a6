// Fuzz target of the chat connection's server messages: every handler of
// TKivoraClient fed framed messages over a connection. The handlers read their
// fields before raising an event, so events are left unbound except where the
// room's user table is asked about what it was sent.

#include "protocol/CKivoraClient.h"

#include "fuzz_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::TInput in(data, size);
  fuzz::TStillClock clock;
  auto owned = std::make_unique<fuzz::TSocket>();
  fuzz::TSocket &socket = *owned;
  TKivoraClient client(clock, std::move(owned));
  client.SetMachineFactsSource([] {
    TMachineFacts facts;
    facts.computerName = QStringLiteral("FUZZ");
    return facts;
  });

  // The room's user table answers questions about the names it was sent.
  client.OnRoomJoined = [&](const QString &, const QString &, const QString &,
                            const QStringList &users) {
    for (const QString &user : users)
      client.RoomUsers().UserLevelColour(user);
  };
  client.OnRoomUserJoined = [&](const QString &name) { client.RoomUsers().UserLevelColour(name); };

  client.Login(true, QStringLiteral("fuzzer"), QStringLiteral("secret"),
               QStringLiteral("127.0.0.1"), {});
  socket.Accept();
  fuzz::DeliverMessages(in, socket);
  return 0;
}
