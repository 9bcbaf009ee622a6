/*
 * Renders markup through the fixture's renderer and compares the HTML that follows each line's
 * default opening font. The tests cover every tag, escape and switch, smileys and their pictures,
 * links and the link callback, and colour adjustment against the background. They also cover lines
 * built over several calls, user links with highlights, and the owner's default font. Each line
 * ends with the appended "</U> " and the closing suffix, and styles still open are closed after
 * it, as in "</font></B>". Table cases take a fresh renderer each, so message numbers and the
 * escaper's memory cannot pass from one case to the next.
 */
#include "common/UText.h"
#include "markup_fixture.h"

#include <QStringList>

#include <chrono>
#include <future>

namespace {

// Starts from the default switches, which the table uses as every feature on, and clears the one
// member named by the pointer to member.
TRenderSwitches Off(bool TRenderSwitches::*member) {
  TRenderSwitches sw;
  sw.*member = false;
  return sw;
}

struct Case {
  const char *name;
  const char *markup; // 8-bit markup as it arrives
  TRenderSwitches switches;
  const char *html; // the line after the default font
};

const QString kEnd = QStringLiteral("</U> </font>"); // the appended "</u> " and the closing suffix

} // namespace

TEST_F(MarkupFixture, RendersEachElementAndSwitch) {
  // Characters other than letters, digits and spaces are written as decimal references. Unknown
  // tags, attributes and turned-off features therefore reach the page as plain text, and a second
  // space in a row becomes &nbsp;.
  const TRenderSwitches all;
  // In a fade, letter k of n takes table entry FadeIndex(k, n). For "abc", k = 1, 2 and 3 of 3
  // give 64, 127 and 127, written #7F007F, #0100FD and #0100FD. Spaces and literal sections take
  // no step, and a single letter has no index, so it takes the first colour. Alternation also
  // skips spaces: in "ab c", c takes red again.
  const Case cases[] = {
      {"plain", "Hi there", all, "Hi there</U> </font>"},
      {"punctuation escaped", "a.b\"'<>&", all, "a&#46;b&#34;&#39;&#60;&#62;&#38;</U> </font>"},
      {"two spaces", "a  b", all, "a &nbsp;b</U> </font>"},
      {"no-break space is a space", "a\xA0 b", all, "a &nbsp;b</U> </font>"},
      {"bold to the end", "<b>bold", all, "<B>bold</U> </font></B>"},
      {"stray less-than", "a<<b>c", all, "a&#60;<B>c</U> </font></B>"},
      {"styles off", "<b>x</b><e>", Off(&TRenderSwitches::styles), "x </font>"},
      {"euro", "<e>", all, "&#8364;</U> </font>"},
      {"literal section", "<code><b>x</b></code>", all,
       "&#60;code&#62;&#60;b&#62;x&#60;&#47;b&#62;&#60;&#47;code&#62;</U> </font>"},
      {"unknown tag", "<blink>x", all, "&#60;blink&#62;x</U> </font>"},
      {"attribute injection", "<b onclick=x>y", all, "&#60;b onclick&#61;x&#62;y</U> </font>"},
      {"yellow closes", "<yellow>y</yellow>z", all,
       "<font color=#FFFF00>y<font color=#000000>z</U> </font>"},
      {"colour value", "<#FF0000>r</#FF0000>", all,
       "<font color=#FF0000>r<font color=#000000></U> </font>"},
      {"colours off", "<red>x\x1b[38my<font color=\"#FF0000\">z", Off(&TRenderSwitches::colours),
       "xyz</U> </font>"},
      {"numbered escape", "\x1b[38mr", all, "<font color=#FF0000>r</U> </font>"},
      {"escape styles", "\x1b[1mb\x1b[x1mc", all, "<B>b</B>c</U> </font></B>"},
      {"bracketed escape", "<\x1b[#00FF00m>g", all, "<font color=#00FF00>g</U> </font>"},
      {"repeated escape bytes", "\x1b\x1b[#FF0000mr", all, "<font color=#FF0000>r</U> </font>"},
      {"stray escape dropped", "\x1bjunk mok", all, "ok</U> </font>"},
      {"escape inside unknown tag", "<x\x1b[zzmy>", all, "&#60;xy&#62;</U> </font>"},
      {"size clamped up", "<font size=\"40\">x", all,
       "<font style=\"FONT-SIZE: 17pt\">x</U> </font>"},
      {"size clamped down", "<font size=\"3\">x", all,
       "<font style=\"FONT-SIZE: 7pt\">x</U> </font>"},
      {"bad size", "<font size=\"big\">x", all, "<font style=\"FONT-SIZE: 10pt\">x</U> </font>"},
      {"sizes off", "<font size=\"12\">x", Off(&TRenderSwitches::sizes), "x</U> </font>"},
      {"face and colour", "<font face=\"Tahoma\" color=\"#FF0000\">x</font>y", all,
       "<font style=\"font-family: \\'Tahoma\\', Arial;\"><font color=#FF0000>x"
       "<font style=\"FONT-SIZE: 10pt\">y</U> </font>"},
      {"unknown face", "<font face=\"Nope\">x", all, "x</U> </font>"},
      {"faces off", "<font name=\"Tahoma\">x", Off(&TRenderSwitches::faces), "x</U> </font>"},
      {"tattoos off", "<font tattoo face=\"Tahoma\">sig</font tattoo>x",
       Off(&TRenderSwitches::tattoos), "x</U> </font>"},
      {"tattoo beats faces off", "<font face=\"Tahoma\" tattoo>sig", Off(&TRenderSwitches::faces),
       "<font style=\"font-family: \\'Tahoma\\', Arial;\">sig</U> </font>"},
      {"fade over three letters", "<fade #FF0000,#0000FF>abc</fade>d", all,
       "<font color=#7F007F>a<font color=#0100FD>b<font color=#0100FD>c<font color=#000000>d</U> "
       "</font>"},
      {"fade skips spaces", "<fade #FF0000,#0000FF>a b</fade>", all,
       "<font color=#0100FD>a <font color=#0100FD>b<font color=#000000></U> </font>"},
      {"fade of one letter", "<fade #FF0000,#0000FF>a</fade>", all,
       "<font color=#FF0000>a<font color=#000000></U> </font>"},
      {"fade of one colour", "<fade #00FF00>ab</fade>", all,
       "<font color=#00FF00>a<font color=#00FF00>b<font color=#000000></U> </font>"},
      {"fade without colours", "<fade>x", all, "<font color=#000000>x</U> </font>"},
      {"fade drops literal text", "<fade #FF0000,#0000FF><code>q</code>ab</fade>", all,
       "<font color=#0100FD>a<font color=#0100FD>b<font color=#000000></U> </font>"},
      {"fades off", "<fade #FF0000>x</fade>", Off(&TRenderSwitches::fades),
       "&#60;fade &#35;FF0000&#62;x&#60;&#47;fade&#62;</U> </font>"},
      {"alternating", "<alt #FF0000,#0000FF>ab c</alt>d", all,
       "<font color=#FF0000>a<font color=#0000FF>b <font color=#FF0000>c<font color=#000000>d</U> "
       "</font>"},
      {"alternating one colour", "<alt #FF0000>ab</alt>", all,
       "<font color=#FF0000>ab<font color=#000000></U> </font>"},
      {"alts off", "<alt #FF0000>x</alt>", Off(&TRenderSwitches::alts),
       "&#60;alt &#35;FF0000&#62;x&#60;&#47;alt&#62;</U> </font>"},
      {"link", "see www.example.com now", all,
       "see <a href=\"www&#46;example&#46;com\" class=\"hlink\">www&#46;example&#46;com</a> "
       "now</U> </font>"},
      {"www and a dot is no link", "www..com", all, "www&#46;&#46;com</U> </font>"},
      {"link ends before a tag", "http://a.b<b>x", all,
       "<a href=\"http&#58;&#47;&#47;a&#46;b\" class=\"hlink\">http&#58;&#47;&#47;a&#46;b</a><B>x"
       "</U> </font></B>"},
      {"sender's url tags in any case", "<URL>javascript:alert(1)</URL>", all,
       "javascript&#58;alert&#40;1&#41;</U> </font>"},
      {"file address is no link", "file:///etc/passwd", all,
       "file&#58;&#47;&#47;&#47;etc&#47;passwd</U> </font>"},
  };
  // Sizes are kept to 7 through 17 points, and an unreadable size gives 10. A face is written only
  // when installed, with Arial after it and its quotes escaped for a single-quoted string. A
  // closing font tag returns to the default size.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reset keeps each case's message number and last-character memory the same, whatever ran
    // before.
    Reset();
    TRenderCall call;
    call.switches = c.switches;
    EXPECT_EQ(Body(FromWire(c.markup), call), QString::fromUtf8(c.html));
  }
}

