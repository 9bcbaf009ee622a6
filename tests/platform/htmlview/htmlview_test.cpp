#include "platform/htmlview/CHtmlView.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

#include "support/CTestWebServers.h"
#include "support/HtmlViewTesting.h"

namespace {

// A page of the program's own that takes calls on the web channel: "note"
// records its argument; every other name is refused.
const QString kChannelPage = QStringLiteral(
    "<html><head><script src='qrc:///qtwebchannel/qwebchannel.js'></script><script>"
    "var log = [];"
    "function note(text) { log.push(String(text)); }"
    "new QWebChannel(qt.webChannelTransport, function (channel) {"
    "  var bridge = channel.objects.kivoraPage;"
    "  bridge.deliver.connect(function (calls, mark) {"
    "    calls.forEach(function (call) { if (call[0] === 'note') note.apply(null, call[1]); });"
    "    if (mark) bridge.done(mark);"
    "  });"
    "  bridge.ready();"
    "});"
    "</script></head><body></body></html>");

QString Log(THtmlView &view) {
  return Evaluate(view, QStringLiteral("log.join('|')")).toString();
}

} // namespace

// One view, one process: the engine is slow to start, so the behaviours are
// checked in sequence on the same view.
TEST(HtmlView, EngineStartsLazilyQueuesScriptsAndInterceptsNavigation) {
  THtmlView view;
  QStringList console;
  QList<QUrl> handed;
  int completes = 0;
  view.OnConsoleMessage = [&](const QString &text) { console << text; };
  view.OnNavigate = [&](const QUrl &url) { handed << url; };
  view.OnDocumentComplete = [&](bool) { ++completes; };

  // Loads and scripts given before the view is shown wait for the engine.
  view.LoadHtml(
      QStringLiteral("<html><body><p id='p'>one</p>"
                     "<a id='out' href='http://example.invalid/x'>x</a>"
                     "<a id='blank' target='_blank' href='https://example.invalid/new'>n</a>"
                     "</body></html>"));
  view.RunScript(QStringLiteral("document.getElementById('p').textContent += ' two';"));
  view.RunScript(QStringLiteral("console.log('ran ' + document.getElementById('p').textContent);"));
  EXPECT_FALSE(view.HasEngine());
  EXPECT_FALSE(view.IsReady());

  view.resize(400, 300);
  view.show();
  EXPECT_TRUE(view.HasEngine());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.IsReady(); }, kHtmlViewWait));
  EXPECT_EQ(completes, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !console.isEmpty(); }, kHtmlViewWait));
  EXPECT_EQ(console.value(0), QStringLiteral("ran one two")); // queued calls ran in order

  // A link click is cancelled and handed over; the page stays.
  Evaluate(view, QStringLiteral("document.getElementById('out').click();"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !handed.isEmpty(); }, kHtmlViewWait));
  EXPECT_EQ(handed.value(0), QUrl(QStringLiteral("http://example.invalid/x")));
  // So is a script changing the location, and a link that asks for a new window.
  Evaluate(view, QStringLiteral("window.location.href = 'https://example.invalid/y';"));
  Evaluate(view, QStringLiteral("document.getElementById('blank').click();"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() >= 3; }, kHtmlViewWait));
  EXPECT_TRUE(handed.contains(QUrl(QStringLiteral("https://example.invalid/y"))));
  EXPECT_TRUE(handed.contains(QUrl(QStringLiteral("https://example.invalid/new"))));
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.getElementById('p').textContent")).toString(),
            QStringLiteral("one two"));

  // A new load: scripts asked for right after it run in the new page.
  view.LoadHtml(QStringLiteral("<html><body><p id='q'>fresh</p></body></html>"));
  EXPECT_FALSE(view.IsReady());
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.getElementById('q').textContent")).toString(),
            QStringLiteral("fresh"));

  // Find, select all and zoom work on the loaded page.
  bool found = false, answered = false;
  view.Find(QStringLiteral("fresh"), false, false, [&](bool f) {
    found = f;
    answered = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kHtmlViewWait));
  EXPECT_TRUE(found);
  view.SelectAll();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.SelectedText().contains(QStringLiteral("fresh")); },
                              kHtmlViewWait));
  view.SetZoom(1.5);
  EXPECT_DOUBLE_EQ(view.WebView()->zoomFactor(), 1.5);
}

