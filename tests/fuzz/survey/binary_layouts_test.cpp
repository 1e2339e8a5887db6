// The survey's walks of binary files find each count, length and offset
// field where the format puts it, and its changes touch only that field (or
// cut the file at a record's edge).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/survey/binary_mutants.h"

namespace {

using fuzz::survey::BinaryLayout;

void Put(std::string& bytes, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A ZEV 6 file: "Objects" (an int) holding "Model" (a string), each block
// ended by a null record, then the section's footer.
std::string SmallZevFile(int32_t encryption) {
  std::string bytes = std::string("Divirod ZEV Binary  ") + '\0' + '\x1a' + '\0';
  Put(bytes, 6100, 4);
  const auto record = [&](uint32_t end, uint32_t values, uint32_t length, const std::string& name) {
    Put(bytes, end, 4);
    Put(bytes, values, 4);
    Put(bytes, length, 4);
    bytes += static_cast<char>(name.size());
    bytes += name;
  };
  const std::string outer = encryption ? "EncryptionType" : "Objects";
  record(90 + (encryption ? 7 : 0), 1, 5, outer);  // at 27
  bytes += 'I';
  Put(bytes, static_cast<uint32_t>(encryption), 4);
  record(77 + (encryption ? 7 : 0), 1, 7, "Model");  // the child block
  bytes += 'S';
  Put(bytes, 2, 4);
  bytes += "ab";
  bytes += std::string(13, '\0');  // the child block's null record
  bytes += std::string(13, '\0');  // the top level's
  bytes += std::string(16, '\x55');
  bytes += std::string(16 - bytes.size() % 16, '\0');
  bytes += std::string(128, '\0');
  bytes += std::string(16, '\x0b');
  return bytes;
}

std::vector<size_t> FieldPlaces(const BinaryLayout& layout) {
  std::vector<size_t> places;
  for (const fuzz::survey::BinaryField& field : layout.fields) places.push_back(field.at);
  return places;
}

std::set<size_t> CutPlaces(const BinaryLayout& layout) {
  std::set<size_t> places;
  for (const fuzz::survey::BinaryCut& cut : layout.cuts) places.insert(cut.at);
  return places;
}

TEST(BinaryLayouts, ZevRecordsGiveTheirHeaderWordsAndValueLengths) {
  const std::string file = SmallZevFile(0);
  const BinaryLayout layout = fuzz::survey::ReadZevBinaryLayout(file);
  ASSERT_EQ(layout.unusable, "");
  // End offset, number of values, list length, name length of each record,
  // then the string's length.
  EXPECT_EQ(FieldPlaces(layout), (std::vector<size_t>{27, 31, 35, 39, 52, 56, 60, 64, 71}));
  EXPECT_EQ(CutPlaces(layout), (std::set<size_t>{27, 52, 77, 90}));
  // Each record's whole header, which null records are not.
  ASSERT_EQ(layout.blanks.size(), 2u);
  EXPECT_EQ(layout.blanks[0].at, 27u);
  EXPECT_EQ(layout.blanks[1].at, 52u);
  EXPECT_EQ(layout.blanks[1].size, 13u);
  EXPECT_EQ(fuzz::survey::ReadZevBinaryLayout(SmallZevFile(1)).unusable, "enciphered");
  EXPECT_EQ(fuzz::survey::ReadZevBinaryLayout("; ZEV 7.5.0 project file\n").unusable, "not a binary ZEV file");
}

TEST(BinaryLayouts, TdsChunksGiveTheirLengthsAndArrayCountsUnderOwnData) {
  // M3DMAGIC { M3D_VERSION 3, MDATA { NAMED_OBJECT "a" { N_TRI_OBJECT { POINT_ARRAY 1 point } } } }
  std::string file;
  const auto chunk = [&](uint32_t id, uint32_t length) {
    Put(file, id, 2);
    Put(file, length, 4);
  };
  chunk(0x4D4D, 6 + 10 + 6 + 8 + 6 + 20);
  chunk(0x0002, 10);
  Put(file, 3, 4);
  chunk(0x3D3D, 6 + 8 + 6 + 20);
  chunk(0x4000, 8 + 6 + 20);
  file += std::string("a") + '\0';
  chunk(0x4100, 6 + 20);
  chunk(0x4110, 20);
  Put(file, 1, 2);
  file += std::string(12, '\0');
  const BinaryLayout layout = fuzz::survey::ReadTdsLayout(file);
  ASSERT_EQ(layout.unusable, "");
  EXPECT_EQ(FieldPlaces(layout), (std::vector<size_t>{2, 8, 18, 24, 32, 38, 42}));
  EXPECT_EQ(CutPlaces(layout), (std::set<size_t>{0, 6, 16, 22, 30, 36, 56}));
  // A chunk's length of 6 (its header alone) is one of its changes.
  EXPECT_EQ(layout.fields[0].alsoValues, (std::vector<uint64_t>{6}));
}

TEST(BinaryLayouts, EveryChangeSetsOneFieldBlanksOneHeaderOrCutsTheFileAtARecordsEdge) {
  const std::string file = SmallZevFile(0);
  const BinaryLayout layout = fuzz::survey::ReadZevBinaryLayout(file);
  fuzz::survey::BinaryMutations mutations(file, layout, 1);
  fuzz::MutationRandom random(1);
  std::set<std::string> seen;
  size_t cuts = 0;
  while (std::optional<fuzz::survey::Mutant> mutant = mutations.Next(random)) {
    EXPECT_TRUE(seen.insert(mutant->bytes).second) << mutant->what;
    EXPECT_NE(mutant->bytes, file) << mutant->what;
    if (mutant->kind == fuzz::survey::ChangeKind::kRemoves) {
      ++cuts;
      EXPECT_EQ(file.compare(0, mutant->bytes.size(), mutant->bytes), 0) << mutant->what;
      continue;
    }
    ASSERT_EQ(mutant->bytes.size(), file.size()) << mutant->what;
    size_t first = 0;
    while (mutant->bytes[first] == file[first]) ++first;
    size_t last = file.size() - 1;
    while (mutant->bytes[last] == file[last]) --last;
    bool insideAField = false;
    for (const fuzz::survey::BinaryField& field : layout.fields)
      insideAField = insideAField || (first >= field.at && last < field.at + field.width);
    bool aWholeHeader = false;
    for (const fuzz::survey::BinaryBlank& blank : layout.blanks)
      aWholeHeader = aWholeHeader || (mutant->bytes.find_first_not_of('\0', blank.at) >= blank.at + blank.size &&
                                      first >= blank.at && last < blank.at + blank.size);
    EXPECT_TRUE(insideAField || aWholeHeader) << mutant->what;
  }
  // Each field at 0, one less, one more and the largest of its width: four
  // changes, three for the two numbers of values (1, one less is 0); the
  // four cuts and the two headers set to zeros.
  EXPECT_EQ(cuts, 4u);
  EXPECT_EQ(seen.size(), 7u * 4 + 2 * 3 + 4 + 2);
}

TEST(BinaryLayouts, ZeroedHeadersAloneAreEachRecordsWholeHeaderSetToZeros) {
  const std::string file = SmallZevFile(0);
  fuzz::survey::BinaryMutations mutations(file, fuzz::survey::ReadZevBinaryLayout(file), 1, true);
  fuzz::MutationRandom random(1);
  std::set<size_t> zeroedAt;
  while (std::optional<fuzz::survey::Mutant> mutant = mutations.Next(random)) {
    EXPECT_EQ(mutant->kind, fuzz::survey::ChangeKind::kCount) << mutant->what;
    ASSERT_EQ(mutant->bytes.size(), file.size());
    size_t first = 0;
    while (mutant->bytes[first] == file[first]) ++first;
    zeroedAt.insert(first);
    // The header's 13 bytes zero, and nothing else changed.
    EXPECT_EQ(mutant->bytes.substr(first, 13), std::string(13, '\0')) << mutant->what;
    EXPECT_EQ(mutant->bytes.substr(first + 13), file.substr(first + 13)) << mutant->what;
  }
  EXPECT_EQ(zeroedAt, (std::set<size_t>{27, 52}));
}

}  // namespace
