/*
 * Pins how a lenient JSON value type reads, stores and writes data. A value carries a type tag, 0
 * for an object, 1 for an array, 2 for a scalar and 3 for null, and ToString() writes the part
 * that the tag selects. Scalars keep their source text, quotes included, and are converted only
 * when Get<T>() asks for a type, so malformed values survive a rewrite and read as zero or false.
 * Many tests therefore compare the written text, which is compact and has its keys sorted.
 */
#include "core/json_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the round-trip table: the input, the tag it must parse to and the exact text it must
// be written as.
struct RoundTripCase {
  const char* name;
  std::string input;
  int type;
  std::string written;
};

// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class JsonReadWrite : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(JsonReadWrite, ParsesToTypeAndWritesCompactText) {
  const RoundTripCase& c = GetParam();
  JsonParser value(c.input);
  EXPECT_EQ(value.type, c.type);
  EXPECT_EQ(value.ToString(), c.written);
  // What was written reads back as the same value (an empty text reads as {}).
  if (!c.written.empty()) {
    EXPECT_EQ(JsonParser(value.ToString()).ToString(), c.written);
  }
}

// Rows fix the leniency in detail. In "[1,]}" the comma with nothing after it yields an empty
// value, written as {}, and the brace after the closed array is ignored. In "1 2" the space
// outside a string is dropped, giving 12. The names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReadWrite,
    ::testing::Values(
        RoundTripCase{"EmptyText", "", 0, "{}"},
        RoundTripCase{"EmptyArray", "[]", 1, "[]"},
        RoundTripCase{"EmptyObject", "{}", 0, "{}"},
        RoundTripCase{"SpacedEmptyArray", "[ ]", 1, "[]"},
        RoundTripCase{"MembersInKeyOrder", R"({"b":"x","a":2})", 0, R"({"a":2,"b":"x"})"},
        RoundTripCase{"FirstDuplicateWins", R"({"a":1,"a":2})", 0, R"({"a":1})"},
        RoundTripCase{"SpaceInsideNumber", "1 2", 2, "12"},
        RoundTripCase{"OnlyComment", "// nothing here\n", 0, "{}"},
        RoundTripCase{"StrayClosingBrackets", "[1,]}", 1, "[1,{}]"},
        RoundTripCase{"SlashInsideString", R"({"url":"http://a/b"})", 0, R"({"url":"http://a/b"})"},
        RoundTripCase{"SpacesInArray", "[1, 2 ,3 ]", 1, "[1,2,3]"},
        RoundTripCase{"SpacedEmptyArrayMember", R"({"a":[ ],"b":1})", 0, R"({"a":[],"b":1})"},
        RoundTripCase{"MissingClosingBrace", R"({"a":1)", 0, R"({"a":1})"},
        RoundTripCase{"MissingClosingBracket", "[1,2", 1, "[1,2]"},
        RoundTripCase{"MissingColonDropsMember", R"({"a" 1,"b":2})", 0, R"({"b":2})"},
        RoundTripCase{"ColonWithoutKeyUsesEmptyKey", "{:5}", 0, R"({"":5})"},
        RoundTripCase{"WordsAreScalars", R"({"n":null,"t":true,"w":fast})", 0, R"({"n":null,"t":true,"w":fast})"},
        RoundTripCase{"Nested", R"({"o":{"x":[1,{"y":"z"}],"e":{}}})", 0, R"({"o":{"e":{},"x":[1,{"y":"z"}]}})"},
        RoundTripCase{"SpacesInsideStringsKept", R"({"k":" a  b "})", 0, R"({"k":" a  b "})"},
        RoundTripCase{"EscapesKept", R"({"q":"say \"hi\" \\"})", 0, R"({"q":"say \"hi\" \\"})"},
        RoundTripCase{"TextAfterFirstValueIgnored", "[1] [2]", 1, "[1]"},
        // A string cut off by the end of the text is closed, so the written
        // text reads back as the same value instead of swallowing a bracket.
        RoundTripCase{"UnterminatedStringInArray", R"(["abc)", 1, R"(["abc"])"},
        RoundTripCase{"UnterminatedStringMember", R"({"k":"v)", 0, R"({"k":"v"})"},
        RoundTripCase{"UnterminatedStringAfterBackslash", R"(["a\)", 1, R"(["a\\"])"},
        RoundTripCase{"UnterminatedScalar", R"("abc)", 2, R"("abc")"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(JsonParser, CommentsAndLayoutDoNotChangeTheValue) {
  const std::string pretty =
      "// settings\n"
      "{\n"
      "  \"width\" : 800, // pixels\n"
      "  // a comment line between members\n"
      "  \"names\" : [ \"a b\",\n"
      "               \"c\" ],\n"
      "  \"nested\" : { \"on\" : true }\n"
      "}\n"
      "// trailing comment\n";
  const std::string compact = R"({"names":["a b","c"],"nested":{"on":true},"width":800})";
  // The space in "a b" survives while the layout around it goes, so white space may only be
  // dropped outside strings.
  EXPECT_EQ(JsonParser(pretty).ToString(), compact);
  EXPECT_EQ(JsonParser(compact).ToString(), compact);
}

