// The room's video without its widgets: what the room shows and sends for
// each event of the cam client, over a fake socket on the virtual clock.
#include "cam_fixture.h"

#include "cams/CRoomCams.h"

#include <QBuffer>
#include <QSignalSpy>

namespace {

// Wires each callback of TRoomCams to a lambda that records into the lists below or returns a
// fixed value, so a test can check what the room showed, posted, asked and reported with no
// widgets at all.
class RoomCamsTest : public CamClientTest {
protected:
  // The base fixture's clock and client are built before this member, since base classes are
  // constructed first, so TRoomCams can take them here.
  RoomCamsTest() : cams(clock, *client) {
    // Each line is stored as "icon|html", the exact form the tests compare against.
    cams.ShowLine = [this](const QString &html, const QString &icon) {
      lines << icon + u'|' + html;
    };
    cams.PostText = [this](const QString &text) { posts << text; };
    cams.OwnName = [] { return QStringLiteral("alice"); };
    cams.Password = [] { return QStringLiteral("pw"); };
    cams.RoomName = [] { return QStringLiteral("Lobby"); };
    // Only "bob", in any case, counts as a room member and is respelled "Bob"; every other name
    // gets an empty string.
    cams.MemberSpelling = [](const QString &name) {
      return name.compare("bob", Qt::CaseInsensitive) == 0 ? QStringLiteral("Bob") : QString();
    };
    // The device list and choice are read when called, not captured, so a test can change them
    // after construction, as the no-device test does.
    cams.VideoDevices = [this] { return devices; };
    cams.ChosenDevice = [this] { return chosen; };
    cams.AutoVideo = [this] { return autoVideo; };
    // Each question is recorded, and the reply is whatever answer holds at that moment, so a test
    // can decline once and then accept.
    cams.AskYesNo = [this](const QString &question) {
      questions << question;
      return answer;
    };
    cams.ErrorBox = [this](const QString &text) { errors << text; };
  }

  // Rights with a video server, video on, signed in and the room's
  // broadcaster list received.
  void Ready(const QByteArray &broadcasters = "Kivi") {
    // The order matters: rights, then video on (which connects), the accepted connection, the
    // Welcome reply to sign-in, then the broadcaster list; after that the sign-in traffic and
    // lines are thrown away so each test starts empty.
    cams.SetRights("127.0.0.1", "7067");
    cams.SetVideo(true, true);
    socket->AcceptConnection();
    socket->Receive(ServerFrame(0x10, "Welcome"));
    socket->Receive(ServerFrame(0x17, broadcasters));
    TakeSent();
    lines.clear();
  }

  // Each call takes the frames sent since the last call and writes each one as hex type, colon,
  // payload, with the \xC0\x80 separator shown as "|"; for example type 0x17 with
  // "Lobby\xC0\x80nav" becomes "17:Lobby|nav".
  QStringList SentTypes() {
    QStringList out;
    for (const TSent &sent : TakeSent())
      out << QString::number(sent.type, 16) + u':' +
                 QString::fromLatin1(sent.payload).replace(QStringLiteral("\xC0\x80"), "|");
    return out;
  }

