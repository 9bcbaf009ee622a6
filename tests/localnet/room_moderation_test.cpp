// The chat server's room rights against raw frames: what owners, moderators
// and members may do, the events every member sees, private rooms, room
// creation, the administrators' network bans, and the directory feeds.

#include "RawClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

// Commands
constexpr std::uint8_t kJoinRoom = 0x17, kCreateRoom = 0x97, kKickFromRoom = 0x99,
                       kSetPublic = 0x9D, kSetPrivate = 0x9E, kSetRating = 0xB7, kAskBans = 0xAA,
                       kBan = 0xAB, kUnban = 0xAC, kAskModerators = 0xAD, kAddModerator = 0xAE,
                       kRemoveModerator = 0xB0, kAskVoiceBans = 0xB2, kVoiceBan = 0xB3,
                       kVoiceUnban = 0xB4, kAskLog = 0xBB, kBanUser = 0x21, kUnbanUser = 0x41,
                       kIpBanUser = 0x34, kKickUser = 0x22;
// Messages
constexpr std::uint8_t kUserLeft = 0x13, kRoomJoined = 0x14, kUserBanned = 0x21, kUserKicked = 0x22,
                       kRoomExists = 0x96, kRoomCreated = 0x97, kKicked = 0x99, kDenied = 0x9B,
                       kRights = 0x9C, kPrivacy = 0x9F, kBanList = 0xAA, kModeratorList = 0xAD,
                       kModeratorAdded = 0xAF, kModeratorRemoved = 0xB1, kVoiceBanList = 0xB2,
                       kVoiceBanned = 0xB5, kVoiceUnbanned = 0xB6, kRating = 0xB7, kLog = 0xBB;

// Every test starts on a fresh network: alice has created and owns the public room "Den", and bob
// and carol have joined it as plain members.
class RoomModeration : public ::testing::Test {
protected:
  void SetUp() override {
    // An ASSERT inside SetUp ends the test before its body runs, so no test works on a network
    // that failed to start.
    ASSERT_TRUE(f.started);
    alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
    // Chat is tested as a boolean; a failed sign-in gives a null client, as the admin test below
    // relies on.
    ASSERT_TRUE(alice && bob && carol);
    // alice creates a public room; bob and carol come in.
    alice->Send(kCreateRoom, {QStringLiteral("Den"), QStringLiteral("0"), QStringLiteral("Hi")});
    // Creating a room answers with the creation and then with the join of the creator.
    ASSERT_TRUE(alice->WaitFor(kRoomCreated));
    ASSERT_TRUE(alice->WaitFor(kRoomJoined));
    for (TRawClient *c : {bob.get(), carol.get()}) {
      // The lowercase "den" finds "Den", so joins match room names regardless of letter case.
      c->Send(kJoinRoom, {QStringLiteral("den")});
      ASSERT_TRUE(c->WaitFor(kRoomJoined));
    }
    // Confirms that both joins took effect on the server before any test begins.
    ASSERT_EQ(Members().size(), 3);
  }
  // Reads the server's own state directly, not through frames, so the checks do not depend on
  // which events were sent.
  QStringList Members() const { return f.net->RoomMembers(QStringLiteral("Den")); }
  // RulesOf is dereferenced without a check and returns nullptr once a room has closed, so call
  // this only while "Den" exists.
  const TRoomRules &Rules() const { return *f.net->RulesOf(QStringLiteral("Den")); }

  // Members are destroyed in reverse order of declaration, so the three clients go before the
  // fixture and its network.
  TLocalNetFixture f;
  std::unique_ptr<TRawClient> alice, bob, carol;
};

