/*
 * Checks that ParseOfferedSize takes only plain decimal digits whose value fits a signed 64-bit
 * integer; signs, spaces, exponents, trailing text, empty input and one past the maximum give
 * nullopt.
 */
#include "protocol/CKivoraClient.h"

#include <gtest/gtest.h>

namespace {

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
