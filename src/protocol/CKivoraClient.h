#pragma once
// The chat server connection: greets, takes the session key, signs in with the
// machine description, keeps alive, times out, decides on reconnection, turns
// every server message into its event and offers every client command.

#include "platform/UMachineFacts.h"
#include "protocol/CFrameSession.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// One member of the room the client is in.
struct TKivoraUser {
  QString name;
  QString level; // a decimal digit as the server sends it
};

// The members of the current room, in arrival order; names compare without
// regard to letter case.
class TKivoraUserCollection {
public:
  // Replaces the level (and the stored spelling) of a present name, or appends.
  void AddOrUpdate(const QString &name, const QString &level);
  void Remove(const QString &name);
  void Clear() { users_.clear(); }
  const TKivoraUser *Find(const QString &name) const;
  qsizetype Count() const { return users_.size(); }
  const QList<TKivoraUser> &Users() const { return users_; }
  // The colour the room's user list draws a member in, by level; nothing for
  // an unknown level or a name not in the table.
  std::optional<QColor> UserLevelColour(const QString &name) const;

private:
  QList<TKivoraUser> users_;
};

// What the room rights message carries; fields that did not arrive are empty.
struct TRoomRights {
  bool roomFlag = false;
  QString owner;
  bool isPrivate = false;
  QString voiceServer;
  QString voicePort;
  QStringList moderators;
  QString level;
  QStringList secondList;
  QString videoServer;
  QString videoPort;
};

// "Msgr " and the four-part file version.
QString ClientVersionText(int major, int minor, int release, int build);

// An offered file size: a decimal number from 0 up that fits 64 bits; nothing
// otherwise.
std::optional<std::int64_t> ParseOfferedSize(const QString &text);

class TKivoraClient : public TFrameSession {
public:
  static constexpr int kConnectThrottleMs = 2000;
  static constexpr int kSignInLimit = 441;

  explicit TKivoraClient(TClock &clock = SystemClock(),
                         std::unique_ptr<TClientSocket> socket = nullptr);

  // Opens a connection, unless connected or within 2,000 ms of the last Login.
  // An empty port text means 7065.
  void Login(bool visible, const QString &userName, const QString &password,
             const QString &serverAddress, const QString &port = {});
  // Stores the processor description cut before its clock speed part.
  void SetProcessorDescription(const QString &text);
  void SetClientVersion(const QString &text) { clientVersion_ = text; }
  // Replaces where the machine facts come from (tests, other platforms). The
  // disk serial is taken from it once, now; the rest at each sign-in.
  void SetMachineFactsSource(std::function<TMachineFacts()> source);

  const QString &UserName() const { return userName_; }
  const QString &ServerAddress() const { return serverAddress_; }
  const QString &VoiceServerAddress() const { return voiceServer_; }
  const QString &AccountLevel() const { return accountLevel_; }
  const QString &ProcessorDescription() const { return processorDescription_; }
  const QString &ClientVersion() const { return clientVersion_; }
  bool IsGuest() const { return guest_; }
  bool IsKicked() const { return kicked_; }
  bool IsVisible() const { return visible_; }
  const TKivoraUserCollection &RoomUsers() const { return roomUsers_; }

  // Client commands.
  void SignIn();
  void SetVisibility(bool visible);
  void Ping();
  void JoinRoom(const QString &room);
  void LeaveRoom();
  void SendRoomPost(const QString &text);
  void SendRoomAction(const QString &text);
  void GotoUser(const QString &user);
  void CreateRoom(const QString &room, bool inviteOnly, const QString &topic);
  void InviteToRoom(const QString &user);
  void KickFromRoom(const QString &user);
  void SetRoomPublic();
  void SetRoomPrivate();
  void SetRoomRating(bool adult);
  void RequestBanList(const QString &room);
  void RoomBan(const QString &user, const QString &room);
  void RoomUnban(const QString &user, const QString &room);
  void RequestModeratorList(const QString &room);
  void AddModerator(const QString &user, const QString &room);
  void RemoveModerator(const QString &user, const QString &room);
  void RequestVoiceBanList(const QString &room);
  void VoiceBan(const QString &user, const QString &room);
  void VoiceUnban(const QString &user, const QString &room);
  void RequestModerationLog(const QString &room);
  void BanUser(const QString &user);
  void UnbanUser(const QString &user);
  void IpBanUser(const QString &user);
  void KickUser(const QString &user);
  void SendPrivateMessage(const QString &recipient, const QString &text);
  void SendTypingState(const QString &recipient, bool typing);
  void RequestCall(const QString &recipient, int listenPort);
  void AnswerCall(const QString &caller);
  void DeclineCall(const QString &caller);
  void EndCall(const QString &peer);
  void OfferFile(const QString &recipient, const QString &fileName, std::int64_t size);
  void AcceptFile(const QString &sender);
  void RejectFile(const QString &sender);
  void CancelFile(const QString &peer);
  void RequestProfile(const QString &user);
  void RequestLastOnline();
  void ContactListLoaded();

