#pragma once
// kivora-localnet's video role: the video server, whose viewers and
// broadcasters sign in with their accounts and watch the cams of their room,
// and the demo account's test pattern in the lobby.

#include "CLocalNetContext.h"
#include "CVideoServer.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TLocalNetVideo {
public:
  explicit TLocalNetVideo(TLocalNetContext &context);
  ~TLocalNetVideo();

  // ---- what the owner provides
  // The room an account is in (null: none).
  std::function<QString(const QString &account)> RoomNameOf;

  // Opens the video server when the options ask for one.
  bool Begin(QString *error);
  void Shut() { server_.reset(); }
  // The demo account's cam: a test pattern in the lobby.
  void ShowPattern(const QString &account);

  // Null when there is no video server.
  TLocalVideoServer *Serving() { return server_.get(); }
  quint16 ServerPort() const { return server_ ? server_->Port() : 0; }
  bool Inject(const QString &account, std::uint8_t type, QByteArrayView payload);
  QStringList CamsIn(const QString &room) const;

private:
  TLocalNetContext &net_;
  std::unique_ptr<TLocalVideoServer> server_;
};
