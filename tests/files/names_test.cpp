/*
 * Checks that SafeReceivedName keeps only the part after the last slash or backslash, and refuses
 * dot names, trailing separators, empty names and control characters. Accented letters and symbols
 * pass unchanged.
 */
#include "files/UFileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceivedName, KeepsOnlyASafeLastComponent) {
  const struct {
    QString offered;
    QString saved; // empty: refused
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\win.ini", "win.ini"},
      {"a/b\\c.txt", "c.txt"},
      {"..", ""},
      {".", ""},
      {"dir/..", ""},
      {"dir/", ""},
      {"", ""},
      {"bad\nname.txt", ""},
      {"tab\tname", ""},
      {QString(QChar(0x81)) + "x", ""},
      {"caf\u00e9 \u20ac.txt", "caf\u00e9 \u20ac.txt"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SafeReceivedName(c.offered), c.saved) << c.offered.toStdString();
}

} // namespace
