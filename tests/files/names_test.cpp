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

TEST(OfferedSize, DecimalFromZeroThatFits64Bits) {
  const struct {
    QString text;
    std::optional<std::int64_t> size;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"2147483648", 2147483648LL},
      {"5000000000", 5000000000LL},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5x", std::nullopt},
      {"", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParseOfferedSize(c.text), c.size) << c.text.toStdString();
}

} // namespace