// A zoom set before the engine starts (a window restoring its zoom when it
// is made) is kept for the page, also with the page's channel offered.
TEST(HtmlView, ZoomBeforeTheEngineStartsIsKept) {
  THtmlView view;
  view.EnablePageCalls();
  view.SetZoom(2.5);
  EXPECT_FALSE(view.HasEngine());
  EXPECT_DOUBLE_EQ(view.Zoom(), 2.5);
  view.show();
  ASSERT_TRUE(view.HasEngine());
  EXPECT_DOUBLE_EQ(view.WebView()->zoomFactor(), 2.5);
}

// A load asked for while the engine is still busy with another page is
// neither lost nor left waiting: during the blank page the engine starts
// with, during another program page, and during a page from a server that
// never answers. Only the last load asked for completes the document.
TEST(HtmlView, ALoadAskedWhileAnotherRunsIsShown) {
  QTcpServer silent; // takes the connection and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QUrl hanging(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort()));
  THtmlView view;
  int completes = 0;
  view.OnDocumentComplete = [&](bool) { ++completes; };
  view.resize(300, 200);
  view.show(); // the engine starts with a blank page
  ASSERT_TRUE(view.HasEngine());
  QWebEnginePage *page = view.WebView()->page();

  struct TCase {
    const char *name;
    std::function<void()> first; // empty: the engine's own blank page
  };
  const TCase cases[] = {
      {"blank page at start", {}},
      {"program page", [&] { view.LoadHtml(QStringLiteral("<p id='p'>earlier</p>")); }},
      {"blank page asked", [&] { view.LoadBlank(); }},
      {"silent server", [&] { view.LoadUrl(hanging); }},
  };
  int number = 0;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    QSignalSpy started(page, &QWebEnginePage::loadStarted);
    if (c.first)
      c.first();
    ASSERT_TRUE(started.count() > 0 || started.wait(kHtmlViewWait));
    const int before = completes;
    const QString text = QStringLiteral("page %1").arg(++number);
    view.LoadHtml(QStringLiteral("<p id='p'>%1</p>").arg(text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.IsReady(); }, kHtmlViewWait));
    EXPECT_EQ(Evaluate(view, QStringLiteral("document.getElementById('p').textContent")).toString(),
              text);
    EXPECT_EQ(completes, before + 1);
  }
}

// Page calls travel as data once the page's channel is up, as scripts built
// from literals before; either way they keep their order with scripts.
TEST(HtmlView, PageCallsKeepOrderWithScriptsOnBothPaths) {
  THtmlView view;
  view.EnablePageCalls();
  const QUrl base = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("kivora-page.html")));
  view.LoadHtml(kChannelPage, base);
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("early")});
  view.RunScript(QStringLiteral("note('script')"));
  view.show();
  EXPECT_EQ(Log(view), QStringLiteral("early|script"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.PageCallsUp(); }, kHtmlViewWait));

  // Interleaved, in bursts and one by one; hostile text is only ever a value.
  const QString hostile = QStringLiteral("'); window.marker = 1; //\"\u2028");
  view.RunScript(QStringLiteral("note('s1')"));
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("c1")});
  view.CallFunction(QStringLiteral("note"), {hostile});
  view.RunScript(QStringLiteral("note('s2')"));
  view.CallFunction(QStringLiteral("note"), {3});
  EXPECT_EQ(Log(view), QStringLiteral("early|script|s1|c1|") + hostile + QStringLiteral("|s2|3"));
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("c4")});
  QCoreApplication::processEvents(); // the burst is delivered on its own
  view.RunScript(QStringLiteral("note('s3')"));
  view.CallFunction(QStringLiteral("eval"), {QStringLiteral("window.marker = 1")});
  EXPECT_TRUE(Log(view).endsWith(QStringLiteral("|3|c4|s3")));
  EXPECT_FALSE(Evaluate(view, QStringLiteral("window.marker !== undefined")).toBool());

  // A new page starts without a channel; calls made right after the load are
  // the new page's, in order with scripts, and the channel comes up again.
  view.LoadHtml(kChannelPage, base);
  EXPECT_FALSE(view.PageCallsUp());
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("n1")});
  view.RunScript(QStringLiteral("note('n2')"));
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("n3")});
  EXPECT_EQ(Log(view), QStringLiteral("n1|n2|n3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.PageCallsUp(); }, kHtmlViewWait));
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("n4")});
  EXPECT_EQ(Log(view), QStringLiteral("n1|n2|n3|n4"));
}

