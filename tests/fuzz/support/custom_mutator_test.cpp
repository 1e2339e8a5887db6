// The mutator entry outside the engine: structural changes stay within the
// size the engine allows, binary input and crossings that do not fit are
// left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/custom_mutator.h"
#include "fuzz/support/xml_mutations.h"

namespace {

// Two equal sibling elements and a list of numbers give the structural mutator something to drop,
// repeat or change.
const std::string kDocument = "<m><input offset=\"0\"/><input offset=\"1\"/><p>0 0 1 1 2 2</p></m>";

TEST(CustomMutator, ChangesFitTheSizeTheEngineAllows) {
  bool changed = false;
  for (unsigned int seed = 0; seed < 500; ++seed) {
    // Leaves 0 to 7 spare bytes. Repeating an <input> element takes 19 more, so such a change can
    // never fit and must not be written past the limit.
    const size_t maxSize = kDocument.size() + seed % 8;
    std::vector<uint8_t> buffer(maxSize, 0);
    std::memcpy(buffer.data(), kDocument.data(), kDocument.size());
    const size_t size = fuzz::MutateStructureOrBytes(fuzz::MutateXmlStructure, buffer.data(), kDocument.size(),
                                                     maxSize, seed);
    ASSERT_LE(size, maxSize);
    // Without this, a mutator that returned its input untouched for each seed would pass the size
    // check.
    changed = changed || std::string(buffer.begin(), buffer.begin() + size) != kDocument;
  }
  EXPECT_TRUE(changed);
}

TEST(CustomMutator, BinaryInputIsLeftToTheEngine) {
  const char kBytes[] = "<m>\0\0\0\1\2\3\4\5<p>1</p></m>";
  // The explicit length keeps the embedded nulls and drops only the literal's final one, giving 23
  // bytes.
  const std::string binary(kBytes, sizeof kBytes - 1);
  for (unsigned int seed = 0; seed < 50; ++seed) {
    std::vector<uint8_t> buffer(binary.begin(), binary.end());
    // The spare room up to 64 bytes rules out lack of space as the reason the input stays
    // unchanged.
    buffer.resize(64);
    // No engine here: its byte mutation leaves the input as it is.
    EXPECT_EQ(fuzz::MutateStructureOrBytes(fuzz::MutateXmlStructure, buffer.data(), binary.size(), 64, seed),
              binary.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + binary.size()), binary);
  }
}

TEST(CustomMutator, ACrossingThatDoesNotFitGivesNothing) {
  const std::string into = "<m><p>1</p></m>";
  const std::string from = "<n><p>2 3 4 5 6 7 8 9</p></n>";
  std::vector<uint8_t> out(into.size(), 0);
  const auto* a = reinterpret_cast<const uint8_t*>(into.data());
  const auto* b = reinterpret_cast<const uint8_t*>(from.data());
  // The output holds 15 bytes, but the <p> element from the other document alone takes 22, so the
  // result is 0 rather than a cut-off document.
  EXPECT_EQ(fuzz::CrossOverStructure(fuzz::CrossXmlElements, a, into.size(), b, from.size(), out.data(), out.size(), 1),
            0u);
  std::vector<uint8_t> room(256, 0);
  // The same inputs and seed with 256 bytes of room succeed, so the 0 above came from the size
  // alone.
  const size_t size =
      fuzz::CrossOverStructure(fuzz::CrossXmlElements, a, into.size(), b, from.size(), room.data(), room.size(), 1);
  EXPECT_GT(size, into.size());
  EXPECT_NE(std::string(room.begin(), room.begin() + size).find("<p>2 3 4 5 6 7 8 9</p>"), std::string::npos);
}

}  // namespace