TEST_F(RoomModeration, AMembersCommandsSentRawDoNothing) {
  // Each of these commands is refused to bob, who is neither owner nor moderator.
  const QList<QPair<std::uint8_t, QStringList>> commands = {
      {kKickFromRoom, {QStringLiteral("carol")}},
      {kSetPrivate, {}},
      {kSetRating, {QStringLiteral("adult")}},
      {kBan, {QStringLiteral("carol"), QStringLiteral("Den")}},
      {kVoiceBan, {QStringLiteral("carol"), QStringLiteral("Den")}},
      {kAddModerator, {QStringLiteral("bob"), QStringLiteral("Den")}},
      {kAskBans, {QStringLiteral("Den")}},
      {kAskVoiceBans, {QStringLiteral("Den")}},
      {kAskModerators, {QStringLiteral("Den")}},
      {kAskLog, {QStringLiteral("Den")}},
  };
  // All ten are sent without waiting; the checks below then look for any answer or side effect.
  for (const auto &[opcode, fields] : commands)
    bob->Send(opcode, fields);
  // Only the first Got of the whole loop needs to wait; by then any reply to the commands would
  // have arrived, so the other lookups use no wait. kUserLeft would show that the kick went
  // through.
  for (std::uint8_t answer : {kKicked, kPrivacy, kRating, kVoiceBanned, kModeratorAdded, kBanList,
                              kVoiceBanList, kModeratorList, kLog, kUserLeft})
    EXPECT_FALSE(bob->Got(answer, 50) || carol->Got(answer, 0) || alice->Got(answer, 0))
        << int(answer);
  // Beyond sending no events, the commands must also leave the room's members and rules unchanged.
  EXPECT_EQ(Members().size(), 3);
  EXPECT_FALSE(Rules().isPrivate);
  EXPECT_TRUE(Rules().bans.isEmpty());
  EXPECT_TRUE(Rules().voiceBans.isEmpty());
  EXPECT_TRUE(Rules().moderators.isEmpty());
  EXPECT_TRUE(Rules().log.isEmpty());
}

TEST_F(RoomModeration, ANewModeratorCanKickButNotTouchTheOwnerOrMakeModerators) {
  // The name is given as "BOB", and the event carries "bob": names are matched regardless of case
  // and reported in lowercase.
  alice->Send(kAddModerator, {QStringLiteral("BOB"), QStringLiteral("Den")});
  // Every member is told, including the new moderator himself.
  for (TRawClient *c : {alice.get(), bob.get(), carol.get()}) {
    const auto added = c->WaitFor(kModeratorAdded);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->fields, QStringList{QStringLiteral("bob")});
  }
  // Not on the owner, not a moderator list.
  for (TRawClient *c : {alice.get(), bob.get(), carol.get()})
    c->Clear();
  // A moderator may neither kick nor ban the owner (given here in capitals), add moderators, or
  // read the moderator list.
  bob->Send(kKickFromRoom, {QStringLiteral("alice")});
  bob->Send(kBan, {QStringLiteral("ALICE"), QStringLiteral("Den")});
  bob->Send(kAddModerator, {QStringLiteral("carol"), QStringLiteral("Den")});
  bob->Send(kAskModerators, {QStringLiteral("Den")});
  // One 100 ms wait covers all four commands; the checks after it do not wait.
  EXPECT_FALSE(alice->Got(kKicked, 100));
  EXPECT_FALSE(carol->Got(kModeratorAdded, 0));
  EXPECT_FALSE(bob->Got(kModeratorList, 0));
  // A kick: the target is told, the others see it leave.
  bob->Send(kKickFromRoom, {QStringLiteral("carol")});
  EXPECT_TRUE(carol->WaitFor(kKicked));
  const auto left = alice->WaitFor(kUserLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->fields, QStringList{QStringLiteral("carol")});
  // EXPECT_EQ compares in order, so this also fixes the order in which the members are listed.
  EXPECT_EQ(Members(), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
  // The owner takes the right back; the rights of the next join say so.
  alice->Send(kRemoveModerator, {QStringLiteral("bob"), QStringLiteral("Den")});
  EXPECT_TRUE(bob->WaitFor(kModeratorRemoved));
  // carol was only kicked, not banned, so she may join again and receives the rights.
  carol->Send(kJoinRoom, {QStringLiteral("Den")});
  const auto rights = carol->WaitFor(kRights);
  ASSERT_TRUE(rights);
  // In the rights, field 1 is the owner, field 2 the privacy flag and field 5 the moderator list,
  // which is empty now that bob's right has been taken back. value() gives an empty string for a
  // missing index, so a shorter list also passes this check.
  EXPECT_EQ(rights->fields.value(1), QStringLiteral("alice"));
  EXPECT_EQ(rights->fields.value(2), QStringLiteral("0"));
  EXPECT_EQ(rights->fields.value(5), QString());
}

