#pragma once
// TLocalNet: the whole network on one machine. A web server (server locator,
// gatekeeper, remote procedures, display pictures), a chat server and a
// contact server over one store of accounts and state, and the demo account
// that keeps a newcomer company. Tests start it in process on ephemeral
// loopback ports; the kivora-localnet program runs it standalone.
//
// Every command acts as the account its connection signed in as: the sender
// of a post, a private message or a contact request is always that account,
// never a name the client wrote.

#include "CCallBroker.h"
#include "CFileServer.h"
#include "CFrameServer.h"
#include "CLocalNetExtras.h"
#include "CLocalNetStore.h"
#include "CLocalWebServer.h"
#include "CRoomRules.h"
#include "CVideoServer.h"
#include "CVoiceServer.h"
#include "shell/CUpdates.h"

#include <QDate>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class TDemoBot;
class TDemoCallEcho;

// The state file is written this long after the first change since the last write.
inline constexpr int kStateWriteMs = 1000;
// The largest display picture stored and served, and its largest side.
inline constexpr qint64 kMaxLocalPictureBytes = 1024 * 1024;
inline constexpr int kMaxLocalPictureSide = 4096;

struct TLocalNetOptions {
  QString dataDir;
  QHostAddress address = QHostAddress::LocalHost;
  // 0 takes a free port.
  quint16 webPort = 8080;
  quint16 chatPort = 7065;
  quint16 contactPort = 7064;
  // The file server's port (0 takes a free port); none: no file server, and
  // an accepted file offer fails.
  std::optional<quint16> filePort;
  // Blocks a file sender may have unacknowledged (1: one block per FileAck).
  int fileWindow = 1;
  // The voice server's port (0 takes a free port); none: no voice server,
  // and rooms name none. RoomJoined and RoomRights carry its address.
  std::optional<quint16> voicePort;
  // The port the voice server also takes for the main room "Kivora", whose
  // clients use their own setting for it (6102 by default) whatever the
  // rights say (0 takes a free port; none, or the voice port itself: the
  // voice port serves it).
  std::optional<quint16> mainVoicePort;
  // The video server's port (0 takes a free port); none: no video server, and
  // room rights name none.
  std::optional<quint16> videoPort;
  // Cams one viewer may watch at once (0: no limit).
  int maxCamViews = 0;
  // The release the update host announces ("/downloads/KVCurVer.dat"): the
  // client's own by default, so a client finds itself current; a newer one
  // has the client offer it (its package is "downloads/kvupd<number>.deb").
  int announcedRelease = kOwnRelease;
  // The room everybody meets in, where the demo account sits.
  QString lobby = QStringLiteral("Lobby");
  // The longest room post passed on; a longer one is dropped and logged.
  int maxRoomPostBytes = 500;
  // A room takes at most this many members; the next is told it is full.
  int maxRoomMembers = 1000;
  // Accounts load1 to loadN (each password equal to the name) for the load
  // tool, beside those of the accounts file.
  int loadAccounts = 0;
  // The demo account posts in the lobby about this often (0: never).
  int demoPostIntervalMs = 90000;
  // How long the demo account "types" before it answers.
  int demoReplyDelayMs = 1500;
  // For this long after the start the contact server is still "starting up":
  // it answers every add, accept, removal and denial with ContactActionRefused
  // and does nothing (0: ready at once).
  int contactWarmupMs = 0;
  // The sign-in and idle limits hold for the voice, video and file servers
  // too; each of those takes at most this many connections from one address.
  TConnectionLimits limits;
  int maxSideConnectionsPerAddress = 128;
  // A room passes posts on at this rate, counted in what they cost to deliver:
  // the sender's name and the text, times the room's members. A post passes
  // while the room's allowance is above zero and takes its cost from it (it
  // may go below zero); the allowance refills at roomBytesPerSecond up to
  // roomByteBurst. A post that does not pass is dropped for everyone, so a
  // busy room sheds its load where it starts instead of burying its readers.
  // Each member also has his share of the room's rate (the rate and the burst
  // divided by the members), charged for every post he makes: when the room's
  // allowance is spent, a post still passes while its sender's share is above
  // zero, so one member's flood never silences the others.
  qint64 roomBytesPerSecond = 1024 * 1024;
  qint64 roomByteBurst = 512 * 1024;
  // The room directory's feeds: served, served empty, or failing; and held
  // back this long (tests of a slow directory).
  enum class TFeedMode { Serve, Empty, Fail };
  TFeedMode feedMode = TFeedMode::Serve;
  int feedDelayMs = 0;
};

