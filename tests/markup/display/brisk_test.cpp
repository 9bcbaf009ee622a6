/*
 * Checks that TBriskRC turns chat markup into an RTF document, that InsertRtf reads such RTF back
 * into a QTextDocument, and that TBriskEdit keeps its line limit and its pause queue. The
 * BriskFixture tests share one TBriskRC whose smiley list holds ":)" and whose font check accepts
 * only Arial and Tahoma, so any other face falls back to \f0. Body cuts the shared header and the
 * final brace off a rendered document, so each case compares only the formatted text. The edit-box
 * and reader tests build their own documents and read formats back through FormatOf.
 */
#include "markup/display/CBriskEdit.h"
#include "markup/display/CBriskRC.h"
#include "markup/display/URtfReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

struct BriskFixture : ::testing::Test {
  BriskFixture() {
    // Registering ":)" lets the renderer recognise it; the cases below show a recognised smiley
    // leaves nothing in the RTF text.
    smileys.AddSmiley(QStringLiteral(":)"), QStringLiteral("{path}\\Smileys\\smile.rtf"), false);
    rc.Smileys = &smileys;
    // Only these two families count as installed: "Nowhere" in a font tag keeps \f0, while
    // "Tahoma" gets its own font-table entry, \f1.
    rc.IsFontInstalled = [](const QString &family) {
      return family == u"Arial" || family == u"Tahoma";
    };
  }
  std::string Body(const QString &markup, bool paragraphEnd = false) {
    const QString doc = rc.Render(markup, switches, paragraphEnd);
    const qsizetype at = doc.indexOf(QStringLiteral("\\viewkind4\\uc1"));
    return doc.mid(at + 14).chopped(1).toStdString(); // without the closing brace
  }
  TSmileys smileys;
  TBriskRC rc;
  TRenderSwitches switches;
};

// The char format of the first occurrence of a text in the edit box.
QTextCharFormat FormatOf(QTextDocument *doc, const QString &text) {
  // QTextCursor::charFormat reports the format of the character before the cursor, so the position
  // one past the match's start reads the format of the match's first character.
  QTextCursor found = doc->find(text);
  QTextCursor at(doc);
  at.setPosition(found.selectionStart() + 1);
  return at.charFormat();
}

} // namespace

TEST_F(BriskFixture, WritesTheWholeDocument) {
  EXPECT_EQ(
      rc.Render(QStringLiteral("hi"), switches, true),
      QStringLiteral(
          "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fswiss\\fcharset0 "
          "Arial;}}"
          "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\fs20 \\cf1\\f0\\cf1 hi\\ulnone  "
          "\\par}}"));
  // With Indent off, the closing "}}" of the first case becomes a single "}".
  rc.Indent = false;
  EXPECT_TRUE(
      rc.Render(QStringLiteral("hi"), switches, true).endsWith(QStringLiteral("\\ulnone  \\par}")));
  EXPECT_TRUE(
      rc.Render(QStringLiteral("hi"), switches, false).endsWith(QStringLiteral("\\ulnone  }")));
  // The tables start over for every call.
  EXPECT_EQ(rc.Render(QStringLiteral("x"), switches, false).count(QStringLiteral("\\red")), 1);
}

TEST_F(BriskFixture, RendersMarkupAsControlWords) {
  struct Case {
    const char *markup;
    const char *body;
  } cases[] = {
      {"a{b}\\c", "\\fs20 \\cf1\\f0\\cf1 a\\{b\\}\\\\c\\ulnone  "},
      {"<b>x</b>y", "\\fs20 \\cf1\\b \\f0\\cf1 x\\b0 y\\ulnone  "},
      {"<i><u>x", "\\fs20 \\cf1\\i \\ul \\f0\\cf1 x\\ulnone  "},
      {"<red>r</red>", "\\fs20 \\cf1\\cf2\\f0\\cf2 r\\cf3\\ulnone \\f0\\cf3  "},
      {"<font face=\"Tahoma\" size=\"40\">t</font>",
       "\\fs20 \\cf1\\fs34 \\f1\\cf1 t\\fs20 \\ulnone \\f2\\cf1  "},
      {"<font size=\"3\">s", "\\fs20 \\cf1\\fs14 \\f0\\cf1 s\\ulnone  "},
      {"<font face=\"Nowhere\">n", "\\fs20 \\cf1\\f0\\cf1 n\\ulnone  "},
      {"a:)b", "\\fs20 \\cf1\\f0\\cf1 ab\\ulnone  "}, // the smiley leaves nothing
      {"<code><b></code>", "\\fs20 \\cf1\\f0\\cf1 <code><b></code>\\ulnone  "},
      {"<e>", "\\fs20 \\cf1\\f0\\cf1 \u20ac\\ulnone  "},
  };
  // Each case is compared through Body, so the font and colour tables are not part of the expected
  // text.
  for (const Case &c : cases)
    EXPECT_EQ(Body(QString::fromUtf8(c.markup)), c.body) << c.markup;

  // Switches off leave the formatting out.
  switches.styles = false;
  switches.colours = false;
  EXPECT_EQ(Body(QStringLiteral("<b><red>x")), "\\fs20 \\cf1\\f0\\cf1 x ");
  // Resetting to the defaults leaves tattoos as the only switch turned off.
  switches = {};
  switches.tattoos = false;
  // The tattoo font's text "sig" is dropped together with its font, so only "ok" reaches the body.
  EXPECT_EQ(Body(QStringLiteral("<font tattoo face=\"Tahoma\">sig</font tattoo>ok")),
            "\\fs20 \\cf1\\f0\\cf1 ok\\ulnone  ");
}