TEST_F(RoomModeration, ABanRemovesThePresentTargetAndRefusesItsRejoinUntilLifted) {
  // Banning a member who is present also removes her: she gets kKicked and the others see her
  // leave.
  alice->Send(kBan, {QStringLiteral("carol"), QStringLiteral("Den")});
  EXPECT_TRUE(carol->WaitFor(kKicked));
  EXPECT_TRUE(bob->WaitFor(kUserLeft));
  // A refused join leaves carol where she is: in the lobby, after joining it.
  carol->Send(kJoinRoom, {QStringLiteral("Lobby")});
  ASSERT_TRUE(carol->WaitFor(kRoomJoined));
  // The ban is checked regardless of letter case, so "DEN" is refused as well.
  carol->Send(kJoinRoom, {QStringLiteral("DEN")});
  EXPECT_TRUE(carol->WaitFor(kDenied));
  // A refused join leaves her in the Lobby membership she had before.
  EXPECT_TRUE(f.net->RoomMembers(QStringLiteral("Lobby")).contains(QStringLiteral("carol")));
  alice->Send(kAskBans, {QStringLiteral("Den")});
  const auto bans = alice->WaitFor(kBanList);
  ASSERT_TRUE(bans);
  // The ban list holds the lowercase name.
  EXPECT_EQ(bans->fields, QStringList{QStringLiteral("carol")});
  alice->Send(kUnban, {QStringLiteral("Carol"), QStringLiteral("Den")});
  // There is no reply to the unban itself; waiting for this later ban list shows that the server
  // has handled the unban before carol tries to join again.
  alice->Send(kAskBans, {QStringLiteral("Den")});
  ASSERT_TRUE(alice->WaitFor(kBanList));
  carol->Send(kJoinRoom, {QStringLiteral("Den")});
  EXPECT_TRUE(carol->WaitFor(kRoomJoined));
}

TEST_F(RoomModeration, APrivateRoomAdmitsThoseInsideWhenItTurnedPrivateAndTheModerators) {
  // carol leaves first so that she is not among those inside when the room turns private.
  carol->Send(kJoinRoom, {QStringLiteral("Lobby")});
  ASSERT_TRUE(carol->WaitFor(kRoomJoined));
  alice->Send(kSetPrivate, {});
  for (TRawClient *c : {alice.get(), bob.get()}) {
    const auto privacy = c->WaitFor(kPrivacy);
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->fields, QStringList{QStringLiteral("1")});
  }
  // alice and bob already have their event, so no wait is needed to show that carol got none.
  EXPECT_FALSE(carol->Got(kPrivacy, 0)); // not in the room any more
  carol->Send(kJoinRoom, {QStringLiteral("Den")});
  EXPECT_TRUE(carol->WaitFor(kDenied));
  // bob was inside: he may come back.
  bob->Send(kJoinRoom, {QStringLiteral("Lobby")});
  ASSERT_TRUE(bob->WaitFor(kRoomJoined));
  // bob was inside when the room went private, so after leaving he is still let back in.
  bob->Send(kJoinRoom, {QStringLiteral("Den")});
  ASSERT_TRUE(bob->WaitFor(kRoomJoined));
  const auto rights = bob->WaitFor(kRights);
  ASSERT_TRUE(rights);
  // Field 2 of the rights now reads "1": the room is private.
  EXPECT_EQ(rights->fields.value(2), QStringLiteral("1"));
  // A moderator gets in whatever the list of those let in.
  alice->Send(kAddModerator, {QStringLiteral("carol"), QStringLiteral("Den")});
  ASSERT_TRUE(alice->WaitFor(kModeratorAdded));
  carol->Send(kJoinRoom, {QStringLiteral("Den")});
  EXPECT_TRUE(carol->WaitFor(kRoomJoined));
  // Public again: anybody.
  alice->Send(kSetPublic, {});
  const auto open = bob->WaitFor(kPrivacy);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->fields, QStringList{QStringLiteral("0")});
}

