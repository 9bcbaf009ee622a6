// The chat server against raw frames: keys, sign-in, private messages, rooms.

#include "RawClient.h"

#include "common/UServerTime.h"

#include <gtest/gtest.h>

namespace {

// Some requests and replies share a value (ping 0x52, profile 0x92), so which one a constant means
// depends only on the direction of the frame.
constexpr std::uint8_t kLoginAccepted = 0x10, kPing = 0x52, kPingReply = 0x52, kJoinRoom = 0x17,
                       kLeaveRoom = 0x87, kPost = 0x15, kAction = 0x16, kUserJoined = 0x12,
                       kUserLeft = 0x13, kRoomJoined = 0x14, kPrivateMessage = 0x68, kTyping = 0x71,
                       kOfflineMessage = 0x82, kLoggedInElsewhere = 0xA1, kRoomRights = 0x9C,
                       kUserLevels = 0xA8, kRequestProfile = 0x92, kProfileInfo = 0x92;

TEST(LocalNetChat, SignInGivesEachConnectionItsOwnKeyAndAcceptsOnlyTheRightPassword) {
  TLocalNetFixture f;
  ASSERT_TRUE(f.started);
  TRawClient a, b;
  ASSERT_TRUE(a.Connect(f.net->ChatPort()));
  // "ALICE" signs in as alice, so names match without regard to case, while the refusal of
  // "Alice-pw" below shows that passwords must match exactly.
  ASSERT_TRUE(a.ChatSignIn(QStringLiteral("ALICE"), QStringLiteral("alice-pw")));
  ASSERT_TRUE(b.Connect(f.net->ChatPort()));
  ASSERT_TRUE(b.ChatSignIn(QStringLiteral("bob"), QStringLiteral("bob-pw")));
  EXPECT_NE(a.SessionKey(), b.SessionKey());

  // front() is the accepted message because Read keeps the first 0x80 frame as the key and never
  // stores it; field 1 is alice's Level=3 from accounts.ini.
  const QStringList accepted = a.Messages().front().fields;
  ASSERT_EQ(accepted.size(), 4);
  EXPECT_EQ(accepted[0], QStringLiteral("MEMBER"));
  EXPECT_EQ(accepted[1], QStringLiteral("3"));
  EXPECT_EQ(accepted[2].size(), 32); // a fresh web token
  EXPECT_EQ(accepted[3], QStringLiteral("://"));

  // Wrong password, an empty one, an unknown account and the server-played
  // demo account: the plain "NO", then the server closes.
  const QList<QPair<QString, QString>> refused = {
      {QStringLiteral("alice"), QStringLiteral("Alice-pw")},
      {QStringLiteral("alice"), QString()},
      {QStringLiteral("nobody"), QStringLiteral("x")},
      {QStringLiteral("Kivi"), QString()}};
  // A refusal ends ChatSignIn early, without the 3 s timeout, because SignIn's wait also stops
  // once refused_ is set or the socket closes.
  for (const auto &[name, password] : refused) {
    TRawClient c;
    ASSERT_TRUE(c.Connect(f.net->ChatPort()));
    EXPECT_FALSE(c.ChatSignIn(name, password)) << name.toStdString();
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(c.Refused());
  }
}

TEST(LocalNetChat, SecondSignInTellsTheOlderConnectionAndEndsIt) {
  TLocalNetFixture f;
  auto first = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(first);
  auto second = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(second);
  // The first connection must be told (0xA1) and then closed, while the second keeps answering
  // pings and alice counts as online.
  EXPECT_TRUE(first->WaitFor(kLoggedInElsewhere));
  EXPECT_TRUE(first->WaitClosed());
  second->Send(kPing, {});
  EXPECT_TRUE(second->WaitFor(kPingReply));
  EXPECT_TRUE(f.net->IsOnline(QStringLiteral("alice")));
}

TEST(LocalNetChat, PrivateMessagesGoLiveToOnlineUsersAndWaitForOfflineOnes) {
  TLocalNetFixture f;
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(alice && bob);

  // The sender is the signed-in account whatever the client could write.
  alice->Send(kTyping, {QStringLiteral("BOB"), QStringLiteral("1")});
  // The byte outside ASCII checks that text survives the round trip unchanged.
  alice->Send(kPrivateMessage, {QStringLiteral("BOB"), QStringLiteral("hi \xE9")});
  // WaitFor scans from the last taken message, so taking typing first and then the message
  // requires that they arrive in that order; had the message come first, taking typing would skip
  // past it.
  std::optional<TMessage> typing = bob->WaitFor(kTyping);
  std::optional<TMessage> message = bob->WaitFor(kPrivateMessage);
  ASSERT_TRUE(typing && message);
  EXPECT_EQ(typing->fields, (QStringList{QStringLiteral("alice"), QStringLiteral("1")}));
  EXPECT_EQ(message->fields, (QStringList{QStringLiteral("alice"), QStringLiteral("hi \xE9")}));

  // carol is offline: kept, survives a restart, delivered once at sign-in.
  alice->Send(kPrivateMessage, {QStringLiteral("carol"), QStringLiteral("while you were out")});
  // A ping round trip before the connections drop makes sure the server has handled the message to
  // carol, since frames on one connection are handled in order.
  alice->Send(kPing, {});
  ASSERT_TRUE(alice->WaitFor(kPingReply));
  alice.reset();
  bob.reset();
  // Restart builds a new network on the same data folder, so the message reaches carol only if it
  // was stored there.
  f.Restart();
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(carol);
  std::optional<TMessage> offline = carol->WaitFor(kOfflineMessage);
  ASSERT_TRUE(offline);
  ASSERT_EQ(offline->fields.size(), 3);
  EXPECT_EQ(offline->fields[0], QStringLiteral("alice"));
  // Field 1 is a server-side time; converted to local time, it must lie within 60 s of now.
  EXPECT_LT(qAbs(ServerDaysToLocal(offline->fields[1]).secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_EQ(offline->fields[2], QStringLiteral("while you were out"));
  carol.reset();
  auto again = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(again);
  // Got waits its default 200 ms; the second sign-in must not get the message again.
  EXPECT_FALSE(again->Got(kOfflineMessage));
}

TEST(LocalNetChat, RoomMembersSeeEachOtherAndEveryPostIncludingTheirOwn) {
  TLocalNetFixture f;
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(alice && bob);

  // Posting outside a room reaches nobody.
  bob->Send(kPost, {QStringLiteral("anyone?")});
  // Joining "lobby" yields "Lobby": room names match without regard to case, and the reply uses
  // the server's spelling, with the demo account Kivi already in the room beside alice.
  alice->Send(kJoinRoom, {QStringLiteral("lobby")});
  std::optional<TMessage> joined = alice->WaitFor(kRoomJoined);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->fields, (QStringList{QStringLiteral("Lobby"), QString(), QStringLiteral("Kivi"),
                                         QStringLiteral("alice"), QStringLiteral("\x01"),
                                         QStringLiteral("Meet everyone on the local network")}));
  std::optional<TMessage> levels = alice->WaitFor(kUserLevels);
  ASSERT_TRUE(levels);
  // The string is split so that the compiler does not read \x013 as one hex escape; the expected
  // entry is alice followed by her level 3.
  EXPECT_TRUE(levels->fields.contains(QStringLiteral("alice\x01"
                                                     "3")));
  std::optional<TMessage> rights = alice->WaitFor(kRoomRights);
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->fields.value(1), QStringLiteral("Kivi"));

  bob->Send(kJoinRoom, {QStringLiteral("Lobby")});
  std::optional<TMessage> entered = alice->WaitFor(kUserJoined);
  ASSERT_TRUE(entered);
  // bob's join carries his Level=5 from accounts.ini.
  EXPECT_EQ(entered->fields, (QStringList{QStringLiteral("bob"), QStringLiteral("5")}));
  ASSERT_TRUE(bob->WaitFor(kRoomJoined));

  bob->Send(kPost, {QStringLiteral("hello room")});
  bob->Send(kAction, {QStringLiteral("waves")});
  // Both members, the poster included, receive the post, and Count of 1 shows that bob's post from
  // before he joined reached no one.
  for (TRawClient *member : {alice.get(), bob.get()}) {
    std::optional<TMessage> post = member->WaitFor(kPost);
    std::optional<TMessage> action = member->WaitFor(kAction);
    ASSERT_TRUE(post && action);
    EXPECT_EQ(post->fields, (QStringList{QStringLiteral("bob"), QStringLiteral("hello room")}));
    EXPECT_EQ(action->fields, (QStringList{QStringLiteral("bob"), QStringLiteral("waves")}));
    EXPECT_EQ(member->Count(kPost), 1) << "the post before joining was delivered";
  }

  bob->Send(kLeaveRoom, {});
  std::optional<TMessage> left = alice->WaitFor(kUserLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->fields, QStringList{QStringLiteral("bob")});
  // A dropped connection leaves its room too.
  alice.reset();
  // Resetting alice closes her socket; the room is polled until only the demo account is left.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return f.net->RoomMembers(QStringLiteral("Lobby")) == QStringList{"Kivi"}; }, 3000));
}

TEST(LocalNetChat, ScriptingSendsAnyMessageAndReadsBackWhatAConnectionSent) {
  TLocalNetFixture f;
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  // The target "ALICE" is found whatever its case; bob is not signed in, so SendTo to him returns
  // false.
  EXPECT_TRUE(f.net->SendTo(TServerRole::Chat, QStringLiteral("ALICE"), 0x37,
                            {QStringLiteral("a notice")}));
  EXPECT_FALSE(f.net->SendTo(TServerRole::Chat, QStringLiteral("bob"), 0x37, {}));
  std::optional<TMessage> notice = alice->WaitFor(0x37);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->fields, QStringList{QStringLiteral("a notice")});

