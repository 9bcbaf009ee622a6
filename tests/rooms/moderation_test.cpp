// The room's rights and moderation commands: what each role is offered, the
// lines of the moderation events, the user's own voice ban, the log's action
// texts, the welcome of a created room, and two people moderating a room on
// kivora-localnet.

#include "room_seat.h"

#include <QSignalSpy>

namespace {

// The offered commands by name, in a fixed order.
QString Offered(const TModOffers &o) {
  // A fixed order, so each expected string compares as plain text.
  const std::pair<const char *, bool> items[] = {
      {"kick", o.kick},
      {"makeMod", o.makeModerator},
      {"voiceBan", o.voiceBan},
      {"button", o.roomModeration},
      {"private", o.setPrivate},
      {"public", o.setPublic},
      {"adult", o.setAdult},
      {"general", o.setGeneral},
      {"bans", o.banList},
      {"mods", o.moderatorList},
      {"voiceBans", o.voiceBanList},
      {"greet", o.autoGreet},
      {"greetTicked", o.autoGreetChecked},
      {"greetEdit", o.autoGreetEdit},
      {"log", o.viewLog},
  };
  QStringList names;
  for (const auto &[name, on] : items)
    if (on)
      names.append(QLatin1String(name));
  // Joined with single spaces; no offered command gives an empty string.
  return names.join(u' ');
}

// The voice-ban names go into secondList.
TRoomRights Rights(const QString &owner, bool isPrivate, const QStringList &moderators,
                   const QStringList &voiceBans = {}) {
  TRoomRights rights;
  rights.owner = owner;
  rights.isPrivate = isPrivate;
  rights.moderators = moderators;
  rights.secondList = voiceBans;
  return rights;
}

// Builds a seat on a signed-in session, with the three pictures the moderation lines refer to as
// empty files under Images. It then enters "Den" with alice as the only member and collects the
// action text of each log row.
class ModerationTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    seat = std::make_unique<TSeat>(*session, prefs);
    // The pictures that lead the lines.
    QDir(programDir.path()).mkpath(QStringLiteral("Images"));
    for (const char *icon : {"Information.png", "RoomPrivate.png", "RoomPublic.png"}) {
      QFile picture(programDir.filePath(QStringLiteral("Images/") + QLatin1String(icon)));
      // Opening for writing creates the empty picture file; the ASSERT stops setup if it cannot be
      // created.
      ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    }
    seat->room->SetProgramFolder(programDir.path());
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    EnterRoom(QStringLiteral("Den"));
    QObject::connect(&Mod(), &TRoomModeration::logRow,
                     [this](const QDateTime &, const QString &action) { logRows.append(action); });
  }
  // The 500 ms advance lets the welcome lines arrive before the list is cleared, so each test
  // starts with no lines.
  void EnterRoom(const QString &room) {
    emit session->roomJoined(room, QString(), QString(), {QStringLiteral("alice")});
    clock.Advance(500); // past the welcome
    Lines().clear();
  }
  TRoomModeration &Mod() { return seat->room->Moderation(); }
  QStringList &Lines() { return seat->lines; }

  TPreferences prefs;
  std::unique_ptr<TSeat> seat;
  QStringList logRows;
};

