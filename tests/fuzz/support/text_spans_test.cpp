// Words, numbers and lines of a text, and the list edits the mutators
// share: each keeps the rest of the text byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/support/text_spans.h"

namespace {

// Turns the byte ranges the span finders return back into strings, so that expectations read as
// text instead of offsets; a span holds its begin but not its end. The edits are then fed spans
// from WordSpans, and the random edit runs under fixed seeds, held only to what each pick must
// keep.
std::vector<std::string> SpanTexts(std::string_view text, const std::vector<fuzz::TextSpan>& spans) {
  std::vector<std::string> texts;
  for (const fuzz::TextSpan& span : spans) texts.emplace_back(text.substr(span.begin, span.end - span.begin));
  return texts;
}

TEST(TextSpans, WordsSplitAtBlanksAndCommasInsideTheSpan) {
  const std::string text = "<p> 0 1,\t2\r\n3 </p>";
  EXPECT_EQ(SpanTexts(text, fuzz::WordSpans(text, {3, text.size() - 4})),
            (std::vector<std::string>{"0", "1", "2", "3"}));
}

// Sign, dot and exponent count only together with digits: "-1.5e+3" is one number, "e5" gives just
// 5, and a lone "-" or "." gives nothing. A slash parts numbers, so "-4//5" gives -4 and 5.
TEST(TextSpans, NumbersAreFoundInsideWords) {
  const struct {
    std::string text;
    std::vector<std::string> numbers;
  } cases[] = {
      {"f 1/2/3 -4//5", {"1", "2", "3", "-4", "5"}},
      {"v -1.5e+3 .25 7. e5", {"-1.5e+3", ".25", "7.", "5"}},
      {"Frames: 12\r", {"12"}},
      {"no digits - . e", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpanTexts(c.text, fuzz::NumberSpans(c.text, {0, c.text.size()})), c.numbers) << c.text;
}

TEST(TextSpans, LinesKeepTheirCarriageReturnAndALastLineWithoutEnd) {
  const std::string text = "a\r\n\nb";
  EXPECT_EQ(SpanTexts(text, fuzz::LineSpans(text)), (std::vector<std::string>{"a\r", "", "b"}));
  EXPECT_TRUE(fuzz::LineSpans("").empty());
}

TEST(TextSpans, DroppedAndRepeatedWordsLeaveTheRestAsItWas) {
  const std::string text = "<p>0 1,2 3</p>";
  const std::vector<fuzz::TextSpan> words = fuzz::WordSpans(text, {3, 10});
  // Dropping the 1 takes the comma after it, dropping the last two words takes the comma before
  // them, so no separator is left dangling. A copy is set off by a blank, and the comma before the
  // 2 stays.
  const struct {
    bool repeat;
    size_t first, count;
    std::string expected;
  } cases[] = {
      {false, 0, 4, "<p></p>"},       {false, 0, 1, "<p>1,2 3</p>"},   {false, 1, 1, "<p>0 2 3</p>"},
      {false, 2, 2, "<p>0 1</p>"},    {true, 3, 1, "<p>0 1,2 3 3</p>"}, {true, 0, 2, "<p>0 1 0 1,2 3</p>"},
  };
  for (const auto& c : cases) {
    const std::string changed = c.repeat ? fuzz::RepeatWords(text, words, c.first, c.count)
                                         : fuzz::DropWords(text, words, c.first, c.count);
    EXPECT_EQ(changed, c.expected) << c.repeat << " " << c.first << " " << c.count;
  }
}

TEST(TextSpans, AListKeepsItsLeadingWordsAndAnEmptyOneGetsAValue) {
  for (uint32_t seed = 0; seed < 200; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::string text = "f 1 2 3";
    const std::optional<std::string> changed = fuzz::MutateWordList(text, {0, text.size()}, 1, random);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->substr(0, 1), "f") << *changed;
  }
  fuzz::MutationRandom random(1);
  // The span {3, 3} is empty and lies between the two tags, so the new value lands there, after a
  // blank.
  const std::optional<std::string> filled = fuzz::MutateWordList("<p></p>", {3, 3}, 0, random);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->substr(0, 4), "<p> ");
}

TEST(TextSpans, TextIsTellingFromBinary) {
  EXPECT_TRUE(fuzz::LooksLikeText("v 1 2 3\r\n\tf 1 2 3\n"));
  EXPECT_TRUE(fuzz::LooksLikeText(""));
  // The length is passed because a string built from the bare literal would end at its first null
  // byte.
  EXPECT_FALSE(fuzz::LooksLikeText(std::string("Binary\0\0\0\x1a\0\x03", 12)));
}

}  // namespace