  alice->Send(kRequestProfile, {QStringLiteral("alice")});
  std::optional<TMessage> profile = alice->WaitFor(kProfileInfo);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->fields, QStringList{QStringLiteral("101")});
  const QList<TReceivedCommand> sent =
      f.net->CommandsOf(TServerRole::Chat, QStringLiteral("alice"));
  // Only the sign-in (0xBF) and the profile request are recorded; the 0x80 handshake is not among
  // them, and the sign-in's password field is blanked.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].opcode, 0xBF);
  EXPECT_EQ(sent[0].fields.value(0), QStringLiteral("alice"));
  EXPECT_TRUE(sent[0].fields.value(1).isEmpty()) << "the password was kept";
  EXPECT_EQ(sent[1].opcode, kRequestProfile);
}

} // namespace

namespace {

constexpr std::uint8_t kGotoUser = 0xA7, kRoomFull = 0xB8;

// Going to a user lands in that user's room; a full room, or a user in no
// room, leaves the asker where he was.
TEST(LocalNetChat, GotoUserMovesToTheUsersRoomAndAFullRoomLeavesTheUserInPlace) {
  TLocalNetFixture f;
  // The room limit is an option, so it takes effect only through Restart.
  f.options.maxRoomMembers = 2;
  f.Restart();
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(alice && bob && carol);
  // Each join is awaited before the next, so each room holds a known set of members when carol
  // acts.
  for (auto [who, room] : {std::pair{alice.get(), "Music"}, std::pair{bob.get(), "Music"},
                           std::pair{carol.get(), "Games"}}) {
    who->Send(kJoinRoom, {QLatin1String(room)});
    ASSERT_TRUE(who->WaitFor(kRoomJoined)) << room;
  }
  const QStringList carolAlone{QStringLiteral("carol")};

  // Music is full: carol is told so and stays in Games.
  carol->Send(kGotoUser, {QStringLiteral("ALICE")});
  // Both going to alice and joining "music" directly are refused with 0xB8 while Music holds its
  // two members.
  ASSERT_TRUE(carol->WaitFor(kRoomFull));
  carol->Send(kJoinRoom, {QStringLiteral("music")});
  ASSERT_TRUE(carol->WaitFor(kRoomFull));
  EXPECT_EQ(f.net->RoomMembers(QStringLiteral("Games")), carolAlone);
  // The 200 ms wait gives a wrongly sent join notice time to arrive before alice's joins are
  // counted.
  QTest::qWait(200);
  EXPECT_EQ(alice->Count(kUserJoined), 1) << "only bob came in";

  // With a seat free the server moves her into alice's room.
  bob->Send(kLeaveRoom, {});
  ASSERT_TRUE(alice->WaitFor(kUserLeft));
  carol->Send(kGotoUser, {QStringLiteral("alice")});
  std::optional<TMessage> joined = carol->WaitFor(kRoomJoined);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->fields.value(0), QStringLiteral("Music"));
  EXPECT_EQ(f.net->RoomMembers(QStringLiteral("Music")),
            (QStringList{QStringLiteral("alice"), QStringLiteral("carol")}));

