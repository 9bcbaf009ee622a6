// The pictures shipped in data/Images under the exact names the program looks
// up (file names are case-sensitive on Linux), in the sizes and formats their
// uses need.

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

QString Shipped(const char *name) {
  return QStringLiteral(KIVORA_SOURCE_DIR "/data/Images/") + QLatin1String(name);
}

} // namespace

TEST(ShippedImages, TheSplashIsA32BitBitmapWithAlpha) {
  ASSERT_TRUE(QFileInfo::exists(Shipped("Splash.bmp")));
  QImageReader reader(Shipped("Splash.bmp"));
  EXPECT_EQ(reader.format(), "bmp");
  const QImage splash = reader.read();
  ASSERT_FALSE(splash.isNull());
  EXPECT_EQ(splash.depth(), 32);
  EXPECT_TRUE(splash.hasAlphaChannel());
  // The corners are see-through: the alpha shapes the window.
  EXPECT_EQ(qAlpha(splash.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(splash.pixel(splash.width() / 2, splash.height() / 2)), 255);
}

TEST(ShippedImages, TheConnectingAnimationIsAnAnimated82By81Gif) {
  QImageReader reader(Shipped("Connecting.gif"));
  EXPECT_EQ(reader.format(), "gif");
  EXPECT_EQ(reader.size(), QSize(82, 81));
  EXPECT_TRUE(reader.supportsAnimation());
  EXPECT_GT(reader.imageCount(), 1);
}

TEST(ShippedImages, EveryPictureLookedUpByNameLoadsInItsSize) {
  const struct {
    const char *name;
    QSize size;
  } pictures[] = {
      {"DefaultDisplayPicture.png", {96, 96}},
      {"DefaultDisplayPicture64.png", {64, 64}},
      // the contact tree's status icons
      {"ContactOnline.png", {24, 24}},
      {"ContactOffline.png", {24, 24}},
      {"ContactBusy.png", {24, 24}},
      {"ContactIdle.png", {24, 24}},
      {"ContactInCall.png", {24, 24}},
      // the icons that lead system lines in rooms and conversations
      {"Information.png", {18, 18}},
      {"Sound2.png", {18, 18}},
      {"Video.png", {18, 18}},
      {"RoomPrivate.png", {18, 18}},
      {"RoomPublic.png", {18, 18}},
      {"BuddyOnline.png", {18, 18}},
      {"BuddyIdle.png", {18, 18}},
      {"BuddyOffline.png", {18, 18}},
      {"Block.png", {18, 18}},
      {"Buzz.png", {18, 18}},
      {"Call.png", {18, 18}},
      {"FileTransfer.png", {18, 18}},
      {"Mic.png", {18, 18}},
      // the user's own cam tile before a picture arrives
      {"VideoChatDefault.png", {160, 120}},
  };
  for (const auto &picture : pictures) {
    SCOPED_TRACE(picture.name);
    ASSERT_TRUE(QFileInfo::exists(Shipped(picture.name)));
    QImageReader reader(Shipped(picture.name));
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), picture.size);
  }
}
