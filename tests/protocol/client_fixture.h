#pragma once
// A chat client on a fake socket and a virtual clock, with a trace of its events.

#include "protocol/CKivoraClient.h"
#include "protocol/UFrame.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QStringList>

inline TMachineFacts FixedMachineFacts() {
  TMachineFacts facts;
  facts.computerName = QStringLiteral("DESK-1");
  facts.diskSerial = QStringLiteral("WD-123");
  facts.processorSignature = 0x000306A9;
  facts.boardMaker = QStringLiteral("Acme");
  facts.boardSerial = QStringLiteral("B42");
  facts.osProductName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
  facts.os64Bit = true;
  return facts;
}

class ClientFixture {
public:
  ClientFixture() {
    auto socket = std::make_unique<TFakeClientSocket>();
    fake = socket.get();
    client = std::make_unique<TKivoraClient>(clock, std::move(socket));
    client->SetMachineFactsSource(FixedMachineFacts);
    client->SetClientVersion(ClientVersionText(1, 2, 3, 4));
    client->OnConnected = [this] { trace << QStringLiteral("Connected"); };
    client->OnDisconnected = [this] { trace << QStringLiteral("Disconnected"); };
    client->OnLoginRefused = [this] { trace << QStringLiteral("LoginRefused"); };
    client->OnReconnectWanted = [this] { trace << QStringLiteral("ReconnectWanted"); };
  }

  // Login, connection, hello and key reply; the sign-in has been sent.
  void ConnectAndKey(const QByteArray &sessionKey = "session-key") {
    client->Login(true, QStringLiteral("Alice"), QStringLiteral("pa55word"),
                  QStringLiteral("chat.example"));
    fake->AcceptConnection();
    fake->Receive(*BuildFrame(0x80, sessionKey, {}, TPayloadMode::Text));
    key = sessionKey;
  }

  // A server message in raw mode with the session key.
  void Deliver(std::uint8_t opcode, const QStringList &fields) {
    fake->Receive(*BuildFrame(opcode, JoinFields(fields), key, TPayloadMode::Raw));
  }

  TVirtualClock clock;
  TFakeClientSocket *fake = nullptr;
  std::unique_ptr<TKivoraClient> client;
  QByteArray key;
  QStringList trace;
};
