/*
 * Drives the chat client through ClientFixture's fake socket and virtual clock, checking both the
 * bytes it sends and the events it raises. A session starts with the hello, then the server's key
 * reply enciphered in Text mode under the default key string, then the client's sign-in; after
 * that, frames go both ways in Raw mode under the session key. The timers are checked on the
 * clock: the sign-in time-out, the keep-alive and the throttle between connects. Table-driven
 * tests map each server opcode to its events and each command to its frame, and a seeded run feeds
 * in hostile bytes.
 */
#include "client_fixture.h"

#include "protocol/UCipher.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// Formats values as "(a|b|c)" so that every event becomes one trace line that can be compared.
QString Args(const QStringList &args) {
  return u'(' + args.join(u'|') + u')';
}
QString Flag(bool value) {
  return value ? QStringLiteral("1") : QStringLiteral("0");
}
QString Time(const QDateTime &time) {
  return time.toString(Qt::ISODate);
}

// Every server-message event of the client as one line of trace.
void BindAllEvents(TKivoraClient &c, QStringList &t) {
  // Each helper takes an event name and returns a handler of one signature that appends the name
  // and its arguments to t, which must outlive the client's handlers.
  auto name = [&t](const char *event) {
    return [&t, event](const QString &a) { t << QString::fromLatin1(event) + Args({a}); };
  };
  auto pair = [&t](const char *event) {
    return [&t, event](const QString &a, const QString &b) {
      t << QString::fromLatin1(event) + Args({a, b});
    };
  };
  auto triple = [&t](const char *event) {
    return [&t, event](const QString &a, const QString &b, const QString &d) {
      t << QString::fromLatin1(event) + Args({a, b, d});
    };
  };
  auto lines = [&t](const char *event) {
    return [&t, event](const QStringList &l) { t << QString::fromLatin1(event) + Args(l); };
  };
  auto signal = [&t](const char *event) {
    return [&t, event] { t << QString::fromLatin1(event) + QStringLiteral("()"); };
  };
  auto peerFlag = [&t](const char *event) {
    return [&t, event](const QString &a, bool b) {
      t << QString::fromLatin1(event) + Args({a, Flag(b)});
    };
  };
  c.OnLoginAccepted = triple("LoginAccepted");
  // Keys and values are paired by index, so the two lists must be the same length.
  c.OnServerSettings = [&t](const QStringList &keys, const QStringList &values) {
    QStringList pairs;
    for (qsizetype i = 0; i < keys.size(); ++i)
      pairs << keys[i] + u'=' + values[i];
    t << QStringLiteral("ServerSettings") + Args(pairs);
  };
  c.OnRoomUserJoined = name("RoomUserJoined");
  c.OnRoomUserLeft = name("RoomUserLeft");
  c.OnRoomJoined = [&t](const QString &room, const QString &voice, const QString &topic,
                        const QStringList &users) {
    // The users go into the one argument, joined by commas.
    t << QStringLiteral("RoomJoined") + Args({room, voice, topic, users.join(u',')});
  };
  c.OnRoomPostReceived = pair("RoomPostReceived");
  c.OnRoomActionReceived = pair("RoomActionReceived");
  c.OnServerPoke = signal("ServerPoke");
  c.OnServerMaintenance = signal("ServerMaintenance");
  c.OnUserBanned = name("UserBanned");
  c.OnUserKicked = name("UserKicked");
  c.OnRoomUserStatus = pair("RoomUserStatus");
  c.OnVoiceServerSet = name("VoiceServerSet");
  c.OnRoomNotice = name("RoomNotice");
  c.OnServerSignalB = signal("ServerSignalB");
  c.OnServerSignalP = signal("ServerSignalP");
  c.OnVoiceServerChanged = name("VoiceServerChanged");
  c.OnPingReply = signal("PingReply");
  c.OnContactRequestDenied = name("ContactRequestDenied");
  c.OnContactListFull = signal("ContactListFull");
  c.OnContactRequestReceived = pair("ContactRequestReceived");
  c.OnContactAddFailed = name("ContactAddFailed");
  c.OnContactOnline = triple("ContactOnline");
  c.OnContactOffline = name("ContactOffline");
  c.OnContactStatus = pair("ContactStatus");
  c.OnContactList = lines("ContactList");
  c.OnPrivateMessageReceived = pair("PrivateMessageReceived");
  c.OnTypingState = peerFlag("TypingState");
  c.OnCallRequested = name("CallRequested");
  c.OnCallAnswered = name("CallAnswered");
  c.OnCallDeclined = name("CallDeclined");
  c.OnCallEnded = name("CallEnded");
  c.OnCallConnectInfo = triple("CallConnectInfo");
  c.OnCallFailed = peerFlag("CallFailed");
  c.OnFileOffered = [&t](const QString &s, const QString &f, std::int64_t size) {
    t << QStringLiteral("FileOffered") + Args({s, f, QString::number(size)});
  };
  c.OnFileRejected = name("FileRejected");
  c.OnFileFailed = peerFlag("FileFailed");
  c.OnOfflineMessage = [&t](const QString &s, const QDateTime &time, const QString &text) {
    t << QStringLiteral("OfflineMessage") + Args({s, Time(time), text});
  };
  c.OnFileCancelled = name("FileCancelled");
  c.OnContactPicture = triple("ContactPicture");
  c.OnContactPictures = lines("ContactPictures");
  c.OnOwnPictureChanged = pair("OwnPictureChanged");
  c.OnProfileInfo = [&t](int n) {
    t << QStringLiteral("ProfileInfo") + Args({QString::number(n)});
  };
  c.OnContactRemoved = name("ContactRemoved");
  c.OnStatusHistory = lines("StatusHistory");
  c.OnRoomExists = signal("RoomExists");
  c.OnRoomCreated = peerFlag("RoomCreated");
  c.OnRoomInvitation = pair("RoomInvitation");
  c.OnKickedFromRoom = signal("KickedFromRoom");
  c.OnRoomPrivateDenied = signal("RoomPrivateDenied");
  // Every room-rights field is traced in order, flags as 0 or 1 and lists joined by commas.
  c.OnRoomRights = [&t](const TRoomRights &r) {
    t << QStringLiteral("RoomRights") +
             Args({Flag(r.roomFlag), r.owner, Flag(r.isPrivate), r.voiceServer, r.voicePort,
                   r.moderators.join(u','), r.level, r.secondList.join(u','), r.videoServer,
                   r.videoPort});
  };
  c.OnRoomPrivacy = [&t](bool p) { t << QStringLiteral("RoomPrivacy") + Args({Flag(p)}); };
  c.OnLastOnlineTimes = [&t](const QString &n, const QDateTime &time) {
    t << QStringLiteral("LastOnlineTimes") + Args({n, Time(time)});
  };
  c.OnLoggedInElsewhere = signal("LoggedInElsewhere");
  c.OnUpdateAvailable = signal("UpdateAvailable");
  c.OnRoomUserLevels = signal("RoomUserLevels");
  c.OnRoomUserLevel = name("RoomUserLevel");
  c.OnBanList = lines("BanList");
  c.OnModeratorList = lines("ModeratorList");
  c.OnModeratorAdded = name("ModeratorAdded");
  c.OnModeratorRemoved = name("ModeratorRemoved");
  c.OnVoiceBanList = lines("VoiceBanList");
  c.OnVoiceBanned = name("VoiceBanned");
  c.OnVoiceUnbanned = name("VoiceUnbanned");
  c.OnRoomRating = name("RoomRating");
  c.OnRoomFull = signal("RoomFull");
  c.OnModerationLog = [&t](int code, const QString &m, const QString &target,
                           const QDateTime &time) {
    t << QStringLiteral("ModerationLog") + Args({QString::number(code), m, target, Time(time)});
  };
  c.OnFileReceiveConnect = triple("FileReceiveConnect");
  c.OnFileSendConnect = triple("FileSendConnect");
}

