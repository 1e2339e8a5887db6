/*
 * Feeds literal texts to CheckJsonShape and compares the kind it returns: an object, blank or
 * broken. The table fixes which departures from strict JSON still pass as an object, such as
 * comments, trailing commas and nan, and which do not. Two further tests pin the exact wording of
 * the reported problem, and the last one checks that extreme depth ends in a verdict.
 */
#include "core/json_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = JsonShape::Kind;

TEST(JsonShape, TellsObjectsBlanksAndBrokenTextsApart) {
  struct Case {
    const char* text;
    Kind kind;
  } cases[] = {
      {"{}", Kind::Object},
      {R"({"keyBindings":[{"key":87,"action":1},{"key":"38","action":1}],"profile":"True","timeScale":"fast"})",
       Kind::Object},
      {"{\n  // the player's settings\n  \"timeScale\": 1, / short comment\n  \"maxElapsed\": 0.1\n}\n", Kind::Object},
      {R"({"a": [1, 2, ], "b": {"c": true,},})", Kind::Object},       // trailing commas
      {R"({"a": 1 2})", Kind::Object},                                // the reader drops the space
      {R"({"path": "C:\\games\\\"x\"", "url": "a/b"})", Kind::Object},  // escapes, slash in a string
      {"", Kind::Blank},
      {"  \n\t ", Kind::Blank},
      {"// nothing but a comment\n", Kind::Blank},
      {R"({"a": 1)", Kind::Broken},
      {R"({"a": "unterminated})", Kind::Broken},
      {R"({"a" 1})", Kind::Broken},
      {R"({"a": 1 "b": 2})", Kind::Broken},
      {R"({"a": })", Kind::Broken},
      {R"({a: 1})", Kind::Broken},
      {R"({"a": [1, 2})", Kind::Broken},
      {R"({"a": 1}})", Kind::Broken},
      {R"({"a": 1} trailing)", Kind::Broken},
      {"[1, 2]", Kind::Broken},
      {"42", Kind::Broken},
      {"\xEF\xBB\xBF{}", Kind::Broken},  // byte-order mark
      // Words the reader would take for 0 or false without a word.
      {R"({"profile": flase})", Kind::Broken},
      {R"({"profile": xyz})", Kind::Broken},
      {R"({"a": [1, True]})", Kind::Broken},
      {R"({"a": 0x10})", Kind::Broken},
      {R"({"a": 1.})", Kind::Broken},
      {R"({"a": 1e})", Kind::Broken},
      {R"({"a": --1})", Kind::Broken},
      // Every literal, and what the writer gives for values that are not finite.
      {R"({"a": [true, false, null, 0, -12, 3.25, 1.5e+06, 2E-3, nan, -nan, inf, -inf]})", Kind::Object},
      {R"({"a": t r u e})", Kind::Object},  // the reader drops the spaces
  };
  for (const Case& c : cases) {
    // The text doubles as the label, and EXPECT rather than ASSERT lets the rows after a failing
    // one still run.
    EXPECT_EQ(CheckJsonShape(c.text).kind, c.kind) << c.text;
  }
}

TEST(JsonShape, SaysWhereTheTextBreaks) {
  const JsonShape shape = CheckJsonShape("{\n  \"a\": 1,\n  \"b\" 2\n}");
  ASSERT_EQ(shape.kind, Kind::Broken);
  EXPECT_EQ(shape.problem, "line 3: ':' is missing after a member name");
}

TEST(JsonShape, NamesAWordThatIsNoValueAndItsLine) {
  const JsonShape shape = CheckJsonShape("{\n  \"timeScale\": 1,\n  \"profile\": flase\n}");
  ASSERT_EQ(shape.kind, Kind::Broken);
  EXPECT_EQ(shape.problem, "line 3: flase is not a value (a number, true, false, null or a quoted text)");
}

TEST(JsonShape, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The 100,000 opening brackets are matched by as many closing ones, so only the depth can make
  // this text Broken.
  const std::string deep = "{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  EXPECT_EQ(CheckJsonShape(deep).kind, Kind::Broken);
}

}  // namespace
