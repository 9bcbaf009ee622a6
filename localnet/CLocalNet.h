#pragma once
// TLocalNet: the whole network on one machine. A web server (server locator,
// gatekeeper, remote procedures, display pictures), a chat server and a
// contact server over one store of accounts and state, the voice, video and
// file servers, and the demo account that keeps a newcomer company. Tests
// start it in process on ephemeral loopback ports; the kivora-localnet
// program runs it standalone.
//
// TLocalNet owns the roles (CLocalNetWeb, CLocalNetChat, CLocalNetContacts,
// CLocalNetRooms, CLocalNetVoice, CLocalNetVideo, CLocalNetFiles, CDemoBot)
// and the state they share (CLocalNetContext), and connects each role's
// hooks to the others: no role knows another.

#include "CDemoBot.h"
#include "CLocalNetChat.h"
#include "CLocalNetContacts.h"
#include "CLocalNetContext.h"
#include "CLocalNetExtras.h"
#include "CLocalNetFiles.h"
#include "CLocalNetOptions.h"
#include "CLocalNetRooms.h"
#include "CLocalNetVideo.h"
#include "CLocalNetVoice.h"
#include "CLocalNetWeb.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

class TLocalNet {
public:
  explicit TLocalNet(TLocalNetOptions options, TClock &clock = SystemClock());
  ~TLocalNet();
  TLocalNet(const TLocalNet &) = delete;
  TLocalNet &operator=(const TLocalNet &) = delete;

  // Loads the data folder and opens the three ports.
  bool Start(QString *error);
  void Stop();

  quint16 WebPort() const { return web_.ServerPort(); }
  quint16 ChatPort() const { return net_.chat.Port(); }
  quint16 ContactPort() const { return net_.contact.Port(); }
  // 0 when there is no file server.
  quint16 FilePort() const { return files_.ServerPort(); }
  // Scripting: sends any file-server frame to an account's file connections.
  bool SendFileFrame(const QString &account, std::uint8_t type, QByteArrayView payload);
  // 0 when there is no voice server.
  quint16 VoicePort() const { return voice_.ServerPort(); }
  // The port the voice server takes for the main room (the voice port when it
  // has no port of its own; 0 when there is no voice server).
  quint16 MainVoicePort() const;
  // The voice server (null: none), for tests to set its limits.
  TLocalVoiceServer *Voice() { return voice_.Serving(); }
  // Scripting: sends any voice message to an account's voice connections;
  // what they sent, oldest first; who is in a room's voice channel.
  bool SendVoiceFrame(const QString &account, std::uint8_t type, QByteArrayView payload);
  QList<TVoiceReceived> VoiceFramesOf(const QString &account) const;
  QStringList VoiceChannel(const QString &room) const;
  // Whether the account may not talk in the room's voice (the room's voice
  // bans). The voice server asks this on every floor request.
  bool VoiceBannedIn(const QString &account, const QString &room) const;
  // Scripting: voice-bans an account in a room, or lifts it, as a moderator
  // would (without the room hearing of it).
  void SetVoiceBanned(const QString &account, const QString &room, bool banned);
  // 0 when there is no video server.
  quint16 VideoPort() const { return video_.ServerPort(); }
  // The video server (null: none), for tests to set its limits.
  TLocalVideoServer *Video() { return video_.Serving(); }
  // Scripting: sends any video-server frame to an account's video connections.
  bool SendVideoFrame(const QString &account, std::uint8_t type, QByteArrayView payload);
  // The broadcasters of a video room, in order of starting.
  QStringList CamBroadcasters(const QString &room) const;
  // The address clients are told to use (the listen address, or loopback
  // when listening on every address).
  QString HostText() const;

  TLocalNetStore &Store() { return net_.store; }
  const TLocalNetOptions &Options() const { return net_.options; }

  // Scripting. Sends any server message to the connections of a signed-in
  // account on the chat or contact server; false when there is none.
  bool SendTo(TServerRole role, const QString &account, std::uint8_t opcode,
              const QStringList &fields);
  // The decoded commands the account's live connections sent, oldest first
  // (the password of a sign-in is left empty).
  QList<TReceivedCommand> CommandsOf(TServerRole role, const QString &account) const;
  // Whether an account is shown online to its contacts.
  bool IsOnline(const QString &account) const;
  // The members of a room, in order of joining.
  QStringList RoomMembers(const QString &room) const;
  // The demo account posts its next lobby line now.
  void DemoBotPostNow();
  // The translation pages, avatars and invitations (tests slow or fail the
  // translation pages here).
  TLocalNetExtras &Extras() { return extras_; }

  // The voice and video servers named in the rights of a room; the voice and
  // video roles set it. Unset: the rights name none.
  std::function<TRoomServers(const QString &room)> RoomServers;
  // The rules of an open room or an official one; null for any other.
  const TRoomRules *RulesOf(const QString &room) const;
  // Lets an account into a private room (an invitation).
  void LetIntoRoom(const QString &room, const QString &account);
  // Whether an account is banned from the network (refused at sign-in).
  bool AccountBanned(const QString &account) const;
  void SetFeedMode(TLocalNetOptions::TFeedMode mode, int delayMs = 0);

  // One line per noteworthy event (sign-ins, drops); never a secret.
  std::function<void(const QString &)> OnLog;

  // Used by the demo account: acts as the given account, exactly as a
  // signed-in client would.
  void PostInRoom(const QString &account, const QString &room, const QString &text, bool action);
  void JoinRoomAs(const QString &account, const QString &room);
  void SendPrivateMessageAs(const QString &from, const QString &to, const QString &text);
  void SendTypingAs(const QString &from, const QString &to, bool typing);
  void AddContactAs(const QString &from, const QString &to, const QString &message);
  // Offers a file whose bytes the file server itself sends; false when there
  // is no file server or the receiver is not signed in.
  bool OfferFileAs(const QString &from, const QString &to, const QString &name,
                   const QByteArray &bytes);

private:
  // Connects the roles' hooks to one another.
  void WireRoles();
  // The demo account's actions, as the roles carry them out.
  TDemoBotActions DemoActions();
  // The voice and video servers named in a room's rights: RoomServers', else
  // this network's own.
  TRoomServers RoomServersFor(const QString &room) const;

  TLocalNetContext net_;
  TLocalNetWeb web_;
  TLocalNetExtras extras_;
  TLocalNetChat chat_;
  TLocalNetContacts contacts_;
  TLocalNetRooms rooms_;
  TLocalNetFiles files_;
  TLocalNetVoice voice_;
  TLocalNetVideo video_;
  std::unique_ptr<TDemoBot> bot_;
};
