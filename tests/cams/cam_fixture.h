#pragma once
// A cam client over a fake socket and a fake camera on the virtual clock, and
// the frames a video server sends, written out byte by byte.

#include "cams/CMarroCamClient.h"
#include "support/CFakeCamera.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <gtest/gtest.h>

// A frame as the video server sends it: "MVV9P2", the big-endian length, the
// type, and the payload combined with the mask A5.
inline QByteArray ServerFrame(int type, QByteArray payload = {}) {
  for (char &c : payload)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  QByteArray frame = "MVV9P2";
  frame.append(static_cast<char>((payload.size() >> 8) & 0xFF));
  frame.append(static_cast<char>(payload.size() & 0xFF));
  frame.append(static_cast<char>(type));
  return frame + payload;
}

// A sent frame taken apart: its type and unmasked payload.
struct TSent {
  int type = -1;
  QByteArray payload;
};
inline TSent Unframe(const QByteArray &frame) {
  if (frame.size() < 9 || !frame.startsWith("MVV9P2"))
    return {};
  QByteArray payload = frame.mid(9);
  for (char &c : payload)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xA5);
  return {static_cast<unsigned char>(frame[8]), payload};
}

struct TCamRig {
  TCamRig() {
    auto socketOwned = std::make_unique<TFakeClientSocket>();
    socket = socketOwned.get();
    auto cameraOwned = std::make_unique<TFakeCamera>(
        clock, QStringList{QStringLiteral("Desk Camera"), QStringLiteral("Test Pattern")});
    camera = cameraOwned.get();
    client =
        std::make_unique<TMarroCamClient>(clock, std::move(socketOwned), std::move(cameraOwned));
  }

  // Connected, signed in (welcome received) and the sent frames taken.
  void SignIn(const QString &name = QStringLiteral("alice")) {
    client->Connect(name, QStringLiteral("pw"), QStringLiteral("7067"),
                    QStringLiteral("127.0.0.1"));
    socket->AcceptConnection();
    socket->Receive(ServerFrame(0x10, "Welcome"));
    socket->TakeSent();
  }

  // The types of the frames sent since the last call, with their payloads.
  QList<TSent> TakeSent() {
    QList<TSent> out;
    for (const QByteArray &frame : socket->TakeSent())
      out.append(Unframe(frame));
    return out;
  }

  TVirtualClock clock;
  TFakeClientSocket *socket = nullptr;
  TFakeCamera *camera = nullptr;
  std::unique_ptr<TMarroCamClient> client;
};

class CamClientTest : public ::testing::Test, public TCamRig {};
