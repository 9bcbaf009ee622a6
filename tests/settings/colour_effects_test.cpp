// The chunky alternate colouring of a post body.

#include "markup/CSmileys.h"
#include "settings/UColourEffects.h"

#include <gtest/gtest.h>

namespace {

QString E(const char *colour) {
  return QStringLiteral("\x1b[") + QLatin1String(colour) + QStringLiteral("m");
}

TEST(ColourEffects, ColourListOfCommaText) {
  EXPECT_EQ(ColourListOf(QStringLiteral("#FF0000,#00FF00,")),
            (QStringList{QStringLiteral("#FF0000"), QStringLiteral("#00FF00")}));
  EXPECT_TRUE(ColourListOf(QString()).isEmpty());
}

TEST(ColourEffects, ChunkyColour) {
  TSmileys smileys;
  smileys.SetMaxLength(3);
  smileys.AddSmiley(QStringLiteral(":)"), QStringLiteral("smile.bmp"), false);
  smileys.AddSmiley(QStringLiteral(":-)"), QStringLiteral("smile.bmp"), false);
  const QString two = QStringLiteral("#111111,#222222");
  const QString three = QStringLiteral("#111111,#222222,#333333");
  const struct {
    const char *what;
    const char *text;
    QString colours;
    QString expected;
  } cases[] = {
      {"no colours: unchanged", "abc http://x.org", QString(), QStringLiteral("abc http://x.org")},
      {"one colour: one escape in front", "abcdef", QStringLiteral("#111111"),
       E("#111111") + QStringLiteral("abcdef")},
      {"shorter than the colours: one escape", "ab", three, E("#111111") + QStringLiteral("ab")},
      {"two colours over ten letters: four, then six", "abcdefghij", two,
       E("#111111") + QStringLiteral("abcd") + E("#222222") + QStringLiteral("efghij")},
      {"three colours over nine letters: three, four, two", "abcdefghi", three,
       E("#111111") + QStringLiteral("abc") + E("#222222") + QStringLiteral("defg") + E("#333333") +
           QStringLiteral("hi")},
      {"tags whole and uncounted, the address after the head uncoloured",
       "<b>abcdefghi</b> see http://x.org/a", three,
       E("#111111") + QStringLiteral("<b>abcdefg") + E("#222222") +
           QStringLiteral("hi</b> see http://x.org/a")},
      {"a smiley code is copied whole and not counted", "abc:)defgh", three,
       E("#111111") + QStringLiteral("abc:)") + E("#222222") + QStringLiteral("defg") +
           E("#333333") + QStringLiteral("h")},
      {"an address in the head is copied whole", "ab www.a.com cd http://b.c", three,
       E("#111111") + QStringLiteral("ab www.a.com c") + E("#222222") +
           QStringLiteral("d http://b.c")},
      {"the address split ignores letter case", "abcd HTTP://X.ORG", two,
       // head "abcd " (5): the second colour before character 2
       E("#111111") + QStringLiteral("a") + E("#222222") + QStringLiteral("bcd HTTP://X.ORG")},
      {"\"www.\" alone is no address", "go www. now!", two,
       E("#111111") + QStringLiteral("go ww") + E("#222222") + QStringLiteral("w. now!")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChunkyColour(QString::fromLatin1(c.text), c.colours, smileys), c.expected);
  }
}

} // namespace