// The voice and video servers a room's rights name (empty: none).
struct TRoomServers {
  QString voiceHost, voicePort, videoHost, videoPort;
};

class TLocalNet {
public:
  explicit TLocalNet(TLocalNetOptions options, TClock &clock = SystemClock());
  ~TLocalNet();
  TLocalNet(const TLocalNet &) = delete;
  TLocalNet &operator=(const TLocalNet &) = delete;

  // Loads the data folder and opens the three ports.
  bool Start(QString *error);
  void Stop();

  quint16 WebPort() const { return web_.Port(); }
  quint16 ChatPort() const { return chat_.Port(); }
  quint16 ContactPort() const { return contact_.Port(); }
  // 0 when there is no file server.
  quint16 FilePort() const { return files_ ? files_->Port() : 0; }
  // Scripting: sends any file-server frame to an account's file connections.
  bool SendFileFrame(const QString &account, std::uint8_t type, QByteArrayView payload);
  // 0 when there is no voice server.
  quint16 VoicePort() const { return voice_ ? voice_->Port() : 0; }
  // The port the voice server takes for the main room (the voice port when it
  // has no port of its own; 0 when there is no voice server).
  quint16 MainVoicePort() const;
  // The voice server (null: none), for tests to set its limits.
  TLocalVoiceServer *Voice() { return voice_.get(); }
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
  quint16 VideoPort() const { return video_ ? video_->Port() : 0; }
  // The video server (null: none), for tests to set its limits.
  TLocalVideoServer *Video() { return video_.get(); }
  // Scripting: sends any video-server frame to an account's video connections.
  bool SendVideoFrame(const QString &account, std::uint8_t type, QByteArrayView payload);
  // The broadcasters of a video room, in order of starting.
  QStringList CamBroadcasters(const QString &room) const;
  // The address clients are told to use (the listen address, or loopback
  // when listening on every address).
  QString HostText() const;

  TLocalNetStore &Store() { return store_; }
  const TLocalNetOptions &Options() const { return options_; }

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
  // A server time as the wire writes it: days with six decimals.
  static QString DaysText(double days);
  // A byte allowance that refills at a rate up to a burst, lazily.
  struct TAllowance {
    double value = 0;
    std::int64_t at = -1; // tick of the last refill; -1: full at the first use
    void Refill(std::int64_t now, double perSecond, double burst) {
      value = at < 0 ? burst
                     : std::min(burst, value + static_cast<double>(now - at) * perSecond / 1000.0);
      at = now;
    }
  };
  struct TRoom {
    QString name;
    QStringList members; // spelled as the accounts are
    QString owner;
    QString topic;
    // The post allowances (see TLocalNetOptions), refilled lazily: the
    // room's, and each member's share by name key.
    TAllowance allowance;
    QHash<QString, TAllowance> shares;
    bool shedding = false; // the last post was dropped
  };

  void Log(const QString &line) const;
  // What the voice, video and file servers hold each connection to.
  TSideLimits SideLimits() const;
  THttpReply WebRequest(const QByteArray &target);
  THttpReply ContactListReply(const QString &credential);
  THttpReply PictureReply(const QString &name);
  // The web site's pages and files: the update host's downloads, the news
  // page, forum topics and stand-in game profiles; nothing for other paths.
  std::optional<THttpReply> SiteReply(const QByteArray &path);
  QString PictureUrl(const TLocalAccount &account) const;
  // The picture upload page (CLocalNetUpload.cpp).
  static bool IsUploadTarget(const QByteArray &target);
  static qint64 UploadBodyLimit();
  // The signed-in account whose web credential the target ends with.
  const TLocalAccount *UploadAccount(const QByteArray &target) const;
  THttpReply UploadPage(const QByteArray &target);
  THttpReply UploadPicture(const QByteArray &target, const QByteArray &contentType,
                           const QByteArray &body);

  void ChatSignIn(TServerConnection &c, const QStringList &fields);
  void ChatCommand(TServerConnection &c, const TReceivedCommand &command);
  void ChatClosed(TServerConnection &c);
  // A newer sign-in of the same account ends these, telling them why.
  void EndOlderConnections(const std::vector<TServerConnection *> &older,
                           std::uint8_t loggedInElsewhere);
  void ContactSignIn(TServerConnection &c, const QStringList &fields);
  void ContactCommand(TServerConnection &c, const TReceivedCommand &command);