TEST(JsonParser, StructureOfParsedValue) {
  JsonParser value(R"({"list":[10,"x",{"k":1}],"word":"text","num":12.5})");
  // Keys come back sorted, not in the order of the text, where "word" stands before "num".
  EXPECT_EQ(value.GetKeys(), (std::vector<std::string>{"list", "num", "word"}));
  EXPECT_TRUE(value.HasMember("num"));
  EXPECT_FALSE(value.HasMember("absent"));

  JsonParser list = value.Get("list");
  ASSERT_EQ(list.type, 1);
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.At(0).text, "10");
  // The text of a string element still has its quotes, which is what tells "10" from 10 when it is
  // written again; Unquote removes them.
  EXPECT_EQ(list.At(1).text, "\"x\"");
  EXPECT_EQ(list.At(2).Get("k").Get<int>(), 1);
  EXPECT_EQ(list.GetArray().size(), 3u);
  EXPECT_EQ(JsonParser::Unquote(value.Get("word").text), "text");
  EXPECT_DOUBLE_EQ(value.Get("num").Get<double>(), 12.5);
  // Asking a scalar for its elements gives an empty list and does not throw, so callers can loop
  // over a value of the wrong type.
  EXPECT_TRUE(value.Get("word").GetArray().empty());
}

TEST(JsonParser, AtOutsideElementsThrows) {
  JsonParser list("[1,2]");
  EXPECT_THROW(list.At(2), std::out_of_range);
  EXPECT_THROW(list.At(-1), std::out_of_range);
  // A default value is an object without elements, so even index 0 is outside.
  EXPECT_THROW(JsonParser().At(0), std::out_of_range);
}

TEST(JsonParser, MissingKeysAndFilesReadAsZeroFalseEmpty) {
  JsonParser config(R"({"present":5})");
  // Looking up an absent key gives an empty object, which each typed read below turns into zero,
  // false or an empty text. Callers that must tell absent from zero need HasMember.
  JsonParser missing = config.Get("absent");
  EXPECT_EQ(missing.type, 0);
  EXPECT_EQ(missing.Get<int>(), 0);
  EXPECT_FALSE(missing.Get<bool>());
  EXPECT_EQ(missing.Get<double>(), 0.0);
  EXPECT_EQ(JsonParser::Unquote(missing.text), "");
  EXPECT_EQ(config.Get<int>("absent"), 0);
  // A member of a non-object is missing too.
  EXPECT_EQ(JsonParser("[1]").Get("present").ToString(), "{}");

  // The parent folder does not exist either, so opening fails and the parser gets a stream in a
  // failed state.
  std::ifstream noFile(std::filesystem::temp_directory_path() / "no-such-dir-json" / "game.json");
  JsonParser fromMissingFile(noFile);
  EXPECT_EQ(fromMissingFile.type, 0);
  EXPECT_EQ(fromMissingFile.ToString(), "{}");
}

