// The members' display pictures page as text: picture addresses in the web
// server's form encoding of the 8-bit name, names escaped in every attribute
// and text, and the picture links read back strictly.

#include "rooms/UDisplayPictures.h"

#include <gtest/gtest.h>

namespace {

// A blank as "+"; "#", "%", "*", "<", ">" and every byte from 128 of the
// Windows-1252 name as "%" and two hexadecimal digits; every other byte as it
// is.
TEST(DisplayPictures, AddressesFormEncodeTheEightBitName) {
  struct Case {
    QString name;
    const char *address;
  } cases[] = {
      {"bob", "http://w/view-pic-visual?username=bob"},
      {"a b&c=d?e/f#g%h*", "http://w/view-pic-visual?username=a+b&c=d?e/f%23g%25h%2A"},
      {"q\"'<>", "http://w/view-pic-visual?username=q\"'%3C%3E"},
      {QString::fromUtf8("Jos\xC3\xA9"), "http://w/view-pic-visual?username=Jos%E9"},
      {QString::fromUtf8("\xE2\x82\xAC"), "http://w/view-pic-visual?username=%80"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DisplayPictureAddress(QStringLiteral("http://w"), c.name),
              QString::fromLatin1(c.address));
}

TEST(DisplayPictures, PageEscapesNamesAndCutsLongCaptions) {
  const QString hostile = QStringLiteral("x\" onerror=\"alert(1)<b>&'");
  const QString longName = QString(70, u'n');
  const QString page = DisplayPicturesPage(QStringLiteral("http://w"), QStringLiteral("R<script>"),
                                           {hostile, longName});
  EXPECT_FALSE(page.contains(hostile));
  EXPECT_FALSE(page.contains(QLatin1String("R<script>")));
  EXPECT_FALSE(page.contains(QLatin1String("onerror=\"alert")));
  EXPECT_TRUE(
      page.contains(QLatin1String("href=\"apm:ux%22%20onerror%3D%22alert%281%29%3Cb%3E%26%27\"")))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QLatin1String("<B>nnnnnnnn&#46;&#46;</B>")));
  EXPECT_TRUE(page.contains(QLatin1String("sm=\"1\"")));
  EXPECT_TRUE(page.contains(QLatin1String("username=0")));
  // The quote the address keeps is escaped in the attribute.
  EXPECT_TRUE(page.contains(QLatin1String("username&#61;x&#34;&#43;onerror&#61;&#34;alert")))
      << page.toStdString();
}

TEST(DisplayPictures, PictureLinksReadStrictly) {
  EXPECT_EQ(NameOfPictureLink(QStringLiteral("apm:ua%20b%26c")), QStringLiteral("a b&c"));
  EXPECT_EQ(NameOfPictureLink(QStringLiteral("apm:uJos%C3%A9")), QString::fromUtf8("Jos\xC3\xA9"));
  for (const char *bad : {"apm:u", "apm:x", "apm:ua%0Ab", "apm:u%FF%FE", "user:abob"})
    EXPECT_EQ(NameOfPictureLink(QString::fromLatin1(bad)), std::nullopt) << bad;
}

} // namespace