  void LeaveRoom(const QString &account);
  // Room moderation, room creation and the network-wide kicks and bans
  // (CLocalNetRooms.cpp); false for any other command.
  bool RoomCommand(TServerConnection &c, const TReceivedCommand &command);
  void AdminCommand(const QString &me, std::uint8_t opcode, const QString &target);
  void CreateRoom(const QString &me, const QStringList &f);
  // The room as the named room of a moderation command, when the sender is
  // in it and its role allows; null (and logged) otherwise.
  TRoom *ModeratedRoom(const QString &me, const QString &named, TRoomRole least, const char *action,
                       const std::optional<QString> &target = {});
  void PutOutOfRoom(TRoom &room, const QString &account);
  void LoadDirectory();
  TRoomRules &RulesFor(const QString &roomName, const QString &firstOwner);
  QStringList RightsFields(const TRoom &room) const;
  std::optional<THttpReply> FeedReply(const QByteArray &target);
  QString BotName() const;
  void SendToRoom(const TRoom &room, std::uint8_t opcode, const QStringList &fields);
  // Takes a post's cost from the room's allowance and the sender's share;
  // false when the post must be dropped.
  bool WithinRoomRate(TRoom &room, const QString &sender, qint64 cost);
  TRoom *RoomOf(const QString &account);

  void SetVisible(const QString &account, bool visible);
  void AnnounceOnline(const QString &account);
  void AnnounceOffline(const QString &account);
  void AnnounceStatus(const QString &account);
  // Presence goes to a watcher on the contact connection when it has one,
  // else on the chat connection.
  void SendPresence(const QString &watcher, std::uint8_t contactOpcode, std::uint8_t chatOpcode,
                    const QStringList &contactFields, const QStringList &chatFields);
  QStringList OnlineExFields(const QString &account) const;
  QStringList PictureFields(const QString &account) const;
  QStringList Watchers(const QString &account) const;

  void AddContact(const QString &from, const QString &to, const QString &message);
  void RemoveContact(const QString &from, const QString &to);
  void DenyRequest(const QString &from, const QString &requester);
  // Within the warm-up: answers the action with ContactActionRefused; true
  // when it did, so the action is not carried out.
  bool RefuseWhileWarmingUp(TServerConnection &c, const char *action, const QString &name);
  void ContactListChanged(const QString &account);
  void DeliverPrivateMessage(const QString &from, const QString &to, const QString &text);
  // InviteToRoom: a room invitation to an online account, rate-limited; the
  // owner's invitation admits the invitee to the room.
  void Invite(const QString &from, const QString &to);
  // File offers between two signed-in accounts; the file server serves only
  // an accepted one.
  void FileCommand(const QString &me, std::uint8_t opcode, const QStringList &f);
  void DropFileOffers(const QString &account);
  void SendChat(const QString &account, std::uint8_t opcode, const QStringList &fields);
  // The state changed: it is written at most once a second (kStateWriteMs
  // after the first change since the last write) and at Stop, whole or not at
  // all, so a burst of changes costs one write.
  void SaveState();
  void WriteState();

  TLocalNetOptions options_;
  TClock &clock_;
  TLocalNetStore store_;
  TLocalWebServer web_;
  TLocalNetExtras extras_;
  TFrameServer chat_;
  TFrameServer contact_;
  QHash<QString, TRoom> rooms_;      // by name key
  QHash<QString, QString> roomOf_;   // account key -> room key
  QSet<QString> invisible_;          // account keys signed in invisible
  QHash<QString, TRoomRules> rules_; // by room name key: open rooms and official ones
  QSet<QString> bannedAccounts_;     // account keys banned from the network
  QList<QPair<int, QString>> categories_;
  QList<TOfficialRoom> officialRooms_;
  std::unique_ptr<TDemoBot> bot_;
  std::unique_ptr<TLocalFileServer> files_;
  // The voice server (CLocalNetVoice.cpp).
  bool StartVoice(QString *error);
  std::unique_ptr<TLocalVoiceServer> voice_;
  // Direct calls between two signed-in accounts; the demo account echoes.
  TCallBroker callBroker_;
  std::unique_ptr<TDemoCallEcho> callEcho_;
  void CallCommand(TServerConnection &c, const TReceivedCommand &command);
  std::unique_ptr<TLocalVideoServer> video_;
  struct TFileOffer {
    QString sender, receiver;
    std::int64_t size = 0;
    bool accepted = false;
  };
  QHash<QString, TFileOffer> fileOffers_;  // "sender\nreceiver" name keys
  QHash<QString, QByteArray> serverFiles_; // offers the file server sends itself, same keys
  std::unique_ptr<TTimer> stateWrite_;     // running while a change waits to be written
  bool started_ = false;
  std::int64_t startTick_ = 0;
  QDate startDate_;
};
