// The display picture viewer on the offscreen platform against the fake HTTP
// client and a virtual clock: a picture, no picture, no answer, and the rest
// of "Get" after each request; and once against the local network.

#include "shell/session_fixture.h"

#include "platform/CHttpClient.h"
#include "shell/CContactsController.h"
#include "shell/ui/FViewDisplayPic.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

const QString kNoPicture = QStringLiteral("This user has no display picture!");
const QString kUnable = QStringLiteral("Unable to retrieve display picture");

class ViewDisplayPicTest : public ::testing::Test {
protected:
  static QString UrlFor(const QString &name) { return QStringLiteral("http://w/pic/") + name; }

  TFakeHttpClient http;
  TVirtualClock clock;
  TfrmViewDisplayPic window{http, clock, &UrlFor};
};

TEST_F(ViewDisplayPicTest, ShowsThePictureFittedIntoTheBox) {
  window.ShowFor(QStringLiteral("bob"));
  EXPECT_EQ(window.edName->text(), "bob");
  EXPECT_TRUE(window.aniConnecting->isVisible());
  ASSERT_TRUE(http.Answer(QStringLiteral("http://w/pic/bob"), 200, PngBytes(400, 100)));
  EXPECT_FALSE(window.aniConnecting->isVisible());
  EXPECT_EQ(window.imgPicture->pixmap().size(), QSize(200, 50));
  EXPECT_TRUE(window.lblMessage->text().isEmpty());
}

TEST_F(ViewDisplayPicTest, AnswersWithoutAPictureAndFailures) {
  const struct {
    const char *what;
    int status;
    QByteArray body;
    const QString &message;
  } cases[] = {
      {"not found", 404, "no picture", kNoPicture},
      {"error page with 200", 200, "<html>An Error Has Occurred</html>", kNoPicture},
      {"not a picture", 200, "plain text", kNoPicture},
      {"picture too large to decode", 200, PngBytes(5000, 1), kNoPicture},
      {"no answer", 0, "", kUnable},
  };
  window.show();
  int n = 0;
  for (const auto &c : cases) {
    // A different name each time: the rest of "Get" only holds back the same one.
    const QString name = QStringLiteral("user%1").arg(n++);
    window.edName->setText(name);
    window.Get();
    ASSERT_TRUE(http.Answer(UrlFor(name), c.status, c.body)) << c.what;
    EXPECT_EQ(window.lblMessage->text(), c.message) << c.what;
    EXPECT_TRUE(window.imgPicture->pixmap().isNull()) << c.what;
    EXPECT_FALSE(window.aniConnecting->isVisible()) << c.what;
  }
}

TEST_F(ViewDisplayPicTest, NoAnswerWithinTheTimeOutIsAFailure) {
  window.ShowFor(QStringLiteral("bob"));
  clock.Advance(TPictureFetcher::kTimeoutMs);
  EXPECT_EQ(window.lblMessage->text(), kUnable);
  EXPECT_EQ(http.Waiting(), 0);
}

TEST_F(ViewDisplayPicTest, GetRestsThreeSecondsAndIgnoresTheSameName) {
  window.ShowFor(QStringLiteral("bob"));
  EXPECT_FALSE(window.btnGet->isEnabled());
  window.Get(); // same name while resting: ignored
  clock.Advance(2999);
  EXPECT_FALSE(window.btnGet->isEnabled());
  window.ShowFor(QStringLiteral("bob"));
  EXPECT_EQ(http.Requested(), QStringList{"http://w/pic/bob"});

  // Another name while resting is asked for, and the rest starts again.
  window.ShowFor(QStringLiteral("carol"));
  EXPECT_EQ(http.Requested().size(), 2);
  EXPECT_EQ(http.Requested().last(), "http://w/pic/carol");
  clock.Advance(2999);
  EXPECT_FALSE(window.btnGet->isEnabled());
  clock.Advance(1);
  EXPECT_TRUE(window.btnGet->isEnabled());

  // Rested: the same name can be asked for again, by the button too.
  window.btnGet->click();
  EXPECT_EQ(http.Requested().last(), "http://w/pic/carol");
  EXPECT_EQ(http.Requested().size(), 3);
}

TEST_F(ViewDisplayPicTest, EveryControlHasAnAccessibleName) {
  for (QWidget *w :
       {static_cast<QWidget *>(window.edName), static_cast<QWidget *>(window.btnGet),
        static_cast<QWidget *>(window.imgPicture), static_cast<QWidget *>(window.lblMessage)})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}

} // namespace

namespace {

// Against the local network: the signed-in session's web server address, the
// real HTTP client and the server's picture look-up.
class ViewDisplayPicNetTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    StopNet();
    QFile accounts(netDir.filePath(QStringLiteral("accounts.ini")));
    ASSERT_TRUE(accounts.open(QIODevice::Append));
    accounts.write("[carol]\nPassword=carol-pw\nPicture=carol.png\n");
    accounts.close();
    ASSERT_TRUE(QDir(netDir.path()).mkpath(QStringLiteral("pictures")));
    QFile picture(netDir.filePath(QStringLiteral("pictures/carol.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(PngBytes(50, 100));
    picture.close();
    StartNet();
    CreateSession();
    // The fixture points the settings at the local network after loading them.
    session->Contacts().SetWebServer(session->Settings().network.webServer.ToText());
    SignIn();
    ASSERT_TRUE(BothConnected());
    window = std::make_unique<TfrmViewDisplayPic>(*http, clock, [this](const QString &name) {
      return session->Contacts().DisplayPictureUrl(name);
    });
  }
  bool Settled() { return !window->aniConnecting->isVisible(); }

  std::unique_ptr<THttpClient> http = CreateHttpClient();
  std::unique_ptr<TfrmViewDisplayPic> window;
};

TEST_F(ViewDisplayPicNetTest, ShowsAnAccountsPictureAndTellsWhenThereIsNone) {
  window->ShowFor(QStringLiteral("carol"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(); }, 10000));
  EXPECT_EQ(window->imgPicture->pixmap().size(), QSize(100, 200));
  EXPECT_TRUE(window->lblMessage->text().isEmpty());

  window->ShowFor(QStringLiteral("bob"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(); }, 10000));
  EXPECT_TRUE(window->imgPicture->pixmap().isNull());
  EXPECT_EQ(window->lblMessage->text(), kNoPicture);
}

} // namespace