TEST(JsonParser, ReadsEverythingLeftInAStream) {
  std::istringstream in("{\"a\":\n [1,\n 2]}");
  EXPECT_EQ(JsonParser(in).ToString(), R"({"a":[1,2]})");
}

struct TypedReadCase {
  std::string text;
  int asInt;
  unsigned asUnsigned;
  double asDouble;
  bool asBool;
};

TEST(JsonParser, TypedReadsOfScalarText) {
  // Numbers are read as far as they make sense: "12abc" gives 12, and "1.5e+06" read as an int
  // stops at the dot and gives 1. Booleans accept only the lower-case word true, with or without
  // quotes, so "1" and "True" are false.
  const std::vector<TypedReadCase> cases = {
      {"7", 7, 7u, 7.0, false},
      {"\"7\"", 7, 7u, 7.0, false},  // quotes are removed first
      {"3.7", 3, 3u, 3.7, false},
      {"12abc", 12, 12u, 12.0, false},
      {"1.5e+06", 1, 1u, 1.5e6, false},
      {"true", 0, 0u, 0.0, true},
      {"\"true\"", 0, 0u, 0.0, true},
      {"1", 1, 1u, 1.0, false},  // booleans read only as words
      {"True", 0, 0u, 0.0, false},
      {"tru", 0, 0u, 0.0, false},
      {"fast", 0, 0u, 0.0, false},
      {"", 0, 0u, 0.0, false},
  };
  for (const auto& c : cases) {
    // The text is set directly instead of being parsed, so that the typed reads see exactly these
    // characters, the empty text included.
    JsonParser value(2);
    value.text = c.text;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value.Get<int>(), c.asInt);
    EXPECT_EQ(value.Get<unsigned>(), c.asUnsigned);
    EXPECT_DOUBLE_EQ(value.Get<double>(), c.asDouble);
    EXPECT_EQ(value.Get<bool>(), c.asBool);
  }
  // Kept out of the table, whose rows would also demand an unsigned reading of -4.
  JsonParser negative(2);
  negative.text = "-4";
  EXPECT_EQ(negative.Get<int>(), -4);
  EXPECT_EQ(negative.Get<float>(), -4.0f);
}

// Floating-point values are written with the stream default of six significant digits, so
// 1234567.0 becomes 1.23457e+06 and loses its last digit. A large double can also turn into
// exponent form, which a later Get<int>() cuts short: 1.5e+06 reads as 1.
TEST(JsonParser, TypedWritesUseStreamFormatting) {
  JsonParser value;
  value.Set<bool>("flag", true);
  value.Set<double>("big", 1500000.0);
  value.Set<float>("tenth", 0.1f);
  value.Set<float>("tiny", 1e-7f);
  value.Set<int>("count", -3);
  value.Set<unsigned>("id", 4000000000u);
  value.Set<double>("seven", 1234567.0);
  EXPECT_EQ(value.ToString(),
            R"({"big":1.5e+06,"count":-3,"flag":true,"id":4000000000,"seven":1.23457e+06,"tenth":0.1,"tiny":1e-07})");

  JsonParser list(1);
  list.Append(JsonParser());
  list.Append(JsonParser());
  list.Append(JsonParser());
  // SetAt replaces elements that exist and does not extend the list, which is why three were
  // appended first and index 3 throws.
  list.SetAt<bool>(0, true);
  list.SetAt<double>(1, 0.5);
  // The largest 64-bit value would lose digits if the write went through a double.
  list.SetAt<unsigned long long>(2, 18446744073709551615ull);
  EXPECT_EQ(list.ToString(), "[1,0.5,18446744073709551615]");
  EXPECT_THROW(list.SetAt<bool>(3, true), std::out_of_range);
}

