// The conversation window's display pictures offscreen: the partner's picture
// downloaded or taken from the file already there, what is shown when it is
// missing or broken, a new address replacing the old picture, the own picture
// and its default, and the panel's two buttons.

#include "conversations/CConversationManager.h"
#include "conversations/ui/FPM.h"
#include "conversations/ui/FPMPictures.h"
#include "shell/CPictureFetcher.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"
#include "support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The colour in the middle of a label's picture; invalid when none is shown.
QColor Shown(const QLabel *label) {
  // A null pixmap gives an invalid QColor; otherwise the centre pixel is read, for example (32,
  // 16) of a 64 x 32 picture.
  const QPixmap pixmap = label->pixmap();
  if (pixmap.isNull())
    return {};
  const QImage image = pixmap.toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

// An ASSERT failure here returns only from this helper, as gtest's ASSERT does; the calling test
// keeps running.
void WriteFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The Contact hook reports this address for every partner unless a test changes picture.
const QString kBobPicture = QStringLiteral("http://w/display-pics/bob-1.png");

class PMPicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Images")));
    // The own picture falls back to this green default, which is why the tests expect green when
    // no own picture is set.
    WriteFile(folder.filePath(QStringLiteral("Images/DefaultDisplayPicture.png")),
              PngBytes(8, 8, Qt::green));
    prefs.pms = TWhoRule::Anyone;
    manager.SetPreferences(&prefs);
    manager.SetProgramFolder(folder.path());
    manager.OwnName = [] { return QStringLiteral("me"); };
    // The hook reads picture and kind each time it runs, so a test that changes them before Open
    // changes what the partner reports.
    manager.Contact = [this](const QString &) -> std::optional<TPartnerFacts> {
      return TPartnerFacts{true, QString(), picture, kind};
    };
    // Each new window gets hooks before the checks. AskYesNo records the question and returns yes,
    // the fake HTTP client serves requests, and the two counters count own-picture requests and
    // Change clicks. HooksChanged makes the window re-read the hooks; the Change test relies on
    // this to disable its button.
    QObject::connect(&windows, &TConversationWindows::windowCreated, &windows,
                     [this](TfrmPM &window) {
                       window.AskYesNo = [this](const QString &question) {
                         asked << question;
                         return yes;
                       };
                       window.pictures->SetHttp(http);
                       window.pictures->RequestOwnPicture = [this] { ++ownRequests; };
                       window.pictures->ChangePicture = [this] { ++changes; };
                       window.pictures->HooksChanged();
                     });
    // The partner file sits in PrivateTempFolder, outside the per-test folder, so it is removed
    // before and after each test to stop one test's file from leaking into the next.
    QFile::remove(bobFile);
  }
  void TearDown() override { QFile::remove(bobFile); }

  TfrmPM &Open(const QString &name = QStringLiteral("bob")) {
    manager.OpenConversation(name);
    TfrmPM *window = windows.WindowOf(name);
    EXPECT_NE(window, nullptr);
    return *window;
  }

  // This is the name PartnerFileName gives "bob", placed in the private temp folder.
  const QString bobFile = QDir(PrivateTempFolder()).filePath(QStringLiteral("KVDI_pmbob.png"));
  QTemporaryDir folder;
  TVirtualClock clock;
  TPreferences prefs;
  TFakeHttpClient http; // outlives the windows, whose requests it holds
  TConversationManager manager{clock};
  TConversationWindows windows{manager};
  QString picture = kBobPicture;
  QString kind = QStringLiteral(".png");
  QStringList asked;
  // This is what AskYesNo answers; RefreshAsksFirst flips it between clicks.
  bool yes = true;
  int ownRequests = 0;
  int changes = 0;
};

// Opening the window requests kBobPicture once, and nothing is shown until the fake client
// answers. The 200 x 100 picture is scaled by 64/200, giving 64 x 32, and a copy is written to
// bobFile.
TEST_F(PMPicturesTest, BothPicturesAreShown) {
  TfrmPM &window = Open();
  EXPECT_TRUE(window.paAvatar->isVisibleTo(&window));
  EXPECT_EQ(http.Requested(), QStringList{kBobPicture});
  EXPECT_FALSE(Shown(window.imgUser).isValid());
  ASSERT_TRUE(http.Answer(kBobPicture, 200, PngBytes(200, 100, Qt::blue)));
  EXPECT_EQ(Shown(window.imgUser), QColor(Qt::blue));
  // Scaled down to fit the panel's 64 x 64 with its shape kept.
  EXPECT_EQ(window.imgUser->pixmap().size(), QSize(64, 32));
  EXPECT_TRUE(QFile::exists(bobFile));

  // No own picture yet: the default one; then the downloaded one.
  EXPECT_EQ(Shown(window.imgMe), QColor(Qt::green));
  const QString own = folder.filePath(QStringLiteral("own.png"));
  WriteFile(own, PngBytes(8, 8, Qt::red));
  // An own picture file replaces the default, and an empty path brings the green default back.
  window.pictures->ShowOwnPicture(own);
  EXPECT_EQ(Shown(window.imgMe), QColor(Qt::red));
  window.pictures->ShowOwnPicture(QString());
  EXPECT_EQ(Shown(window.imgMe), QColor(Qt::green));
}

