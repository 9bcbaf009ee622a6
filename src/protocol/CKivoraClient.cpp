/*
 * Runs the chat connection on TFrameSession and keeps the list of users in the current room with
 * their levels. Login is throttled by a timer that disables itself, stores the credentials and
 * opens the connection. SignIn builds the sign-in from those credentials and from machine facts
 * taken from a replaceable source. The commands are frames of fields. RegisterHandlers binds each
 * server message to an event; some handlers also update the room users, the voice server, the
 * guest mark, the account level or the kicked mark first.
 */
#include "protocol/CKivoraClient.h"

#include "common/UColour.h"
#include "common/UServerTime.h"
#include "common/UText.h"
#include "protocol/UChatOpcodes.h"
#include "protocol/UMachineDescription.h"

#include <limits>

namespace {

// QList::value gives an empty string for an index past the end, so optional trailing fields can be
// read without a size check.
QString Field(const QStringList &fields, qsizetype index) {
  return fields.value(index);
}

} // namespace

QString ClientVersionText(int major, int minor, int release, int build) {
  return QStringLiteral("Msgr %1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

// The first entry whose name matches by SameName takes the new spelling and level; only a name
// with no match is appended, so repeated joins do not duplicate a user.
void TKivoraUserCollection::AddOrUpdate(const QString &name, const QString &level) {
  for (TKivoraUser &user : users_)
    if (SameName(user.name, name)) {
      user.name = name;
      user.level = level;
      return;
    }
  users_.append({name, level});
}

// Only the first match is removed; AddOrUpdate never adds a second one.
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

// nullopt for a user who is not in the list; otherwise the colour comes from the stored level.
std::optional<QColor> TKivoraUserCollection::UserLevelColour(const QString &name) const {
  const TKivoraUser *user = Find(name);
  if (!user)
    return std::nullopt;
  return LevelColour(user->level);
}

TKivoraClient::TKivoraClient(TClock &clock, std::unique_ptr<TClientSocket> socket)
    : TFrameSession(clock, std::move(socket)) {
  // While this timer is enabled, Login is ignored. It fires once after kConnectThrottleMs and
  // disables itself, which lets the next Login through.
  connectThrottle_ =
      Clock().CreateTimer(kConnectThrottleMs, [this] { connectThrottle_->SetEnabled(false); });
  machineFacts_ = CollectMachineFacts;
  // The disk serial is read once here and kept for every later sign-in, until
  // SetMachineFactsSource replaces it.
  diskSerial_ = ReadRootDiskSerial();
  RegisterHandlers();
}

void TKivoraClient::SetMachineFactsSource(std::function<TMachineFacts()> source) {
  // A null source brings back CollectMachineFacts. The source is called once right away to take
  // its disk serial.
  machineFacts_ = source ? std::move(source) : std::function<TMachineFacts()>(CollectMachineFacts);
  diskSerial_ = machineFacts_().diskSerial;
}

void TKivoraClient::Login(bool visible, const QString &userName, const QString &password,
                          const QString &serverAddress, const QString &port) {
  // The throttle is armed before the connection opens, so it also holds back a retry after a
  // failed attempt until the timer fires.
  if (IsConnected() || connectThrottle_->Enabled())
    return;
  connectThrottle_->SetEnabled(true);
  visible_ = visible;
  userName_ = userName;
  password_ = password;
  serverAddress_ = serverAddress;
  ClearEndFlags();
  // An empty port means 7065.
  OpenConnection(serverAddress, port.isEmpty() ? QStringLiteral("7065") : port);
}

void TKivoraClient::ClearEndFlags() {
  // The kicked mark of the last connection is cleared together with the base end flags.
  TFrameSession::ClearEndFlags();
  kicked_ = false;
}

void TKivoraClient::SetProcessorDescription(const QString &text) {
  // The clock speed changes from run to run: it is cut off together with the
  // separator in front of it, the four characters " ¦¦ " before the phrase.
  processorDescription_ = text;
  // The search ignores letter case. "CPU X ¦¦ Clock Speed 3.2" keeps "CPU X". With the phrase at
  // index 2, left gets 0 and the text becomes empty; with no phrase, the text is kept whole.
  const qsizetype at = text.indexOf(QStringLiteral("Clock Speed"), 0, Qt::CaseInsensitive);
  if (at >= 0)
    processorDescription_ = text.left(std::max<qsizetype>(0, at - 4));
}

void TKivoraClient::SignIn() {
  TMachineFacts facts = machineFacts_();
  // The stored serial replaces whatever the source reports now, so every sign-in sends the one
  // read at construction or by SetMachineFactsSource.
  facts.diskSerial = diskSerial_;
  const QStringList fields{
      userName_,          password_,
      reserved_,          clientVersion_,
      MachineTag(facts),  visible_ ? QStringLiteral("VISIBLE") : QStringLiteral("INVISIBLE"),
      facts.computerName, HardwareTag(facts, processorDescription_),
      MachineKind(facts), MachineDetail(facts)};
  // The server reads at most 441 bytes; the cut may fall inside any field.
  Send(ChatCmd::SignIn, JoinFields(fields).left(kSignInLimit), true);
}

void TKivoraClient::Command(std::uint8_t opcode, const QStringList &fields) {
  // No command forces text mode. Each one goes out in the connection's current mode and is dropped
  // while disconnected.
  SendFields(opcode, fields);
}

void TKivoraClient::MarkKickedIfOwn(const QString &name) {
  // Only a ban or kick of the own user name sets the mark; others' leave it as it is.
  if (SameName(name, userName_))
    kicked_ = true;
}

void TKivoraClient::SetVisibility(bool visible) {
  // Stored so that SignIn reports the same choice, unless a later Login sets it anew.
  visible_ = visible;
  Command(ChatCmd::SetVisibility,
          {visible ? QStringLiteral("VISIBLE") : QStringLiteral("INVISIBLE")});
}
void TKivoraClient::Ping() {
  Command(ChatCmd::Ping, {});
}
void TKivoraClient::JoinRoom(const QString &room) {
  Command(ChatCmd::JoinRoom, {room});
}
void TKivoraClient::LeaveRoom() {
  Command(ChatCmd::LeaveRoom, {});
}
void TKivoraClient::SendRoomPost(const QString &text) {
  Command(ChatCmd::SendRoomPost, {text});
}
void TKivoraClient::SendRoomAction(const QString &text) {
  Command(ChatCmd::SendRoomAction, {text});
}
void TKivoraClient::GotoUser(const QString &user) {
  Command(ChatCmd::GotoUser, {user});
}
void TKivoraClient::CreateRoom(const QString &room, bool inviteOnly, const QString &topic) {
  Command(ChatCmd::CreateRoom, {room, FlagText(inviteOnly), topic});
}
void TKivoraClient::InviteToRoom(const QString &user) {
  Command(ChatCmd::InviteToRoom, {user});
}
void TKivoraClient::KickFromRoom(const QString &user) {
  Command(ChatCmd::KickFromRoom, {user});
}
void TKivoraClient::SetRoomPublic() {
  Command(ChatCmd::SetRoomPublic, {});
}
void TKivoraClient::SetRoomPrivate() {
  Command(ChatCmd::SetRoomPrivate, {});
}
void TKivoraClient::SetRoomRating(bool adult) {
  Command(ChatCmd::SetRoomRating, {adult ? QStringLiteral("adult") : QStringLiteral("general")});
}
void TKivoraClient::RequestBanList(const QString &room) {
  Command(ChatCmd::RequestBanList, {room});
}
void TKivoraClient::RoomBan(const QString &user, const QString &room) {
  Command(ChatCmd::RoomBan, {user, room});
}
void TKivoraClient::RoomUnban(const QString &user, const QString &room) {
  Command(ChatCmd::RoomUnban, {user, room});
}
void TKivoraClient::RequestModeratorList(const QString &room) {
  Command(ChatCmd::RequestModeratorList, {room});
}
void TKivoraClient::AddModerator(const QString &user, const QString &room) {
  Command(ChatCmd::AddModerator, {user, room});
}
void TKivoraClient::RemoveModerator(const QString &user, const QString &room) {
  Command(ChatCmd::RemoveModerator, {user, room});
}
void TKivoraClient::RequestVoiceBanList(const QString &room) {
  Command(ChatCmd::RequestVoiceBanList, {room});
}
void TKivoraClient::VoiceBan(const QString &user, const QString &room) {
  Command(ChatCmd::VoiceBan, {user, room});
}
void TKivoraClient::VoiceUnban(const QString &user, const QString &room) {
  Command(ChatCmd::VoiceUnban, {user, room});
}
void TKivoraClient::RequestModerationLog(const QString &room) {
  Command(ChatCmd::RequestModerationLog, {room});
}
void TKivoraClient::BanUser(const QString &user) {
  Command(ChatCmd::BanUser, {user});
}
void TKivoraClient::UnbanUser(const QString &user) {
  Command(ChatCmd::UnbanUser, {user});
}
void TKivoraClient::IpBanUser(const QString &user) {
  Command(ChatCmd::IpBanUser, {user});
}
void TKivoraClient::KickUser(const QString &user) {
  Command(ChatCmd::KickUser, {user});
}
void TKivoraClient::SendPrivateMessage(const QString &recipient, const QString &text) {
  Command(ChatCmd::SendPrivateMessage, {recipient, text});
}
void TKivoraClient::SendTypingState(const QString &recipient, bool typing) {
  Command(ChatCmd::SendTypingState, {recipient, FlagText(typing)});
}
void TKivoraClient::RequestCall(const QString &recipient, int listenPort) {
  // The listening port goes out as decimal text.
  Command(ChatCmd::RequestCall, {recipient, QString::number(listenPort)});
}
void TKivoraClient::AnswerCall(const QString &caller) {
  Command(ChatCmd::AnswerCall, {caller});
}
void TKivoraClient::DeclineCall(const QString &caller) {
  Command(ChatCmd::DeclineCall, {caller});
}
void TKivoraClient::EndCall(const QString &peer) {
  Command(ChatCmd::EndCall, {peer});
}
void TKivoraClient::OfferFile(const QString &recipient, const QString &fileName,
                              std::int64_t size) {
  // The size goes out as decimal text; ParseOfferedSize reads such a field back.
  Command(ChatCmd::OfferFile, {recipient, fileName, QString::number(size)});
}
void TKivoraClient::AcceptFile(const QString &sender) {
  Command(ChatCmd::AcceptFile, {sender});
}
void TKivoraClient::RejectFile(const QString &sender) {
  Command(ChatCmd::RejectFile, {sender});
}
void TKivoraClient::CancelFile(const QString &peer) {
  Command(ChatCmd::CancelFile, {peer});
}
void TKivoraClient::RequestProfile(const QString &user) {
  Command(ChatCmd::RequestProfile, {user});
}
void TKivoraClient::RequestLastOnline() {
  Command(ChatCmd::RequestLastOnline, {});
}
void TKivoraClient::ContactListLoaded() {
  Command(ChatCmd::ContactListLoaded, {});
}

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
    Handle(op, 2,
           [this, event](const QStringList &f) { Raise(this->*event, f[0], ReadFlag(f[1])); });
  };

  // {"GUEST"} sets guest_ in any letter case, leaves accountLevel_ as it was and raises ("GUEST",
  // "", ""), because Field gives empty strings for the missing third and fourth fields.
  Handle(ChatMsg::LoginAccepted, 1, [this](const QStringList &f) {
    guest_ = f[0].compare(QStringLiteral("GUEST"), Qt::CaseInsensitive) == 0;
    if (f.size() > 1)
      accountLevel_ = f[1];
    StopSignInTimeout();
    Raise(OnLoginAccepted, f[0], Field(f, 2), Field(f, 3));
  });
  Handle(ChatMsg::ServerSettings, 0, [this](const QStringList &f) {
    QStringList keys, values;
    for (const QString &line : f) {
      // The split is at the last colon: "a:b:c" gives the key "a:b" and the value "c". Lines
      // without a colon are skipped, so keys and values stay index-aligned.
      const qsizetype colon = line.lastIndexOf(u':');
      if (colon < 0)
        continue;
      keys.append(line.left(colon));
      values.append(line.mid(colon + 1));
    }
    Raise(OnServerSettings, keys, values);
  });
  Handle(ChatMsg::RoomUserJoined, 1, [this](const QStringList &f) {
    // Without a level field the user is not added to the list, but the event is still raised.
    if (f.size() > 1)
      roomUsers_.AddOrUpdate(f[0], f[1]);
    Raise(OnRoomUserJoined, f[0]);
  });
  Handle(ChatMsg::RoomUserLeft, 1, [this](const QStringList &f) {
    roomUsers_.Remove(f[0]);
    Raise(OnRoomUserLeft, f[0]);
  });
  Handle(ChatMsg::RoomJoined, 2, [this](const QStringList &f) {
    // The list is emptied but not refilled here; the user lines go to the event as they came.
    // {room, vs, u1, u2, kSubList01, t1, t2} gives the users u1 and u2 and the topic t2, because
    // each field after the separator overwrites the topic.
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
  pair(ChatMsg::RoomPostReceived, &TKivoraClient::OnRoomPostReceived);
  pair(ChatMsg::RoomActionReceived, &TKivoraClient::OnRoomActionReceived);
  signal(ChatMsg::ServerPoke, &TKivoraClient::OnServerPoke);
  signal(ChatMsg::ServerMaintenance, &TKivoraClient::OnServerMaintenance);
  Handle(ChatMsg::UserBanned, 1, [this](const QStringList &f) {
    // The mark is set before the event, so it is in place when the handler runs.
    MarkKickedIfOwn(f[0]);
    Raise(OnUserBanned, f[0]);
  });
  Handle(ChatMsg::UserKicked, 1, [this](const QStringList &f) {
    MarkKickedIfOwn(f[0]);
    Raise(OnUserKicked, f[0]);
  });
  pair(ChatMsg::RoomUserStatus, &TKivoraClient::OnRoomUserStatus);
  // Exactly one field: a message with two or more fields is dropped, and voiceServer_ keeps its
  // value.
  HandleExactly(ChatMsg::VoiceServerSet, 1, [this](const QStringList &f) {
    voiceServer_ = f[0];
    Raise(OnVoiceServerSet, f[0]);
  });
  name(ChatMsg::RoomNotice, &TKivoraClient::OnRoomNotice);
  signal(ChatMsg::ServerSignalB, &TKivoraClient::OnServerSignalB);
  signal(ChatMsg::ServerSignalP, &TKivoraClient::OnServerSignalP);
  name(ChatMsg::VoiceServerChanged, &TKivoraClient::OnVoiceServerChanged);
  signal(ChatMsg::PingReply, &TKivoraClient::OnPingReply);
  name(ChatMsg::ContactRequestDenied, &TKivoraClient::OnContactRequestDenied);
  signal(ChatMsg::ContactListFull, &TKivoraClient::OnContactListFull);
  pair(ChatMsg::ContactRequestReceived, &TKivoraClient::OnContactRequestReceived);
  name(ChatMsg::ContactAddFailed, &TKivoraClient::OnContactAddFailed);
  // With fewer than three fields, the picture id and kind are raised empty.
  Handle(ChatMsg::ContactOnline, 1, [this](const QStringList &f) {
    const bool picture = f.size() >= 3;
    Raise(OnContactOnline, f[0], picture ? f[1] : QString(), picture ? f[2] : QString());
  });
  name(ChatMsg::ContactOffline, &TKivoraClient::OnContactOffline);
  pair(ChatMsg::ContactStatus, &TKivoraClient::OnContactStatus);
  lines(ChatMsg::ContactList, 1, &TKivoraClient::OnContactList);
  pair(ChatMsg::PrivateMessageReceived, &TKivoraClient::OnPrivateMessageReceived);
  peerFlag(ChatMsg::TypingState, &TKivoraClient::OnTypingState);
  name(ChatMsg::CallRequested, &TKivoraClient::OnCallRequested);
  name(ChatMsg::CallAnswered, &TKivoraClient::OnCallAnswered);
  name(ChatMsg::CallDeclined, &TKivoraClient::OnCallDeclined);
  name(ChatMsg::CallEnded, &TKivoraClient::OnCallEnded);
  triple(ChatMsg::CallConnectInfo, &TKivoraClient::OnCallConnectInfo);
  peerFlag(ChatMsg::CallFailed, &TKivoraClient::OnCallFailed);
  Handle(ChatMsg::FileOffered, 3, [this](const QStringList &f) {
    // The size is -1 when the field is not plain decimal digits or does not fit in 64 bits.
    Raise(OnFileOffered, f[0], f[1], ParseOfferedSize(f[2]).value_or(-1));
  });
  name(ChatMsg::FileRejected, &TKivoraClient::OnFileRejected);
  peerFlag(ChatMsg::FileFailed, &TKivoraClient::OnFileFailed);
  Handle(ChatMsg::OfflineMessage, 3, [this](const QStringList &f) {
    Raise(OnOfflineMessage, f[0], ServerDaysToLocal(f[1]), f[2]);
  });
  name(ChatMsg::FileCancelled, &TKivoraClient::OnFileCancelled);
  triple(ChatMsg::ContactPicture, &TKivoraClient::OnContactPicture);
  lines(ChatMsg::ContactPictures, 1, &TKivoraClient::OnContactPictures);
  pair(ChatMsg::OwnPictureChanged, &TKivoraClient::OnOwnPictureChanged);
  // The message needs exactly one field; text that is not a number is raised as -1.
  HandleExactly(ChatMsg::ProfileInfo, 1, [this](const QStringList &f) {
    bool ok = false;
    const int number = f[0].toInt(&ok);
    Raise(OnProfileInfo, ok ? number : -1);
  });
  name(ChatMsg::ContactRemoved, &TKivoraClient::OnContactRemoved);
  lines(ChatMsg::StatusHistory, 1, &TKivoraClient::OnStatusHistory);
  signal(ChatMsg::RoomExists, &TKivoraClient::OnRoomExists);
  Handle(ChatMsg::RoomCreated, 2,
         [this](const QStringList &f) { Raise(OnRoomCreated, f[0], ReadFlag(f[1])); });
  pair(ChatMsg::RoomInvitation, &TKivoraClient::OnRoomInvitation);
  signal(ChatMsg::KickedFromRoom, &TKivoraClient::OnKickedFromRoom);
  signal(ChatMsg::RoomPrivateDenied, &TKivoraClient::OnRoomPrivateDenied);
  Handle(ChatMsg::RoomRights, 1, [this](const QStringList &f) {
    // The fields are read in tiers. One field gives only the flag; five or six add owner, privacy,
    // voice server and port; seven add the moderators and the level; eight, nine and ten add the
    // second list, the video server and the video port. With six fields, f[5] is ignored, because
    // the moderators need seven.
    TRoomRights rights;
    rights.roomFlag = ReadFlag(f[0]);
    if (f.size() >= 5) {
      rights.owner = f[1];
      rights.isPrivate = ReadFlag(f[2]);
      rights.voiceServer = f[3];
      rights.voicePort = f[4];
    }
    if (f.size() >= 7) {
      rights.moderators = SplitSubList(f[5], kSubList01);
      rights.level = f[6];
    }
    if (f.size() >= 8)
      rights.secondList = SplitSubList(f[7], kSubList01);
    if (f.size() >= 9)
      rights.videoServer = f[8];
    if (f.size() >= 10)
      rights.videoPort = f[9];
    Raise(OnRoomRights, rights);
  });
  Handle(ChatMsg::RoomPrivacy, 1,
         [this](const QStringList &f) { Raise(OnRoomPrivacy, ReadFlag(f[0])); });
  Handle(ChatMsg::LastOnlineTimes, 0, [this](const QStringList &f) {
    for (const QString &line : f) {
      // The first kSubList1B splits the line, so later separators stay inside the time text. Each
      // valid line raises its own event.
      const qsizetype at = line.indexOf(kSubList1B);
      if (at <= 0 || at == line.size() - 1)
        continue; // no separator, no name or no time
      Raise(OnLastOnlineTimes, line.left(at), ServerDaysToLocal(QStringView(line).mid(at + 1)));
    }
  });
  signal(ChatMsg::LoggedInElsewhere, &TKivoraClient::OnLoggedInElsewhere);
  signal(ChatMsg::UpdateAvailable, &TKivoraClient::OnUpdateAvailable);
  Handle(ChatMsg::RoomUserLevels, 0, [this](const QStringList &f) {
    for (const QString &line : f) {
      // Items past the first two are ignored. The event is raised once, after all lines, with no
      // arguments.
      const QStringList items = line.split(kSubList01);
      if (items.size() >= 2)
        roomUsers_.AddOrUpdate(items[0], items[1]);
    }
    Raise(OnRoomUserLevels);
  });
  Handle(ChatMsg::RoomUserLevel, 1, [this](const QStringList &f) {
    if (f.size() > 1)
      roomUsers_.AddOrUpdate(f[0], f[1]);
    Raise(OnRoomUserLevel, f[0]);
  });
  lines(ChatMsg::BanList, 0, &TKivoraClient::OnBanList);
  lines(ChatMsg::ModeratorList, 0, &TKivoraClient::OnModeratorList);
  name(ChatMsg::ModeratorAdded, &TKivoraClient::OnModeratorAdded);
  name(ChatMsg::ModeratorRemoved, &TKivoraClient::OnModeratorRemoved);
  lines(ChatMsg::VoiceBanList, 0, &TKivoraClient::OnVoiceBanList);
  name(ChatMsg::VoiceBanned, &TKivoraClient::OnVoiceBanned);
  name(ChatMsg::VoiceUnbanned, &TKivoraClient::OnVoiceUnbanned);
  name(ChatMsg::RoomRating, &TKivoraClient::OnRoomRating);
  // At least one field is required, though its content is not used.
  Handle(ChatMsg::RoomFull, 1, [this](const QStringList &) { Raise(OnRoomFull); });
  Handle(ChatMsg::ModerationLog, 0, [this](const QStringList &f) {
    // A line needs the separator, at least four items and a code from 1 to 9. "5·alice·bob·t" (·
    // for kSubList1B) raises code 5, "alice", "bob" and the time read from t; extra items are
    // ignored.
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
  triple(ChatMsg::FileReceiveConnect, &TKivoraClient::OnFileReceiveConnect);
  triple(ChatMsg::FileSendConnect, &TKivoraClient::OnFileSendConnect);
}

std::optional<std::int64_t> ParseOfferedSize(const QString &text) {
  if (text.isEmpty())
    return std::nullopt;
  // The digit check rejects signs, spaces and every non-ASCII digit before toLongLong runs; "-5"
  // and " 5" give nullopt.
  for (const QChar c : text)
    if (c < u'0' || c > u'9')
      return std::nullopt;
  bool ok = false;
  const qlonglong size = text.toLongLong(&ok);
  // toLongLong fails on overflow: "9223372036854775808" passes the digit check but still gives
  // nullopt.
  if (!ok)
    return std::nullopt;
  return std::int64_t{size};
}