TEST_F(RoomModeration, VoiceBansAndRatingReachEveryMemberAndTheLogKeepsThem) {
  alice->Send(kAddModerator, {QStringLiteral("bob"), QStringLiteral("Den")});
  ASSERT_TRUE(bob->WaitFor(kModeratorAdded));
  bob->Send(kVoiceBan, {QStringLiteral("carol"), QStringLiteral("Den")});
  // The second ban changes nothing and sends no event, so carol receives kVoiceBanned only once,
  // as checked further down.
  bob->Send(kVoiceBan, {QStringLiteral("carol"), QStringLiteral("Den")}); // no change, no event
  for (TRawClient *c : {alice.get(), bob.get(), carol.get()}) {
    const auto banned = c->WaitFor(kVoiceBanned);
    ASSERT_TRUE(banned);
    EXPECT_EQ(banned->fields, QStringList{QStringLiteral("carol")});
  }
  bob->Send(kSetRating, {QStringLiteral("adult")}); // the owner's only
  alice->Send(kSetRating, {QStringLiteral("adult")});
  for (TRawClient *c : {alice.get(), bob.get(), carol.get()}) {
    const auto rating = c->WaitFor(kRating);
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->fields, QStringList{QStringLiteral("adult")});
    // Exactly one rating event reached each member, so bob's earlier try produced none.
    EXPECT_EQ(c->Count(kRating), 1); // bob's was refused
  }
  bob->Send(kVoiceUnban, {QStringLiteral("carol"), QStringLiteral("Den")});
  EXPECT_TRUE(carol->WaitFor(kVoiceUnbanned));
  EXPECT_EQ(carol->Count(kVoiceBanned), 1);
  // These two further changes finish the set that the log is read back for.
  alice->Send(kSetPrivate, {});
  bob->Send(kKickFromRoom, {QStringLiteral("carol")});
  ASSERT_TRUE(carol->WaitFor(kKicked));

  // A moderator may read the log, as bob does here.
  bob->Send(kAskLog, {QStringLiteral("Den")});
  const auto log = bob->WaitFor(kLog);
  ASSERT_TRUE(log);
  QStringList entries;
  for (const QString &line : log->fields) {
    // Each log entry splits on the ESC character into four items; the last is the server time.
    const QStringList items = line.split(u'\x1B');
    ASSERT_EQ(items.size(), 4) << line.toStdString();
    // Only a lower bound is checked, so the test does not depend on the exact time.
    EXPECT_GT(items[3].toDouble(), 40000.0); // a server time of this century
    // The time is dropped and the rest joined with blanks, so a change with no target leaves a
    // trailing blank, as in "4 alice ".
    entries.append(items.mid(0, 3).join(u' '));
  }
  // Five entries, oldest first, one for each change that took effect; the repeated voice ban and
  // bob's refused rating left none.
  EXPECT_EQ(entries, (QStringList{QStringLiteral("8 bob carol"), QStringLiteral("4 alice "),
                                  QStringLiteral("9 bob carol"), QStringLiteral("2 alice "),
                                  QStringLiteral("1 bob carol")}));
  // The voice bans travel in the rights of a join (field 7).
  alice->Send(kVoiceBan, {QStringLiteral("bob"), QStringLiteral("Den")}); // a moderator may be
  ASSERT_TRUE(alice->WaitFor(kVoiceBanned));
  // bob is already in "Den"; this test relies on joining it again still sending fresh rights.
  bob->Send(kJoinRoom, {QStringLiteral("Den")});
  const auto rights = bob->WaitFor(kRights);
  ASSERT_TRUE(rights);
  // Field 5 lists the moderators and field 7 the voice bans, so bob, moderator and voice-banned at
  // once, appears in both.
  EXPECT_EQ(rights->fields.value(5), QStringLiteral("bob"));
  EXPECT_EQ(rights->fields.value(7), QStringLiteral("bob"));
}