// Server days as the local time the client must report.
QString Days(double days) {
  // Server days count from 1899-12-30 00:00 UTC: 45000.5 is 45000 days and 12 hours after that,
  // shown in local time, and 0 is the base date itself.
  return Time(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
                  .addMSecs(static_cast<qint64>(days * 86400000.0))
                  .toLocalTime());
}

// The users of the room table as "name:level,...".
QString Users(const TKivoraClient &client) {
  QStringList users;
  for (const TKivoraUser &user : client.RoomUsers().Users())
    users << user.name + u':' + user.level;
  return users.join(u',');
}

// Each test gets a fresh client from ClientFixture through gtest's per-test setup.
class ChatSession : public ::testing::Test, public ClientFixture {};

QStringList SignInFields(const QByteArray &frame, const QByteArray &key) {
  // The sign-in is in Text mode: skip the header, decipher with the session key, then split it
  // into fields.
  return SplitPlainFields(DecipherPayload(frame.mid(kFrameHeaderSize), key, TPayloadMode::Text));
}

} // namespace

TEST_F(ChatSession, GreetsTakesTheKeyAndSignsInWithTenFields) {
  // Set before Login so that the description reaches the sign-in.
  client->SetProcessorDescription(
      QStringLiteral("Intel Core i7 ¦¦ Cores: 4 ¦¦ Clock Speed: 3.40 GHz"));
  client->Login(false, QStringLiteral("Alice"), QStringLiteral("pa55word"),
                QStringLiteral("chat.example"));
  // No port is given, so the default 7065 is used.
  EXPECT_EQ(fake->Host(), "chat.example");
  EXPECT_EQ(fake->Port(), "7065");
  fake->AcceptConnection();
  EXPECT_EQ(trace, QStringList{"Connected"});
  ASSERT_EQ(fake->Sent().size(), 1);
  // The hello is a bare 9-byte header: the marker, two zero length bytes and opcode 0x80.
  EXPECT_EQ(fake->Sent()[0], QByteArray("KIVORA\0\0\x80", 9));

  fake->Receive(*BuildFrame(0x80, "k3y", {}, TPayloadMode::Text));
  ASSERT_EQ(fake->Sent().size(), 2);
  const QByteArray signIn = fake->Sent()[1];
  EXPECT_EQ(static_cast<std::uint8_t>(signIn[8]), 0xBF);
  const QStringList fields = SignInFields(signIn, "k3y");
  const TMachineFacts facts = FixedMachineFacts();
  // Field 4 is the disk serial with the signature 0x000306A9 written as "0003-06A90000". Field 7
  // repeats these with the processor description (spaces dropped, "¦¦" turned into "-", cut before
  // the clock speed) and the board maker and serial. Field 9 is the OS name without spaces,
  // followed by 64.
  EXPECT_EQ(fields, (QStringList{"Alice", "pa55word", "", "Msgr 1.2.3.4",
                                 "[WD-123-0003-06A90000-00000000-0000]", "INVISIBLE", "DESK-1",
                                 "[WD-123#0003-06A90000-00000000-0000#IntelCorei7-Cores:4#AcmeB42]",
                                 "PC", "DebianGNU/Linux12(bookworm)64"}));
  EXPECT_EQ(client->Mode(), TPayloadMode::Raw);

  // From now on, raw mode with the session key both ways.
  client->SendRoomPost(QStringLiteral("hello"));
  // The header is 9 bytes, so mid(9) is the payload.
  EXPECT_EQ(DecipherPayload(fake->Sent().last().mid(9), "k3y", TPayloadMode::Raw), "hello");
  QString post;
  client->OnRoomPostReceived = [&](const QString &, const QString &text) { post = text; };
  fake->Receive(*BuildFrame(0x15, JoinFields({"bob", "hi there"}), "k3y", TPayloadMode::Raw));
  EXPECT_EQ(post, "hi there");
}