// Where a smiley's picture has one drawn at twice the size beside it, screens
// at a scale factor of 2 are offered that one.
TEST_F(MarkupFixture, OffersTheTwiceSizeSmileyWhereThereIsOne) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("Smileys"));
  QFile twice(QDir(dir.path()).filePath("Smileys/smile@2x.png"));
  ASSERT_TRUE(twice.open(QIODevice::WriteOnly));
  twice.close();
  smileys.SetProgramFolder(dir.path()); // forgets the addresses it knew
  // The catalogue's .rtf name is shown as .gif, and srcset appears only because the twice-size
  // file exists, even though it is empty. In these cases sm matches the length of the code.
  EXPECT_EQ(Body(":)"), "<img title=\"&#58;&#41;\" class=\"smile\" src=\"" + Picture("smile.gif") +
                            "\" srcset=\"" + Picture("smile@2x.png") + " 2x\" sm=\"2\">" + kEnd);
  // Without one, the line is as it always was.
  EXPECT_EQ(Body(":D"), "<img title=\"&#58;D\" class=\"smile\" src=\"" + Picture("grin.gif") +
                            "\" sm=\"2\">" + kEnd);
}

// Codes are matched longest first, so ":))" wins over ":)". Matching ignores case, and for ":D"
// and ":d" the first catalogue entry is used, with the text as written for its title.
TEST_F(MarkupFixture, ReplacesSmileysLongestFirstWithoutRegardToCase) {
  const QString smile =
      "<img title=\"&#58;&#41;\" class=\"smile\" src=\"" + Picture("smile.gif") + "\" sm=\"2\">";
  const QString laugh = "<img title=\"&#58;&#41;&#41;\" class=\"smile\" src=\"" +
                        Picture("laugh.gif") + "\" sm=\"3\">";
  const QString grin =
      "<img title=\"&#58;d\" class=\"smile\" src=\"" + Picture("grin.gif") + "\" sm=\"2\">";
  EXPECT_EQ(Body("a:)b"), "a" + smile + "b" + kEnd);
  EXPECT_EQ(Body(":)):)"), laugh + smile + kEnd);
  EXPECT_EQ(Body(":d"), grin + kEnd); // the first of two codes that differ in case
  // Longer than the catalogue's maximum: never a smiley.
  EXPECT_EQ(Body("(beer)"), "&#40;beer&#41;" + kEnd);
  // Adult codes are text while the filter is on.
  EXPECT_EQ(Body("<3"), "&#60;3" + kEnd);
  // With the adult filter off, "<3" becomes a picture like any other code.
  smileys.SetAdultFilter(false);
  EXPECT_TRUE(Body("<3").startsWith("<img title=\"&#60;3\" class=\"smile\""));

  TRenderCall call;
  call.switches.smileys = false;
  EXPECT_EQ(Body(":)", call), "&#58;&#41;" + kEnd);
  // Not inside literal sections, not inside links.
  EXPECT_EQ(Body("<code>:)</code>"), "&#60;code&#62;&#58;&#41;&#60;&#47;code&#62;" + kEnd);
  // An address is linked as a whole, so a code inside it is never replaced.
  EXPECT_FALSE(Body("http://a.b/:)").contains("<img"));
  // Inside a fade a smiley takes one step, while the count of steps takes each
  // of its characters: positions 1 and 3 of 4 here.
  EXPECT_EQ(Body("<fade #FF0000,#0000FF>a:)b</fade>"),
            "<font color=#AB0053>a" + smile + "<font color=#0100FD>b<font color=#000000>" + kEnd);
}

