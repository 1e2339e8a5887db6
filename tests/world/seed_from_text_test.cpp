/*
 * Checks that a text's seed is the sum of its bytes as signed values, whatever their order, kept
 * in 32 bits.
 */
#include "world/seed_from_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(SeedFromText, SumsTheBytesAsSignedValues) {
  struct Case {
    std::string text;
    std::int32_t seed;
  };
  // "\xE9" is 233 - 256 = -23, and "\x80\x7F" is -128 + 127 = -1.
  const Case cases[] = {
      {"", 0}, {"abc", 294}, {"\xE9", -23}, {"\x80\x7F", -1}, {std::string(3, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SeedFromText(c.text), c.seed) << c.text;
  EXPECT_EQ(SeedFromString("ab"), SeedFromString("ba"));
}

TEST(SeedFromText, WrapsInThirtyTwoBits) {
  // 16,909,321 bytes of 127 sum to 2^31 + 119, which wraps to -2^31 + 119.
  const std::string text(16'909'321, '\x7F');
  EXPECT_EQ(SeedFromText(text), -2147483648LL + 119);
}