TEST_F(RoomModeration, CreationRefusesTakenNamesAndNamesOutsideTheRule) {
  // Taken: a live room in any letter case, the lobby.
  for (const char *name : {"DEN", "lobby"}) {
    // QLatin1String turns the C string into a QString field.
    bob->Send(kCreateRoom, {QLatin1String(name), QStringLiteral("0"), QString()});
    EXPECT_TRUE(bob->WaitFor(kRoomExists)) << name;
  }
  // Outside the rule: dropped.
  for (const char *name : {"9 Lives", "Two  Blanks", "<b>Bold</b>", "End-"})
    bob->Send(kCreateRoom, {QLatin1String(name), QStringLiteral("0"), QString()});
  // One 100 ms wait covers all four; only the two taken names above produced kRoomExists.
  EXPECT_FALSE(bob->Got(kRoomCreated, 100));
  EXPECT_EQ(bob->Count(kRoomExists), 2);
  // A private room: its creator is owner and inside, nobody else gets in.
  bob->Send(kCreateRoom,
            {QStringLiteral("Quiet Corner"), QStringLiteral("1"), QStringLiteral("Shh")});
  const auto created = bob->WaitFor(kRoomCreated);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->fields, (QStringList{QStringLiteral("Quiet Corner"), QStringLiteral("1")}));
  const auto joined = bob->WaitFor(kRoomJoined);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->fields.value(0), QStringLiteral("Quiet Corner"));
  EXPECT_EQ(joined->fields.last(), QStringLiteral("Shh"));
  const auto rights = bob->WaitFor(kRights);
  ASSERT_TRUE(rights);
  EXPECT_EQ(rights->fields.value(1), QStringLiteral("bob"));
  EXPECT_EQ(rights->fields.value(2), QStringLiteral("1"));
  // The lowercase name still finds the room, and carol is refused because she was never inside.
  carol->Send(kJoinRoom, {QStringLiteral("quiet corner")});
  EXPECT_TRUE(carol->WaitFor(kDenied));
  // The room closes with its last member, and its name is free again.
  bob->Send(kJoinRoom, {QStringLiteral("Den")});
  ASSERT_TRUE(bob->WaitFor(kRoomJoined));
  EXPECT_EQ(f.net->RulesOf(QStringLiteral("Quiet Corner")), nullptr);
}

TEST(LocalNetAdmin, OnlyAnAdministratorKicksAndBansAccountsOffTheNetwork) {
  TLocalNetFixture f;
  // An administrator account is appended to the data folder's accounts file. The restart makes the
  // network use it.
  QFile accounts(f.dir.filePath(QStringLiteral("accounts.ini")));
  ASSERT_TRUE(accounts.open(QIODevice::Append));
  accounts.write("[root]\nPassword=root-pw\nAdmin=1\n");
  accounts.close();
  f.Restart();
  ASSERT_TRUE(f.started);
  auto root = f.Chat(QStringLiteral("root"), QStringLiteral("root-pw"));
  auto bob = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
  auto carol = f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"));
  ASSERT_TRUE(root && bob && carol);
  // A member's tries do nothing.
  for (std::uint8_t opcode : {kKickUser, kBanUser, kIpBanUser})
    bob->Send(opcode, {QStringLiteral("carol")});
  EXPECT_FALSE(carol->Got(kUserKicked, 100) || carol->Got(kUserBanned, 0));
  // The refused tries leave carol signed in.
  EXPECT_TRUE(carol->Connected());

  root->Send(kKickUser, {QStringLiteral("carol")});
  const auto kicked = carol->WaitFor(kUserKicked);
  ASSERT_TRUE(kicked);
  EXPECT_EQ(kicked->fields, QStringList{QStringLiteral("carol")});
  // After a kick the server closes the connection.
  EXPECT_TRUE(carol->WaitClosed());
  EXPECT_TRUE(f.Chat(QStringLiteral("carol"), QStringLiteral("carol-pw"))); // a kick is no ban

  // Each round signs bob in afresh, since the round before ended by lifting his ban.
  for (std::uint8_t ban : {kBanUser, kIpBanUser}) {
    auto target = f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(target);
    // The name in capitals still finds the account.
    root->Send(ban, {QStringLiteral("BOB")});
    EXPECT_TRUE(target->WaitFor(kUserBanned));
    EXPECT_TRUE(target->WaitClosed());
    // While banned, the account cannot sign in.
    EXPECT_FALSE(f.Chat(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    root->Send(kUnbanUser, {QStringLiteral("bob")});
    // The unban sends no reply, so the server's ban state is polled until it clears, up to
    // qWaitFor's default timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.net->AccountBanned(QStringLiteral("bob")); }));
  }
}

// The directory feeds over HTTP.
QPair<int, QByteArray> Fetch(quint16 port, const QString &path) {
  // The manager and request live only for this call; the result of the wait is ignored, so on a
  // timeout the status attribute reads 0 and the body holds whatever had arrived.
  QNetworkAccessManager manager;
  QNetworkReply *reply = manager.get(
      QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path))));
  (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return {status, body};
}