// None of these answers shows a picture or leaves bobFile behind, and the own picture stays at its
// green default. The "too big" body is 3 MiB of 'x'.
TEST_F(PMPicturesTest, AMissingOrBrokenPictureIsNotShownAndNotKept) {
  const struct {
    const char *what;
    int status;
    QByteArray body;
  } cases[] = {
      {"not found", 404, "not found"},
      {"refused", 401, "no"},
      {"error page", 200, "<html>An Error Has Occurred</html>"},
      {"not a picture", 200, "GIF89a........"},
      {"too big", 200, QByteArray(3 * 1024 * 1024, 'x')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TfrmPM &window = Open();
    ASSERT_TRUE(http.Answer(kBobPicture, c.status, c.body));
    EXPECT_FALSE(Shown(window.imgUser).isValid());
    EXPECT_FALSE(QFile::exists(bobFile));
    EXPECT_EQ(Shown(window.imgMe), QColor(Qt::green));
    // The window is closed so the next case opens its own window and makes its own request.
    window.close();
  }
}

// An empty address, or a kind other than ".png", must not start any download.
TEST_F(PMPicturesTest, NoPictureOrAnotherKindIsNotFetched) {
  for (const auto &[address, pictureKind] : {std::pair{QString(), QStringLiteral(".png")},
                                             std::pair{kBobPicture, QStringLiteral(".jpg")}}) {
    picture = address;
    kind = pictureKind;
    TfrmPM &window = Open();
    EXPECT_TRUE(http.Requested().isEmpty());
    EXPECT_FALSE(Shown(window.imgUser).isValid());
    window.close();
  }
}

// A file already there for bob is shown without any download.
TEST_F(PMPicturesTest, TheFileThereIsShownAndANewAddressReplacesIt) {
  WriteFile(bobFile, PngBytes(8, 8, Qt::yellow));
  TfrmPM &window = Open();
  EXPECT_TRUE(http.Requested().isEmpty());
  EXPECT_EQ(Shown(window.imgUser), QColor(Qt::yellow));

  // The same address again keeps it; a new one fetches the new picture.
  manager.PictureChanged(QStringLiteral("bob"), kBobPicture, QStringLiteral(".png"));
  // Reporting the same address again makes no new request.
  EXPECT_TRUE(http.Requested().isEmpty());
  const QString next = QStringLiteral("http://w/display-pics/bob-2.png");
  manager.PictureChanged(QStringLiteral("bob"), next, QStringLiteral(".png"));
  EXPECT_EQ(http.Requested(), QStringList{next});
  // Once a new address is requested, the old picture is cleared and its file deleted even before
  // the answer arrives.
  EXPECT_FALSE(Shown(window.imgUser).isValid());
  EXPECT_FALSE(QFile::exists(bobFile));
  ASSERT_TRUE(http.Answer(next, 200, PngBytes(8, 8, Qt::cyan)));
  EXPECT_EQ(Shown(window.imgUser), QColor(Qt::cyan));

  // Another partner's picture leaves this one alone; taking it away clears it.
  manager.PictureChanged(QStringLiteral("carol"), QString(), QStringLiteral(".png"));
  EXPECT_EQ(Shown(window.imgUser), QColor(Qt::cyan));
  manager.PictureChanged(QStringLiteral("bob"), QString(), QStringLiteral(".png"));
  EXPECT_FALSE(Shown(window.imgUser).isValid());
  EXPECT_FALSE(QFile::exists(bobFile));
}

// Refresh asks first: a "no" answer makes no request, and a "yes" answer makes exactly one.
TEST_F(PMPicturesTest, RefreshAsksFirst) {
  TfrmPM &window = Open();
  ASSERT_TRUE(window.pictures->btnRefreshPic->isEnabled());
  yes = false;
  window.pictures->btnRefreshPic->click();
  EXPECT_EQ(ownRequests, 0);
  yes = true;
  window.pictures->btnRefreshPic->click();
  EXPECT_EQ(ownRequests, 1);
  // value(0) returns an empty string if no question was asked, so this check fails instead of
  // crashing.
  EXPECT_EQ(asked.value(0), QStringLiteral("Are you sure you want to refresh your display image?"));
}

// The Change button calls the ChangePicture hook once. Clearing the hook and calling HooksChanged
// disables the button.
TEST_F(PMPicturesTest, ChangeOpensTheUploadWindow) {
  TfrmPM &window = Open();
  ASSERT_TRUE(window.pictures->btnChangePic->isEnabled());
  window.pictures->btnChangePic->click();
  EXPECT_EQ(changes, 1);
  window.pictures->ChangePicture = nullptr;
  window.pictures->HooksChanged();
  EXPECT_FALSE(window.pictures->btnChangePic->isEnabled());
}

// Every character that is not a letter or digit becomes '_'. For example "../a b.x" becomes
// "___a_b_x": three for "../", one for the space and one for the dot.
TEST(PMPicturesNames, PartnerFileNamesKeepOnlyLettersAndDigits) {
  EXPECT_EQ(TPMPictures::PartnerFileName(QStringLiteral("Bob9")), "KVDI_pmBob9.png");
  EXPECT_EQ(TPMPictures::PartnerFileName(QStringLiteral("../a b.x")), "KVDI_pm___a_b_x.png");
}

} // namespace
