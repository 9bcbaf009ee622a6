#include "markup/ULinks.h"
#include "markup/UMarkup.h"

#include "markup_fixture.h"

TEST(LinkFinder, FindsLinksByScheme) {
  struct Case {
    const char *text;
    QStringList links;
  };
  const Case cases[] = {
      {"a http://x.com b", {"http://x.com"}},
      {"www.x.com and https://y.org", {"https://y.org", "www.x.com"}},
      {"HTTP://UP.COM ftp://f.net", {"HTTP://UP.COM", "ftp://f.net"}},
      {"http://a.com<b>x", {"http://a.com"}},
      {"http://a</u>b", {"http://ab"}},
      {"http://a http://a", {"http://a"}},
      {"www. x", {}},
      {"www..com", {}},
      {"mailto:a@b javascript:x file:///etc", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindLinks(QString::fromLatin1(c.text)), c.links);
  }
}

// A shorter address that begins a longer one is marked on its own without cutting into the longer
// one, whichever comes first. The sender's url tags of any case become lowercase, and url tags
// around a non-web address are removed. An address split by a tag is left unmarked, since the
// found address is not in the text.
TEST(LinkFinder, MarksEachWholeAddress) {
  struct Case {
    const char *text;
    const char *marked;
  };
  const Case cases[] = {
      {"x http://a.com y", "x <url>http://a.com</url> y"},
      {"<URL>http://a.com</uRl>", "<url>http://a.com</url>"},
      {"<<url>url>javascript:x", "javascript:x"},
      {"http://a.com http://a.com/x", "<url>http://a.com</url> <url>http://a.com/x</url>"},
      {"http://a.com/x http://a.com", "<url>http://a.com/x</url> <url>http://a.com</url>"},
      {"http://www.x.com www.x.com", "<url>http://www.x.com</url> <url>www.x.com</url>"},
      {"see http://a</u>b now", "see http://a</u>b now"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MarkLinks(QString::fromLatin1(c.text)), QString::fromLatin1(c.marked));
  }
  EXPECT_TRUE(IsWebLink(u"WWW.x"));
  EXPECT_TRUE(IsWebLink(u"https://x"));
  EXPECT_FALSE(IsWebLink(u"javascript:alert(1)"));
  EXPECT_FALSE(IsWebLink(u"usertext:a_1"));
}

