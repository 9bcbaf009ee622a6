// The members' display pictures window in the real engine: hostile names
// never run script, while the page's own handler for a missing picture does.

#include "platform/htmlview/CHtmlView.h"
#include "rooms/UDisplayPictures.h"
#include "rooms/ui/FRoomExtrasWindows.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

TEST(DisplayPicturesPage, HostileNamesNeverRunScript) {
  // Pictures come from a port where nothing listens, so every one fails.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const QString web = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  const QStringList names{
      QStringLiteral("a\" onmouseover=\"window.marker=1"),
      QStringLiteral("<img src=x onerror=window.marker=1>"),
      QStringLiteral("x'><script>window.marker=1</script>"),
      QStringLiteral("100%&amp;<b>"),
      QStringLiteral("bob"),
  };
  // The window shows the page a moment after it opens, as the program does.
  TfrmMultiDisplayPic window;
  window.Open(
      DisplayPicturesPage(web, QStringLiteral("<img src=x onerror=window.marker=1>"), names),
      QUrl(web + u'/'));
  THtmlView &view = *window.view;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return view.IsReady() &&
               Evaluate(view, "document.querySelectorAll('img[sm]').length").toInt() > 0;
      },
      3 * kHtmlViewWait));
  // Every name is there as text, once per picture.
  EXPECT_EQ(Evaluate(view, "document.querySelectorAll('img[sm]').length").toInt(), 5);
  EXPECT_TRUE(Evaluate(view, "Array.from(document.querySelectorAll('b')).some(b => b.textContent "
                             "=== 'x\\'><script>window.marker=1</script>')")
                  .toBool());
  // A control: the page's own error handler ran for the pictures that failed.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return Evaluate(view, "Array.from(document.querySelectorAll('img[sm]')).every(i => "
                              "i.getAttribute('src').endsWith('username=0'))")
            .toBool();
      },
      kHtmlViewWait));
  EXPECT_FALSE(Evaluate(view, "window.marker !== undefined").toBool());
}

} // namespace