TEST(JsonParser, StoredValuesAreIndependentCopies) {
  JsonParser inner(R"({"x":1})");
  JsonParser outer;
  outer.Set<JsonParser>("in", inner);
  // The argument must be copied before outer changes; otherwise the stored value would already
  // contain "self".
  outer.Set("self", outer);  // storing a value into itself stores its old text
  // Changed after it was stored, so "in" must still show 1, while the list below receives the new
  // 2.
  inner.Set<int>("x", 2);
  EXPECT_EQ(outer.ToString(), R"({"in":{"x":1},"self":{"in":{"x":1}}})");

  JsonParser list(1);
  list.Append(inner);
  list.Append(list);
  EXPECT_EQ(list.ToString(), R"([{"x":2},[{"x":2}]])");
}

TEST(JsonParser, CopyKeepsOnlyThePartTheTagSelects) {
  JsonParser mixed(R"({"a":1})");
  // Fills all three parts of a value whose tag is 0, a state that parsing does not produce, to
  // make the difference between the two kinds of copy visible.
  mixed.elements.push_back(JsonParser("2"));
  mixed.text = "t";

  // Copy construction takes only the members here, because the tag says object; assignment further
  // down keeps all three parts.
  JsonParser copied(mixed);
  EXPECT_EQ(copied.members.size(), 1u);
  EXPECT_TRUE(copied.elements.empty());
  EXPECT_TRUE(copied.text.empty());

  JsonParser assigned;
  assigned = mixed;
  EXPECT_EQ(assigned.members.size(), 1u);
  EXPECT_EQ(assigned.elements.size(), 1u);
  EXPECT_EQ(assigned.text, "t");

  // Members stay in place when the tag moves to array, but writing now follows the tag and shows
  // the single element 2.
  assigned.SetType(1);  // the tag alone changes
  EXPECT_EQ(assigned.members.size(), 1u);
  EXPECT_EQ(assigned.ToString(), "[2]");

  JsonParser tree(R"({"a":{"b":[1,2]}})");
  // The source lies inside the target, so clearing the target's members before the copy is
  // complete would destroy what is being assigned.
  tree = tree.members.at("a");  // assigning a part of itself
  EXPECT_EQ(tree.ToString(), R"({"b":[1,2]})");
}

TEST(JsonParser, NullWritesAsNull) {
  JsonParser value;
  // The null tag cannot be confused with an absent member: the key is still written, with the word
  // null.
  value.members.emplace("gone", JsonParser(3));
  JsonParser list(1);
  list.elements.push_back(JsonParser(3));
  EXPECT_EQ(value.ToString(), R"({"gone":null})");
  EXPECT_EQ(list.ToString(), "[null]");
}

TEST(JsonParser, UnquoteAndQuote) {
  // Either quote may be missing, and a lone quote gives an empty text. Only an escaped quote and
  // an escaped backslash are resolved.
  const std::vector<std::pair<std::string, std::string>> unquoted = {
      {"", ""},   {"\"", ""},        {"\"\"", ""},   {"\"abc\"", "abc"}, {"abc", "abc"},
      {"\"abc", "abc"}, {"abc\"", "abc"}, {"5", "5"}, {R"("a\"b")", "a\"b"}, {R"("a\\b")", "a\\b"},
      {R"("C:\dir")", R"(C:\dir)"},  // a backslash before anything else stays
  };
  for (const auto& [in, out] : unquoted) EXPECT_EQ(JsonParser::Unquote(in), out) << in;
  EXPECT_EQ(JsonParser::Quote("x"), "\"x\"");
  EXPECT_EQ(JsonParser::Quote(R"(a"b\c)"), R"("a\"b\\c")");
}

