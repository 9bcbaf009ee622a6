#include "markup/UMarkup.h"

#include <gtest/gtest.h>

// The case-insensitive search of the markup's tag texts: ASCII letters match
// either case, every other character only itself.
TEST(MarkupSearch, IndexOfNoCase) {
  struct Case {
    QString text;
    QString needle;
    qsizetype from;
    qsizetype found;
  } cases[] = {
      {"xxHTTP://a", "http://", 0, 2},
      {"http://", "http://", 1, -1},
      {"ab<URL>c<url>", "<url>", 0, 2},
      {"ab<URL>c<url>", "<url>", 3, 8},
      {"wwW.x www.", "www.", 1, 6},
      {"ww.", "www.", 0, -1},
      {"aaa", "aa", 1, 1},
      {"aaA", "AA", 2, -1},
      {"a.b.", ".", 2, 3},
      {QString(QChar(0x212A)) + ".k.", "k.", 0, 2}, // the Kelvin sign is not a "k"
      {QString(QChar(0xC4)) + "<fade>", "<FADE>", 0, 1},
      {"ab.", "b.", -5, 1},
      {"x", "", 1, 1},
      {"x", "", 2, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IndexOfNoCase(c.text, c.needle, c.from), c.found)
        << c.text.toStdString() << " / " << c.needle.toStdString() << " from " << c.from;
}
