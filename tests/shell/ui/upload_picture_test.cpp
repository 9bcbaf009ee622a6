// The upload window on the offscreen platform against small web servers: the
// page's own server is followed, the "doneyes" address reports the change
// once and closes the window, and nothing of another server is loaded
// inside, whether by a link, a script or a new window. Then once against the
// local network: a signed-in user's picture goes up through the page and comes
// back as the own picture.

#include "shell/session_fixture.h"

#include "platform/htmlview/CHtmlView.h"
#include "shell/CContactsController.h"
#include "shell/ui/FUploadPicture.h"
#include "support/CTestWebServers.h"
#include "support/HtmlViewTesting.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QByteArray Page(const QByteArray &html) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

class UploadPictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    const QByteArray away = other.Url("/steal").toLatin1();
    home = std::make_unique<TinyWebServer>(QMap<QByteArray, QByteArray>{
        {"/users/software_d_pic/ab12/cd34",
         Page("<html><body><p id=\"form\">form</p>"
              "<a id=\"away\" href=\"" +
              away + "\">away</a><a id=\"blank\" target=\"_blank\" href=\"" + away +
              "\">new window</a><a id=\"next\" href=\"/users/next\">next</a></body></html>")},
        {"/users/next", "HTTP/1.1 303 See Other\r\nLocation: /users/software_d_pic/DoneYes\r\n"
                        "Content-Length: 0\r\nConnection: close\r\n\r\n"},
        {"*", Page("<html><body>other page</body></html>")},
    });
    uploader.Address = [this] { return QUrl(home->Url("/users/software_d_pic/ab12/cd34")); };
    uploader.PictureChanged = [this] { ++changes; };
    uploader.OpenOutside = [this](const QUrl &url) { outside << url.toString(); };
  }

  // Opens the window and waits for the upload page.
  TfrmUploadPicture &OpenLoaded() {
    uploader.Open();
    TfrmUploadPicture *window = uploader.Window();
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->wbUpload->IsReady(); }, kHtmlViewWait));
    return *window;
  }
  void Click(TfrmUploadPicture &window, const char *id) {
    (void)Evaluate(*window.wbUpload,
                   QStringLiteral("document.getElementById('%1').click();").arg(QLatin1String(id)));
  }

  TinyWebServer other{Page("<html><body>elsewhere</body></html>")};
  std::unique_ptr<TinyWebServer> home;
  TPictureUploader uploader;
  int changes = 0;
  QStringList outside;
};

TEST_F(UploadPictureTest, DoneYesReportsTheChangeOnceAndCloses) {
  TfrmUploadPicture &window = OpenLoaded();
  // The credential's page lives only in memory.
  EXPECT_TRUE(window.wbUpload->WebView()->page()->profile()->isOffTheRecord());
  QPointer<TfrmUploadPicture> watched(&window);
  // A page of the same server is followed; its redirect to the "doneyes"
  // address (any letter case) ends the upload.
  Click(window, "next");
  ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, kHtmlViewWait));
  EXPECT_TRUE(home->Request().contains("GET /users/next "));
  EXPECT_FALSE(home->Request().contains("DoneYes"));
  QTest::qWait(200);
  EXPECT_EQ(changes, 1);
  // The next click opens a fresh window.
  uploader.Open();
  EXPECT_NE(uploader.Window(), nullptr);
}

TEST_F(UploadPictureTest, AnotherServerIsNeverLoadedInside) {
  TfrmUploadPicture &window = OpenLoaded();
  const QString away = other.Url("/steal");
  Click(window, "away");
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside.size() == 1; }, kHtmlViewWait));
  Click(window, "blank");
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside.size() == 2; }, kHtmlViewWait));
  (void)Evaluate(*window.wbUpload,
                 QStringLiteral("location.href = '%1?c=' + location.pathname;").arg(away));
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside.size() == 3; }, kHtmlViewWait));
  (void)Evaluate(*window.wbUpload, QStringLiteral("location.href = 'file:///etc/passwd';"));
  QTest::qWait(300);
  EXPECT_EQ(outside.mid(0, 2), (QStringList{away, away}));
  EXPECT_TRUE(outside.value(2).startsWith(away + QStringLiteral("?c=")));
  EXPECT_EQ(outside.size(), 3);
  EXPECT_TRUE(other.Request().isEmpty());
  // Still on the upload page.
  EXPECT_EQ(Evaluate(*window.wbUpload, QStringLiteral("document.getElementById('form') !== null"))
                .toBool(),
            true);
  EXPECT_EQ(changes, 0);
}

TEST_F(UploadPictureTest, NothingOpensWithoutASignedInUser) {
  uploader.Address = [] { return QUrl(); };
  uploader.Open();
  EXPECT_EQ(uploader.Window(), nullptr);
  EXPECT_TRUE(home->Request().isEmpty());
}

} // namespace

namespace {

class UploadPictureNetTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    CreateSession();
    session->Contacts().SetWebServer(session->Settings().network.webServer.ToText());
    BindPictureUploader(uploader, *session);
    uploader.OpenOutside = [](const QUrl &) {};
  }

  TPictureUploader uploader;
};

TEST_F(UploadPictureNetTest, APictureGoesUpAndComesBackAsTheOwnPicture) {
  uploader.Open();
  EXPECT_EQ(uploader.Window(), nullptr); // nobody signed in yet
  SignIn();
  ASSERT_TRUE(BothConnected());
  QSignalSpy own(&session->Contacts(), &TContactsController::OwnPictureReady);

  uploader.Open();
  ASSERT_NE(uploader.Window(), nullptr);
  QPointer<TfrmUploadPicture> window(uploader.Window());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->wbUpload->IsReady(); }, kHtmlViewWait));
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // What a person does with the file chooser, done by the page's script.
  (void)Evaluate(*window->wbUpload,
                 QStringLiteral("const bytes = Uint8Array.from(atob('%1'), c => c.charCodeAt(0));"
                                "const files = new DataTransfer();"
                                "files.items.add(new File([bytes], 'me.png', {type: 'image/png'}));"
                                "document.querySelector('input[type=file]').files = files.files;"
                                "document.forms[0].submit(); true;")
                     .arg(QString::fromLatin1(png.toBase64())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kHtmlViewWait));
  // PictureChanged (0x84) went out on the contact connection.
  EXPECT_TRUE(Pump([&] { return LastContactCommand(0x84).has_value(); }));
  ASSERT_TRUE(
      Pump([&] { return !own.isEmpty() && !own.last().value(0).toString().isEmpty(); }, 10000));
  const QImage back(own.last().value(0).toString());
  EXPECT_EQ(back.size(), QSize(30, 20));
  EXPECT_EQ(back.pixelColor(15, 10), QColor(Qt::blue));
}

TEST_F(UploadPictureNetTest, SigningOutClosesTheOpenWindow) {
  SignIn();
  ASSERT_TRUE(BothConnected());
  uploader.Open();
  QPointer<TfrmUploadPicture> window(uploader.Window());
  ASSERT_FALSE(window.isNull());
  session->Logout();
  EXPECT_TRUE(Pump([&] { return window.isNull() || !window->isVisible(); }));
  EXPECT_EQ(LastContactCommand(0x84), std::nullopt); // nothing was announced
}

} // namespace