// Owner and moderator names match regardless of case ("ALICE", "Alice"). The privacy command
// offered is the opposite of the room's state. The owner also gets makeMod, the rating, the
// moderator list, the greeting and its edit. greetTicked is added only while AutoGreetSwitch
// returns true. A member, or rights with no owner, are offered nothing.
TEST_F(ModerationTest, CommandsOfferedByRoleAndPrivacy) {
  struct Case {
    const char *name;
    TRoomRights rights;
    bool greeting;
    const char *offered;
  };
  const Case cases[] = {
      {"owner of a public room", Rights(QStringLiteral("ALICE"), false, {}), false,
       "kick makeMod voiceBan button private adult bans mods voiceBans greet greetEdit log"},
      {"owner of a private room, greeting on", Rights(QStringLiteral("alice"), true, {}), true,
       "kick makeMod voiceBan button public adult bans mods voiceBans greet greetTicked greetEdit "
       "log"},
      {"moderator of a public room",
       Rights(QStringLiteral("bob"), false, {QStringLiteral("Alice")}), false,
       "kick voiceBan button private bans voiceBans log"},
      {"moderator of a private room",
       Rights(QStringLiteral("bob"), true, {QStringLiteral("alice")}), false,
       "kick voiceBan button public bans voiceBans log"},
      {"member", Rights(QStringLiteral("bob"), true, {QStringLiteral("carol")}), true, ""},
      {"rights without an owner", Rights({}, false, {}), false, ""},
  };
  for (const Case &c : cases) {
    // Entering the room again clears the offers, so each case starts from none.
    EnterRoom(QStringLiteral("Den"));
    EXPECT_EQ(Offered(Mod().Offers()), QString()) << c.name << ": nothing before the rights";
    // The lambda holds c by reference; c outlives it only within this iteration, before the next
    // case sets the switch again.
    Mod().AutoGreetSwitch = [&c] { return c.greeting; };
    emit session->roomRights(c.rights);
    EXPECT_EQ(Offered(Mod().Offers()), QLatin1String(c.offered)) << c.name;
  }
}

TEST_F(ModerationTest, TheOwnersEventSequence) {
  emit session->roomRights(
      Rights(QStringLiteral("alice"), false, {QStringLiteral("Bob")}, {QStringLiteral("Carol")}));
  ASSERT_EQ(Lines().size(), 1);
  // The dot in the picture's file name appears escaped as "&#46;" in the line.
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("RoomPublic&#46;png\" width")));
  EXPECT_TRUE(
      Lines()[0].contains(QStringLiteral("This room is now set to Public (Anybody Can Join).")));
  EXPECT_TRUE(Mod().IsModerator(QStringLiteral("BOB")));
  EXPECT_TRUE(Mod().IsVoiceBanned(QStringLiteral("carol")));
  // A room other than the main one gets voice port 6103 when the rights name none.
  EXPECT_EQ(Mod().Rights().voicePort, QStringLiteral("6103"));
  const QString owner = Offered(Mod().Offers());
  // Another name leaves the owner's commands; the captions follow the lists.
  emit session->moderatorRemoved(QStringLiteral("nobody"));
  emit session->moderatorRemoved(QStringLiteral("bob"));
  EXPECT_EQ(Offered(Mod().Offers()), owner);
  EXPECT_FALSE(Mod().IsModerator(QStringLiteral("bob")));
  EXPECT_EQ(Mod().ModeratorCaption(QStringLiteral("bob")), QStringLiteral("Make User Moderator"));
  emit session->moderatorAdded(QStringLiteral("Bob"));
  EXPECT_EQ(Mod().ModeratorCaption(QStringLiteral("BOB")),
            QStringLiteral("Remove From Moderators"));
  EXPECT_EQ(Mod().VoiceBanCaption(QStringLiteral("carol")), QStringLiteral("Remove Voice Ban"));
  EXPECT_EQ(Mod().VoiceBanCaption(QStringLiteral("bob")), QStringLiteral("Voice Ban User"));
  // Privacy flips the privacy command; rating flips the rating command.
  Lines().clear();
  emit session->roomPrivacy(true);
  EXPECT_TRUE(Lines().value(0).contains(QStringLiteral("RoomPrivate&#46;png\" width")));
  EXPECT_TRUE(Lines().value(0).contains(QStringLiteral("is now set to Private (Invite Only).")));
  EXPECT_TRUE(Mod().Offers().setPublic);
  EXPECT_FALSE(Mod().Offers().setPrivate);
  // The rating matches regardless of case, and any other text counts as General.
  emit session->roomRating(QStringLiteral("ADULT"));
  EXPECT_TRUE(Lines().value(1).contains(QStringLiteral(" This room is now rated: Adult")));
  EXPECT_TRUE(Mod().Offers().setGeneral);
  EXPECT_FALSE(Mod().Offers().setAdult);
  emit session->roomRating(QStringLiteral("anything"));
  EXPECT_TRUE(Lines().value(2).contains(QStringLiteral("rated: General")));
  EXPECT_TRUE(Mod().Offers().setAdult);
}

