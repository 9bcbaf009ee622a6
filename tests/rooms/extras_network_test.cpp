// The room's extras between two people and the demo account on
// kivora-localnet: an invitation that lets bob into alice's room, a member's
// post translated by the network's page, and an avatar that the other side
// sees before the name.

#include "shell/session_fixture.h"

#include "compose/CTranslator.h"
#include "conversations/UAvatars.h"
#include "platform/CHttpClient.h"
#include "rooms/CRoomExtras.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"

namespace {

// Another person on the same network, with a room session of its own.
struct TSecondSeat {
  // Builds a second person's session on the same virtual clock and network. The preferences are
  // handed over before the room session exists, and lineRendered is connected before Login. Login
  // only starts the sign-in, so callers must pump until SignedIn.
  TSecondSeat(TVirtualClock &clock, TLocalNet &net, const QString &name, const QString &password) {
    session = LocalNetSession(clock, net);
    session->SetPreferences(&prefs);
    room = std::make_unique<TRoomSession>(*session);
    room->SetPreferences(&prefs);
    // Only the rendered html is kept; the second argument of lineRendered is ignored here.
    QObject::connect(room.get(), &TRoomSession::lineRendered,
                     [this](const QString &html, const QString &) { lines.append(html); });
    session->SetSignInDetails(name, password, false);
    session->Login(true);
  }
  // Matches substrings of the rendered html, so the text must appear exactly as it is rendered.
  // For example, the img tag checked below must include the full folder address.
  bool Saw(const QString &text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const QString &line) { return line.contains(text); });
  }
  // Members are destroyed in reverse order of declaration. So room goes before the session it
  // references, and prefs outlives both of the objects it was handed to.
  TPreferences prefs;
  std::unique_ptr<TSessionSupervisor> session;
  std::unique_ptr<TRoomSession> room;
  QStringList lines;
};

class RoomExtrasNetworkTest : public SessionTest {
protected:
  // The room session and the line collector are set up before SignIn, so they see the sign-in and
  // everything after it. An ASSERT failing in SetUp stops the test body from running.
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    session->SetPreferences(&prefs);
    room = std::make_unique<TRoomSession>(*session);
    room->SetPreferences(&prefs);
    QObject::connect(room.get(), &TRoomSession::lineRendered,
                     [this](const QString &html, const QString &) { lines.append(html); });
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
  }
  TPreferences prefs;
  std::unique_ptr<TRoomSession> room;
  QStringList lines;
};

TEST_F(RoomExtrasNetworkTest, InvitationLetsBobIntoAlicesRoom) {
  TSecondSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([&bob] { return bob.session->SignedIn(); }));
  QStringList invitations;
  // Joining straight from the handler takes the place of the user accepting the invitation.
  QObject::connect(bob.session.get(), &TSessionSupervisor::roomInvitation,
                   [&](const QString &inviter, const QString &roomName) {
                     invitations << inviter + u'|' + roomName;
                     bob.session->Client().JoinRoom(roomName); // "Join"
                   });
  session->Client().JoinRoom(QStringLiteral("Alice Room"));
  ASSERT_TRUE(Pump([this] { return room->InRoom(); }));
  // The invitation is sent only after the room session reports alice as the owner.
  ASSERT_TRUE(Pump([this] { return room->IsOwner(); }));
  session->Client().InviteToRoom(QStringLiteral("bob"));
  ASSERT_TRUE(Pump([&] { return !invitations.isEmpty(); }));
  // The entry joins inviter and room name with the '|' added in the handler above.
  EXPECT_EQ(invitations.first(), QStringLiteral("alice|Alice Room"));
  ASSERT_TRUE(Pump([&bob] { return bob.room->RoomName() == u"Alice Room"; }));
  // Bob's acceptance shows up in the network's own rules for the room, not only in his client.
  EXPECT_TRUE(net->RulesOf(QStringLiteral("Alice Room"))->letIn.contains(QStringLiteral("bob")));
  // Find returns a position in the member list, which is negative when the name is absent.
  EXPECT_TRUE(Pump([this] { return room->Members().Find(QStringLiteral("bob")) >= 0; }));
}

