#pragma once
// The video server: room webcams. A client signs in with its account's
// password (CamAuthFailed otherwise; a newer sign-in of the same account ends
// the older with CamLoggedInElsewhere), joins the video room of the chat room
// its account sits in (no other), and learns who broadcasts there. Starting
// and stopping a broadcast is announced to the room; a view ends when its
// broadcaster stops or blocks the viewer. A broadcaster's frames are checked
// (a JPEG header that reads, bounded size and sides) and relayed to its
// viewers, its own echo included. A viewer is sent the next frame of a
// broadcaster only once it acknowledged the last (the first of each view needs
// none) and only while its connection has little unsent, so a slow viewer gets
// fewer frames, never a queue. An optional limit of views per viewer answers
// CamMaxViewing.
//
// The server can broadcast by itself as an account (the demo account's test
// pattern), without a connection.

#include "CSideListener.h"
#include "platform/CClock.h"
#include "protocol/USideFrame.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFrameCodec;

class TLocalVideoServer {
public:
  // An acknowledgement that never comes holds a view back this long at most.
  static constexpr int kAckWaitMs = 5000;
  // Unsent bytes a viewer's connection may hold before frames skip it (more
  // of any kind, the listener's write limit, and it is dropped).
  static constexpr qint64 kMaxQueuedBytes = 256 * 1024;

  std::function<bool(const QString &name, const QString &password)> CheckPassword;
  // The account's spelling, empty for no such account.
  std::function<QString(const QString &name)> AccountName;
  // The chat room the account sits in, empty for none.
  std::function<QString(const QString &account)> RoomOf;
  std::function<void(const QString &)> OnLog;

  // maxViewing: views a viewer may hold at once (0: no limit).
  explicit TLocalVideoServer(TClock &clock, int maxViewing = 0, TSideLimits limits = {},
                             std::uint8_t mask = kDefaultSideMask);
  ~TLocalVideoServer();
  bool Listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 Port() const { return listener_.Port(); }
  void Close();
  // The limits every connection is held to (tests lower them).
  TSideLimits &Limits() { return listener_.Limits(); }

  // The account broadcasts the test pattern in the room, at two frames a
  // second of the clock.
  void StartPatternBroadcast(const QString &account, const QString &room);
  // Scripting: sends a frame to the connections of this account.
  bool SendToAccount(const QString &account, std::uint8_t type, QByteArrayView payload);
  // The broadcasters of a video room, in order of starting.
  QStringList Broadcasters(const QString &room) const;

private:
  struct TPeer;
  struct TView {
    qint64 sent = 0;
    bool waiting = false;
    QElapsedTimer since;
  };
  void Read(TPeer &peer);
  void Frame(TPeer &peer, const TSideFrame &frame);
  void SignIn(TPeer &peer, const QStringList &fields);
  void Join(TPeer &peer, const QString &room);
  void StartBroadcast(TPeer &peer);
  void StopBroadcast(TPeer &peer);
  void View(TPeer &viewer, const QString &name);
  void EndView(TPeer &viewer, const QString &broadcasterKey, std::uint8_t type,
               const QString &shownName);
  void Relay(TPeer &broadcaster, QByteArrayView jpeg);
  void Leave(TPeer &peer);
  void SendFrame(TPeer &peer, std::uint8_t type, QByteArrayView payload = {});
  void SendLines(TPeer &peer, std::uint8_t type, const QStringList &lines);
  void ToRoom(const QString &roomKey, std::uint8_t type, const QStringList &lines);
  std::vector<TPeer *> InRoom(const QString &roomKey) const;
  TPeer *Broadcaster(const QString &roomKey, const QString &name) const;
  void Log(const QString &line) const;

  TClock &clock_;
  int maxViewing_;
  std::uint8_t mask_;
  TSideListener listener_;
  std::unique_ptr<TFrameCodec> codec_;
  std::unique_ptr<TTimer> patternTimer_;
  TPeer *patternPeer_ = nullptr;
  std::int64_t order_ = 0;
};
