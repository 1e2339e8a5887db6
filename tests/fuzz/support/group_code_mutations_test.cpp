// Changes of group-code files: pairs read from padded codes and CRLF
// lines, entities from each code 0, and the random pick reaching an
// entity dropped or doubled, a count at an edge and a code changed.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/support/group_code_mutations.h"
#include "tests/fuzz/support/some_seed_makes.h"

namespace {

// Ten pairs of a code line and a value line, with codes padded to three columns and CRLF line
// ends; the tests below rely on these positions.
const std::string kDrawing =
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOLYLINE\r\n 70\r\n64\r\n 71\r\n3\r\n  0\r\nVERTEX\r\n 10\r\n1.5\r\n"
    "  0\r\nSEQEND\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

TEST(GroupCodeMutations, PairsAndEntitiesOfADrawing) {
  const std::vector<fuzz::GroupCodePair> pairs = fuzz::ReadGroupCodePairs(kDrawing);
  ASSERT_EQ(pairs.size(), 10u);
  EXPECT_EQ(pairs[3].code, 70);
  // codeText leaves out the padding, while whole takes in the padding and both line ends, so whole
  // pairs can be cut or copied without leaving remains.
  EXPECT_EQ(kDrawing.substr(pairs[3].codeText.begin, pairs[3].codeText.end - pairs[3].codeText.begin), "70");
  EXPECT_EQ(kDrawing.substr(pairs[3].whole.begin, pairs[3].whole.end - pairs[3].whole.begin), " 70\r\n64\r\n");
  const std::vector<fuzz::GroupCodeRun> entities = fuzz::GroupCodeEntities(pairs);
  // Half-open ranges of pair indexes: {2, 5} is POLYLINE with its 70 and 71 pairs, and the VERTEX
  // at index 5 opens the next one.
  const std::vector<std::pair<size_t, size_t>> expected = {{0, 2}, {2, 5}, {5, 7}, {7, 8}, {8, 9}, {9, 10}};
  ASSERT_EQ(entities.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entities[i].first, expected[i].first) << i;
    EXPECT_EQ(entities[i].last, expected[i].second) << i;
  }
}

TEST(GroupCodeMutations, TextNotMadeOfPairsHasNoPairsAndGetsLineChanges) {
  EXPECT_TRUE(fuzz::ReadGroupCodePairs("v 1 2 3\nf 1 2 3\n").empty());
  // The first line is all digits but too large for a 32-bit code, so it must not be read as a
  // wrapped number.
  EXPECT_TRUE(fuzz::ReadGroupCodePairs("99999999999\nX\n").empty());
  fuzz::MutationRandom random(5);
  EXPECT_FALSE(fuzz::MutateGroupCodeStructure("v 1 2 3\nf 1 2 3\n", random));
  // The combined mutator falls back to line changes where the structural one refuses; dropping the
  // first line is one result that shows it.
  EXPECT_TRUE(fuzz_test::SomeSeedMakes(fuzz::MutateGroupCodesOrLines, "v 1 2 3\nf 1 2 3\n",
                                      [](const std::string& changed) { return changed == "f 1 2 3\n"; }));
}

TEST(GroupCodeMutations, RandomPicksReachTheChangesReadersTripOn) {
  // None of these fragments occurs in kDrawing, so finding one proves the change. In the first
  // row, VERTEX directly after ENTITIES means the POLYLINE went together with its 70 and 71 pairs,
  // not just its name.
  const struct {
    std::string what, expected;
  } wanted[] = {
      {"entity dropped", "ENTITIES\r\n  0\r\nVERTEX\r\n"},
      {"entity repeated", "  0\r\nVERTEX\r\n 10\r\n1.5\r\n  0\r\nVERTEX\r\n 10\r\n1.5\r\n"},
      {"count at an edge", " 71\r\n-1\r\n"},
      {"flags at an edge", " 70\r\n3\r\n"},
      {"code changed", " 10\r\n3\r\n"},
      {"pair dropped", "POLYLINE\r\n 71\r\n"},
      {"pair repeated", " 70\r\n64\r\n 70\r\n64\r\n"},
      {"pairs swapped", "POLYLINE\r\n 71\r\n3\r\n 70\r\n64\r\n"},
  };
  for (const auto& w : wanted) {
    EXPECT_TRUE(fuzz_test::SomeSeedMakesTextWith(fuzz::MutateGroupCodeStructure, kDrawing, w.expected)) << w.what;
  }
}

TEST(GroupCodeMutations, CrossingInsertsWholePairs) {
  // Two pairs with unpadded codes and bare line feeds, so the crossed text mixes both styles and
  // must still be readable.
  const std::string other = "0\nLINE\n10\n2\n";
  for (uint32_t seed = 0; seed < 100; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::optional<std::string> crossed = fuzz::CrossGroupCodes(kDrawing, other, random);
    ASSERT_TRUE(crossed);
    // The drawing has 10 pairs, so 11 means at least one whole pair came over and none of the
    // drawing's own was lost in number.
    EXPECT_GE(fuzz::ReadGroupCodePairs(*crossed).size(), 11u) << *crossed;
  }
}

}  // namespace
