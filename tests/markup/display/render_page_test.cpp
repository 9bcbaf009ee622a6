// Rendered markup in the live chat display page: what the page shows is what
// the markup asked for, read back from the page's computed style.

#include "markup/CQenAdvRC.h"
#include "markup/display/CChatDisplay.h"
#include "platform/htmlview/CHtmlView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/HtmlViewTesting.h"

namespace {

// The computed style of the element that holds the text, as
// "family|colour|size|weight".
QString StyleOfText(THtmlView &view, const QString &text) {
  return Evaluate(view,
                  QStringLiteral(
                      "(function (wanted) {"
                      "  var walk = document.createTreeWalker(document.getElementById('display'),"
                      "                                       NodeFilter.SHOW_TEXT);"
                      "  while (walk.nextNode()) {"
                      "    if (walk.currentNode.nodeValue !== wanted) continue;"
                      "    var s = getComputedStyle(walk.currentNode.parentElement);"
                      "    return [s.fontFamily, s.color, s.fontSize, s.fontWeight].join('|');"
                      "  }"
                      "  return 'not found';"
                      "})(%1)")
                      .arg(ScriptString(text)))
      .toString();
}

} // namespace

TEST(RenderedPage, FacesColoursSizesAndSmileysTakeEffect) {
  // A program folder with one smiley and its picture; the page itself is the
  // built-in copy.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Smileys")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KIVORA_SOURCE_DIR "/data/Smileys/smile.gif"),
                          folder.filePath(QStringLiteral("Smileys/smile.gif"))));
  {
    QFile ini(folder.filePath(QStringLiteral("Smilies.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\r\nMax=4\r\nCount=1\r\n[0]\r\nSyntax=:)\r\nFilename={path}"
              "\\Smileys\\smile.rtf\r\n");
  }
  TSmileys smileys;
  smileys.SetProgramFolder(folder.path());
  smileys.LoadSmileys();

  THtmlView view;
  view.resize(500, 400);
  TChatDisplay display(&view, folder.path());
  display.LoadDisplayPage(false, false);
  view.show();

  TQenAdvRC rc;
  rc.Smileys = &smileys;
  rc.IsFontInstalled = [](const QString &family) { return family == QStringLiteral("Tahoma"); };
  rc.OnRenderLine = [&](const QString &html, const QString &user) {
    display.RenderLine(html, user);
  };
  TRenderCall call;
  call.flush = true;
  call.userName = QStringLiteral("alice");
  rc.RenderMessage(QStringLiteral("plain <font face=\"Tahoma\" size=\"12\" color=\"#FF0000\">styled"
                                  "<b>bold</b></font> :)"),
                   call);
  display.ShowNotice(QStringLiteral("C:\\'notice"), false, 0);

  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Evaluate(view, QStringLiteral("document.getElementById('rendered2') !== null"))
            .toBool();
      },
      kHtmlViewWait));
  // The line's own default: 10 points (13.333px), black, the page's face.
  EXPECT_EQ(StyleOfText(view, QStringLiteral("plain ")),
            QStringLiteral("\"Comic Sans MS\"|rgb(0, 0, 0)|13.3333px|400"));
  // The font tag: the face with Arial after it, red, 12 points (16px).
  EXPECT_EQ(StyleOfText(view, QStringLiteral("styled")),
            QStringLiteral("Tahoma, Arial|rgb(255, 0, 0)|16px|400"));
  EXPECT_EQ(StyleOfText(view, QStringLiteral("bold")),
            QStringLiteral("Tahoma, Arial|rgb(255, 0, 0)|16px|700"));

  // The smiley's picture is loaded from the program folder.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return Evaluate(view,
                        QStringLiteral(
                            "(function () { var i = document.querySelector('#rendered1 img.smile');"
                            " return !!i && i.complete && i.naturalWidth > 0; })()"))
            .toBool();
      },
      kHtmlViewWait));
  EXPECT_EQ(Evaluate(view, QStringLiteral("document.querySelector('#rendered1 img.smile').title"))
                .toString(),
            QStringLiteral(":)"));

  // A notice shows its text as written, backslash included.
  EXPECT_EQ(
      Evaluate(view, QStringLiteral("document.getElementById('rendered2').textContent")).toString(),
      QStringLiteral("C:\\'notice"));
}