TEST_F(ModerationTest, AModeratorIsOfferedAndWithdrawnItsCommandsAndNeverTheRating) {
  emit session->roomRights(Rights(QStringLiteral("bob"), true, {}));
  // The rights name bob as owner, so alice sees no privacy line.
  EXPECT_TRUE(Lines().isEmpty()); // only the owner sees the privacy line
  emit session->moderatorAdded(QStringLiteral("ALICE"));
  EXPECT_EQ(Offered(Mod().Offers()),
            QStringLiteral("kick voiceBan button public bans voiceBans log"));
  emit session->roomRating(QStringLiteral("adult"));
  EXPECT_FALSE(Mod().Offers().setAdult || Mod().Offers().setGeneral);
  emit session->moderatorRemoved(QStringLiteral("alice"));
  // After alice is removed from the moderators, "public" is the only command left offered.
  EXPECT_EQ(Offered(Mod().Offers()), QStringLiteral("public"));
}

// Banned names appear with their markup escaped as numeric entities. A ban of the own name,
// matched regardless of case, gives the information line instead. ownVoiceBanned follows 180 ms
// later: not at 179, once at 180.
TEST_F(ModerationTest, VoiceBanLinesAndTheOwnVoiceBanKeysOffAfter180Ms) {
  emit session->roomRights(Rights(QStringLiteral("bob"), false, {}));
  QSignalSpy keyedOff(&Mod(), &TRoomModeration::ownVoiceBanned);
  emit session->voiceBanned(QStringLiteral("<b>eve</b>"));
  emit session->voiceBanned(QStringLiteral("ALICE"));
  ASSERT_EQ(Lines().size(), 2);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral(
      "User: &#60;b&#62;eve&#60;&#47;b&#62; has been blocked from keying up on voice.")))
      << Lines()[0].toStdString();
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral("Information&#46;png\" width=\"18\" "
                                                 "height=\"18\">&nbsp;You have been blocked from "
                                                 "keying up on voice.")));
  clock.Advance(179);
  EXPECT_EQ(keyedOff.count(), 0);
  clock.Advance(1);
  EXPECT_EQ(keyedOff.count(), 1);
  EXPECT_TRUE(Mod().IsVoiceBanned(QStringLiteral("alice")));
  // Lifting: a name not on the list shows nothing.
  Lines().clear();
  // Unbanning a name not on the list shows nothing. "<b>EVE</b>" matches the banned "<b>eve</b>"
  // regardless of case, and the line shows the spelling as received.
  emit session->voiceUnbanned(QStringLiteral("nobody"));
  EXPECT_TRUE(Lines().isEmpty());
  emit session->voiceUnbanned(QStringLiteral("alice"));
  emit session->voiceUnbanned(QStringLiteral("<b>EVE</b>"));
  ASSERT_EQ(Lines().size(), 2);
  EXPECT_TRUE(
      Lines()[0].contains(QStringLiteral("You are no longer blocked from keying up on voice.")));
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral(
      "User: &#60;b&#62;EVE&#60;&#47;b&#62; is no longer blocked from keying up on voice.")));
  EXPECT_FALSE(Mod().IsVoiceBanned(QStringLiteral("alice")));
}

