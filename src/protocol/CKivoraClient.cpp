#include "protocol/CKivoraClient.h"

#include "common/UColour.h"
#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/UMachineDescription.h"

#include <limits>

namespace {

// Server messages of the chat connection.
namespace In {
constexpr std::uint8_t LoginAccepted = 0x10, ServerSettings = 0x11, RoomUserJoined = 0x12,
                       RoomUserLeft = 0x13, RoomJoined = 0x14, RoomPostReceived = 0x15,
                       RoomActionReceived = 0x16, ServerPoke = 0x19, ServerMaintenance = 0x20,
                       UserBanned = 0x21, UserKicked = 0x22, RoomUserStatus = 0x31,
                       VoiceServerSet = 0x32, RoomNotice = 0x37, ServerSignalB = 0x42,
                       ServerSignalP = 0x50, VoiceServerChanged = 0x51, PingReply = 0x52,
                       ContactRequestDenied = 0x57, ContactListFull = 0x61,
                       ContactRequestReceived = 0x62, ContactAddFailed = 0x63,
                       ContactOnline = 0x64, ContactOffline = 0x65, ContactStatus = 0x66,
                       ContactList = 0x67, PrivateMessageReceived = 0x68, TypingState = 0x71,
                       CallRequested = 0x72, CallAnswered = 0x73, CallDeclined = 0x74,
                       CallEnded = 0x75, CallConnectInfo = 0x76, CallFailed = 0x77,
                       FileOffered = 0x78, FileRejected = 0x79, FileFailed = 0x81,
                       OfflineMessage = 0x82, FileCancelled = 0x83, ContactPicture = 0x84,
                       ContactPictures = 0x85, OwnPictureChanged = 0x86, ProfileInfo = 0x92,
                       ContactRemoved = 0x93, StatusHistory = 0x95, RoomExists = 0x96,
                       RoomCreated = 0x97, RoomInvitation = 0x98, KickedFromRoom = 0x99,
                       RoomPrivateDenied = 0x9B, RoomRights = 0x9C, RoomPrivacy = 0x9F,
                       LastOnlineTimes = 0xA0, LoggedInElsewhere = 0xA1,
                       UpdateAvailable = 0xA5, RoomUserLevels = 0xA8, RoomUserLevel = 0xA9,
                       BanList = 0xAA, ModeratorList = 0xAD, ModeratorAdded = 0xAF,
                       ModeratorRemoved = 0xB1, VoiceBanList = 0xB2, VoiceBanned = 0xB5,
                       VoiceUnbanned = 0xB6, RoomRating = 0xB7, RoomFull = 0xB8,
                       ModerationLog = 0xBB, FileReceiveConnect = 0xBC, FileSendConnect = 0xBD;
} // namespace In

// Client commands of the chat connection.
namespace Out {
constexpr std::uint8_t SignIn = 0xBF, SetVisibility = 0x69, Ping = 0x52, JoinRoom = 0x17,
                       LeaveRoom = 0x87, SendRoomPost = 0x15, SendRoomAction = 0x16,
                       GotoUser = 0xA7, CreateRoom = 0x97, InviteToRoom = 0x98,
                       KickFromRoom = 0x99, SetRoomPublic = 0x9D, SetRoomPrivate = 0x9E,
                       SetRoomRating = 0xB7, RequestBanList = 0xAA, RoomBan = 0xAB,
                       RoomUnban = 0xAC, RequestModeratorList = 0xAD, AddModerator = 0xAE,
                       RemoveModerator = 0xB0, RequestVoiceBanList = 0xB2, VoiceBan = 0xB3,
                       VoiceUnban = 0xB4, RequestModerationLog = 0xBB, BanUser = 0x21,
                       UnbanUser = 0x41, IpBanUser = 0x34, KickUser = 0x22,
                       SendPrivateMessage = 0x68, SendTypingState = 0x71, RequestCall = 0x72,
                       AnswerCall = 0x73, DeclineCall = 0x74, EndCall = 0x75, OfferFile = 0x78,
                       AcceptFile = 0xBC, RejectFile = 0x79, CancelFile = 0x83,
                       RequestProfile = 0x92, RequestLastOnline = 0xA0,
                       ContactListLoaded = 0xBA;
} // namespace Out

constexpr QChar kSubList01(u'\x01');
constexpr QChar kSubList1B(u'\x1B');

template <typename Event, typename... Args> void Raise(const Event &event, Args &&...args) {
  if (event)
    event(std::forward<Args>(args)...);
}

QString Field(const QStringList &fields, qsizetype index) { return fields.value(index); }

QStringList SubList(const QString &field) {
  return field.isEmpty() ? QStringList() : field.split(kSubList01);
}

} // namespace