// A page without a channel still takes calls, as scripts.
TEST(HtmlView, PageCallsRunAsScriptsInAPageWithoutChannel) {
  THtmlView view;
  view.EnablePageCalls();
  view.LoadHtml(
      QStringLiteral("<html><head><script>var log = []; function note(t) { log.push(String(t)); }"
                     "</script></head><body></body></html>"));
  view.show();
  view.CallFunction(QStringLiteral("note"), {QStringLiteral("a\"); window.marker = 1; (\"")});
  view.RunScript(QStringLiteral("note('b')"));
  EXPECT_EQ(Log(view), QStringLiteral("a\"); window.marker = 1; (\"|b"));
  EXPECT_FALSE(view.PageCallsUp());
  EXPECT_FALSE(Evaluate(view, QStringLiteral("window.marker !== undefined")).toBool());
}

TEST(HtmlView, RenderingEngineTextReadsBothSettings) {
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("SHDocVW")), TRenderingEngine::SHDocVW);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("shdocvw")), TRenderingEngine::SHDocVW);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("CEF")), TRenderingEngine::CEF);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("Gecko")), TRenderingEngine::CEF);
  EXPECT_EQ(RenderingEngineText(TRenderingEngine::SHDocVW), QStringLiteral("SHDocVW"));
}

// A page of the program's own (a local file address) reaches nothing on the
// network by default; allowed pictures, it shows those the test accepts and
// still nothing else: not another picture, not a script's request to the
// accepted folder.
TEST(HtmlView, LocalPageShowsOnlyTheAcceptedPicturesFromTheNetwork) {
  const QByteArray text = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                          "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\nhi";
  TinyWebServer server(QMap<QByteArray, QByteArray>{{"/avatars/1.png", PictureResponse(32)},
                                                    {"/other/1.png", PictureResponse(32)},
                                                    {"/avatars/note.txt", text}});
  const QString page =
      QStringLiteral("<html><body><img id='a' src='%1'><img id='b' src='%2'><script>"
                     "var fetched = 'pending';"
                     "fetch('%3').then(function (r) { return r.text(); })"
                     ".then(function (t) { fetched = t; }, function () { fetched = 'refused'; });"
                     "</script></body></html>")
          .arg(server.Url("/avatars/1.png"), server.Url("/other/1.png"),
               server.Url("/avatars/note.txt"));
  const QUrl base = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("display.html")));
  const QString widths = QStringLiteral(
      "[document.getElementById('a').naturalWidth, document.getElementById('b').naturalWidth, "
      "fetched].join(' ')");
  const QString settled = QStringLiteral(
      "document.getElementById('a').complete && document.getElementById('b').complete && "
      "fetched !== 'pending'");

  THtmlView view;
  view.resize(300, 200);
  view.LoadHtml(page, base);
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Evaluate(view, settled).toBool(); }, kHtmlViewWait));
  EXPECT_EQ(Evaluate(view, widths).toString(), QStringLiteral("0 0 refused"));
  EXPECT_TRUE(server.Request().isEmpty()) << server.Request().toStdString();

  view.AllowRemotePictures(
      [](const QUrl &url) { return url.path().startsWith(QLatin1String("/avatars/")); });
  view.LoadHtml(page, base);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Evaluate(view, settled).toBool(); }, kHtmlViewWait));
  EXPECT_EQ(Evaluate(view, widths).toString(), QStringLiteral("32 0 refused"));
  EXPECT_TRUE(server.Request().startsWith("GET /avatars/1.png ")) << server.Request().toStdString();
  EXPECT_FALSE(server.Request().contains("/other/")) << server.Request().toStdString();
  EXPECT_FALSE(server.Request().contains("note.txt")) << server.Request().toStdString();
}