TEST_F(ModerationTest, LogRowsTakeTheServersCodeOneHigherThanTheirRow) {
  const std::pair<int, const char *> cases[] = {
      {1, "Moderator: M Kicked: T"},
      {2, "Moderator: M Locked this room"},
      {3, "Moderator: M Unlocked this room"},
      {4, "Moderator: M Set this room to Adult"},
      {5, "Moderator: M Set this room to General"},
      {6, "Moderator: M Banned: T"},
      {7, "Moderator: M Unbanned: T"},
      {8, "Moderator: M Voice Banned: T"},
      {9, "Moderator: M Voice Unbanned: T"},
      {0, ""},
      {10, ""},
  };
  // Codes 1 to 9 each have an action text; 0 and 10 give an empty string.
  for (const auto &[code, text] : cases)
    EXPECT_EQ(TRoomModeration::LogAction(code, QStringLiteral("M"), QStringLiteral("T")),
              QLatin1String(text))
        << code;
}

// The welcome comes 800 ms after the room is created: four lines for a private room and three for
// a public one. The room name matches regardless of case ("den"). If the owner is in another room
// by then, no lines appear and nothing is offered. A created private room offers only "kick
// public".
TEST_F(ModerationTest, ACreatedRoomWelcomesItsOwner800MsLaterOnlyIfStillThere) {
  emit session->roomCreated(QStringLiteral("Den"), true);
  clock.Advance(799);
  EXPECT_TRUE(Lines().isEmpty());
  clock.Advance(1);
  ASSERT_EQ(Lines().size(), 4);
  EXPECT_TRUE(Lines()[0].contains(QStringLiteral("You have successfully created this room.")));
  EXPECT_TRUE(Lines()[1].contains(QStringLiteral(
      "Your room is set to: Private (Invite Only). Use the Invite feature to permit access to "
      "this room.")));
  EXPECT_TRUE(Lines()[2].contains(QStringLiteral(
      "Those permitted will be able to rejoin this room even if they leave, until Kicked by "
      "you.")));
  EXPECT_TRUE(Lines()[3].contains(QStringLiteral(
      "Until this room closes you have rights to Kick people by right clicking their name in the "
      "chatter list, and clicking Kick.")));
  EXPECT_EQ(Offered(Mod().Offers()), QStringLiteral("kick public"));
  // A public room: three lines. Gone elsewhere in the meantime: none.
  EnterRoom(QStringLiteral("Den"));
  emit session->roomCreated(QStringLiteral("den"), false);
  clock.Advance(800);
  ASSERT_EQ(Lines().size(), 3);
  EXPECT_TRUE(
      Lines()[1].contains(QStringLiteral("Your room is set to: Public (Anybody Can Join).")));
  EnterRoom(QStringLiteral("Den"));
  emit session->roomCreated(QStringLiteral("Den"), false);
  EnterRoom(QStringLiteral("Lobby"));
  clock.Advance(800);
  EXPECT_TRUE(Lines().isEmpty());
  EXPECT_EQ(Offered(Mod().Offers()), QString());
}

TEST_F(ModerationTest, TheMainRoomTakesItsOwnVoicePort) {
  EnterRoom(QStringLiteral("kivora"));
  emit session->roomRights(Rights(QStringLiteral("bob"), false, {}));
  // The main room "kivora" gets 6102 when the rights name no port; a port given in the rights is
  // kept as given.
  EXPECT_EQ(Mod().Rights().voicePort, QStringLiteral("6102"));
  TRoomRights given = Rights(QStringLiteral("bob"), false, {});
  given.voicePort = QStringLiteral("7000");
  emit session->roomRights(given);
  EXPECT_EQ(Mod().Rights().voicePort, QStringLiteral("7000"));
}