TEST(LocalNetFeeds, CategoriesAndRoomsComeFromTheDataFilesAndTheLiveRooms) {
  TLocalNetFixture f;
  const auto write = [&f](const char *name, const QByteArray &text) {
    QFile file(f.dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  // The comment line and the line without a separator are skipped; the other lines keep their file
  // order in the feed, joined by CRLF, with none after the last.
  write("categories.txt", "# comment\n2|Music\n1|General Chat\nnot a line\n");
  // The Lobby line has no fourth field; the feed below still shows "general" for it.
  write("rooms.txt", "# name|level|category|rating\nLobby|3|0\nRock|0|2|adult\n");
  f.Restart();
  ASSERT_TRUE(f.started);
  EXPECT_EQ(Fetch(f.net->WebPort(), QStringLiteral("/r-cat_feed.php")),
            (QPair<int, QByteArray>{200, "2|Music\r\n1|General Chat"}));
  auto alice = f.Chat(QStringLiteral("alice"), QStringLiteral("alice-pw"));
  ASSERT_TRUE(alice);
  alice->Send(kCreateRoom, {QStringLiteral("Den"), QStringLiteral("1"), QString()});
  ASSERT_TRUE(alice->WaitFor(kRoomJoined));
  // All three rooms come back for cat_id=2, whatever their category: the two from the file first,
  // then the live room "Den".
  EXPECT_EQ(Fetch(f.net->WebPort(), QStringLiteral("/gen3_room_feed.php?cat_id=2")),
            (QPair<int, QByteArray>{200, "Lobby|1|0|3|1|0|general\r\n" // the demo account
                                         "Rock|0|0|0|1|2|adult\r\n"
                                         "Den|1|1|0|0|0|general"}));
  // The demo account owns the network's rooms.
  EXPECT_EQ(f.net->RulesOf(QStringLiteral("rock"))->owner, QStringLiteral("Kivi"));

  // A slow directory answers when its delay is over, on the network's clock.
  TVirtualClock &clock = f.UseVirtualClock();
  // started is checked again after switching to the virtual clock.
  ASSERT_TRUE(f.started);
  // From here each feed answer is held back 4000 ms on the virtual clock.
  f.net->SetFeedMode(TLocalNetOptions::TFeedMode::Serve, 4000);
  QNetworkAccessManager manager;
  QNetworkReply *slow = manager.get(QNetworkRequest(
      QUrl(QStringLiteral("http://127.0.0.1:%1/r-cat_feed.php").arg(f.net->WebPort()))));
  // 300 ms of real time pass without an answer, because the virtual clock has not moved.
  EXPECT_FALSE(QTest::qWaitFor([slow] { return slow->isFinished(); }, 300));
  clock.Advance(4000);
  ASSERT_TRUE(QTest::qWaitFor([slow] { return slow->isFinished(); }, 5000));
  EXPECT_EQ(slow->readAll(), QByteArray("2|Music\r\n1|General Chat"));
  // The reply is deleted directly, before the manager that issued it goes out of scope.
  delete slow;

  // In the Empty mode the feed answers 200 with an empty body; in the Fail mode it answers 500.
  f.net->SetFeedMode(TLocalNetOptions::TFeedMode::Empty);
  EXPECT_EQ(Fetch(f.net->WebPort(), QStringLiteral("/r-cat_feed.php")),
            (QPair<int, QByteArray>{200, ""}));
  f.net->SetFeedMode(TLocalNetOptions::TFeedMode::Fail);
  EXPECT_EQ(Fetch(f.net->WebPort(), QStringLiteral("/r-cat_feed.php")).first, 500);
}

} // namespace