QString ClientVersionText(int major, int minor, int release, int build) {
  return QStringLiteral("Msgr %1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

void TKivoraUserCollection::AddOrUpdate(const QString &name, const QString &level) {
  for (TKivoraUser &user : users_)
    if (SameName(user.name, name)) {
      user.name = name;
      user.level = level;
      return;
    }
  users_.append({name, level});
}

void TKivoraUserCollection::Remove(const QString &name) {
  for (qsizetype i = 0; i < users_.size(); ++i)
    if (SameName(users_[i].name, name)) {
      users_.removeAt(i);
      return;
    }
}

const TKivoraUser *TKivoraUserCollection::Find(const QString &name) const {
  for (const TKivoraUser &user : users_)
    if (SameName(user.name, name))
      return &user;
  return nullptr;
}

std::optional<QColor> TKivoraUserCollection::UserLevelColour(const QString &name) const {
  const TKivoraUser *user = Find(name);
  if (!user)
    return std::nullopt;
  return LevelColour(user->level);
}

TKivoraClient::TKivoraClient(TClock &clock, std::unique_ptr<TClientSocket> socket)
    : TFrameSession(clock, std::move(socket)) {
  connectThrottle_ = Clock().CreateTimer(kConnectThrottleMs,
                                         [this] { connectThrottle_->SetEnabled(false); });
  machineFacts_ = CollectMachineFacts;
  diskSerial_ = ReadRootDiskSerial();
  RegisterHandlers();
}

void TKivoraClient::SetMachineFactsSource(std::function<TMachineFacts()> source) {
  machineFacts_ = source ? std::move(source) : std::function<TMachineFacts()>(CollectMachineFacts);
  diskSerial_ = machineFacts_().diskSerial;
}

void TKivoraClient::Login(bool visible, const QString &userName, const QString &password,
                          const QString &serverAddress, const QString &port) {
  if (IsConnected() || connectThrottle_->Enabled())
    return;
  connectThrottle_->SetEnabled(true);
  visible_ = visible;
  userName_ = userName;
  password_ = password;
  serverAddress_ = serverAddress;
  ClearEndFlags();
  OpenConnection(serverAddress, port.isEmpty() ? QStringLiteral("7065") : port);
}

void TKivoraClient::ClearEndFlags() {
  TFrameSession::ClearEndFlags();
  kicked_ = false;
}

void TKivoraClient::SetProcessorDescription(const QString &text) {
  // The clock speed changes from run to run: it is cut off together with the
  // separator in front of it (the four characters before the phrase).
  processorDescription_ = text;
  const qsizetype at = text.indexOf(QStringLiteral("Clock Speed"), 0, Qt::CaseInsensitive);
  if (at >= 0)
    processorDescription_ = text.left(std::max<qsizetype>(0, at - 3));
}

void TKivoraClient::SignIn() {
  TMachineFacts facts = machineFacts_();
  facts.diskSerial = diskSerial_;
  const QStringList fields{userName_,
                           password_,
                           reserved_,
                           clientVersion_,
                           MachineTag(facts),
                           visible_ ? QStringLiteral("VISIBLE") : QStringLiteral("INVISIBLE"),
                           facts.computerName,
                           HardwareTag(facts, processorDescription_),
                           MachineKind(facts),
                           MachineDetail(facts)};
  // The server reads at most 441 bytes; the cut may fall inside any field.
  Send(Out::SignIn, JoinFields(fields).left(kSignInLimit), true);
}

void TKivoraClient::Command(std::uint8_t opcode, const QStringList &fields) {
  SendFields(opcode, fields);
}

void TKivoraClient::MarkKickedIfOwn(const QString &name) {
  if (SameName(name, userName_))
    kicked_ = true;
}

void TKivoraClient::SetVisibility(bool visible) {
  visible_ = visible;
  Command(Out::SetVisibility, {visible ? QStringLiteral("VISIBLE") : QStringLiteral("INVISIBLE")});
}
void TKivoraClient::Ping() { Command(Out::Ping, {}); }
void TKivoraClient::JoinRoom(const QString &room) { Command(Out::JoinRoom, {room}); }
void TKivoraClient::LeaveRoom() { Command(Out::LeaveRoom, {}); }
void TKivoraClient::SendRoomPost(const QString &text) { Command(Out::SendRoomPost, {text}); }
void TKivoraClient::SendRoomAction(const QString &text) { Command(Out::SendRoomAction, {text}); }
void TKivoraClient::GotoUser(const QString &user) { Command(Out::GotoUser, {user}); }
void TKivoraClient::CreateRoom(const QString &room, bool inviteOnly, const QString &topic) {
  Command(Out::CreateRoom, {room, FlagText(inviteOnly), topic});
}
void TKivoraClient::InviteToRoom(const QString &user) { Command(Out::InviteToRoom, {user}); }
void TKivoraClient::KickFromRoom(const QString &user) { Command(Out::KickFromRoom, {user}); }
void TKivoraClient::SetRoomPublic() { Command(Out::SetRoomPublic, {}); }
void TKivoraClient::SetRoomPrivate() { Command(Out::SetRoomPrivate, {}); }
void TKivoraClient::SetRoomRating(bool adult) {
  Command(Out::SetRoomRating, {adult ? QStringLiteral("adult") : QStringLiteral("general")});
}
void TKivoraClient::RequestBanList(const QString &room) { Command(Out::RequestBanList, {room}); }
void TKivoraClient::RoomBan(const QString &user, const QString &room) {
  Command(Out::RoomBan, {user, room});
}
void TKivoraClient::RoomUnban(const QString &user, const QString &room) {
  Command(Out::RoomUnban, {user, room});
}
void TKivoraClient::RequestModeratorList(const QString &room) {
  Command(Out::RequestModeratorList, {room});
}
void TKivoraClient::AddModerator(const QString &user, const QString &room) {
  Command(Out::AddModerator, {user, room});
}
void TKivoraClient::RemoveModerator(const QString &user, const QString &room) {
  Command(Out::RemoveModerator, {user, room});
}
void TKivoraClient::RequestVoiceBanList(const QString &room) {
  Command(Out::RequestVoiceBanList, {room});
}
void TKivoraClient::VoiceBan(const QString &user, const QString &room) {
  Command(Out::VoiceBan, {user, room});
}
void TKivoraClient::VoiceUnban(const QString &user, const QString &room) {
  Command(Out::VoiceUnban, {user, room});
}
void TKivoraClient::RequestModerationLog(const QString &room) {
  Command(Out::RequestModerationLog, {room});
}
void TKivoraClient::BanUser(const QString &user) { Command(Out::BanUser, {user}); }
void TKivoraClient::UnbanUser(const QString &user) { Command(Out::UnbanUser, {user}); }
void TKivoraClient::IpBanUser(const QString &user) { Command(Out::IpBanUser, {user}); }
void TKivoraClient::KickUser(const QString &user) { Command(Out::KickUser, {user}); }
void TKivoraClient::SendPrivateMessage(const QString &recipient, const QString &text) {
  Command(Out::SendPrivateMessage, {recipient, text});
}
void TKivoraClient::SendTypingState(const QString &recipient, bool typing) {
  Command(Out::SendTypingState, {recipient, FlagText(typing)});
}
void TKivoraClient::RequestCall(const QString &recipient, int listenPort) {
  Command(Out::RequestCall, {recipient, QString::number(listenPort)});
}
void TKivoraClient::AnswerCall(const QString &caller) { Command(Out::AnswerCall, {caller}); }
void TKivoraClient::DeclineCall(const QString &caller) { Command(Out::DeclineCall, {caller}); }
void TKivoraClient::EndCall(const QString &peer) { Command(Out::EndCall, {peer}); }
void TKivoraClient::OfferFile(const QString &recipient, const QString &fileName,
                              std::int64_t size) {
  Command(Out::OfferFile, {recipient, fileName, QString::number(size)});
}
void TKivoraClient::AcceptFile(const QString &sender) { Command(Out::AcceptFile, {sender}); }
void TKivoraClient::RejectFile(const QString &sender) { Command(Out::RejectFile, {sender}); }
void TKivoraClient::CancelFile(const QString &peer) { Command(Out::CancelFile, {peer}); }
void TKivoraClient::RequestProfile(const QString &user) { Command(Out::RequestProfile, {user}); }
void TKivoraClient::RequestLastOnline() { Command(Out::RequestLastOnline, {}); }
void TKivoraClient::ContactListLoaded() { Command(Out::ContactListLoaded, {}); }

void TKivoraClient::RegisterHandlers() {
  // A handler for each message that raises one event with fields as they are.
  auto signal = [this](std::uint8_t op, TSignal TKivoraClient::*event) {
    Handle(op, 0, [this, event](const QStringList &) { Raise(this->*event); });
  };
  auto name = [this](std::uint8_t op, TNameEvent TKivoraClient::*event) {
    Handle(op, 1, [this, event](const QStringList &f) { Raise(this->*event, f[0]); });
  };
  auto pair = [this](std::uint8_t op, TPairEvent TKivoraClient::*event) {
    Handle(op, 2, [this, event](const QStringList &f) { Raise(this->*event, f[0], f[1]); });
  };
  auto triple = [this](std::uint8_t op, TTripleEvent TKivoraClient::*event) {
    Handle(op, 3, [this, event](const QStringList &f) { Raise(this->*event, f[0], f[1], f[2]); });
  };
  auto lines = [this](std::uint8_t op, int minFields, TLinesEvent TKivoraClient::*event) {
    Handle(op, minFields, [this, event](const QStringList &f) { Raise(this->*event, f); });
  };
  auto peerFlag = [this](std::uint8_t op,
                         std::function<void(const QString &, bool)> TKivoraClient::*event) {
    Handle(op, 2, [this, event](const QStringList &f) { Raise(this->*event, f[0], ReadFlag(f[1])); });
  };

  Handle(In::LoginAccepted, 1, [this](const QStringList &f) {
    guest_ = f[0].compare(QStringLiteral("GUEST"), Qt::CaseInsensitive) == 0;
    if (f.size() > 1)
      accountLevel_ = f[1];
    StopSignInTimeout();
    Raise(OnLoginAccepted, f[0], Field(f, 2), Field(f, 3));
  });
  Handle(In::ServerSettings, 0, [this](const QStringList &f) {
    QStringList keys, values;
    for (const QString &line : f) {
      const qsizetype colon = line.lastIndexOf(u':');
      if (colon < 0)
        continue;
      keys.append(line.left(colon));
      values.append(line.mid(colon + 1));
    }
    Raise(OnServerSettings, keys, values);
  });
  Handle(In::RoomUserJoined, 1, [this](const QStringList &f) {
    if (f.size() > 1)
      roomUsers_.AddOrUpdate(f[0], f[1]);
    Raise(OnRoomUserJoined, f[0]);
  });
  Handle(In::RoomUserLeft, 1, [this](const QStringList &f) {
    roomUsers_.Remove(f[0]);
    Raise(OnRoomUserLeft, f[0]);
  });
  Handle(In::RoomJoined, 2, [this](const QStringList &f) {
    roomUsers_.Clear();
    voiceServer_ = f[1];
    QStringList userLines;
    QString topic;
    bool tail = false;
    for (qsizetype i = 2; i < f.size(); ++i) {
      if (f[i] == kSubList01) {
        tail = true; // every line of the single byte 01 is dropped
        continue;
      }
      if (tail)
        topic = f[i];
      else
        userLines.append(f[i]);
    }
    Raise(OnRoomJoined, f[0], f[1], topic, userLines);
  });
  pair(In::RoomPostReceived, &TKivoraClient::OnRoomPostReceived);
  pair(In::RoomActionReceived, &TKivoraClient::OnRoomActionReceived);
  signal(In::ServerPoke, &TKivoraClient::OnServerPoke);
  signal(In::ServerMaintenance, &TKivoraClient::OnServerMaintenance);
  Handle(In::UserBanned, 1, [this](const QStringList &f) {
    MarkKickedIfOwn(f[0]);
    Raise(OnUserBanned, f[0]);
  });
  Handle(In::UserKicked, 1, [this](const QStringList &f) {
    MarkKickedIfOwn(f[0]);
    Raise(OnUserKicked, f[0]);
  });
  pair(In::RoomUserStatus, &TKivoraClient::OnRoomUserStatus);
  HandleExactly(In::VoiceServerSet, 1, [this](const QStringList &f) {
    voiceServer_ = f[0];
    Raise(OnVoiceServerSet, f[0]);
  });
  name(In::RoomNotice, &TKivoraClient::OnRoomNotice);
  signal(In::ServerSignalB, &TKivoraClient::OnServerSignalB);
  signal(In::ServerSignalP, &TKivoraClient::OnServerSignalP);
  name(In::VoiceServerChanged, &TKivoraClient::OnVoiceServerChanged);
  signal(In::PingReply, &TKivoraClient::OnPingReply);
  name(In::ContactRequestDenied, &TKivoraClient::OnContactRequestDenied);
  signal(In::ContactListFull, &TKivoraClient::OnContactListFull);
  pair(In::ContactRequestReceived, &TKivoraClient::OnContactRequestReceived);
  name(In::ContactAddFailed, &TKivoraClient::OnContactAddFailed);
  Handle(In::ContactOnline, 1, [this](const QStringList &f) {
    const bool picture = f.size() >= 3;
    Raise(OnContactOnline, f[0], picture ? f[1] : QString(), picture ? f[2] : QString());
  });
  name(In::ContactOffline, &TKivoraClient::OnContactOffline);
  pair(In::ContactStatus, &TKivoraClient::OnContactStatus);
  lines(In::ContactList, 1, &TKivoraClient::OnContactList);
  pair(In::PrivateMessageReceived, &TKivoraClient::OnPrivateMessageReceived);
  peerFlag(In::TypingState, &TKivoraClient::OnTypingState);
  name(In::CallRequested, &TKivoraClient::OnCallRequested);
  name(In::CallAnswered, &TKivoraClient::OnCallAnswered);
  name(In::CallDeclined, &TKivoraClient::OnCallDeclined);
  name(In::CallEnded, &TKivoraClient::OnCallEnded);
  triple(In::CallConnectInfo, &TKivoraClient::OnCallConnectInfo);
  peerFlag(In::CallFailed, &TKivoraClient::OnCallFailed);
  Handle(In::FileOffered, 3, [this](const QStringList &f) {
    // A 32-bit decimal; anything else, a negative size included, reads as 0.
    bool ok = false;
    const std::int32_t size = f[2].toInt(&ok);
    Raise(OnFileOffered, f[0], f[1], std::int64_t{ok && size > 0 ? size : 0});
  });
  name(In::FileRejected, &TKivoraClient::OnFileRejected);
  peerFlag(In::FileFailed, &TKivoraClient::OnFileFailed);
  Handle(In::OfflineMessage, 3, [this](const QStringList &f) {
    Raise(OnOfflineMessage, f[0], ServerDaysToLocal(f[1]), f[2]);
  });
  name(In::FileCancelled, &TKivoraClient::OnFileCancelled);
  triple(In::ContactPicture, &TKivoraClient::OnContactPicture);
  lines(In::ContactPictures, 1, &TKivoraClient::OnContactPictures);
  pair(In::OwnPictureChanged, &TKivoraClient::OnOwnPictureChanged);
  HandleExactly(In::ProfileInfo, 1, [this](const QStringList &f) {
    bool ok = false;
    const int number = f[0].toInt(&ok);
    Raise(OnProfileInfo, ok ? number : -1);
  });
  name(In::ContactRemoved, &TKivoraClient::OnContactRemoved);
  lines(In::StatusHistory, 1, &TKivoraClient::OnStatusHistory);
  signal(In::RoomExists, &TKivoraClient::OnRoomExists);
  Handle(In::RoomCreated, 2,
         [this](const QStringList &f) { Raise(OnRoomCreated, f[0], ReadFlag(f[1])); });
  pair(In::RoomInvitation, &TKivoraClient::OnRoomInvitation);
  signal(In::KickedFromRoom, &TKivoraClient::OnKickedFromRoom);
  signal(In::RoomPrivateDenied, &TKivoraClient::OnRoomPrivateDenied);
  Handle(In::RoomRights, 1, [this](const QStringList &f) {
    TRoomRights rights;
    rights.roomFlag = ReadFlag(f[0]);
    if (f.size() >= 5) {
      rights.owner = f[1];
      rights.isPrivate = ReadFlag(f[2]);
      rights.voiceServer = f[3];
      rights.voicePort = f[4];
    }
    if (f.size() >= 7) {
      rights.moderators = SubList(f[5]);
      rights.level = f[6];
    }
    if (f.size() >= 8)
      rights.secondList = SubList(f[7]);
    if (f.size() >= 9)
      rights.videoServer = f[8];
    if (f.size() >= 10)
      rights.videoPort = f[9];
    Raise(OnRoomRights, rights);
  });
  Handle(In::RoomPrivacy, 1,
         [this](const QStringList &f) { Raise(OnRoomPrivacy, ReadFlag(f[0])); });
  Handle(In::LastOnlineTimes, 0, [this](const QStringList &f) {
    for (const QString &line : f) {
      const qsizetype at = line.indexOf(kSubList1B);
      if (at <= 0 || at == line.size() - 1)
        continue; // no separator, no name or no time
      Raise(OnLastOnlineTimes, line.left(at), ServerDaysToLocal(QStringView(line).mid(at + 1)));
    }
  });
  signal(In::LoggedInElsewhere, &TKivoraClient::OnLoggedInElsewhere);
  signal(In::UpdateAvailable, &TKivoraClient::OnUpdateAvailable);
  Handle(In::RoomUserLevels, 0, [this](const QStringList &f) {
    for (const QString &line : f) {
      const QStringList items = line.split(kSubList01);
      if (items.size() >= 2)
        roomUsers_.AddOrUpdate(items[0], items[1]);
    }
    Raise(OnRoomUserLevels);
  });
  Handle(In::RoomUserLevel, 1, [this](const QStringList &f) {
    if (f.size() > 1)
      roomUsers_.AddOrUpdate(f[0], f[1]);
    Raise(OnRoomUserLevel, f[0]);
  });
  lines(In::BanList, 0, &TKivoraClient::OnBanList);
  lines(In::ModeratorList, 0, &TKivoraClient::OnModeratorList);
  name(In::ModeratorAdded, &TKivoraClient::OnModeratorAdded);
  name(In::ModeratorRemoved, &TKivoraClient::OnModeratorRemoved);
  lines(In::VoiceBanList, 0, &TKivoraClient::OnVoiceBanList);
  name(In::VoiceBanned, &TKivoraClient::OnVoiceBanned);
  name(In::VoiceUnbanned, &TKivoraClient::OnVoiceUnbanned);
  name(In::RoomRating, &TKivoraClient::OnRoomRating);
  Handle(In::RoomFull, 1, [this](const QStringList &) { Raise(OnRoomFull); });
  Handle(In::ModerationLog, 0, [this](const QStringList &f) {
    for (const QString &line : f) {
      if (!line.contains(kSubList1B))
        continue;
      const QStringList items = line.split(kSubList1B);
      if (items.size() < 4)
        continue;
      bool ok = false;
      const int code = items[0].toInt(&ok);
      if (!ok || code < 1 || code > 9)
        continue;
      QDateTime time = ServerDaysToLocal(items[3]);
      if (time.date().year() == 1899)
        time = Clock().Now(); // no time given
      Raise(OnModerationLog, code, items[1], items[2], time);
    }
  });
  triple(In::FileReceiveConnect, &TKivoraClient::OnFileReceiveConnect);
  triple(In::FileSendConnect, &TKivoraClient::OnFileSendConnect);
}
