// The right-click menus of a chat display: which menu a click opens, the
// video items, and what "Launch Link" lets out of the program.

#include "markup/display/CChatDisplay.h"
#include "markup/display/UDisplayMenus.h"
#include "platform/htmlview/CHtmlView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DisplayMenus, VideoLinks) {
  const struct {
    const char *address;
    bool video;
  } cases[] = {
      {"http://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
      {"HTTPS://YouTube.com/watch?v=x", true},
      {"www.youtube.com/watch?v=x", true},
      {"youtube.com/watch?v=x", true},
      {"http://youtube.com/watch?list=x", false},
      {"http://example.com/youtube.com/watch?v=x", false},
      {"https://http://youtube.com/watch?v=x", false}, // the leads come off in their order only
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsVideoLink(QString::fromLatin1(c.address)), c.video) << c.address;
}

TEST(DisplayMenus, LinkMenuOnlyOverWebAddressesAndLaunchOpensOnlyThem) {
  QTemporaryDir folder;
  THtmlView view;
  TChatDisplay display(&view, folder.path());
  QWidget owner;
  TDisplayMenus menus(display, &owner);
  QList<QUrl> opened;
  // OpenUrl is replaced, so Launch Link only records the address and nothing leaves the program.
  menus.OpenUrl = [&opened](const QUrl &url) { opened.append(url); };
  auto item = [&menus](const char *name) {
    return menus.pmLink->findChild<QAction *>(QLatin1String(name));
  };

  const struct {
    const char *address;
    bool linkMenu;
    bool videoItems;
  } cases[] = {
      {"", false, false},
      {"javascript:window.marker=1", false, false},
      {"file:///etc/passwd", false, false},
      {"user:abob", false, false},
      {"https://example.com/a", true, false},
      {"www.youtube.com/watch?v=x", true, true},
  };
  for (const auto &c : cases) {
    QMenu *menu = menus.Popup(QLatin1String(c.address), QPoint(0, 0));
    // Hiding each menu keeps a popup from staying open into the next case.
    menu->hide();
    // Only web addresses get the link menu; an empty address and the javascript:, file: and user:
    // schemes do not.
    EXPECT_EQ(menu == menus.pmLink, c.linkMenu) << c.address;
    if (c.linkMenu)
      EXPECT_EQ(item("miViewVideo")->isVisible(), c.videoItems) << c.address;
  }

  menus.Popup(QStringLiteral("www.example.com/page"), QPoint(0, 0))->hide();
  item("miCopyLink")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("www.example.com/page"));
  item("miLaunchLink")->trigger();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://www.example.com/page")));
}

} // namespace
