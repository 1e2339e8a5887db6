// Changes of line-oriented text: blocks as the skeleton, motion and scene
// formats write them, and the random pick reaching the changes that matter
// to their readers (a block gone or doubled, a line's values cut, a count
// at an edge).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/support/line_mutations.h"
#include "tests/fuzz/support/some_seed_makes.h"

namespace {

// Returns the text of each block in the order FindLineBlocks reports them, so the tests can
// compare readable strings instead of line indexes.
std::vector<std::string> BlockTexts(const std::string& text) {
  const std::vector<fuzz::TextSpan> lines = fuzz::LineSpans(text);
  std::vector<std::string> blocks;
  for (const fuzz::LineBlock& block : fuzz::FindLineBlocks(text, lines)) {
    const fuzz::TextSpan span = fuzz::LinesSpan(text, lines, block.first, block.last);
    blocks.push_back(text.substr(span.begin, span.end - span.begin));
  }
  return blocks;
}

TEST(LineMutations, BlocksOpenAtBracesOrBeginAndTakeTheHeaderOfALoneBrace) {
  // Inner blocks come before the ones around them. A brace alone on its line takes the line above
  // as its header, but begin does not, so ":bonedata" stays outside its block. END closes begin
  // whatever the case, and a stray closing brace or an unclosed opening one gives no block.
  const struct {
    std::string text;
    std::vector<std::string> blocks;
  } cases[] = {
      {"ROOT hip\n{\n  JOINT leg\n  {\n  }\n}\nMOTION\n", {"  JOINT leg\n  {\n  }\n", "ROOT hip\n{\n  JOINT leg\n  {\n  }\n}\n"}},
      {":bonedata\n  begin\n    id 1\n  END\r\n", {"  begin\n    id 1\n  END\r\n"}},
      {"Objects:  {\n\tModel: \"a\" {\n\t}\n}", {"\tModel: \"a\" {\n\t}\n", "Objects:  {\n\tModel: \"a\" {\n\t}\n}"}},
      {"}\n{\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockTexts(c.text), c.blocks) << c.text;
}

TEST(LineMutations, RandomPicksReachTheChangesReadersTripOn) {
  const std::string bvh =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n  End Site\n  {\n"
      "    OFFSET 0 1 0\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.5\n1 2 3\n4 5 6\n";
  // None of these fragments occurs in the source text, so a match proves a change. Cutting or
  // lengthening the CHANNELS line leaves its count of 3 beside one or four names, and 2147483648
  // is one more than a signed 32-bit integer can hold.
  const struct {
    std::string what, expected;
  } wanted[] = {
      {"block dropped", "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n}\n"},
      {"block repeated", "  End Site\n  {\n    OFFSET 0 1 0\n  }\n  End Site\n  {\n"},
      {"values emptied", "\n  CHANNELS\n"},
      {"values cut", "\n  CHANNELS 3 Xrotation\n"},
      {"values lengthened", "\n  CHANNELS 3 Xrotation Yrotation Zrotation Zrotation\n"},
      {"count set", "\nFrames: 0\n"},
      {"count past any", "\nFrames: 2147483648\n"},
      {"line dropped", "Frame Time: 0.5\n4 5 6\n"},
      {"line repeated", "1 2 3\n1 2 3\n"},
      {"lines swapped", "Frame Time: 0.5\nFrames: 2\n"},
  };
  for (const auto& w : wanted) {
    EXPECT_TRUE(fuzz_test::SomeSeedMakesTextWith(fuzz::MutateLineStructure, bvh, w.expected)) << w.what;
  }
}

TEST(LineMutations, CrossingInsertsOrReplacesWholeLines) {
  for (uint32_t seed = 0; seed < 200; ++seed) {
    fuzz::MutationRandom random(seed);
    // The second text has no final line end, so a "y" taken from it needs one added, or it would
    // run into the next line as "ya".
    const std::optional<std::string> crossed = fuzz::CrossLines("a\nb\n", "x\ny", random);
    ASSERT_TRUE(crossed);
    EXPECT_EQ(crossed->back(), '\n') << *crossed;
    // These spans exclude the line end, so each must equal one source line exactly; a joined, cut
    // or empty line fails.
    for (const fuzz::TextSpan& line : fuzz::LineSpans(*crossed)) {
      const std::string text = crossed->substr(line.begin, line.end - line.begin);
      EXPECT_TRUE(text == "a" || text == "b" || text == "x" || text == "y") << *crossed;
    }
  }
}

}  // namespace
