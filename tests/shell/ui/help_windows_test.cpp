// The update, help and news windows: a download with progress, not found,
// cancel and restart from zero, no close while downloading, the file left
// where the window says, the web site for a download by hand; help topics and
// the news page opening only web addresses.

#include "shell/ui/FHelp.h"
#include "shell/ui/FUpdate.h"

#include "support/CFakeHttpClient.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// gtest looks for a PrintTo overload when it reports a failed comparison; this one turns a QString
// into std::string, so mismatched texts print as readable text.
static void PrintTo(const QString &text, std::ostream *out) {
  *out << text.toStdString();
}

namespace {

// Members are built in the order they are declared. The window takes a reference to http, so http
// must come first, and the window is destroyed before http and the temporary folder.
class UpdateWindow : public ::testing::Test {
protected:
  // Gives every test a shown window for release 133, with separate update and web site addresses,
  // so a test can tell which host an address came from.
  UpdateWindow() {
    window.SetUpdateHost({QStringLiteral("127.0.0.1"), 8080});
    window.SetWebSite({QStringLiteral("site.example"), 8081});
    window.SetFolder(folder.path());
    // The dialog hooks record their arguments instead of showing boxes, so no test blocks on a
    // modal dialog.
    window.Dialogs.downloaded = [this](const QString &path) { downloaded.append(path); };
    window.Dialogs.information = [this](const QString &text) { information.append(text); };
    window.Dialogs.openUrl = [this](const QUrl &url) { opened.append(url.toString()); };
    // Release 133 is where the file name kvupd133.deb comes from, both in Url() and in the address
    // for a download by hand.
    window.ShowRelease({133, QStringLiteral("13 December 2026"), false});
    window.show();
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:8080/downloads/kvupd133.deb"); }

  QTemporaryDir folder;
  TFakeHttpClient http;
  TfrmUpdate window{http};
  // Each list holds one dialog hook's arguments in the order they were called.
  QStringList downloaded, information, opened;
};

TEST_F(UpdateWindow, ShowsTheReleaseAndReady) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Self Update Wizard"));
  EXPECT_TRUE(
      window.memInfo->toPlainText().contains(QStringLiteral("Latest Version: Release 133")));
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Ready"));
  // What a screen reader says for each control.
  for (QWidget *control :
       std::initializer_list<QWidget *>{window.btnGet, window.btnManual, window.btnClose,
                                        window.pbProgress, window.memInfo, window.paSwatch}) {
    // Every listed control must give a screen reader a non-empty name; the object name in the
    // message shows which one failed.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(accessible);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << control->objectName().toStdString();
  }
}

TEST_F(UpdateWindow, DownloadsWithProgressAndSaysWhereTheFileIs) {
  // Starting the download turns the Get button into Cancel and disables Close until it ends.
  QTest::mouseClick(window.btnGet, Qt::LeftButton);
  EXPECT_EQ(window.btnGet->text(), QStringLiteral("Cancel"));
  EXPECT_FALSE(window.btnClose->isEnabled());
  // No close while the download runs.
  window.close();
  EXPECT_TRUE(window.isVisible());
  const QByteArray body(2048, 'x');
  // Answer fails when no request is pending for that address. The Content-Length header gives the
  // window the total for the status line.
  ASSERT_TRUE(http.Answer(Url(), 200, body, {QStringLiteral("Content-Length: 2048")}));
  // 2048 bytes received out of 2048 announced are reported as 2 KB of 2 KB, and the bar reaches
  // its maximum.
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Received: 2 KB of 2 KB!"));
  EXPECT_EQ(window.pbProgress->value(), window.pbProgress->maximum());
  const QString path = folder.filePath(QStringLiteral("kvupd133.deb"));
  // The downloaded hook gets the full path inside the chosen folder, once, and the file exists
  // there.
  EXPECT_EQ(downloaded, QStringList{path});
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(window.btnClose->isEnabled());
  EXPECT_EQ(window.btnGet->text(), QStringLiteral("Get Latest Version!"));
  // Once the download has ended, close() hides the window.
  window.close();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(UpdateWindow, NotFound) {
  QTest::mouseClick(window.btnGet, Qt::LeftButton);
  // The status line carries the HTTP code, no download is reported, and Close is enabled again.
  http.Answer(Url(), 404, "gone");
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Remote File Not Found! 404"));
  EXPECT_TRUE(downloaded.isEmpty());
  EXPECT_TRUE(window.btnClose->isEnabled());
}

TEST_F(UpdateWindow, CancelThenStartAgainFromZero) {
  QTest::mouseClick(window.btnGet, Qt::LeftButton);
  // The second click lands on the same button, now labelled Cancel, and stops the download.
  QTest::mouseClick(window.btnGet, Qt::LeftButton);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Cancelled!"));
  EXPECT_FALSE(window.Downloading());
  EXPECT_EQ(window.btnGet->text(), QStringLiteral("Get Latest Version!"));
  EXPECT_TRUE(window.btnClose->isEnabled());
  // Starting again resets the bar to 0 and sends a second request for the same address.
  QTest::mouseClick(window.btnGet, Qt::LeftButton);
  EXPECT_EQ(window.pbProgress->value(), 0);
  EXPECT_EQ(http.Requested(), (QStringList{Url(), Url()}));
  // One answer on the address gives exactly one reported download, so the cancelled request adds
  // no second file.
  ASSERT_TRUE(http.Answer(Url(), 200, "abc"));
  EXPECT_EQ(downloaded.size(), 1);
}

// By hand the release is fetched from the web site, not the update host.
TEST_F(UpdateWindow, GetManuallyOpensTheWebSitesAddressAndCloses) {
  // A download by hand shows one information message, opens the address on the web site's host and
  // port, sends nothing through the HTTP client and hides the window.
  QTest::mouseClick(window.btnManual, Qt::LeftButton);
  EXPECT_EQ(information.size(), 1);
  EXPECT_EQ(opened, QStringList{"http://site.example:8081/downloads/kvupd133.deb"});
  EXPECT_TRUE(http.Requested().isEmpty());
  EXPECT_FALSE(window.isVisible());
}

TEST(HelpWindow, TopicsOpenTheirForumPage) {
  TfrmHelp window;
  window.SetWebServer({QStringLiteral("127.0.0.1"), 8080});
  QStringList opened;
  // The hook records addresses in place of a browser.
  window.openUrl = [&](const QUrl &url) { opened.append(url.toString()); };
  // Each pair is a topic id and its caption. The caption is listed as written, markup included.
  window.ShowTopics({{QStringLiteral("7"), QStringLiteral("<b>Rooms</b>")},
                     {QStringLiteral("../x"), QStringLiteral("Bad")}});
  ASSERT_EQ(window.lvHelp->count(), 2);
  EXPECT_EQ(window.lvHelp->item(0)->text(), QStringLiteral("<b>Rooms</b>"));
  // Of the two double-clicks only topic "7" opens a forum address; the row with id "../x" opens
  // nothing.
  emit window.lvHelp->itemDoubleClicked(window.lvHelp->item(0));
  emit window.lvHelp->itemDoubleClicked(window.lvHelp->item(1));
  EXPECT_EQ(opened,
            QStringList{QStringLiteral("http://127.0.0.1:8080/forums/view-post/1/7?nas=1")});
  // Refilling replaces the rows.
  window.ShowTopics({{QStringLiteral("1"), QStringLiteral("One")}});
  EXPECT_EQ(window.lvHelp->count(), 1);
}

TEST(WhatsNewWindow, NavigationGoesOutsideOnlyForWebAddresses) {
  TfrmWhatsNew window;
  window.SetWebServer({QStringLiteral("127.0.0.1"), 8080});
  QStringList opened;
  window.openUrl = [&](const QUrl &url) { opened.append(url.toString()); };
  EXPECT_EQ(window.PageUrl().toString(), QStringLiteral("http://127.0.0.1:8080/whats-new"));
  // Only http and https addresses are passed to openUrl, whether they come from a navigation or
  // from a console message with the "link," prefix. The file, user and javascript addresses are
  // dropped.
  window.PageNavigated(QUrl(QStringLiteral("http://example.org/story")));
  window.PageNavigated(QUrl(QStringLiteral("file:///etc/passwd")));
  window.PageNavigated(QUrl(QStringLiteral("user:alice")));
  window.PageConsoleMessage(QStringLiteral("link,https://example.org/more"));
  window.PageConsoleMessage(QStringLiteral("link,javascript:alert(1)"));
  EXPECT_EQ(opened, (QStringList{QStringLiteral("http://example.org/story"),
                                 QStringLiteral("https://example.org/more")}));
}

} // namespace