  // Server messages.

  // kind, web token, file-URL prefix
  TTripleEvent OnLoginAccepted;
  std::function<void(const QStringList &keys, const QStringList &values)> OnServerSettings;
  TNameEvent OnRoomUserJoined;
  TNameEvent OnRoomUserLeft;
  std::function<void(const QString &room, const QString &voiceServer, const QString &topic,
                     const QStringList &userLines)>
      OnRoomJoined;
  TPairEvent OnRoomPostReceived;   // sender, text
  TPairEvent OnRoomActionReceived; // sender, text
  TSignal OnServerPoke;
  TSignal OnServerMaintenance;
  TNameEvent OnUserBanned;
  TNameEvent OnUserKicked;
  TPairEvent OnRoomUserStatus; // user, status
  TNameEvent OnVoiceServerSet;
  TNameEvent OnRoomNotice;
  TSignal OnServerSignalB;
  TSignal OnServerSignalP;
  TNameEvent OnVoiceServerChanged;
  TSignal OnPingReply;
  TNameEvent OnContactRequestDenied;
  TSignal OnContactListFull;
  TPairEvent OnContactRequestReceived; // requester, message
  TNameEvent OnContactAddFailed;
  TTripleEvent OnContactOnline; // user, picture id, picture kind
  TNameEvent OnContactOffline;
  TPairEvent OnContactStatus; // user, status
  TLinesEvent OnContactList;
  TPairEvent OnPrivateMessageReceived; // sender, text
  std::function<void(const QString &sender, bool typing)> OnTypingState;
  TNameEvent OnCallRequested;
  TNameEvent OnCallAnswered;
  TNameEvent OnCallDeclined;
  TNameEvent OnCallEnded;
  TTripleEvent OnCallConnectInfo; // peer, address, port
  std::function<void(const QString &peer, bool offline)> OnCallFailed;
  // The size is a 64-bit decimal; -1 when the server's text is not a number
  // from 0 up, which the receiver refuses.
  std::function<void(const QString &sender, const QString &fileName, std::int64_t size)>
      OnFileOffered;
  TNameEvent OnFileRejected;
  std::function<void(const QString &peer, bool offline)> OnFileFailed;
  std::function<void(const QString &sender, const QDateTime &time, const QString &text)>
      OnOfflineMessage;
  TNameEvent OnFileCancelled;
  TTripleEvent OnContactPicture; // user, picture id, picture kind
  TLinesEvent OnContactPictures;
  TPairEvent OnOwnPictureChanged; // picture id, picture kind
  std::function<void(int number)> OnProfileInfo;
  TNameEvent OnContactRemoved;
  TLinesEvent OnStatusHistory;
  TSignal OnRoomExists;
  std::function<void(const QString &room, bool isPrivate)> OnRoomCreated;
  TPairEvent OnRoomInvitation; // inviter, room
  TSignal OnKickedFromRoom;
  TSignal OnRoomPrivateDenied;
  std::function<void(const TRoomRights &rights)> OnRoomRights;
  std::function<void(bool isPrivate)> OnRoomPrivacy;
  std::function<void(const QString &name, const QDateTime &time)> OnLastOnlineTimes;
  TSignal OnLoggedInElsewhere;
  TSignal OnUpdateAvailable;
  TSignal OnRoomUserLevels;
  TNameEvent OnRoomUserLevel;
  TLinesEvent OnBanList;
  TLinesEvent OnModeratorList;
  TNameEvent OnModeratorAdded;
  TNameEvent OnModeratorRemoved;
  TLinesEvent OnVoiceBanList;
  TNameEvent OnVoiceBanned;
  TNameEvent OnVoiceUnbanned;
  TNameEvent OnRoomRating;
  TSignal OnRoomFull;
  // code 1 to 9, moderator, target (empty for room-wide actions), time
  std::function<void(int code, const QString &moderator, const QString &target,
                     const QDateTime &time)>
      OnModerationLog;
  TTripleEvent OnFileReceiveConnect; // peer, address, port
  TTripleEvent OnFileSendConnect;    // peer, address, port

protected:
  void SendSignIn() override { SignIn(); }
  bool EndExpected() const override { return TFrameSession::EndExpected() || kicked_; }
  void ClearEndFlags() override;

private:
  void RegisterHandlers();
  void Command(std::uint8_t opcode, const QStringList &fields);
  void MarkKickedIfOwn(const QString &name);

  std::unique_ptr<TTimer> connectThrottle_;
  QString userName_;
  QString password_;
  QString serverAddress_;
  QString voiceServer_;
  QString reserved_; // never set: sent empty as the third sign-in field
  QString clientVersion_;
  QString processorDescription_;
  bool kicked_ = false;
  bool guest_ = false;
  bool visible_ = true;
  QString diskSerial_;
  QString accountLevel_;
  TKivoraUserCollection roomUsers_;
  std::function<TMachineFacts()> machineFacts_;
};
