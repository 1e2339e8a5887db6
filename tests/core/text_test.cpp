/*
 * Checks, from tables of input and expected result, how ToWide turns Windows-1252 bytes into
 * UTF-16 and which strings IsAllDigits accepts.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Text, ToWideConvertsWindows1252) {
  // The last row passes explicit lengths because a plain literal would end at the embedded null
  // and leave only "a" to convert.
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"", u""},
      {"plain ASCII", u"plain ASCII"},
      {"\x80", u"\u20AC"},
      {"caf\xE9", u"caf\u00E9"},
      {"\x93quoted\x94", u"\u201Cquoted\u201D"},
      {"\x9F\xFF", u"\u0178\u00FF"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned bytes
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [narrow, wide] : cases) EXPECT_EQ(ToWide(narrow), wide);
}

TEST(Text, IsAllDigits) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false}, {"0042", true}, {"12a", false}, {"7", true}, {"-1", false}, {" 1", false}, {"1.0", false}};
  for (const auto& [text, digits] : cases) EXPECT_EQ(IsAllDigits(text), digits) << text;
}

}  // namespace
