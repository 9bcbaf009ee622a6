// The cam widget on the offscreen platform: tiles come with frames and go
// after 10 quiet seconds, the user's own tile falls back to the default
// picture, the pop-out window's size, the tile menu, and the video page of
// the preferences.
#include "cams/ui/FRCam.h"
#include "cams/ui/FVideoPrefs.h"
#include "support/CFakeCamera.h"
#include "support/CFakeSocket.h"
#include "support/CVirtualClock.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The client owns the fake socket and camera, so only a raw pointer to the socket is kept for
// driving it. The red default picture is written to the temporary directory before the frame is
// given its path.
class CamWidgetTest : public ::testing::Test {
protected:
  CamWidgetTest() {
    auto socketOwned = std::make_unique<TFakeClientSocket>();
    socket = socketOwned.get();
    client = std::make_unique<TMarroCamClient>(
        clock, std::move(socketOwned),
        std::make_unique<TFakeCamera>(clock, QStringList{"Test Pattern"}));
    cams = std::make_unique<TRoomCams>(clock, *client);
    cams->OwnName = [] { return QStringLiteral("alice"); };
    cams->AskYesNo = [](const QString &) { return true; };
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(DefaultPicture(), "PNG");
    frame = std::make_unique<TcamFrame>(clock, *cams, DefaultPicture());
  }
  QString DefaultPicture() const { return QDir(dir.path()).filePath("VideoChatDefault.png"); }
  // A solid colour lets one pixel tell which frame a tile is showing.
  static QImage Frame(QRgb colour) {
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  QStringList TileNames() const {
    QStringList names;
    for (int i = 0; i < frame->Tiles().Count(); ++i)
      names << frame->Tiles().At(i)->Name();
    return names;
  }

  // Members are destroyed in reverse order, so the frame goes before the room video and client it
  // holds, and the directory goes last.
  QTemporaryDir dir;
  TVirtualClock clock;
  TFakeClientSocket *socket = nullptr;
  std::unique_ptr<TMarroCamClient> client;
  std::unique_ptr<TRoomCams> cams;
  std::unique_ptr<TcamFrame> frame;
};

// Find matches names in any case, and the tile keeps its first spelling "Bob" after a "BOB" frame.
// The second frame at 9000 ms moves the removal to 19000 ms: the tile is still there 9999 ms later
// and gone after 1 ms more.
TEST_F(CamWidgetTest, ATileComesWithFramesAndGoesAfterTenQuietSeconds) {
  emit cams->frameShown("Bob", Frame(qRgb(0, 0, 255)), false);
  ASSERT_EQ(TileNames(), QStringList{"Bob"});
  EXPECT_EQ(frame->Tiles().Find("bob")->Picture().pixel(10, 10), qRgb(0, 0, 255));
  clock.Advance(9000);
  emit cams->frameShown("BOB", Frame(qRgb(0, 255, 0)), false); // restarts the 10 s
  clock.Advance(9999);
  EXPECT_EQ(TileNames(), QStringList{"Bob"});
  EXPECT_EQ(frame->Tiles().Find("bob")->Picture().pixel(10, 10), qRgb(0, 255, 0));
  clock.Advance(1);
  EXPECT_TRUE(TileNames().isEmpty());
}

// The own tile is listed first even though its frame came second. Only it is underlined and shows
// imgOwn, and it outlives the 10 s and 60 s timeouts, showing the red default picture instead.
TEST_F(CamWidgetTest, TheOwnTileStaysFirstAndFallsBackToTheDefaultPicture) {
  emit cams->frameShown("Bob", Frame(qRgb(0, 0, 255)), false);
  emit cams->frameShown("alice", Frame(qRgb(0, 255, 0)), true);
  EXPECT_EQ(TileNames(), (QStringList{"alice", "Bob"}));
  TCamContainer *own = frame->Tiles().Find("alice");
  EXPECT_TRUE(own->Own());
  EXPECT_TRUE(own->lblName->font().underline());
  EXPECT_FALSE(own->imgOwn->isHidden());
  EXPECT_TRUE(frame->Tiles().Find("bob")->imgOwn->isHidden());
  clock.Advance(10000);
  // Bob went; the own tile stays, showing the default picture.
  EXPECT_EQ(TileNames(), QStringList{"alice"});
  EXPECT_EQ(own->Picture().pixel(1, 1), QColor(Qt::red).rgb());
  clock.Advance(60000);
  EXPECT_EQ(TileNames(), QStringList{"alice"});
}

// The lookup uses another case than the tile's name. The accessible name keeps the single "&".
TEST_F(CamWidgetTest, ATileShowsTheNameAsItIs) {
  emit cams->frameShown("R&B <b>", Frame(qRgb(0, 0, 255)), false);
  TCamContainer *tile = frame->Tiles().Find("r&b <b>");
  ASSERT_NE(tile, nullptr);
  // "&&" is how a button shows one "&" rather than a shortcut mark.
  EXPECT_EQ(tile->lblName->text(), "R&&B <b>");
  EXPECT_EQ(tile->lblName->accessibleName(), "R&B <b>");
}

// tileRemoved takes a name in another case. ownTileReset keeps the own tile but shows the default
// picture, and tilesCleared removes even the own tile.
TEST_F(CamWidgetTest, ViewEndsRemoveOtherTilesAndResetTheOwn) {
  emit cams->frameShown("Bob", Frame(qRgb(0, 0, 255)), false);
  emit cams->frameShown("alice", Frame(qRgb(0, 255, 0)), true);
  emit cams->tileRemoved("bob");
  emit cams->ownTileReset("alice");
  EXPECT_EQ(TileNames(), QStringList{"alice"});
  EXPECT_EQ(frame->Tiles().Find("alice")->Picture().pixel(1, 1), QColor(Qt::red).rgb());
  emit cams->tilesCleared();
  EXPECT_TRUE(TileNames().isEmpty());
}

// Zero and one tile both give 280. 8 and 20 tiles on a 1920 screen both give 1630, which is 1920 -
// 290, and 3 tiles on an 800 screen give 510, which is 800 - 290, so the screen caps the width.
TEST(CamPopOutTest, WidthFollowsTheTilesWithinTheScreen) {
  struct TCase {
    int tiles, screen, width;
  };
  const TCase cases[] = {{0, 1920, 280},  {1, 1920, 280},   {2, 1920, 495}, {5, 1920, 1185},
                         {8, 1920, 1630}, {20, 1920, 1630}, {3, 800, 510}};
  for (const TCase &c : cases)
    EXPECT_EQ(TcamFrame::PopOutWidth(c.tiles, c.screen), c.width) << c.tiles << " " << c.screen;
}

TEST_F(CamWidgetTest, PopsOutAndAttachesAgain) {
  QWidget room;
  auto *layout = new QVBoxLayout(&room);
  layout->addWidget(new QWidget(&room));
  // Gives the frame its place in the room's layout, index 0, which attaching returns it to.
  frame->SetHome(layout, 0);
  emit cams->widgetShown(true);
  EXPECT_FALSE(frame->isHidden());
  const int control = frame->paCamControl->sizeHint().height();
  EXPECT_EQ(frame->height(), control + 210);
  emit cams->frameShown("Bob", Frame(qRgb(0, 0, 255)), false);
  emit cams->frameShown("carol", Frame(qRgb(0, 0, 255)), false);
  frame->btnCamViewControl->click();
  ASSERT_TRUE(frame->PoppedOut());
  EXPECT_TRUE(frame->Window().isVisible());
  EXPECT_EQ(frame->Window().windowTitle(), "Video Chat");
  EXPECT_EQ(frame->btnCamViewControl->text(), "Attach Widget To Chat");
  EXPECT_EQ(frame->Window().width(), 495);
  emit cams->frameShown("dave", Frame(qRgb(0, 0, 255)), false);
  // 725 for three tiles, unless the screen leaves less (its width - 290).
  const int screen = frame->Window().screen()->availableGeometry().width();
  EXPECT_EQ(frame->Window().width(), std::min(725, screen - 290));
  frame->btnCamViewControl->click();
  EXPECT_FALSE(frame->PoppedOut());
  EXPECT_FALSE(frame->Window().isVisible());
  // Attaching puts the frame back inside the room widget.
  EXPECT_EQ(frame->parentWidget(), &room);
  EXPECT_EQ(frame->btnCamViewControl->text(), "Pop Out Widget");
  // Closing the window attaches too.
  frame->btnCamViewControl->click();
  frame->Window().close();
  EXPECT_FALSE(frame->PoppedOut());
  EXPECT_EQ(frame->btnCamViewControl->text(), "Detach");
  // The room is a local widget and deletes its children when it goes out of scope, so the frame,
  // still owned by the fixture, is taken out first.
  frame->setParent(nullptr); // the room goes first here
}

// The client connects so that blocking is known. BeforeMenu records each action's text, and the
// same tile asked again after client->BlockViewer("bob") offers Allow instead of Block, although
// the case differs.
TEST_F(CamWidgetTest, TheTileMenuOffersBlockOrAllowAndStop) {
  client->Connect("alice", "pw", "7067", "127.0.0.1");
  socket->AcceptConnection();
  QStringList items;
  frame->BeforeMenu = [&](QMenu &menu) {
    for (QAction *action : menu.actions())
      items << action->text();
  };
  frame->ShowTileMenu("Bob");
  client->BlockViewer("bob");
  frame->ShowTileMenu("Bob");
  EXPECT_EQ(items,
            (QStringList{"Block this user from viewing your Web Cam", "Stop viewing this Web Cam",
                         "Allow this user to view your Web Cam", "Stop viewing this Web Cam"}));
}

// Clicking the button turns video on and connects with the room's rights, and a refused sign-in
// unchecks it once posted events have run.
TEST_F(CamWidgetTest, TheVideoButtonFollowsTheRoom) {
  cams->SetRights("127.0.0.1", "7067");
  frame->btnVideoChat->click();
  EXPECT_TRUE(cams->VideoOn());
  EXPECT_EQ(socket->ConnectCalls(), 1);
  socket->AcceptConnection();
  socket->Receive(QByteArray("MVV9P2\x00\x00\x23", 9)); // refused password
  RunPostedEvents();
  EXPECT_FALSE(frame->btnVideoChat->isChecked());
}

// At exit the room's video goes before the room window, which may still end
// the video of its cam widget.
TEST_F(CamWidgetTest, EndingVideoAfterTheRoomsVideoIsGoneDoesNothing) {
  cams->SetRights("127.0.0.1", "7067");
  cams->SetVideo(true, true);
  socket->AcceptConnection();
  // Destroys the room video while the frame still exists; EndVideo must then leave the socket
  // connected.
  cams.reset();
  frame->EndVideo();
  EXPECT_TRUE(socket->IsConnected());
}

// ChosenDevice counts from one: with nothing saved it is 1, and combo index 1 gives 2. The inner
// block ends the page before the file is read, and the file holds VideoDevice=1 along with the
// device name.
TEST(VideoPrefsPageTest, KeepsTheChoiceByDescriptionWhenTheListChanges) {
  QTemporaryDir dir;
  QStringList devices{"Desk Camera", "Test Pattern"};
  {
    TVideoPrefsPage page([&] { return devices; }, dir.path());
    // Nothing chosen yet: the one camera is the default, and is not written.
    EXPECT_EQ(page.ChosenDevice(), 1);
    page.cbVideoDevice->setCurrentIndex(1);
    EXPECT_EQ(page.ChosenDevice(), 2);
  }
  QFile file(QDir(dir.path()).filePath("Preferences.ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray ini = file.readAll();
  EXPECT_TRUE(ini.contains("VideoDevice=1")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("VideoDeviceName=Test Pattern")) << ini.toStdString();

  // A camera plugged in in front: the test pattern is found by its name.
  devices = QStringList{"USB Camera", "Desk Camera", "Test Pattern"};
  // With a camera inserted in front, the saved name finds "Test Pattern" at 3. After Refresh
  // without it, the choice becomes -1.
  TVideoPrefsPage again([&] { return devices; }, dir.path());
  EXPECT_EQ(again.ChosenDevice(), 3);
  // Gone from the list: none chosen.
  devices = QStringList{"USB Camera"};
  again.Refresh();
  EXPECT_EQ(again.ChosenDevice(), -1);
}

} // namespace