// alice and bob on the network: a private room, a refusal, a moderator, a kick
// and the log.
TEST_F(ModerationTest, TwoPeopleModerateARoom) {
  // bob's error boxes and alice's status lines are collected to show the refusal and the filter
  // notice.
  QStringList bobErrors, aliceStatus;
  TSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  QObject::connect(bob.room.get(), &TRoomSession::errorBox,
                   [&bobErrors](const QString &text) { bobErrors.append(text); });
  QObject::connect(seat->room.get(), &TRoomSession::statusLine,
                   [&aliceStatus](const QString &text) { aliceStatus.append(text); });
  ASSERT_TRUE(bob.SignIn());
  session->Client().CreateRoom(QStringLiteral("Den Two"), true, QStringLiteral("Ours"));
  ASSERT_TRUE(Pump([this] { return seat->room->RoomName() == QStringLiteral("Den Two"); }));
  // The room name arrives first, then the owner role; the 800 ms advance below lets the creation
  // welcome appear.
  ASSERT_TRUE(Pump([this] { return Mod().Role() == TModRole::Owner; }));
  clock.Advance(800);
  EXPECT_TRUE(seat->Saw(QStringLiteral("You have successfully created this room.")));
  bob.session->Client().JoinRoom(QStringLiteral("Den Two"));
  // bob's join of the private room is refused, and the refusal reaches him as an error box.
  ASSERT_TRUE(Pump([&bobErrors] { return !bobErrors.isEmpty(); }));
  EXPECT_EQ(bobErrors[0], QStringLiteral("You are not permitted to join that room. It is private "
                                         "and invitation only."));
  // Public again; bob joins and becomes a moderator: his commands change.
  Mod().SetPrivate(false);
  // The setPrivate offer returns once the change to public has come back to alice.
  ASSERT_TRUE(Pump([this] { return Mod().Offers().setPrivate; }));
  bob.session->Client().JoinRoom(QStringLiteral("Den Two"));
  ASSERT_TRUE(
      Pump([&bob] { return bob.room->Moderation().Rights().owner == QStringLiteral("alice"); }));
  EXPECT_EQ(Offered(bob.room->Moderation().Offers()), QString());
  // ToggleModerator only builds the step with its question; nothing reaches the server until
  // send() is called.
  const TRoomModeration::TStep makeModerator = Mod().ToggleModerator(QStringLiteral("bob"));
  EXPECT_EQ(makeModerator.question,
            QStringLiteral("Are you sure you want to make bob a room moderator?"));
  makeModerator.send();
  ASSERT_TRUE(Pump([&bob] { return bob.room->Moderation().Role() == TModRole::Moderator; }));
  EXPECT_EQ(Offered(bob.room->Moderation().Offers()),
            QStringLiteral("kick voiceBan button private bans voiceBans log"));
  // bob's flood of smileys-free posts: the sixth quick one is filtered at alice.
  for (int i = 0; i < 6; ++i)
    bob.session->Client().SendRoomPost(QStringLiteral("post %1").arg(i));
  ASSERT_TRUE(Pump([&aliceStatus] { return !aliceStatus.isEmpty(); }));
  EXPECT_TRUE(aliceStatus[0].endsWith(QStringLiteral("Fast post Filter: bob's Post Blocked.")));
  // The kick: bob is put out and sent to the directory.
  QSignalSpy directory(bob.room.get(), &TRoomSession::directoryWanted);
  const TRoomModeration::TStep kick = Mod().Kick(QStringLiteral("bob"));
  EXPECT_EQ(kick.question, QStringLiteral("Are you sure you want to kick bob?"));
  kick.send();
  ASSERT_TRUE(Pump([&directory] { return directory.count() == 1; }));
  ASSERT_TRUE(Pump([this] { return seat->room->Members().Find(QStringLiteral("bob")) < 0; }));
  Mod().RequestLog();
  // The log holds the unlock and the kick, in that order.
  ASSERT_TRUE(Pump([this] { return logRows.size() == 2; }));
  EXPECT_EQ(logRows, (QStringList{QStringLiteral("Moderator: alice Unlocked this room"),
                                  QStringLiteral("Moderator: alice Kicked: bob")}));
}

} // namespace