TEST_F(BriskFixture, FadesRunBetweenTheirColoursAndRestoreTheColourBefore) {
  const QString doc =
      rc.Render(QStringLiteral("<fade #FF0000,#0000FF>abc</fade>d"), switches, false);
  // Default black, then a, b, c along the fade table (the same positions as in
  // the chat display), then the colour before the fade again.
  EXPECT_TRUE(doc.contains(
      QStringLiteral("{\\colortbl ;\\red0\\green0\\blue0;\\red127\\green0\\blue127;"
                     "\\red1\\green0\\blue253;\\red1\\green0\\blue253;\\red0\\green0\\blue0;}")));
  // Each letter switches to its own colour index, and d after the fade uses \cf5, the black that
  // was in force before the fade.
  EXPECT_TRUE(doc.contains(
      QStringLiteral("\\cf2\\f0\\cf2 a\\cf3\\f0\\cf3 b\\cf4\\f0\\cf4 c\\cf5\\f0\\cf5 d")));
}

TEST_F(BriskFixture, SectionsEscapesAndLinksFollowTheMarkupAsInTheChatDisplay) {
  TRenderSwitches noTattoos;
  noTattoos.tattoos = false;
  struct Case {
    const char *markup;
    TRenderSwitches switches;
    const char *colours; // the colour table after the default black
    const char *body;
  } cases[] = {
      // Alternating colours skip spaces; the colour before comes back after.
      {"<alt #FF0000,#0000FF>ab c</alt>d",
       {},
       "\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green0\\blue0;"
       "\\red0\\green0\\blue0;",
       "\\fs20 \\cf1\\cf2\\f0\\cf2 a\\cf3\\f0\\cf3 b \\cf4\\f0\\cf4 c\\cf5\\f0\\cf5 d\\ulnone  "},
      // One colour colours the whole section; a smiley inside leaves nothing.
      {"<alt #00FF00>a:)b</alt>",
       {},
       "\\red0\\green255\\blue0;\\red0\\green0\\blue0;",
       "\\fs20 \\cf1\\cf2\\f0\\cf2 ab\\cf3\\ulnone \\f0\\cf3  "},
      {"x\x1b[#00FF00my",
       {},
       "\\red0\\green255\\blue0;",
       "\\fs20 \\cf1\\f0\\cf1 x\\cf2\\f0\\cf2 y\\ulnone  "},
      {"\x1b[1mb\x1b[x1mc", {}, "", "\\fs20 \\cf1\\b \\f0\\cf1 b\\b0 c\\ulnone  "},
      // A link inside a fade keeps the link's style and colour, not the fade's.
      {"<fade #FF0000,#0000FF>a www.k.test b</fade>",
       {},
       "\\red231\\green0\\blue23;\\red0\\green0\\blue255;\\red231\\green0\\blue23;"
       "\\red209\\green0\\blue45;"
       "\\red0\\green0\\blue0;",
       "\\fs20 \\cf1\\cf2\\f0\\cf2 a \\ul \\cf3\\f0\\cf3 www.k.test\\ulnone \\cf4\\f0\\cf4  "
       "\\cf5\\f0\\cf5 b"
       "\\cf6\\ulnone \\f0\\cf6  "},
      // Tattoos off: the signature after the tattoo font is dropped from the fade.
      {"<fade #FF0000,#0000FF>a<font tattoo>sig</font tattoo>b</fade>", noTattoos,
       "\\red255\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green0\\blue0;",
       "\\fs20 \\cf1\\cf2\\f0\\cf2 a\\cf3\\f0\\cf3 b\\cf4\\ulnone \\f0\\cf4  "},
  };
  // The fixture's switches are replaced on every pass, so a case's settings never carry over into
  // the next one.
  for (const Case &c : cases) {
    switches = c.switches;
    const QString markup = QString::fromUtf8(c.markup);
    // The table must close right after the case's colours, so a renderer that added an extra entry
    // would fail here.
    EXPECT_TRUE(rc.Render(markup, switches, false)
                    .contains(QStringLiteral("{\\colortbl ;\\red0\\green0\\blue0;") +
                              QString::fromUtf8(c.colours) + u'}'))
        << c.markup;
    // Body renders the same markup a second time; because the tables start over on each call, the
    // indices match the table checked above.
    EXPECT_EQ(Body(markup), c.body) << c.markup;
  }
}

