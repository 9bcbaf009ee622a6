// Avatars: which names are avatars, their markup before a name, the block
// list, the catalogue's links and what its view may load.

#include "conversations/UAvatars.h"
#include "settings/CBlockList.h"

#include <gtest/gtest.h>

namespace {

TEST(Avatars, NamesThatYieldMarkup) {
  TBlockList blocked;
  blocked.Block(QStringLiteral("13.PNG"), QStringLiteral("alice"));
  const QString folder = QStringLiteral("http://web:8080/avatars/");
  struct Case {
    const char *name;
    bool markup;
  } cases[] = {
      {"7.png", true},     {"120.png", true},  {"5", true},
      {"0.png", false},    {"abc.png", false}, {"-3.png", false},
      {"12:1.png", false}, {"1/2.png", false}, {"1\".png", false},
      {"1<b>.png", false}, {"13.png", false}, // blocked, any case
      {"", false},         {".png", false},    {"99999999999.png", false},
  };
  // Only a positive decimal number, with or without ".png", is an avatar, so "5" yields markup.
  // Zero, signs, separators, quotes, markup, empty names, a bare extension and numbers too large
  // yield nothing, as do blocked names in any letter case.
  for (const Case &c : cases)
    EXPECT_EQ(!AvatarMarkup(QString::fromUtf8(c.name), folder, blocked).isEmpty(), c.markup)
        << c.name;
  // The markup is an image link, with the folder plus the name as its source and "aban:" plus the
  // name as its link; it ends in a blank so the name can follow.
  EXPECT_EQ(AvatarMarkup(QStringLiteral("7.png"), folder, blocked),
            QStringLiteral("<a title=\"Avatar: 7.png\" href=\"aban:7.png\" class=\"avatar_prefix "
                           "hlink\"><img src=\"http://web:8080/avatars/7.png\" border=\"0\" "
                           "onload=\"window.scrollTo(0,document.body.scrollHeight);\"></a> "));
}

TEST(Avatars, KeptMarkupFollowsTheBlockListAndTheFolder) {
  // Markup is kept between calls, yet every call checks the current block list and folder, so
  // blocking, unblocking or another server takes effect on the next call.
  TAvatarMarkups markups;
  TBlockList blocked;
  const QString here = QStringLiteral("http://web:8080/avatars/");
  const QString there = QStringLiteral("http://other:81/avatars/");
  const QString seven = QStringLiteral("7.png");
  ASSERT_TRUE(
      markups.Markup(seven, here, blocked).contains(u"src=\"http://web:8080/avatars/7.png\""));
  // Blocked after it was first built: none from the next line on; unblocked,
  // it is back.
  blocked.Block(QStringLiteral("7.PNG"), QStringLiteral("alice"));
  EXPECT_EQ(markups.Markup(seven, here, blocked), QString());
  EXPECT_EQ(markups.Markup(QStringLiteral("7.PNG"), here, blocked), QString());
  ASSERT_TRUE(blocked.Unblock(QStringLiteral("7.png")));
  EXPECT_FALSE(markups.Markup(seven, here, blocked).isEmpty());
  // Another web server: its own folder.
  EXPECT_TRUE(
      markups.Markup(seven, there, blocked).contains(u"src=\"http://other:81/avatars/7.png\""));
  // What is no avatar stays none, however often it comes.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(markups.Markup(QStringLiteral("0.png"), there, blocked), QString());
}

TEST(Avatars, CatalogueLinksTakeDigitsOnly) {
  // A catalogue link must be "av:" followed by digits only, not zero, and ".png" is added; a
  // display link must name a valid avatar.
  EXPECT_EQ(AvatarOfCatalogueLink(u"av:42"), QStringLiteral("42.png"));
  for (const char16_t *bad :
       {u"av:", u"av:0", u"av:4x", u"av:../1", u"av:1.png", u"av:-1", u"avx:1", u"av:1 2"})
    EXPECT_EQ(AvatarOfCatalogueLink(bad), std::nullopt) << QString::fromUtf16(bad).toStdString();
  EXPECT_EQ(AvatarOfDisplayLink(u"aban:9.png"), QStringLiteral("9.png"));
  EXPECT_EQ(AvatarOfDisplayLink(u"aban:javascript:x"), std::nullopt);
}

TEST(Avatars, CatalogueViewLoadsOnlyTheWebServer) {
  const QString host = QStringLiteral("127.0.0.1");
  struct Case {
    const char *url;
    bool allowed;
  } cases[] = {
      {"about:blank", true},
      {"http://127.0.0.1:8080/avatars/sindex/1/tok", true},
      {"https://127.0.0.1/x", true},
      {"http://kivora.evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://127.0.0.1/", false},
  };
  // Only about:blank, and http or https to the given host, are allowed; a host that merely begins
  // with that address is refused.
  for (const Case &c : cases)
    EXPECT_EQ(CatalogueMayLoad(QUrl(QString::fromUtf8(c.url)), host), c.allowed) << c.url;
  // The token is percent-encoded as one path segment, so "/" becomes %2F.
  EXPECT_EQ(AvatarCatalogueAddress(QStringLiteral("http://w"), QStringLiteral("a/b"), true),
            QStringLiteral("http://w/avatars/sindex/1/a%2Fb/1"));
}

} // namespace
