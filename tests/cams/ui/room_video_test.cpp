// The room's video end to end against kivora-localnet in this process: the
// room rights name the video server, the automatic video preference connects
// on joining the lobby, and the demo account's test pattern shows.
#include "shell/session_fixture.h"

#include "cams/CRoomCams.h"
#include "cams/ui/URoomCamsBinding.h"
#include "rooms/CRoomSession.h"
#include "settings/CPreferences.h"
#include "support/CFakeCamera.h"

#include <QSignalSpy>

namespace {

// Signs in to the local net, opens a room session with its own preferences, and binds a room cam
// view to a cam client whose fake camera offers one device.
class RoomVideoTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The net is restarted with videoPort reset to 0, and the assert requires the restarted net to
    // still report a nonzero video port before anything signs in.
    StopNet();
    videoPort = 0;
    StartNet();
    ASSERT_NE(net->VideoPort(), 0);
    CreateSession();
    SignIn();
    ASSERT_TRUE(Pump([this] { return session->SignedIn(); }));
    roomSession = std::make_unique<TRoomSession>(*session);
    roomSession->SetPreferences(&prefs);
    // The HTML of every rendered chat line is kept in lines, so Saw can search the status texts by
    // substring.
    QObject::connect(roomSession.get(), &TRoomSession::lineRendered,
                     [this](const QString &html, const QString &) { lines.append(html); });
    // The fake camera lists a single device, so with nothing chosen that device is the one the
    // broadcast uses.
    camClient = std::make_unique<TMarroCamClient>(
        clock, CreateTcpSocket(),
        std::make_unique<TFakeCamera>(clock, QStringList{"Test Pattern"}));
    cams = std::make_unique<TRoomCams>(clock, *camClient);
    BindRoomCams(*cams, *roomSession, *session, prefs);
  }
  void TearDown() override {
    // Destroyed in reverse order of creation: the room cams were built from the cam client, so
    // they go before it.
    cams.reset();
    camClient.reset();
    roomSession.reset();
  }
  bool Saw(const QString &text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const QString &line) { return line.contains(text); });
  }

  TPreferences prefs;
  std::unique_ptr<TRoomSession> roomSession;
  std::unique_ptr<TMarroCamClient> camClient;
  std::unique_ptr<TRoomCams> cams;
  QStringList lines;
};

TEST_F(RoomVideoTest, JoiningTheLobbyWithAutomaticVideoShowsTheDemoCam) {
  prefs.autoVideo = true;
  QSignalSpy shown(cams.get(), &TRoomCams::frameShown);
  session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([&] {
    // Each poll advances the fixture's clock by 250, so steps driven by that clock can run while
    // events are pumped.
    clock.Advance(250);
    return !shown.isEmpty();
  }));
  EXPECT_EQ(shown[0][0].toString(), "Kivi");
  // frameShown carries the account name first and the frame image second; the image here is 240 by
  // 180.
  EXPECT_EQ(shown[0][1].value<QImage>().size(), QSize(240, 180));
  EXPECT_TRUE(Saw("Video Chat: Logged In."));
  EXPECT_TRUE(Saw("Video Chat: Ready."));
  EXPECT_EQ(cams->VideoCountText(), "Video: 1");
  // The member list draws the demo account with its cam.
  EXPECT_TRUE(roomSession->Members().HasCam("kivi"));
}

TEST_F(RoomVideoTest, WithoutTheAutomaticPreferenceVideoWaitsForTheButton) {
  session->Client().JoinRoom(QStringLiteral("Lobby"));
  ASSERT_TRUE(Pump([&] { return roomSession->InRoom(); }));
  // A real-time wait of 200 ms gives any unwanted automatic connect a chance to start before the
  // checks.
  QTest::qWait(200);
  EXPECT_FALSE(cams->VideoOn());
  EXPECT_FALSE(camClient->IsConnected());
  cams->SetVideo(true, true);
  ASSERT_TRUE(Pump([&] { return Saw("Video Chat: Ready."); }));
}

} // namespace