TEST_F(MarkupFixture, LinkFinderAlwaysFinishes) {
  // The address found here ("http://ab") differs from the text it was found in.
  auto render = std::async(std::launch::async, [this] {
    // The render runs on its own thread with a copy of the renderer, and the result is awaited for
    // at most five seconds.
    TQenAdvRC own = rc;
    TRenderCall call;
    call.returnHtml = true;
    return own.RenderMessage("see http://a</u>b now", call);
  });
  ASSERT_EQ(render.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "the link finder did not finish";
  // The address is left as text, with the sender's </u> written as </U>.
  EXPECT_EQ(render.get(), kOpening + "see http&#58;&#47;&#47;a</U>b now" + kEnd);
}

TEST_F(MarkupFixture, OverlappingLinksKeepTheirWholeAddress) {
  QStringList links;
  // The callback receives each address once, in the order found, including a shorter address
  // inside a longer one.
  rc.OnLink = [&](TQenAdvRC &, const QString &link) { links.append(link); };
  const QString html = Body("http://a.com http://a.com/x");
  EXPECT_EQ(links, QStringList({"http://a.com", "http://a.com/x"}));
  // The longer address keeps its full href rather than being cut at the shorter match.
  EXPECT_TRUE(html.contains("href=\"http&#58;&#47;&#47;a&#46;com&#47;x\"")) << html.toStdString();

  // With link detection off nothing becomes a link, not even the sender's own tags.
  links.clear();
  rc.LinkDetection = false;
  // The sender's url tags are dropped and the address is escaped as text.
  EXPECT_EQ(Body("<url>http://a.com</url>"), "http&#58;&#47;&#47;a&#46;com" + kEnd);
  EXPECT_TRUE(links.isEmpty());
}

TEST_F(MarkupFixture, AdjustsMarkupColoursForReadability) {
  // Too light on white: moved to 0.28 below the background's lightness.
  EXPECT_EQ(Body("<#FFFF80>x"), "<font color=#FFFF70>x" + kEnd);
  TRenderCall plain;
  plain.adjustColours = false;
  // With adjustment off, the markup colour is written exactly as given.
  EXPECT_EQ(Body("<#FFFF80>x", plain), "<font color=#FFFF80>x" + kEnd);
  // Font and escape colours count as markup colours too.
  EXPECT_EQ(Body("<font color=\"#FFFF80\">x\x1b[#FFFF80my"),
            "<font color=#FFFF70>x<font color=#FFFF70>y" + kEnd);

  // Black on black cannot get darker: it is made lighter instead. The default
  // colour is never adjusted.
  rc.Background = QColor(0, 0, 0);
  EXPECT_EQ(Body("<black>x"), "<font color=#474747>x" + kEnd);
  // A fade's colours are not adjusted.
  EXPECT_EQ(Body("<fade #000000>ab</fade>"),
            "<font color=#000000>a<font color=#000000>b<font color=#000000>" + kEnd);
}

TEST_F(MarkupFixture, BuildsOneLineOverSeveralCalls) {
  QStringList lines, users;
  rc.OnRenderLine = [&](const QString &html, const QString &user) {
    lines.append(html);
    users.append(user);
  };
  TRenderCall stamp;
  stamp.escapeText = false; // the program's own HTML
  // Without a flush, nothing is returned or sent, and the piece is held for the line.
  EXPECT_TRUE(rc.RenderMessage("<span id=\"timestamp\">[12:00]</span>", stamp).isEmpty());
  TRenderCall post;
  post.flush = true;
  post.userName = "Bob";
  post.switches.styles = true;
  EXPECT_TRUE(rc.RenderMessage("<b>hi", post).isEmpty());
  // The flush sends one line holding both pieces, each with its own opening font and suffix, under
  // the flushing call's user.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(users, QStringList{"Bob"});
  EXPECT_EQ(lines[0], kOpening + "<span id=\"timestamp\">[12:00]</span></U> </font>" + kOpening +
                          "<B>hi</U> </font></B>");
  // After a flush the closing suffix starts afresh, and the escaper remembers
  // the space that ended the last line.
  EXPECT_EQ(Line(" x"), kOpening + "&nbsp;x</U> </font>");
  // Each RenderMessage call counts as one message: two pieces of the flushed line and the returned
  // line give 3.
  EXPECT_EQ(rc.MessageCount(), 3);
}

TEST_F(MarkupFixture, WrapsUserLinksAndHighlights) {
  TRenderCall call;
  call.userLink = true;
  call.linkName = "Bob \"x'";
  call.highlight = true;
  call.highlightColour = QColor(255, 255, 0);
  call.suffix = "<br>";
  // The highlight font wraps the user link, and the whole line, suffix last, comes after every
  // closing tag. The link address begins with a space and carries the message number 1 and the
  // escaped link name, and the element id uses the same number.
  EXPECT_EQ(Line("hi", call),
            "<font style=\"BACKGROUND-COLOR: #FFFF00\"><a href=\" usertext:a_1_Bob &#34;x&#39;\" "
            "style=\"TEXT-DECORATION: none;\" id=\"text_1\" class=\"hlink\">" +
                kOpening + "hi</U> </a></font></font><br>");
}

TEST_F(MarkupFixture, WritesTheOwnersDefaultFont) {
  rc.DefaultFont.face = "Tahoma";
  rc.DefaultFont.size = 30; // kept to 17 points
  rc.DefaultFont.colour = QColor(0, 0, 255);
  rc.DefaultFont.bold = true;
  // Size, face, colour and bold are written in that order. Closing a colour returns to the owner's
  // colour, and bold is closed after the suffix.
  EXPECT_EQ(Line("<red>x</red>"),
            "<font style=\"FONT-SIZE: 17pt\"><font style=\"font-family: \\'Tahoma\\', Arial;\">"
            "<font color=#0000FF><B><font color=#FF0000>x<font color=#0000FF></U> </font></B>");
}

TEST_F(MarkupFixture, LinkHandlerMayRenderALineOfItsOwn) {
  QString inner;
  bool rendering = false;
  rc.OnLink = [&](TQenAdvRC &sender, const QString &link) {
    // The inner render finds the same link and calls back again; the flag lets only the first call
    // render.
    if (std::exchange(rendering, true))
      return;
    TRenderCall call;
    call.returnHtml = true;
    inner = sender.RenderMessage("<b>" + link, call);
  };
  // The space that ended the inner line is what makes the outer " b" start with &nbsp;.
  EXPECT_EQ(Body("a www.x.org b"),
            // The escaper's memory is the renderer's: the inner line ended in a space.
            "a <a href=\"www&#46;x&#46;org\" class=\"hlink\">www&#46;x&#46;org</a>&nbsp;b" + kEnd);
  EXPECT_EQ(inner, kOpening + "<B>" +
                       "<a href=\"www&#46;x&#46;org\" class=\"hlink\">www&#46;x&#46;org</a>" +
                       kEnd + "</B>");
}
