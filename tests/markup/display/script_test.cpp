/*
 * Checks how text crosses into the display page's script. Plain text is quoted as a double-quoted
 * JSON string literal, and calls are assembled only from such literals. Markup the renderer wrote
 * for a single-quoted string has its escapes read before the page takes it, and messages from the
 * page are parsed back into events. Video addresses are accepted only in the video site's known
 * forms with an eleven-character id, and video and notice lines are fixed HTML around those parts.
 * Every case compares exact text, so any change to quoting or layout shows up here.
 */
#include "markup/display/UDisplayScript.h"

#include <gtest/gtest.h>

// Single quotes, "</script>" and non-ASCII letters pass through unchanged. Quotes, backslashes,
// CR, LF and the two line and paragraph separators U+2028 and U+2029 are escaped.
TEST(DisplayScript, ArgumentsTravelAsJsonLiterals) {
  struct Case {
    QString text;
    QString literal;
  } cases[] = {
      {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
      {QStringLiteral("it's"), QStringLiteral("\"it's\"")},
      {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
      {QStringLiteral("back\\slash"), QStringLiteral("\"back\\\\slash\"")},
      {QStringLiteral("two\nlines\r"), QStringLiteral("\"two\\nlines\\r\"")},
      {QStringLiteral("sep") + QChar(0x2028) + QChar(0x2029),
       QStringLiteral("\"sep\\u2028\\u2029\"")},
      {QStringLiteral("</script>"), QStringLiteral("\"</script>\"")},
      {QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\"caf\u00e9 \u20ac\"")},
  };
  // The streamed text names the failing input in the message.
  for (const Case &c : cases)
    EXPECT_EQ(ScriptString(c.text), c.literal) << c.text.toStdString();
}

// A CR LF pair becomes <BR> and two non-breaking spaces before quoting. The user name is quoted
// like any text, and the last argument is written as a bare number.
TEST(DisplayScript, CallsAreBuiltFromLiterals) {
  EXPECT_EQ(RenderCall(QStringLiteral("a\r\nb"), QStringLiteral("o'neil"), 400),
            QStringLiteral("Render(\"a<BR>&nbsp;&nbsp;b\",\"o'neil\",400);"));
  // A lone line feed is not a line break of the markup; it stays escaped text.
  EXPECT_EQ(RenderCall(QStringLiteral("x\ny"), QStringLiteral("u"), 3),
            QStringLiteral("Render(\"x\\ny\",\"u\",3);"));
  // Text that would end a single-quoted call stays inside the double-quoted literal, so it reaches
  // the page as one argument.
  EXPECT_EQ(ScriptCall(u"RemoveElementsByUser", {QStringLiteral("');alert(1);//")}),
            QStringLiteral("RemoveElementsByUser(\"');alert(1);//\");"));
  EXPECT_EQ(ScriptCall(u"InitDisplay"), QStringLiteral("InitDisplay();"));
  // Arguments may be given as plain string literals and are quoted the same way.
  EXPECT_EQ(ScriptCall(u"ModifyContent", {"text_1", "<b>x</b>"}),
            QStringLiteral("ModifyContent(\"text_1\",\"<b>x</b>\");"));
}

TEST(DisplayScript, RenderedMarkupIsMadeReadyForThePage) {
  // The renderer writes a font face for a single-quoted script string; the
  // page takes it as data, so the string's escapes are read here.
  struct Case {
    QString written;
    QString page;
  } cases[] = {
      {QStringLiteral("<font style=\"font-family: \\'Tahoma\\', Arial;\">x"),
       QStringLiteral("<font style=\"font-family: 'Tahoma', Arial;\">x")},
      {QStringLiteral("a\\\\b \\\"q\\\""), QStringLiteral("a\\b \"q\"")},
      {QStringLiteral("keep \\n and \\x and a last \\"),
       QStringLiteral("keep \\n and \\x and a last \\")},
      {QStringLiteral("&#92;&#39;"), QStringLiteral("&#92;&#39;")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PageMarkup(c.written), c.page) << c.written.toStdString();
    EXPECT_EQ(RenderText(c.written), c.page) << c.written.toStdString();
  }
  // RenderText also turns CR LF into <BR> and two non-breaking spaces, after the quote escapes are
  // read.
  EXPECT_EQ(RenderText(QStringLiteral("\\'a\\'\r\nb")), QStringLiteral("'a'<BR>&nbsp;&nbsp;b"));
}

// The kind is the text before the first comma and must match a known name exactly, so "links"
// yields None. The address is everything after that comma, later commas included. Text with no
// known kind, such as a script error, yields None.
TEST(DisplayScript, PageEventsAreRead) {
  EXPECT_EQ(ParsePageEvent(QStringLiteral("link,http://a.b/c,d")).kind, TPageEvent::LinkClick);
  EXPECT_EQ(ParsePageEvent(QStringLiteral("link,http://a.b/c,d")).address,
            QStringLiteral("http://a.b/c,d"));
  EXPECT_EQ(ParsePageEvent(QStringLiteral("linkrightclick,user:abob")).kind,
            TPageEvent::LinkRightClick);
  EXPECT_EQ(ParsePageEvent(QStringLiteral("linkrightclick,user:abob")).address,
            QStringLiteral("user:abob"));
  EXPECT_EQ(ParsePageEvent(QStringLiteral("autoscroll")).kind, TPageEvent::AutoScroll);
  EXPECT_EQ(ParsePageEvent(QStringLiteral("Uncaught ReferenceError")).kind, TPageEvent::None);
  EXPECT_EQ(ParsePageEvent(QStringLiteral("links,x")).kind, TPageEvent::None);
}

// Beyond the host and path forms, everything after the id counts. A semicolon or parentheses in a
// later parameter, a quote even when percent-encoded, an id of ten or twelve characters, a
// lookalike host or another scheme each make the address fail.
TEST(DisplayScript, OnlyWellFormedVideoAddressesAreAccepted) {
  const QString id = QStringLiteral("dQw4w9WgXcQ");
  const char *good[] = {
      "http://www.youtube.com/watch?v=dQw4w9WgXcQ",
      "https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ&t=10",
      "www.youtube.com/watch?v=dQw4w9WgXcQ",
      "https://m.youtube.com/watch?v=dQw4w9WgXcQ",
      "http://www.youtube.com/v/dQw4w9WgXcQ",
      "https://www.youtube.com/embed/dQw4w9WgXcQ",
      "https://youtu.be/dQw4w9WgXcQ",
  };
  // value_or gives an empty string when an address is refused, so the comparison fails and names
  // that address.
  for (const char *address : good)
    EXPECT_EQ(VideoId(QString::fromLatin1(address)).value_or(QString()), id) << address;
  const char *bad[] = {
      "http://www.youtube.com/watch?v=dQw4w9WgXcQ;",
      "http://www.youtube.com/watch?v=dQw4w9WgXcQ&x=(1)",
      "http://www.youtube.com/watch?v=<script>",
      "http://www.youtube.com/watch?v=dQw4w9WgXc",    // ten characters
      "http://www.youtube.com/watch?v=dQw4w9WgXcQQ",  // twelve
      "http://www.youtube.com/watch?v=dQw4w9WgX%22Q", // a quote, encoded
      "http://evil.example/watch?v=dQw4w9WgXcQ",
      "http://www.youtube.com.evil.example/watch?v=dQw4w9WgXcQ",
      "javascript:alert(1)//youtube.com/watch?v=dQw4w9WgXcQ",
      "file:///youtube.com/watch?v=dQw4w9WgXcQ",
      "",
  };
  for (const char *address : bad)
    EXPECT_FALSE(VideoId(QString::fromLatin1(address))) << address;
}

TEST(DisplayScript, VideoAndNoticeLinesAreBuiltFromSafeParts) {
  // Without a header the line opens with the embed frame at 425 by 344, its source the embed
  // address for the id.
  const QString player = VideoHtml(QStringLiteral("dQw4w9WgXcQ"), false, {}, {});
  EXPECT_TRUE(player.startsWith(
      QStringLiteral("<iframe width=\"425\" height=\"344\" "
                     "src=\"https://www.youtube.com/embed/dQw4w9WgXcQ?hl=en_US&amp;fs=1\"")));
  // With a header, the given picture and a link to the watch page come before the frame. A Hide
  // link whose address carries the given element id follows them.
  const QString header =
      VideoHtml(QStringLiteral("dQw4w9WgXcQ"), true, QStringLiteral("you-tube-2"),
                QStringLiteral("file:///p/YouTube%20x.gif"));
  EXPECT_TRUE(header.startsWith(
      QStringLiteral("<img src=\"file:///p/YouTube%20x.gif\" border=\"0\"> "
                     "<a href=\"https://www.youtube.com/watch?v=dQw4w9WgXcQ\" class=\"hlink\">")));
  EXPECT_TRUE(header.contains(
      QStringLiteral("<a href=\"youtube:you-tube-2\" class=\"hlink\">Hide</a><br><iframe")));

  // The text goes into the table cell as written, %1 included, and the colour is written as
  // uppercase hex. A height of 0 is written as 25px, while 40 is used as given.
  const QString notice = NoticeHtml(QStringLiteral("hi %1"), 0, QColor(0xE4, 0xE4, 0xE6));
  EXPECT_TRUE(notice.contains(QStringLiteral("height: 25px;")));
  EXPECT_TRUE(notice.contains(QStringLiteral("background-color: #E4E4E6;")));
  EXPECT_TRUE(notice.contains(QStringLiteral(">hi %1</td>")));
  EXPECT_TRUE(
      NoticeHtml(QStringLiteral("x"), 40, Qt::white).contains(QStringLiteral("height: 40px;")));
}
