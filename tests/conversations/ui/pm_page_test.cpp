// A conversation in the real display page: links a hostile partner writes
// run no script when clicked, and only web addresses leave the program.

#include "conversations/CConversationManager.h"
#include "conversations/ui/FPM.h"
#include "platform/htmlview/CHtmlView.h"
#include "support/CVirtualClock.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

// Takes the addresses the program would hand to the desktop.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> urls;
  Q_INVOKABLE void open(const QUrl &url) { urls.append(url); }
};

TEST(PMPage, HostileLinksRunNoScriptAndOnlyWebAddressesOpen) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TVirtualClock clock;
  TPreferences prefs;
  prefs.pms = TWhoRule::Anyone;
  TConversationManager manager(clock);
  manager.SetPreferences(&prefs);
  manager.SetProgramFolder(folder.path());
  manager.OwnName = [] { return QStringLiteral("me"); };
  TConversationWindows windows(manager);
  TUrlCatcher catcher;
  for (const char *scheme : {"http", "https", "ftp", "file", "javascript"})
    QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");

  const QString sender = QStringLiteral("x\" onmouseover=\"window.marker=1");
  const QStringList texts = {
      QStringLiteral("javascript:window.marker=1 and <a href=\"javascript:window.marker=1\">x</a>"),
      QStringLiteral("http://a.test/\"onclick=\"window.marker=1 end"),
      QStringLiteral("www.b.test/page and file:///etc/passwd"),
      QStringLiteral("<url>javascript:window.marker=1</url> ftcd:a../../etc/passwd"),
  };
  for (const QString &text : texts) {
    manager.Open(sender, text);
    clock.Advance(1000); // apart, so that no burst drops one
  }
  TfrmPM *window = windows.WindowOf(sender);
  ASSERT_NE(window, nullptr);
  window->show();
  THtmlView *view = window->findChild<THtmlView *>(QStringLiteral("wbDisplay"));
  ASSERT_NE(view, nullptr);
  // The window shows its waiting messages once its page is ready.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        clock.Advance(100);
        return Evaluate(*view, "document.querySelectorAll('#display a').length").toInt() >= 5;
      },
      kHtmlViewWait));

  QSignalSpy opened(manager.Find(sender), &TConversation::openUrl);
  Evaluate(*view, "document.querySelectorAll('#display a').forEach(function (a) {"
                  "  a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                  "  a.click(); }); true");
  // The clicks come back through the page's console.
  QTest::qWait(500);
  EXPECT_FALSE(Evaluate(*view, "window.marker !== undefined").toBool());
  for (const QUrl &url : catcher.urls)
    EXPECT_TRUE(url.scheme() == u"http" || url.scheme() == u"https" || url.scheme() == u"ftp")
        << url.toString().toStdString();
  QStringList hosts;
  for (const QUrl &url : catcher.urls)
    hosts.append(url.host());
  EXPECT_TRUE(hosts.contains(QStringLiteral("www.b.test"))) << hosts.join(u' ').toStdString();
  for (const char *scheme : {"http", "https", "ftp", "file", "javascript"})
    QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

} // namespace

#include "pm_page_test.moc"
