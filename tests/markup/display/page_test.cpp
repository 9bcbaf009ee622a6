#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

// "id:name" of every line, in page order.
QString Lines(THtmlView &view) {
  return Evaluate(view, QStringLiteral(
                            "Array.prototype.map.call(document.getElementById('display').children,"
                            " function (l) { return l.id.replace('rendered', '') + ':' +"
                            " l.getAttribute('name'); }).join(' ')"))
      .toString();
}

int LineCount(THtmlView &view) {
  return Evaluate(view, QStringLiteral("parseInt(document.getElementById('linecount').value, 10)"))
      .toInt();
}

} // namespace

// The engine is slow to start: one view is loaded once and the behaviours of
// the page are checked on it in turn.
TEST(ChatDisplayPage, LinesLimitRemovalBatchLinksAndHostileText) {
  // A program folder with the event script but without the page template: the
  // script is used from the folder, the template from the built-in copy.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("resources")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KIVORA_SOURCE_DIR "/data/Resources/ChatDisplay.js"),
                          folder.filePath(QStringLiteral("resources/ChatDisplay.js"))));

  THtmlView view;
  view.resize(500, 400);
  TChatDisplay display(&view, folder.path());
  QStringList clicks, rightClicks, refusals;
  display.OnLinkClick = [&](const QString &address) { clicks << address; };
  display.OnLinkRightClick = [&](const QString &address) { rightClicks << address; };
  display.OnRefusal = [&](const QString &message) { refusals << message; };

  display.SetLineLimit(3);
  display.LoadDisplayPage(false, true);
  view.show();
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("resources/Base.html"))));

  // The limit drops the oldest lines; numbers keep growing.
  for (int i = 1; i <= 5; ++i)
    display.RenderLine(QStringLiteral("line %1").arg(i),
                       i % 2 ? QStringLiteral("Alice") : QStringLiteral("bob"));
  EXPECT_EQ(Lines(view), QStringLiteral("3:Alice 4:bob 5:Alice"));
  EXPECT_EQ(LineCount(view), 3);
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.getElementById('lineids').value")).toString(),
            QStringLiteral("5"));
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.body.style.marginBottom")).toString(),
            QStringLiteral("10px"));

  // Removal by user (letter case ignored) and by number lowers the count, so
  // later lines are not dropped early.
  display.RemoveUserLines(QStringLiteral("ALICE"));
  EXPECT_EQ(Lines(view), QStringLiteral("4:bob"));
  EXPECT_EQ(LineCount(view), 1);
  display.RenderLine(QStringLiteral("first\r\nsecond"), QStringLiteral("carol"));
  display.RenderLine(QStringLiteral("seven"), QStringLiteral("dave"));
  display.RemoveElementByNumber(6);
  EXPECT_EQ(Lines(view), QStringLiteral("4:bob 7:dave"));
  EXPECT_EQ(LineCount(view), 2);
  display.RenderLine(QStringLiteral("eight"), QStringLiteral("erin"));
  EXPECT_EQ(Lines(view), QStringLiteral("4:bob 7:dave 8:erin"));
  display.RenderLine(QStringLiteral("a\r\nb"), QStringLiteral("fay"));
  EXPECT_EQ(
      Evaluate(view, QStringLiteral("document.getElementById('rendered9').innerHTML")).toString(),
      QStringLiteral("a<br>&nbsp;&nbsp;b"));

  // Batch mode: nothing shows until it ends; then every line once, in order,
  // including one that arrives while the queue is being shown.
  display.SetLineLimit(10);
  display.RemoveElements(10);
  EXPECT_EQ(LineCount(view), 0);
  display.SetBatch(true);
  display.RenderLine(QStringLiteral("b1"), QStringLiteral("h"));
  display.RenderLine(QStringLiteral("b2"), QStringLiteral("h"));
  EXPECT_EQ(Lines(view), QString());
  EXPECT_EQ(display.QueuedLines(), 2);
  QTimer::singleShot(0, &view,
                     [&] { display.RenderLine(QStringLiteral("b3"), QStringLiteral("h")); });
  display.SetBatch(false);
  EXPECT_EQ(display.QueuedLines(), 0);
  EXPECT_EQ(
      Evaluate(view, QStringLiteral(
                         "Array.prototype.map.call(document.getElementById('display').children,"
                         " function (l) { return l.textContent; }).join(',')"))
          .toString(),
      QStringLiteral("b1,b2,b3"));
  display.SetBatch(false); // nothing queued: nothing runs twice
  EXPECT_EQ(LineCount(view), 3);

  // Links are reported, never followed, whatever their scheme.
  display.RenderLine(
      QStringLiteral("<a id=\"u\" href=\" user:abob\" class=\"hlink\"><b>bob</b></a> "
                     "<a id=\"j\" href=\"javascript:window.marker=1\">x</a>"),
      QStringLiteral("sys"));
  Evaluate(view,
           QStringLiteral(
               "document.querySelector('#u b').click(); document.getElementById('j').click();"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.size() >= 2; }, kHtmlViewWait));
  EXPECT_EQ(clicks, (QStringList{QStringLiteral("user:abob"),
                                 QStringLiteral("javascript:window.marker=1")}));
  Evaluate(view,
           QStringLiteral("document.getElementById('u').dispatchEvent(new MouseEvent('contextmenu',"
                          " {bubbles: true, cancelable: true}));"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rightClicks.isEmpty(); }, kHtmlViewWait));
  EXPECT_EQ(rightClicks.value(0), QStringLiteral("user:abob"));

  // Hostile posts (as the renderer escapes them, and raw where they try to
  // leave the script call) and hostile names never run script in the page.
  // From here on the page takes its calls through its channel, as data; only
  // the page's own functions can be called that way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.PageCallsUp(); }, kHtmlViewWait));
  for (const char *name : {"eval", "constructor", "__proto__", "toString", "setTimeout"})
    view.CallFunction(QString::fromLatin1(name), {QStringLiteral("window.marker = 1")});
  display.SetLineLimit(400);
  const QStringList hostile = {
      QStringLiteral("'); window.marker = 1; ('"),
      QStringLiteral("\"); window.marker = 1; (\""),
      QStringLiteral("\\'); window.marker = 1; //"),
      QStringLiteral("\\\"); window.marker = 1; //"),
      QStringLiteral("x\n'); window.marker = 1; //"),
      QStringLiteral("x") + QChar(0x2028) + QStringLiteral("window.marker = 1;"),
      QStringLiteral("</script><script>window.marker = 1;</script>"),
      QStringLiteral("x\" onmouseover=\"window.marker = 1"),
      QStringLiteral("\"]; window.marker = 1; //"),
  };
  for (const QString &text : hostile) {
    display.RenderLine(text, text);
    display.RenderLine(
        QStringLiteral("<img src=\"nowhere.png\" onerror=\"window.marker = 1\">").toHtmlEscaped(),
        text);
    display.RenderLine(
        QStringLiteral("<a href=\"javascript:window.marker=1\">x</a>").toHtmlEscaped(), text);
    display.ShowNotice(text, false, 0);
    display.ModifyContent(text, text);
    display.StripAvatar(text);
  }
  // A control: an event handler the program writes itself does run, so the
  // marker would have been seen had any of the above run.
  display.RenderLine(QStringLiteral("<img src=\"nowhere.png\" onerror=\"window.control = 1\">"),
                     QStringLiteral("sys"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Evaluate(view, QStringLiteral("window.control === 1")).toBool(); },
      kHtmlViewWait));
  EXPECT_FALSE(Evaluate(view, QStringLiteral("window.marker !== undefined")).toBool());
  for (const QString &text : hostile) {
    EXPECT_EQ(
        Evaluate(view,
                 QStringLiteral(
                     "Array.prototype.filter.call(document.getElementById('display').children,"
                     " function (l) { return l.getAttribute('name') === %1; }).length")
                     .arg(ScriptString(text)))
            .toInt(),
        3)
        << text.toStdString();
    display.RemoveUserLines(text);
  }
  EXPECT_EQ(LineCount(view), 3 + 1 + 1 + hostile.size()); // batch lines, links, control, notices
  EXPECT_FALSE(Evaluate(view, QStringLiteral("window.marker !== undefined")).toBool());

  // Videos: a bad address is refused with the message; a good one is embedded
  // under a name the window can remove.
  EXPECT_FALSE(display.ShowVideo(
      QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ;alert(1)"), true));
  EXPECT_EQ(refusals, QStringList{QStringLiteral("Invalid YouTube URL!")});
  EXPECT_TRUE(
      display.ShowVideo(QStringLiteral("http://www.youtube.com/watch?v=dQw4w9WgXcQ"), true));
  EXPECT_EQ(
      Evaluate(view,
               QStringLiteral(
                   "document.querySelector('[name=\"you-tube-1\"] iframe').getAttribute('src')"))
          .toString(),
      QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ?hl=en_US&fs=1"));
  display.RemoveUserLines(QStringLiteral("you-tube-1"));
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.querySelectorAll('iframe').length")).toInt(),
            0);
}