TEST(LinkFinder, OnlyWebAddressesOpenOutside) {
  struct Case {
    const char *address;
    const char *opened; // nullptr: never opens
  };
  const Case cases[] = {
      {"http://example.com/a?b=1", "http://example.com/a?b=1"},
      {" HTTPS://Example.com/", "https://example.com/"},
      {"ftp://files.example/x.zip", "ftp://files.example/x.zip"},
      {"www.example.com", "http://www.example.com"},
      {"user:abob", nullptr},
      {" usertext:a_1_bob", nullptr},
      {"aview:recent", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"data:text/html,<script>x</script>", nullptr},
      {"http:///nohost", nullptr},
      {"http://exa mple.com", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<QUrl> url = ExternalLinkUrl(QString::fromLatin1(c.address));
    // A null opened value means the address must never yield a URL.
    if (!c.opened) {
      EXPECT_FALSE(url.has_value());
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QString::fromLatin1(c.opened));
  }
}

// A < without a closing > stays text, and a second < before a tag joins the text in front. A code
// section becomes one literal with escape bytes shown as ESC. Repeated escape bytes collapse into
// one sequence, and a lone trailing escape is dropped. An escape inside an unknown tag is removed
// from it, and brackets around an escape are dropped. A colour value that is not hex stays text.
TEST(MarkupTokens, CutsPiecesAsTheGrammarSays) {
  using K = TTokenKind;
  struct Case {
    const char *text;
    std::vector<TMarkupToken> tokens;
  };
  const Case cases[] = {
      {"a<<b>c", {{K::Text, "a<"}, {K::Tag, "<b>"}, {K::Text, "c"}}},
      {"<no end", {{K::Text, "<no end"}}},
      {"<code><b>x</code>y", {{K::Literal, "<code><b>x</code>"}, {K::Text, "y"}}},
      {"<code>\x1b[#FF0000mz</code>", {{K::Literal, "<code>ESC[#FF0000mz</code>"}}},
      {"\x1b\x1b[#FF0000mx", {{K::Escape, "\x1b[#FF0000m"}, {K::Text, "x"}}},
      {"<\x1b[#FF0000M>", {{K::Escape, "\x1b[#FF0000M"}}},
      {"a\x1b", {{K::Text, "a"}}},
      {"<x\x1b[1my>z", {{K::Text, "<xy>z"}}},
      {"<FONT size=\"3\"><Red></font tattoo>",
       {{K::Tag, "<FONT size=\"3\">"}, {K::Tag, "<Red>"}, {K::Tag, "</font tattoo>"}}},
      {"<#12345G>", {{K::Text, "<#12345G>"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TokenizeMarkup(QString::fromLatin1(c.text)), c.tokens);
  }
  // A long unknown tag that carries an escape sequence is cut to 500 first.
  const QString longTag = "<" + QString(300, 'a') + "\x1b[1m" + QString(400, 'b') + ">";
  // One character of "<", 300 a's and the 4-character sequence leave room for 195 b's in the 500.
  // Once the sequence is removed, the closing > is already gone.
  const auto tokens = TokenizeMarkup(longTag);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].text, "<" + QString(300, 'a') + QString(195, 'b'));
}

// Numbered colours become hex colours. The numbers 1, 2 and 4 become opening b, i and u tags, and
// their x or X forms become closing ones. An unknown number and an unterminated sequence are kept
// as they were.
TEST(MarkupTokens, RewritesEscapeColoursAndStyles) {
  EXPECT_EQ(RewriteEscapes(u"\x1b[35mx\x1b[30m"), u"\x1b[#FF0080mx\x1b[#000000m");
  EXPECT_EQ(RewriteEscapes(u"\x1b[1m\x1b[x1m\x1b[2m\x1b[X2m\x1b[4m\x1b[x4m"),
            u"<b></b><i></i><u></u>");
  EXPECT_EQ(RewriteEscapes(u"\x1b[9m\x1b[3"), u"\x1b[9m\x1b[3");
}

TEST(MarkupFade, TableAndPositions) {
  // The values fit a step of 255/128 per entry with fractions dropped. For entry 127, red is 255 −
  // 253.0, which gives 1, and blue is 253.
  const auto table = FadeTable({QColor(255, 0, 0), QColor(0, 0, 255)});
  EXPECT_EQ(table[0], qRgb(255, 0, 0));
  EXPECT_EQ(table[64], qRgb(127, 0, 127));
  EXPECT_EQ(table[127], qRgb(1, 0, 253));
  // With three colours, entry 64 is exactly the middle colour.
  const auto three = FadeTable({QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)});
  EXPECT_EQ(three[64], qRgb(0, 255, 0));

  // The index is 127·k/(n − 1) rounded half to even, so (1, 3) gives 63.5. A position above n − 1
  // counts as n − 1, and n = 1 has no steps, so it gives no index.
  EXPECT_EQ(FadeIndex(1, 3), 64);  // 63.5 rounds to even
  EXPECT_EQ(FadeIndex(1, 255), 0); // 0.5 rounds to even
  EXPECT_EQ(FadeIndex(3, 3), 127); // positions stop at n - 1
  EXPECT_EQ(FadeIndex(5, 11), 64); // 63.5 again
  EXPECT_EQ(FadeIndex(1, 1), std::nullopt);
}

// The last character is carried across calls, so a piece that starts with a space after one ending
// in a space writes &nbsp;. Non-ASCII text is written as decimal code-point references, and a
// surrogate pair gives one reference.
TEST(MarkupEscaper, RemembersTheLastCharacter) {
  QString out;
  char16_t last = 0;
  AppendHtmlEscaped(out, u"a ", last);
  AppendHtmlEscaped(out, u" b\u00e9\u20ac", last);
  AppendHtmlEscaped(out, QString::fromUtf8("\xF0\x9F\x98\x80"), last);
  EXPECT_EQ(out, u"a &nbsp;b&#233;&#8364;&#128512;");
}
