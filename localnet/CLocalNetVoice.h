#pragma once
// kivora-localnet's voice role: the voice server (who may sign in and join,
// the voice bans, the demo account's echo in the lobby) and direct calls
// between two signed-in accounts, which the demo account echoes.

#include "CCallBroker.h"
#include "CDemoCallEcho.h"
#include "CLocalNetContext.h"
#include "CVoiceServer.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TLocalNetVoice {
public:
  explicit TLocalNetVoice(TLocalNetContext &context);
  ~TLocalNetVoice();

  // ---- what the owner provides
  // The room an account is in (null: none).
  std::function<QString(const QString &account)> RoomNameOf;
  // Whether the account may not talk in the room's voice.
  std::function<bool(const QString &account, const QString &room)> BannedFromVoice;
  // The demo account's name while it runs (empty: it does not).
  std::function<QString()> DemoAccount;

  // Opens the voice server when the options ask for one.
  bool Begin(QString *error);
  // Closes the voice server; the echo's links end.
  void Shut();

  // Null when there is no voice server.
  TLocalVoiceServer *Serving() { return server_.get(); }
  quint16 ServerPort() const { return server_ ? server_->Port() : 0; }
  quint16 MainPort() const;
  bool Inject(const QString &account, std::uint8_t type, QByteArrayView payload);
  QList<TVoiceReceived> FramesOf(const QString &account) const;
  QStringList Channel(const QString &room) const;
  void EndFloor(const QString &account);

  // A call command from a chat connection; the account left the chat server.
  void CallCommand(TServerConnection &c, const TReceivedCommand &command);
  void SignedOff(const QString &account) { calls_.Dropped(account); }

private:
  TLocalNetContext &net_;
  std::unique_ptr<TLocalVoiceServer> server_;
  TCallBroker calls_;
  std::unique_ptr<TDemoCallEcho> echo_;
};