TEST_F(RoomExtrasNetworkTest, DemoAccountsPostTranslatedByTheNetwork) {
  std::unique_ptr<THttpClient> http = CreateHttpClient();
  TTranslator translator(*http, clock);
  translator.Configure(TTranslator::TService::Network,
                       QStringLiteral("http://127.0.0.1:%1").arg(net->WebPort()), {}, {});
  // contentModified carries the element id and the replacement html; only the html is kept.
  TRoomExtras extras(*room, translator, clock);
  QStringList modified;
  QObject::connect(&extras.Posts(), &TPostTranslations::contentModified,
                   [&](const QString &, const QString &html) { modified << html; });
  session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([this] { return room->InRoom(); }));
  // The network's page leaves some words as they were, so only fragments of the translated post
  // are checked.
  extras.ChooseMemberLanguage(QStringLiteral("Kivi"), QStringLiteral("Spanish"));
  net->DemoBotPostNow(); // "Welcome to the lobby! Say hello, everyone here is friendly."
  ASSERT_TRUE(Pump([&] { return !modified.isEmpty(); }));
  EXPECT_TRUE(modified.first().contains(QLatin1String("bienvenido to the lobby")))
      << modified.first().toStdString();
  EXPECT_TRUE(modified.first().contains(QLatin1String("hola"))) << modified.first().toStdString();
}

TEST_F(RoomExtrasNetworkTest, AvatarSeenByTheOtherClient) {
  TSecondSeat bob(clock, *net, QStringLiteral("bob"), QStringLiteral("bob-pw"));
  ASSERT_TRUE(Pump([&bob] { return bob.session->SignedIn(); }));
  const QString folder = QStringLiteral("http://127.0.0.1:%1/avatars/").arg(net->WebPort());
  // The lambda captures by reference, so a later Block on bob.prefs changes the markup of lines
  // rendered afterwards.
  bob.room->AvatarMarkup = [&](const QString &avatar) {
    return AvatarMarkup(avatar, folder, bob.prefs.avatarBlockList);
  };
  TOutgoingStyle style;
  style.avatar = QStringLiteral("5.png");
  TOutgoingFormat format;
  room->SetOutgoing(&style, &format);
  session->Client().JoinRoom(QStringLiteral("Lobby"));
  bob.session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([&] { return room->InRoom() && bob.room->InRoom(); }));
  room->Send(QStringLiteral("look at my face"));
  ASSERT_TRUE(Pump([&bob] { return bob.Saw(QStringLiteral("look at my face")); }));
  // The avatar's address is the folder followed by the file name set in the outgoing style.
  EXPECT_TRUE(bob.Saw(QStringLiteral("<img src=\"") + folder + QStringLiteral("5.png\"")));
  // The demo account's own avatar comes the same way.
  net->DemoBotPostNow();
  // The demo account's line carries its avatar as an aban: link with the file name.
  ASSERT_TRUE(Pump([&bob] { return bob.Saw(QStringLiteral("href=\"aban:3.png\"")); }));
  // Blocked, it is gone from new lines.
  bob.prefs.avatarBlockList.Block(QStringLiteral("5.png"), QStringLiteral("bob"));
  bob.lines.clear();
  // Lets the pause between sent pieces pass, so the next Send goes out without waiting behind the
  // previous one.
  clock.Advance(TRoomSession::kPiecePauseMs);
  room->Send(QStringLiteral("again"));
  ASSERT_TRUE(Pump([&bob] { return bob.Saw(QStringLiteral("again")); }));
  // The blocked file name is gone from the line entirely, not only from its img tag.
  EXPECT_FALSE(bob.Saw(QStringLiteral("5.png")));
}

} // namespace