TEST_F(BriskFixture, LinksAreStyledAndReported) {
  // With these three settings a link is marked only by \b and \b0: no underline and no colour
  // change.
  rc.URLBold = true;
  rc.URLUnderline = false;
  rc.URLCol = false;
  QStringList links;
  // OnURL is called with each link the renderer finds; here exactly one.
  rc.OnURL = [&](TBriskRC &, const QString &link) { links << link; };
  EXPECT_EQ(Body(QStringLiteral("see www.kivora.test now")),
            "\\fs20 \\cf1\\f0\\cf1 see \\b www.kivora.test\\b0  now\\ulnone  ");
  EXPECT_EQ(links, QStringList{QStringLiteral("www.kivora.test")});

  // In the edit box the link is bold and the text after it is not.
  TBriskEdit edit;
  // With BriskEdit set, Render writes into the edit box, and the paragraph end shows as a trailing
  // space and newline in the plain text.
  rc.BriskEdit = &edit;
  rc.Render(QStringLiteral("see http://kivora.test/a now"), switches, true);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("see http://kivora.test/a now \n"));
  EXPECT_EQ(FormatOf(edit.document(), QStringLiteral("kivora.test")).fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatOf(edit.document(), QStringLiteral("now")).fontWeight(), QFont::Normal);
}

TEST(RtfReader, ReadsWhatTheRendererWrites) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  InsertRtf(cursor,
            QStringLiteral(
                "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 "
                "Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\fs28 \\f1\\cf1 "
                "a\\{b\\}\\\\c \\b bold\\b0  \\i it\\i0 \\'80\\u8364?x\\par second\\par}}tail}"));
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("a{b}\\c bold it\u20ac\u20acx\nsecond\n"));
  const QTextCharFormat first = FormatOf(&doc, QStringLiteral("a{b"));
  EXPECT_EQ(first.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(first.fontFamilies().toStringList().value(0), QStringLiteral("Tahoma"));
  EXPECT_DOUBLE_EQ(first.fontPointSize(), 14.0);
  EXPECT_EQ(FormatOf(&doc, QStringLiteral("bold")).fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatOf(&doc, QStringLiteral("it")).fontWeight(), QFont::Normal);
  EXPECT_TRUE(FormatOf(&doc, QStringLiteral("it")).fontItalic());
}

TEST(BriskEdit, KeepsTheLineLimitAndQueuesWhilePaused) {
  TBriskEdit edit;
  auto line = [](int n) { return QStringLiteral("{\\rtf1 line %1\\par}").arg(n); };
  for (int n = 1; n <= 401; ++n)
    edit.Append(line(n));
  EXPECT_EQ(edit.LineCount(), 400);
  EXPECT_EQ(edit.document()->firstBlock().text(), QStringLiteral("line 2"));
  // Each line ends in \par, which leaves an empty last block, so the newest line is the one before
  // it.
  EXPECT_EQ(edit.document()->lastBlock().previous().text(), QStringLiteral("line 401"));

  edit.SetMaxLines(3); // applies at once
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("line 399\nline 400\nline 401\n"));
  edit.SetMaxLinesEnabled(false);
  edit.Append(line(402));
  EXPECT_EQ(edit.LineCount(), 4);
  edit.SetMaxLinesEnabled(true);
  // Turning the limit back on trims at once to the newest three.
  EXPECT_EQ(edit.LineCount(), 3);

  edit.Append(QString()); // ignored
  edit.SetPaused(true);
  edit.Append(line(403));
  EXPECT_FALSE(edit.toPlainText().contains(QStringLiteral("403")));
  // The queue holds the RTF exactly as it was appended, and taking it empties it.
  EXPECT_EQ(edit.TakePausedQueue(), QStringList{line(403)});
  edit.SetPaused(false);

  // Lines not ended by a break join on the same line; a limit of 0 empties the box.
  edit.Append(QStringLiteral("{\\rtf1 a}"));
  edit.Append(QStringLiteral("{\\rtf1 b}"));
  EXPECT_EQ(edit.document()->lastBlock().text(), QStringLiteral("ab"));
  edit.SetMaxLines(0);
  EXPECT_EQ(edit.toPlainText(), QString());
}
