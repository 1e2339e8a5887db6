// Dictionary files read as the fuzzing engine reads them: a line it would
// refuse (which stops the whole run) or a token it would drop is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/support/engine_dictionary.h"

namespace {

TEST(EngineDictionary, TokensWithEscapesNamesCommentsAndBlankLines) {
  const fuzz::EngineDictionary dictionary = fuzz::ReadEngineDictionary(
      "# comment \"x\"\n\n  \"<p/>\"\nname=\"count=\\\"0\\\"\"\r\n\"0\\x0A\\\\\"  \n\t# indented comment\n");
  EXPECT_EQ(dictionary.error, "");
  EXPECT_EQ(dictionary.tokens, (std::vector<std::string>{"<p/>", "count=\"0\"", "0\n\\"}));
}

TEST(EngineDictionary, TheFirstLineTheEngineWouldRefuseOrDropIsNamed) {
  const std::string longest(fuzz::kLongestDictionaryToken, 'a');
  const struct {
    std::string text, error;
  } cases[] = {
      {"\"a\"\n\"\"\n", "line 2: \"\""},
      {"\"a\\n\"\n", "line 1: \"a\\n\""},
      {"\"a\\x0\"\n", "line 1: \"a\\x0\""},
      {"\"a\n", "line 1: \"a"},
      {"token\n", "line 1: token"},
      {"\"a\" # note\n", "line 1: \"a\" # note"},
      {"\"\x01\"\n", "line 1: \"\x01\""},
      {"\"" + longest + "\"\n\"" + longest + "a\"\n", "line 2: \"" + longest + "a\""},
  };
  for (const auto& c : cases) EXPECT_EQ(fuzz::ReadEngineDictionary(c.text).error, c.error) << c.text;
}

}  // namespace