TEST_F(ChatSession, SignInIsCutToItsLimit) {
  TMachineFacts facts = FixedMachineFacts();
  facts.computerName = QString(500, u'N');
  client->SetMachineFactsSource([facts] { return facts; });
  ConnectAndKey();
  const QByteArray plain = DecipherPayload(fake->Sent().last().mid(9), key, TPayloadMode::Text);
  // The sign-in is cut at 441 bytes, and the cut falls inside the 500-character computer name, so
  // nothing after it is sent.
  EXPECT_EQ(plain.size(), 441);
  EXPECT_TRUE(plain.endsWith("NNNN"));
}

TEST_F(ChatSession, ProcessorDescriptionIsCutBeforeTheClockSpeed) {
  const struct {
    const char16_t *given, *kept;
  } cases[] = {
      {u"CPU \u00A6\u00A6 Cores: 4 \u00A6\u00A6 Clock Speed: 3.4 GHz",
       u"CPU \u00A6\u00A6 Cores: 4"},
      {u"Intel Core i7-3770 - Socket: Lga1155 \u00A6\u00A6 Cores: 4 - Threads: 8 (HT) \u00A6\u00A6 "
       u"Clock Speed: 3.40 GHz",
       u"Intel Core i7-3770 - Socket: Lga1155 \u00A6\u00A6 Cores: 4 - Threads: 8 (HT)"},
      {u"abcClock Speed", u""},
      {u"CPU - clock speed: 1 GHz", u"CP"},
      {u"Clock Speed: 1 GHz", u""},
      {u"No clock here", u"No clock here"},
  };
  // The description is kept up to four characters before the first "Clock Speed", matched without
  // regard to case: in "CPU - clock speed" the match is at 6, so 2 characters stay ("CP"). A match
  // before position 4 leaves nothing, and with no match the whole text is kept.
  for (const auto &c : cases) {
    client->SetProcessorDescription(QString::fromUtf16(c.given));
    EXPECT_EQ(client->ProcessorDescription(), QString::fromUtf16(c.kept));
  }
}

TEST_F(ChatSession, AfterADisconnectTheNextKeyReplyUsesTheDefaultKey) {
  ConnectAndKey("first-key");
  fake->PeerClose();
  // 2000 ms gets past the connect throttle, so the next Login connects.
  clock.Advance(2000);
  fake->TakeSent();
  ConnectAndKey("second-key"); // key reply enciphered with the default key string
  ASSERT_EQ(fake->Sent().size(), 2);
  // The sign-in deciphers under the second key, so the first session key was not kept.
  EXPECT_EQ(SignInFields(fake->Sent()[1], "second-key").value(0), "Alice");
}