  TRoomCams cams;
  QStringList lines, posts, questions, errors;
  QStringList devices{"Desk Camera", "Test Pattern"};
  // The default list has two devices and the choice 2, so broadcasting finds a device unless a
  // test clears the list.
  int chosen = 2;
  // With the automatic preference off, SetRights alone does not connect.
  bool autoVideo = false;
  bool answer = true;
};

// Each step of sign-in draws the next request: the connection sends 0x10 with name and password,
// and the Welcome sends 0x17 with the room name.
TEST_F(RoomCamsTest, SignsInJoinsTheRoomAndViewsEachBroadcasterOneASecondInListOrder) {
  cams.SetRights("127.0.0.1", "7067");
  cams.SetVideo(true, true);
  EXPECT_EQ(socket->Port(), "7067");
  socket->AcceptConnection();
  EXPECT_EQ(SentTypes(), QStringList{"10:alice|pw"});
  socket->Receive(ServerFrame(0x10, "Welcome"));
  EXPECT_EQ(SentTypes(), QStringList{"17:Lobby|nav"});
  socket->Receive(ServerFrame(0x17, "Kivi\xC0\x80"
                                    "Bob\xC0\x80"
                                    "carol\xC0\x80"
                                    "Dave\xC0\x80"
                                    "erin"));
  EXPECT_EQ(cams.VideoCountText(), "Video: 5");
  // Called only to throw away what the broadcaster list made the room send.
  SentTypes(); // the reset of the broadcast state
  QStringList views;
  // Six seconds for five broadcasters: at 999 ms nothing is sent, and at the full second the next
  // view goes out; the sixth second adds nothing, so views holds exactly five entries.
  for (int second = 1; second <= 6; ++second) {
    clock.Advance(999);
    EXPECT_TRUE(SentTypes().isEmpty()) << second;
    clock.Advance(1);
    views << SentTypes();
  }
  EXPECT_EQ(views, (QStringList{"13:Kivi", "13:Bob", "13:carol", "13:Dave", "13:erin"}));
  EXPECT_EQ(lines,
            (QStringList{"Video.png|Video Chat: Connected.", "Video.png|Video Chat: Logged In.",
                         "Video.png|Video Chat: Ready. All users currently broadcasting in this "
                         "room will automatically show in the Video Chat widget."}));
}

TEST_F(RoomCamsTest, AutomaticViewingStopsWhenTheConnectionGoes) {
  Ready("Kivi\xC0\x80"
        "Bob\xC0\x80"
        "carol");
  clock.Advance(1000);
  EXPECT_EQ(SentTypes(), QStringList{"13:Kivi"});
  // After the peer closes, 3000 ms more would have sent two more views, yet the queue is empty.
  socket->PeerClose();
  clock.Advance(3000);
  EXPECT_TRUE(cams.PendingViews().isEmpty());
}

// An empty device list stops the click before anything else: nothing is sent, the camera is not
// opened, no question is asked, and the caption stays unchanged.
TEST_F(RoomCamsTest, NoDeviceListedNeverReachesTheClient) {
  Ready();
  QSignalSpy prefsWanted(&cams, &TRoomCams::videoPreferencesWanted);
  devices.clear();
  cams.BroadcastClicked(true);
  EXPECT_TRUE(SentTypes().isEmpty());
  EXPECT_EQ(camera->OpenCalls(), 0);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(errors, QStringList{"You have no device selected. Please select a device from "
                                "preferences before you Start Your Web Cam."});
  EXPECT_EQ(prefsWanted.count(), 1);
  EXPECT_EQ(cams.BroadcastCaption(), "Start My Web Cam");
}

// A declined question sends nothing. An accepted one sends 0x11 with the name and 0 and then 0x13
// for the own name, so the own cam is viewed too. A third click sends 0x15 with an empty payload.
TEST_F(RoomCamsTest, TheBroadcastButtonAsksStartsAndViewsTheOwnCam) {
  Ready();
  answer = false;
  cams.BroadcastClicked(true);
  EXPECT_EQ(questions, QStringList{"Are you sure you wish to broadcast from your Web Cam device?"});
  EXPECT_TRUE(SentTypes().isEmpty());
  answer = true;
  cams.BroadcastClicked(true);
  EXPECT_EQ(SentTypes(), (QStringList{"11:alice|0", "13:alice"}));
  EXPECT_EQ(camera->Opened(), 2);
  EXPECT_EQ(cams.BroadcastCaption(), "Stop My Web Cam");
  cams.BroadcastClicked(true);
  EXPECT_EQ(SentTypes(), QStringList{"15:"});
  EXPECT_EQ(cams.BroadcastCaption(), "Start My Web Cam");
}

// A broadcast that was on when the connection dropped comes back after the
// reconnect, without asking; one the user's own Video click starts does not.
TEST_F(RoomCamsTest, RestartsABroadcastAfterAReconnectButNotAfterTheUsersVideoClick) {
  Ready();
  cams.BroadcastClicked(true);
  SentTypes();
  questions.clear();
  socket->PeerClose();
  // These 4000 ms give the client time to connect again, which the next AcceptConnection
  // completes.
  clock.Advance(4000);
  socket->AcceptConnection();
  socket->Receive(ServerFrame(0x10, "Welcome"));
  socket->Receive(ServerFrame(0x17, "Kivi"));
  const QStringList sent = SentTypes();
  EXPECT_TRUE(sent.contains("11:alice|0")) << sent.join(u' ').toStdString();
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_TRUE(cams.BroadcastTag());

  // Video off by the user while broadcasting, then on again by a click.
  cams.SetVideo(false, true);
  // Turning video off while broadcasting sends the stop (0x15) before 0x18.
  EXPECT_EQ(SentTypes(), (QStringList{"15:", "18:"}));
  // Lets the queued work from turning video off run before video is turned on again.
  RunPostedEvents();
  cams.SetVideo(true, true);
  socket->AcceptConnection();
  socket->Receive(ServerFrame(0x10, "Welcome"));
  socket->Receive(ServerFrame(0x17, "Kivi"));
  EXPECT_FALSE(SentTypes().contains("11:alice|0"));
  EXPECT_FALSE(cams.BroadcastTag());
}

// The same SetRights call connects only once autoVideo is true, and it uses the new port.
TEST_F(RoomCamsTest, NewRightsTurnVideoOnOnlyWithTheAutomaticPreference) {
  cams.SetRights("127.0.0.1", "7067");
  EXPECT_EQ(socket->ConnectCalls(), 0);
  EXPECT_FALSE(cams.VideoOn());
  autoVideo = true;
  cams.SetRights("127.0.0.1", "7068");
  EXPECT_EQ(socket->ConnectCalls(), 1);
  EXPECT_EQ(socket->Port(), "7068");
  // A room without a video server leaves video off.
  cams.SetRights("", "");
  EXPECT_FALSE(cams.VideoOn());
}

// Names from server frames and from the member menu are HTML-escaped in chat lines, but the
// question passed to AskYesNo keeps the raw text.
TEST_F(RoomCamsTest, NamesInLinesAreEscapedAndQuestionsArePlain) {
  Ready();
  socket->Receive(ServerFrame(0x19, "<b>x</b>&"));
  socket->Receive(ServerFrame(0x20, "<i>y"));
  socket->Receive(ServerFrame(0x14, "<img src=z>"));
  cams.ToggleBlockViewer("<u>v", true);
  EXPECT_EQ(
      lines,
      (QStringList{"Video.png|Video Chat: You were blocked from viewing &lt;b&gt;x&lt;/b&gt;&amp;.",
                   "Video.png|Video Chat: You are no longer blocked from viewing &lt;i&gt;y.",
                   "Video.png|Video Chat: You have stopped viewing &lt;img src=z&gt;.",
                   "Video.png|Video Chat: You have blocked &lt;u&gt;v."}));
  EXPECT_EQ(questions,
            QStringList{"Are you sure you want to block <u>v from viewing your Web Cam?"});
}

// Block asks each time, even on the declined try, and unblock asks its own question. Both are sent
// with the name as passed ("Bob", then "bob"), and only the block adds a chat line.
TEST_F(RoomCamsTest, BlockingFromTheMemberMenuConfirmsEachWay) {
  Ready();
  answer = false;
  cams.ToggleBlockViewer("Bob", true);
  EXPECT_TRUE(SentTypes().isEmpty());
  answer = true;
  cams.ToggleBlockViewer("Bob", true);
  cams.ToggleBlockViewer("bob", false);
  EXPECT_EQ(SentTypes(), (QStringList{"19:Bob", "20:bob"}));
  EXPECT_EQ(questions,
            (QStringList{"Are you sure you want to block Bob from viewing your Web Cam?",
                         "Are you sure you want to block Bob from viewing your Web Cam?",
                         "Are you sure you want to unblock bob? They will then be able to view "
                         "your Web Cam.."}));
  EXPECT_EQ(lines, QStringList{"Video.png|Video Chat: You have blocked Bob."});
}

// A 0x16 frame holds a name, the separator, and then the JPEG bytes. "BOB" comes out as the member
// spelling "Bob", the broken image emits nothing, and the own name is flagged true in the third
// argument.
TEST_F(RoomCamsTest, FramesAreDecodedAndShownUnderTheMembersSpelling) {
  Ready();
  QSignalSpy shown(&cams, &TRoomCams::frameShown);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImage(240, 180, QImage::Format_RGB32).save(&buffer, "JPG");
  socket->Receive(ServerFrame(0x16, "BOB\xC0\x80" + buffer.data()));
  socket->Receive(ServerFrame(0x16, "bob\xC0\x80"
                                    "broken"));
  socket->Receive(ServerFrame(0x16, "alice\xC0\x80" + buffer.data()));
  ASSERT_EQ(shown.count(), 2);
  EXPECT_EQ(shown[0][0].toString(), "Bob");
  EXPECT_EQ(shown[0][1].value<QImage>().size(), QSize(240, 180));
  EXPECT_FALSE(shown[0][2].toBool());
  EXPECT_EQ(shown[1][0].toString(), "alice");
  EXPECT_TRUE(shown[1][2].toBool());
}

TEST_F(RoomCamsTest, LagTimeAndStatisticsArePosted) {
  Ready();
  // The first view goes out at the first second. The 61 s also make the uptime read "1m, and 1s".
  clock.Advance(61000);
  EXPECT_EQ(SentTypes(), QStringList{"13:Kivi"});
  cams.LagTime();
  EXPECT_EQ(SentTypes(), QStringList{"25:"});
  // The reply arrives 250 ms after the request, which the posted lag time shows as 0.250 seconds.
  clock.Advance(250);
  socket->Receive(ServerFrame(0x25));
  // A reply nobody asked for posts nothing.
  socket->Receive(ServerFrame(0x25));
  cams.PostStatistics();
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[0], "Video Chat Lag Time: 0.250 seconds");
  EXPECT_TRUE(posts[1].startsWith("Video Chat Statistics: Connection Active (MVCP) \u00A6\u00A6 "
                                  "Uptime: 1m, and 1s \u00A6\u00A6 Data Rcvd: "))
      << posts[1].toStdString();
  client->Disconnect();
  RunPostedEvents();
  EXPECT_TRUE(cams.StatisticsText().startsWith(
      "Video Chat Statistics: Connection Inactive \u00A6\u00A6 Data Rcvd: "));
}

// Server frame 0x23 shows the authentication failure and then the disconnect. It turns the button
// off, hides the widget, clears the tiles once and zeroes the count.
TEST_F(RoomCamsTest, ADisconnectPutsEverythingDown) {
  Ready();
  QSignalSpy button(&cams, &TRoomCams::videoButtonChanged);
  QSignalSpy widget(&cams, &TRoomCams::widgetShown);
  QSignalSpy cleared(&cams, &TRoomCams::tilesCleared);
  socket->Receive(ServerFrame(0x23));
  RunPostedEvents();
  EXPECT_EQ(lines, (QStringList{"Video.png|Video Chat: You have failed to authenticate with our "
                                "video chat servers. Please try again later.",
                                "Video.png|Video Chat: Disconnected."}));
  ASSERT_GE(button.count(), 1);
  EXPECT_FALSE(button.last()[0].toBool());
  ASSERT_EQ(widget.count(), 1);
  EXPECT_FALSE(widget[0][0].toBool());
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(cams.VideoCountText(), "Video: 0");
  // 20 s with no new connect call shows that this disconnect does not bring a reconnect.
  clock.Advance(20000);
  EXPECT_EQ(socket->ConnectCalls(), 1);
}

} // namespace