  // Bob is in no room and nobody is called dave: carol stays.
  for (const char *target : {"bob", "dave"})
    carol->Send(kGotoUser, {QLatin1String(target)});
  // The ping round trip proves that both goto commands were handled; the count of 2 is the join to
  // Games and the move to Music.
  carol->Send(kPing, {});
  ASSERT_TRUE(carol->WaitFor(kPingReply));
  EXPECT_EQ(carol->Count(kRoomJoined), 2);
  EXPECT_EQ(f.net->RoomMembers(QStringLiteral("Music")).size(), 2);
}

// The load tool's accounts exist only when asked for, each with its name as
// password.
TEST(LocalNetChat, LoadAccountsSignInWithTheirNames) {
  TLocalNetFixture f;
  // Before loadAccounts is set, load1 does not exist.
  EXPECT_FALSE(f.Chat(QStringLiteral("load1"), QStringLiteral("load1")));
  // With loadAccounts at 2, load1 and load2 exist, load3 does not, and accounts.ini still applies.
  f.options.loadAccounts = 2;
  f.Restart();
  EXPECT_TRUE(f.Chat(QStringLiteral("load2"), QStringLiteral("load2")));
  EXPECT_FALSE(f.Chat(QStringLiteral("load1"), QStringLiteral("wrong")));
  EXPECT_FALSE(f.Chat(QStringLiteral("load3"), QStringLiteral("load3")));
  EXPECT_TRUE(f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw")));
}

} // namespace