TEST_F(ChatSession, SilentServerIsClosedExactlyAtTheSignInTimeOut) {
  ConnectAndKey();
  // 7999 ms of silence after connecting keeps the connection; the next ms drops it.
  clock.Advance(7999);
  EXPECT_TRUE(client->IsConnected());
  clock.Advance(1);
  EXPECT_FALSE(client->IsConnected());
  RunPostedEvents(); // the socket reports its close
  // The close is unexpected, so a reconnect is wanted.
  EXPECT_EQ(trace, (QStringList{"Connected", "Disconnected", "ReconnectWanted"}));
  // No timer is left running after the close.
  EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(ChatSession, LoginAcceptedStopsTheTimeOutAndKeepAliveRunsFromTheConnection) {
  ConnectAndKey();
  clock.Advance(5000);
  // The login accepted at 5000 ms stops the time-out and records level "2".
  Deliver(0x10, {"USER", "2"});
  EXPECT_EQ(client->AccountLevel(), "2");
  fake->TakeSent();
  // Keep-alive frames (0x30) go out every 60000 ms, counted from the connection: the first at
  // 60000, then two more by 180000, three in all.
  clock.Advance(55000); // 60,000 ms after the connection, not after the sign-in
  ASSERT_EQ(fake->Sent().size(), 1);
  EXPECT_EQ(fake->Sent()[0], QByteArray("KIVORA\0\0\x30", 9));
  clock.Advance(120000);
  EXPECT_EQ(fake->Sent().size(), 3);
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(ChatSession, KeepAliveRunsBeforeTheKeyReplyToo) {
  client->Login(true, "a", "b", "h");
  fake->AcceptConnection();
  // Stopping the time-out leaves only the keep-alive; it runs while not signed in.
  fake->Receive(*BuildFrame(0x10, "USER", {}, TPayloadMode::Text)); // no key reply yet
  fake->TakeSent();
  // At 60000 ms a keep-alive goes out even though no key reply ever arrived.
  clock.Advance(60000);
  EXPECT_EQ(fake->Sent(), QList<QByteArray>{QByteArray("KIVORA\0\0\x30", 9)});
}

TEST_F(ChatSession, SecondLoginWithinTheThrottleOpensNoSecondConnection) {
  client->Login(true, "a", "b", "h");
  // 1000 ms is inside the throttle, so the second Login opens nothing.
  clock.Advance(1000);
  client->Login(true, "a", "b", "h");
  EXPECT_EQ(fake->ConnectCalls(), 1);
  fake->AcceptConnection();
  clock.Advance(1000);
  client->Login(true, "a", "b", "h"); // throttle over, but connected
  EXPECT_EQ(fake->ConnectCalls(), 1);
  client->Logout();
  // After Logout, a Login with port "7000" connects again and uses that port.
  client->Login(true, "a", "b", "h", "7000");
  EXPECT_EQ(fake->ConnectCalls(), 2);
  EXPECT_EQ(fake->Port(), "7000");
}

TEST_F(ChatSession, ReconnectIsWantedOnlyForUnexpectedEnds) {
  const struct {
    const char *how;
    std::function<void(ClientFixture &)> end;
    bool wanted;
  } cases[] = {
      {"logout", [](ClientFixture &f) { f.client->Logout(); }, false},
      {"refused",
       [](ClientFixture &f) {
         f.fake->Receive("NO");
         f.fake->PeerClose();
       },
       false},
      {"refused, then time-out",
       [](ClientFixture &f) {
         f.fake->Receive("NO");
         f.clock.Advance(8000);
       },
       false},
      {"kicked",
       [](ClientFixture &f) {
         f.Deliver(0x22, {"aLiCe"});
         f.fake->PeerClose();
       },
       false},
      {"banned",
       [](ClientFixture &f) {
         f.Deliver(0x21, {"ALICE"});
         f.fake->PeerClose();
       },
       false},
      {"other user kicked",
       [](ClientFixture &f) {
         f.Deliver(0x22, {"bob"});
         f.fake->PeerClose();
       },
       true},
      {"server closed", [](ClientFixture &f) { f.fake->PeerClose(); }, true},
      {"time-out", [](ClientFixture &f) { f.clock.Advance(8000); }, true},
  };
  // The user's own name is matched without regard to case, so kicking "aLiCe" or banning "ALICE"
  // ends the session with no reconnect, while kicking "bob" does not count; a refusal also stops
  // the reconnect, even when the time-out closes the connection later.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    // Each case has its own fixture, so flags cannot carry over from one case to the next.
    ClientFixture f;
    f.ConnectAndKey();
    c.end(f);
    RunPostedEvents();
    EXPECT_TRUE(f.trace.contains("Disconnected"));
    EXPECT_EQ(f.trace.contains("ReconnectWanted"), c.wanted);
    // The flags are cleared by the next Login: an unexpected end wants a reconnect again.
    f.trace.clear();
    f.clock.Advance(2000);
    f.ConnectAndKey();
    f.fake->PeerClose();
    EXPECT_TRUE(f.trace.contains("ReconnectWanted"));
  }
}

TEST_F(ChatSession, RefusalIsReportedBeforeTheFlagAndAFailedConnectWantsAReconnect) {
  ConnectAndKey();
  bool refusedDuringEvent = true;
  // Reads the flag from inside the event.
  client->OnLoginRefused = [&] { refusedDuringEvent = client->IsRefused(); };
  fake->Receive("NO");
  EXPECT_FALSE(refusedDuringEvent);
  EXPECT_TRUE(client->IsRefused());

  ClientFixture f;
  f.client->Login(true, "a", "b", "h");
  // A failed connect reports Disconnected with no Connected before it, and wants a reconnect.
  f.fake->FailConnection();
  EXPECT_EQ(f.trace, (QStringList{"Disconnected", "ReconnectWanted"}));
}

TEST_F(ChatSession, ByteCountersResetOnConnectAndSendsAreDroppedWhileDisconnected) {
  // Sends made while disconnected are dropped and not counted.
  client->SendRoomPost("nobody hears this");
  client->Ping();
  EXPECT_EQ(client->BytesSent(), 0u);
  EXPECT_TRUE(fake->Sent().isEmpty());
  ConnectAndKey();
  const std::uint64_t sent = client->BytesSent();
  qsizetype total = 0;
  for (const QByteArray &chunk : fake->Sent())
    total += chunk.size();
  // The counter equals every byte handed to the socket: the hello plus the sign-in.
  EXPECT_EQ(sent, static_cast<std::uint64_t>(total));
  EXPECT_GT(client->BytesReceived(), 0u);
  fake->PeerClose();
  EXPECT_EQ(client->BytesSent(), sent); // the last session's totals stay
  clock.Advance(2000);
  client->Login(true, "a", "b", "h");
  fake->AcceptConnection();
  // The counters reset when the new connection is made, so only the 9-byte hello is counted.
  EXPECT_EQ(client->BytesSent(), 9u); // just the hello
  EXPECT_EQ(client->BytesReceived(), 0u);
}

TEST_F(ChatSession, ReceiverMayLogOutFromInsideAnEvent) {
  ConnectAndKey();
  int posts = 0;
  client->OnRoomPostReceived = [&](const QString &, const QString &) {
    ++posts;
    client->Logout();
  };
  QByteArray two = *BuildFrame(0x15, JoinFields({"a", "1"}), key, TPayloadMode::Raw);
  // Two identical frames arrive in one read.
  two += two;
  fake->Receive(two);
  // Logging out inside the first event stops the second frame from being handled.
  EXPECT_EQ(posts, 1);
  RunPostedEvents();
  // Just one Disconnected and no reconnect, since the end came from Logout.
  EXPECT_EQ(trace, (QStringList{"Connected", "Disconnected"}));
}

TEST_F(ChatSession, HostileBytesNeverCrashOrStall) {
  ConnectAndKey();
  BindAllEvents(*client, trace);
  // The fixed seed 7 makes the run repeatable.
  QRandomGenerator random(7);
  for (int round = 0; round < 400; ++round) {
    QByteArray chunk;
    // Each chunk joins one to four parts of the kinds below.
    const int parts = 1 + random.bounded(4);
    for (int p = 0; p < parts; ++p) {
      switch (random.bounded(4)) {
      case 0: { // a frame with a random opcode and random payload
        QByteArray payload(random.bounded(40), '\0');
        for (char &b : payload)
          b = static_cast<char>(random.bounded(256));
        chunk += *BuildFrame(static_cast<std::uint8_t>(random.bounded(256)), payload, key,
                             TPayloadMode::Raw);
        break;
      }
      case 1: // a header that claims more than follows
        // The length bytes 0xFFFF claim far more than follows, so the client has to wait instead
        // of reading past the data.
        chunk += QByteArray("KIVORA\xFF\xFF\x15", 9) + QByteArray(random.bounded(30), 'x');
        break;
      case 2: // a lone, cut marker
        chunk += QByteArray("KIVOR");
        break;
      default:
        for (int i = random.bounded(64); i > 0; --i)
          chunk += static_cast<char>(random.bounded(256));
      }
    }
    // A hostile frame may end the session, so reconnect after the throttle before the next chunk.
    if (!client->IsConnected()) {
      clock.Advance(2000);
      ConnectAndKey();
    }
    // The whole chunk arrives in one read, so cut frames and the bytes after them run together.
    fake->Receive(chunk);
  }
  // A well-formed frame still gets through once the claimed lengths are met.
  fake->PeerClose();
  // A new connection, because a header may still be waiting for its claimed length.
  clock.Advance(2000);
  ConnectAndKey();
  trace.clear();
  Deliver(0x19, {});
  // An ordinary 0x19 frame with no fields must raise just ServerPoke.
  EXPECT_EQ(trace, QStringList{"ServerPoke()"});
}

// One row per server message: fields in, events and client state out.
TEST_F(ChatSession, ServerMessagesRaiseTheirEvents) {
  // The moderation-log entry whose time is "0" is reported at the clock's current time, captured
  // here; nothing in the table moves the clock.
  const QString now = Time(clock.Now());
  // Rows run in order on one connection, so state carries over: the first row signs in as a guest
  // at level 3, and the room table filled by 0x12 is emptied by 0x13 before 0xA8 fills it again.
  const struct {
    std::uint8_t op;
    // Rows with too few fields raise nothing, as for 0x10, 0x14, 0x15, 0x76 and 0x84; 0x32 and
    // 0x92 also raise nothing when given two fields instead of one.
    QStringList fields;
    // Settings are split at their first colon and fields without a colon are dropped; a join
    // without a level raises its event but adds no user; RoomJoined takes the field after each
    // \x01 marker as the topic, the last one winning, and the remaining fields as users.
    QStringList events;
    // Null unless the row checks the room table; an empty string checks that the table is empty.
    QString users = {}; // the room table afterwards, when checked
  } rows[] = {
      {0x10, {"GUEST", "3", "tok", "http://files/"}, {"LoginAccepted(GUEST|tok|http://files/)"}},
      {0x10, {}, {}},
      {0x11, {"a:b:c", "no colon", ":v", "k:"}, {"ServerSettings(a:b=c|=v|k=)"}},
      {0x11, {}, {"ServerSettings()"}},
      {0x12, {"Bob", "3"}, {"RoomUserJoined(Bob)"}, "Bob:3"},
      {0x12, {"Carol"}, {"RoomUserJoined(Carol)"}, "Bob:3"},
      {0x13, {"BOB"}, {"RoomUserLeft(BOB)"}, ""},
      {0x14, {"Lobby", "10.0.0.1:6101"}, {"RoomJoined(Lobby|10.0.0.1:6101||)"}, ""},
      {0x14,
       {"Lobby", "v", "u1", "u2", "\x01", "topic 1", "\x01", "topic 2"},
       {"RoomJoined(Lobby|v|topic 2|u1,u2)"}},
      {0x14, {"Lobby"}, {}},
      {0x15, {"Bob", "hi"}, {"RoomPostReceived(Bob|hi)"}},
      {0x15, {"Bob"}, {}},
      {0x16, {"Bob", "waves"}, {"RoomActionReceived(Bob|waves)"}},
      {0x19, {}, {"ServerPoke()"}},
      {0x20, {}, {"ServerMaintenance()"}},
      {0x31, {"Bob", "Away"}, {"RoomUserStatus(Bob|Away)"}},
      {0x32, {"v1", "v2"}, {}},
      {0x32, {"v1"}, {"VoiceServerSet(v1)"}},
      {0x37, {"Welcome"}, {"RoomNotice(Welcome)"}},
      {0x42, {}, {"ServerSignalB()"}},
      {0x50, {}, {"ServerSignalP()"}},
      {0x51, {"v9"}, {"VoiceServerChanged(v9)"}},
      {0x52, {}, {"PingReply()"}},
      {0x57, {"Bob"}, {"ContactRequestDenied(Bob)"}},
      {0x61, {}, {"ContactListFull()"}},
      {0x62, {"Bob", "add me"}, {"ContactRequestReceived(Bob|add me)"}},
      {0x63, {"Nobody"}, {"ContactAddFailed(Nobody)"}},
      {0x64, {"Bob", "17"}, {"ContactOnline(Bob||)"}},
      {0x64, {"Bob", "17", ".png"}, {"ContactOnline(Bob|17|.png)"}},
      {0x65, {"Bob"}, {"ContactOffline(Bob)"}},
      {0x66, {"Bob", "Idle"}, {"ContactStatus(Bob|Idle)"}},
      {0x67, {"1Bob\x1B-", "0Carol"}, {"ContactList(1Bob\x1B-|0Carol)"}},
      {0x68, {"Bob", "psst"}, {"PrivateMessageReceived(Bob|psst)"}},
      {0x71, {"Bob", "1"}, {"TypingState(Bob|1)"}},
      {0x71, {"Bob", "yes"}, {"TypingState(Bob|0)"}},
      {0x72, {"Bob"}, {"CallRequested(Bob)"}},
      {0x73, {"Bob"}, {"CallAnswered(Bob)"}},
      {0x74, {"Bob"}, {"CallDeclined(Bob)"}},
      {0x75, {"Bob"}, {"CallEnded(Bob)"}},
      {0x76, {"Bob", "1.2.3.4", "9515"}, {"CallConnectInfo(Bob|1.2.3.4|9515)"}},
      {0x76, {"Bob", "1.2.3.4"}, {}},
      {0x77, {"Bob", "1"}, {"CallFailed(Bob|1)"}},
      {0x77, {"Bob", "busy"}, {"CallFailed(Bob|0)"}},
      {0x78, {"Bob", "a.txt", "1234"}, {"FileOffered(Bob|a.txt|1234)"}},
      {0x78, {"Bob", "big.iso", "5000000000"}, {"FileOffered(Bob|big.iso|5000000000)"}},
      {0x78, {"Bob", "empty", "0"}, {"FileOffered(Bob|empty|0)"}},
      {0x78, {"Bob", "odd", "-5"}, {"FileOffered(Bob|odd|-1)"}},
      {0x78, {"Bob", "odd", "12x"}, {"FileOffered(Bob|odd|-1)"}},
      {0x78, {"Bob", "odd", "99999999999999999999"}, {"FileOffered(Bob|odd|-1)"}},
      {0x79, {"Bob"}, {"FileRejected(Bob)"}},
      {0x81, {"Bob", "1"}, {"FileFailed(Bob|1)"}},
      {0x82, {"Bob", "45000.5", "later"}, {"OfflineMessage(Bob|" + Days(45000.5) + "|later)"}},
      {0x82, {"Bob", "junk", "later"}, {"OfflineMessage(Bob|" + Days(0) + "|later)"}},
      {0x83, {"Bob"}, {"FileCancelled(Bob)"}},
      {0x84, {"Bob", "17", ".png"}, {"ContactPicture(Bob|17|.png)"}},
      {0x84, {"Bob", "17"}, {}},
      {0x85,
       {"Bob\x1B"
        "1\x1B.png"},
       {"ContactPictures(Bob\x1B"
        "1\x1B.png)"}},
      {0x86, {"5", ".png"}, {"OwnPictureChanged(5|.png)"}},
      {0x92, {"42"}, {"ProfileInfo(42)"}},
      {0x92, {"-"}, {"ProfileInfo(-1)"}},
      {0x92, {"x1"}, {"ProfileInfo(-1)"}},
      {0x92, {"42", "43"}, {}},
      {0x93, {"Bob"}, {"ContactRemoved(Bob)"}},
      {0x95,
       {"Bob\x1B"
        "1\x1BHi"},
       {"StatusHistory(Bob\x1B"
        "1\x1BHi)"}},
      {0x96, {}, {"RoomExists()"}},
      {0x97, {"Den", "1"}, {"RoomCreated(Den|1)"}},
      {0x98, {"Bob", "Den"}, {"RoomInvitation(Bob|Den)"}},
      {0x99, {}, {"KickedFromRoom()"}},
      {0x9B, {}, {"RoomPrivateDenied()"}},
      {0x9C, {"1"}, {"RoomRights(1||0|||||||)"}},
      {0x9C, {"0", "Owner", "1", "10.0.0.2", "6102"}, {"RoomRights(0|Owner|1|10.0.0.2|6102|||||)"}},
      {0x9C,
       {"1", "Owner", "0", "v", "6101", "m1\x01m2", "3", "s1", "cam", "7000"},
       {"RoomRights(1|Owner|0|v|6101|m1,m2|3|s1|cam|7000)"}},
      {0x9F, {"1"}, {"RoomPrivacy(1)"}},
      {0xA0,
       {"Bob\x1B"
        "45000",
        "NoTime\x1B",
        "\x1B"
        "45000",
        "NoSeparator"},
       {"LastOnlineTimes(Bob|" + Days(45000) + ")"}},
      {0xA1, {}, {"LoggedInElsewhere()"}},
      {0xA5, {}, {"UpdateAvailable()"}},
      {0xA8,
       {"Bob\x01"
        "2",
        "lonely",
        "Dan\x01"
        "5\x01x"},
       {"RoomUserLevels()"},
       "Bob:2,Dan:5"},
      {0xA9, {"bob", "7"}, {"RoomUserLevel(bob)"}, "bob:7,Dan:5"},
      {0xA9, {"Eve"}, {"RoomUserLevel(Eve)"}, "bob:7,Dan:5"},
      {0xAA, {"x", "y"}, {"BanList(x|y)"}},
      {0xAD, {}, {"ModeratorList()"}},
      {0xAF, {"Bob"}, {"ModeratorAdded(Bob)"}},
      {0xB1, {"Bob"}, {"ModeratorRemoved(Bob)"}},
      {0xB2, {"Bob"}, {"VoiceBanList(Bob)"}},
      {0xB5, {"Bob"}, {"VoiceBanned(Bob)"}},
      {0xB6, {"Bob"}, {"VoiceUnbanned(Bob)"}},
      {0xB7, {"Adult"}, {"RoomRating(Adult)"}},
      {0xB8, {"full"}, {"RoomFull()"}},
      {0xB8, {}, {}},
      {0xBB,
       {"3\x1BMod\x1B\x1B"
        "0",
        "1\x1BMod\x1B"
        "Bob\x1B"
        "45000",
        "0\x1B"
        "a\x1B"
        "b\x1B"
        "1",
        "12\x1B"
        "a\x1B"
        "b\x1B"
        "1",
        "2\x1Bshort", "no separator"},
       {"ModerationLog(3|Mod||" + now + ")", "ModerationLog(1|Mod|Bob|" + Days(45000) + ")"}},
      {0xBC, {"Bob", "1.2.3.4", "80"}, {"FileReceiveConnect(Bob|1.2.3.4|80)"}},
      {0xBD, {"Bob", "1.2.3.4", "81"}, {"FileSendConnect(Bob|1.2.3.4|81)"}},
      {0x01, {"x"}, {}},
      {0xFF, {}, {}},
  };
  // Yes/no fields count only "1" as true, so "yes" and "busy" give 0; file sizes that are
  // negative, not numeric or beyond 64 bits give -1, as does a profile number that is not a
  // number; a day count that cannot be read gives the base date.
  ConnectAndKey();
  // Bound after the sign-in, and each row clears the trace, so only that row's own events are
  // compared.
  BindAllEvents(*client, trace);
  // The entry lists of 0xA0 and 0xBB are split at \x1B, and entries missing fields or separators
  // are skipped; moderation entries with code 0 or 12 are dropped as well.
  for (const auto &row : rows) {
    SCOPED_TRACE(QStringLiteral("opcode 0x%1 %2")
                     .arg(row.op, 2, 16, QLatin1Char('0'))
                     .arg(row.fields.join(u'|'))
                     .toStdString());
    trace.clear();
    // 0xA8 rebuilds the table from name\x01level pairs, skipping "lonely" and ignoring Dan's extra
    // part; 0xA9 updates Bob under the new spelling "bob" and, when given no level, leaves the
    // table as it is.
    Deliver(row.op, row.fields);
    EXPECT_EQ(trace, row.events);
    if (!row.users.isNull()) {
      EXPECT_EQ(Users(*client), row.users);
    }
  }
  // The state the table leaves behind: guest and level "3" from the first row, voice server "v1"
  // from the one-field 0x32 row, and no row kicked Alice.
  EXPECT_TRUE(client->IsGuest());
  EXPECT_EQ(client->AccountLevel(), "3");
  EXPECT_EQ(client->VoiceServerAddress(), "v1");
  EXPECT_FALSE(client->IsKicked());
}

TEST(RoomUsers, LookUpWithoutCaseAndColourByLevel) {
  TKivoraUserCollection users;
  users.AddOrUpdate("Bob", "1");
  users.AddOrUpdate("Nine", "9");
  // "BOB" replaces "Bob", so two users remain, and the last spelling and level win.
  users.AddOrUpdate("BOB", "4");
  ASSERT_EQ(users.Count(), 2);
  EXPECT_EQ(users.Find("bob")->name, "BOB");
  // Level 4 maps to this colour; level 9 and unknown names have none.
  EXPECT_EQ(users.UserLevelColour("bob"), QColor(0xFF, 0x01, 0xB4));
  EXPECT_EQ(users.UserLevelColour("nine"), std::nullopt);
  EXPECT_EQ(users.UserLevelColour("nobody"), std::nullopt);
  // Remove matches names without regard to case.
  users.Remove("NINE");
  EXPECT_EQ(users.Count(), 1);
}

// One row per client command: the call in, the opcode and plain payload out.
TEST_F(ChatSession, ClientCommandsSendTheirFrames) {
  using C = TKivoraClient;
  // One connection serves all rows; each row clears the sent list first and has to produce exactly
  // one frame.
  const struct {
    std::function<void(C &)> call;
    std::uint8_t op;
    QByteArray plain;
  } rows[] = {
      {[](C &c) { c.SendHello(); }, 0x80, ""},
      {[](C &c) { c.KeepAlive(); }, 0x30, ""},
      {[](C &c) { c.SetVisibility(false); }, 0x69, "INVISIBLE"},
      {[](C &c) { c.SetVisibility(true); }, 0x69, "VISIBLE"},
      {[](C &c) { c.Ping(); }, 0x52, ""},
      {[](C &c) { c.JoinRoom("Lobby"); }, 0x17, "Lobby"},
      {[](C &c) { c.LeaveRoom(); }, 0x87, ""},
      {[](C &c) { c.SendRoomPost("hi"); }, 0x15, "hi"},
      {[](C &c) { c.SendRoomAction("waves"); }, 0x16, "waves"},
      {[](C &c) { c.GotoUser("Bob"); }, 0xA7, "Bob"},
      {[](C &c) { c.CreateRoom("Den", true, "cosy"); }, 0x97,
       "Den\xC0\x80"
       "1\xC0\x80"
       "cosy"},
      {[](C &c) { c.CreateRoom("Den", false, ""); }, 0x97,
       "Den\xC0\x80"
       "0\xC0\x80"},
      {[](C &c) { c.InviteToRoom("Bob"); }, 0x98, "Bob"},
      {[](C &c) { c.KickFromRoom("Bob"); }, 0x99, "Bob"},
      {[](C &c) { c.SetRoomPublic(); }, 0x9D, ""},
      {[](C &c) { c.SetRoomPrivate(); }, 0x9E, ""},
      {[](C &c) { c.SetRoomRating(true); }, 0xB7, "adult"},
      {[](C &c) { c.SetRoomRating(false); }, 0xB7, "general"},
      {[](C &c) { c.RequestBanList("Den"); }, 0xAA, "Den"},
      {[](C &c) { c.RoomBan("Bob", "Den"); }, 0xAB,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.RoomUnban("Bob", "Den"); }, 0xAC,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.RequestModeratorList("Den"); }, 0xAD, "Den"},
      {[](C &c) { c.AddModerator("Bob", "Den"); }, 0xAE,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.RemoveModerator("Bob", "Den"); }, 0xB0,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.RequestVoiceBanList("Den"); }, 0xB2, "Den"},
      {[](C &c) { c.VoiceBan("Bob", "Den"); }, 0xB3,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.VoiceUnban("Bob", "Den"); }, 0xB4,
       "Bob\xC0\x80"
       "Den"},
      {[](C &c) { c.RequestModerationLog("Den"); }, 0xBB, "Den"},
      {[](C &c) { c.BanUser("Bob"); }, 0x21, "Bob"},
      {[](C &c) { c.UnbanUser("Bob"); }, 0x41, "Bob"},
      {[](C &c) { c.IpBanUser("Bob"); }, 0x34, "Bob"},
      {[](C &c) { c.KickUser("Bob"); }, 0x22, "Bob"},
      {[](C &c) { c.SendPrivateMessage("Bob", "caf\u00E9"); }, 0x68,
       "Bob\xC0\x80"
       "caf\xE9"},
      {[](C &c) { c.SendTypingState("Bob", true); }, 0x71,
       "Bob\xC0\x80"
       "1"},
      {[](C &c) { c.SendTypingState("Bob", false); }, 0x71,
       "Bob\xC0\x80"
       "0"},
      {[](C &c) { c.RequestCall("Bob", 9515); }, 0x72,
       "Bob\xC0\x80"
       "9515"},
      {[](C &c) { c.AnswerCall("Bob"); }, 0x73, "Bob"},
      {[](C &c) { c.DeclineCall("Bob"); }, 0x74, "Bob"},
      {[](C &c) { c.EndCall("Bob"); }, 0x75, "Bob"},
      {[](C &c) { c.OfferFile("Bob", "big.iso", 5000000000LL); }, 0x78,
       "Bob\xC0\x80"
       "big.iso\xC0\x80"
       "5000000000"},
      {[](C &c) { c.AcceptFile("Bob"); }, 0xBC, "Bob"},
      {[](C &c) { c.RejectFile("Bob"); }, 0x79, "Bob"},
      {[](C &c) { c.CancelFile("Bob"); }, 0x83, "Bob"},
      {[](C &c) { c.RequestProfile("Bob"); }, 0x92, "Bob"},
      {[](C &c) { c.RequestLastOnline(); }, 0xA0, ""},
      {[](C &c) { c.ContactListLoaded(); }, 0xBA, ""},
  };
  ConnectAndKey();
  for (const auto &row : rows) {
    SCOPED_TRACE(QStringLiteral("opcode 0x%1").arg(row.op, 2, 16, QLatin1Char('0')).toStdString());
    fake->TakeSent();
    row.call(*client);
    ASSERT_EQ(fake->Sent().size(), 1);
    const QByteArray frame = fake->Sent()[0];
    // Byte 8 of the header is the opcode.
    EXPECT_EQ(static_cast<std::uint8_t>(frame[8]), row.op);
    EXPECT_EQ(frame.size(), kFrameHeaderSize + row.plain.size()); // raw mode keeps the length
    // Fields are joined by the two-byte separator C0 80, and text goes out as Latin-1, as the 0xE9
    // for é in "café" shows; CreateRoom with no description still ends with a separator.
    EXPECT_EQ(DecipherPayload(frame.mid(kFrameHeaderSize), key, TPayloadMode::Raw), row.plain);
  }
  // IsVisible reports the last SetVisibility call, which passed true.
  EXPECT_TRUE(client->IsVisible());
}
