#include "platform/htmlview/CHtmlView.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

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
  view.LoadHtml(QStringLiteral("<html><body><p id='p'>one</p>"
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.SelectedText().contains(QStringLiteral("fresh")); }, kHtmlViewWait));
  view.SetZoom(1.5);
  EXPECT_DOUBLE_EQ(view.WebView()->zoomFactor(), 1.5);
}

TEST(HtmlView, RenderingEngineTextReadsBothSettings) {
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("SHDocVW")), TRenderingEngine::SHDocVW);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("shdocvw")), TRenderingEngine::SHDocVW);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("CEF")), TRenderingEngine::CEF);
  EXPECT_EQ(RenderingEngineFromText(QStringLiteral("Gecko")), TRenderingEngine::CEF);
  EXPECT_EQ(RenderingEngineText(TRenderingEngine::SHDocVW), QStringLiteral("SHDocVW"));
}