// Strings, keys and array elements survive writing and reading back,
// whatever characters they hold.
TEST(JsonParser, AnyTextSurvivesARoundTrip) {
  const std::vector<std::string> texts = {
      "",       "plain",      "with \"quotes\"", "back\\slash", "ends with backslash\\", "\\\"",
      "\"",     "//not a comment", "{[,:]}",   "line\nbreak\ttab", "  spaced  ", "caf\xc3\xa9",
  };
  for (const auto& s : texts) {
    SCOPED_TRACE(s);
    JsonParser value;
    value.SetString("k", s);
    // The same text serves as a key as well. One equal to "k" or "list" would collide with the
    // other members set here, so such texts do not belong in the table.
    value.SetString(s, "v");
    JsonParser list(1);
    // Appending a string stores it as a string and does not parse it, so "{[,:]}" must come back
    // as text and not as an object.
    list.Append(s);
    value.Set("list", list);

    JsonParser back(value.ToString());
    EXPECT_EQ(JsonParser::Unquote(back.Get("k").text), s);
    EXPECT_TRUE(back.HasMember(s));
    EXPECT_EQ(JsonParser::Unquote(back.Get(s).text), "v");
    EXPECT_EQ(JsonParser::Unquote(back.Get("list").At(0).text), s);
    EXPECT_EQ(back.ToString(), value.ToString());
  }
}

// The configuration file of the game: odd values are kept as they were read,
// and the key bindings are rebuilt from the action-to-key map as objects
// with "action" and "key".
TEST(JsonParser, ConfigurationKeepsOddValuesAndRewritesBindings) {
  // Both bindings name action 1, and one key is a quoted number; the parser keeps them as they are
  // and only sorts the keys inside each object.
  JsonParser config(
      R"({"keyBindings":[{"key":87,"action":1},{"key":"38","action":1}],"profile":"True","timeScale":"fast"})");
  EXPECT_EQ(config.ToString(),
            R"({"keyBindings":[{"action":1,"key":87},{"action":1,"key":"38"}],"profile":"True","timeScale":"fast"})");

  // The map holds one key per action, so the later binding wins: 87 is stored first and then
  // overwritten by 38, read from the quoted text.
  std::map<int, int> keyBindings;
  for (const JsonParser& binding : config.Get("keyBindings").GetArray())
    keyBindings[binding.Get("action").Get<int>()] = binding.Get("key").Get<int>();
  EXPECT_EQ(keyBindings, (std::map<int, int>{{1, 38}}));
  EXPECT_FALSE(config.Get("profile").Get<bool>());
  EXPECT_EQ(config.Get("timeScale").Get<double>(), 0.0);

  JsonParser bindings(1);
  for (const auto& [action, key] : keyBindings) {
    JsonParser binding;
    binding.Set<int>("action", action);
    binding.Set<int>("key", key);
    bindings.Append(binding);
  }
  // Replaces the old list under the same name. The duplicate is gone and the key is now a plain
  // number, while the odd profile and timeScale values are untouched.
  config.Set<JsonParser>("keyBindings", bindings);
  EXPECT_EQ(config.ToString(), R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})");
}

TEST(JsonParser, DeepNestingIsKeptWithoutExhaustingTheStack) {
  // Deep enough that a parser, writer or destructor that recursed once per bracket would risk
  // running out of stack.
  const int depth = 20000;
  std::string text = std::string(depth, '[') + "1" + std::string(depth, ']');
  JsonParser value(text);
  EXPECT_EQ(value.type, 1);
  EXPECT_EQ(value.ToString(), text);
  std::string objects;
  // Objects get their own run, since members are stored apart from elements; each level opens with
  // a key and is closed by one brace at the end.
  for (int i = 0; i < depth; ++i) objects += "{\"a\":";
  objects += "2" + std::string(depth, '}');
  EXPECT_EQ(JsonParser(objects).ToString(), objects);
  // Missing closing brackets are supplied, also inside the part kept as
  // text past the depth limit, so the written text reads back the same.
  EXPECT_EQ(JsonParser(std::string(depth, '[') + "1").ToString(), text);
}

}  // namespace
