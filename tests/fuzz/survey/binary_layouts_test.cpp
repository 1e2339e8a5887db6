// The survey's walks of binary files find each count, length and offset
// field where the format puts it, and its changes touch only that field (or
// cut the file at a record's edge); the single-byte changes touch only the
// bytes of the structure they are made for.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/survey/binary_mutants.h"
#include "fuzz/survey/header_number_changes.h"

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

std::vector<size_t> Places(const std::vector<fuzz::survey::BinaryField>& fields) {
  std::vector<size_t> places;
  for (const fuzz::survey::BinaryField& field : fields) places.push_back(field.at);
  return places;
}

std::vector<size_t> FieldPlaces(const BinaryLayout& layout) { return Places(layout.fields); }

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

// M3DMAGIC { M3D_VERSION 3, MDATA { NAMED_OBJECT "a" { N_TRI_OBJECT { POINT_ARRAY 1 point } } } }:
// chunks at 0, 6, 16, 22, 30 and 36.
std::string SmallTdsFile() {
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
  return file;
}

TEST(BinaryLayouts, TdsChunksGiveTheirLengthsAndArrayCountsUnderOwnData) {
  const std::string file = SmallTdsFile();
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

// ---- single-byte changes

// A binary ZEV record: its name, its values as coded and its block.
struct ZevRecord {
  std::string name;
  uint32_t valueCount = 0;
  std::string values;
  std::vector<ZevRecord> children = {};
};

std::string IntValue(uint32_t value) {
  std::string bytes = "I";
  Put(bytes, value, 4);
  return bytes;
}

std::string StringValue(const std::string& text) {
  std::string bytes = "S";
  Put(bytes, text.size(), 4);
  return bytes + text;
}

// Appends the records, then the null record that ends their block; the
// places of the top-level records' name lengths go to `topLevelNames`.
void PutRecords(std::string& bytes, const std::vector<ZevRecord>& records, int word, bool topLevel,
                std::vector<size_t>& topLevelNames) {
  for (const ZevRecord& record : records) {
    const size_t at = bytes.size();
    bytes += std::string(3 * word, '\0');
    if (topLevel) topLevelNames.push_back(bytes.size());
    bytes += static_cast<char>(record.name.size());
    bytes += record.name + record.values;
    if (!record.children.empty()) PutRecords(bytes, record.children, word, false, topLevelNames);
    std::string header;
    Put(header, bytes.size(), word);
    Put(header, record.valueCount, word);
    Put(header, record.values.size(), word);
    bytes.replace(at, header.size(), header);
  }
  bytes += std::string(3 * word + 1, '\0');
}

// A binary ZEV file of the version (7500 and later with 64-bit record
// headers) holding the records, with its footer.
std::string ZevFile(uint32_t version, const std::vector<ZevRecord>& records, std::vector<size_t>& topLevelNames) {
  std::string bytes = std::string("Divirod ZEV Binary  ") + '\0' + '\x1a' + '\0';
  Put(bytes, version, 4);
  PutRecords(bytes, records, version >= 7500 ? 8 : 4, true, topLevelNames);
  bytes += std::string(16, '\x55');
  bytes += std::string(16 - bytes.size() % 16, '\0');
  bytes += std::string(128, '\0');
  bytes += std::string(16, '\x0b');
  return bytes;
}

// The one byte where the mutant differs from the file; npos (and a failure)
// when it is not exactly one.
size_t OnlyChangedByte(const std::string& file, const fuzz::survey::Mutant& mutant) {
  EXPECT_EQ(mutant.bytes.size(), file.size()) << mutant.what;
  if (mutant.bytes.size() != file.size()) return std::string::npos;
  std::vector<size_t> changed;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] != mutant.bytes[i]) changed.push_back(i);
  }
  EXPECT_EQ(changed.size(), 1u) << mutant.what;
  return changed.size() == 1 ? changed[0] : std::string::npos;
}

using ValuesByPlace = std::map<size_t, std::set<unsigned>>;

// Every change of the list made once: the value each place was set to,
// each change checked by `check(mutant, place, value)`.
template <class Check>
ValuesByPlace ApplyEach(const std::string& file, std::vector<fuzz::survey::ByteChange> changes, const Check& check) {
  fuzz::survey::ByteMutations mutations(file, std::move(changes), 7);
  fuzz::MutationRandom random(1);
  ValuesByPlace set;
  std::set<std::string> seen;
  while (std::optional<fuzz::survey::Mutant> mutant = mutations.Next(random)) {
    EXPECT_TRUE(seen.insert(mutant->bytes).second) << "made twice: " << mutant->what;
    const size_t at = OnlyChangedByte(file, *mutant);
    if (at == std::string::npos) continue;
    const unsigned value = static_cast<unsigned char>(mutant->bytes[at]);
    set[at].insert(value);
    check(*mutant, at, value);
  }
  return set;
}

TEST(SingleByteChanges, TopLevelNamesAreTheNameLengthsOfTheRecordsOutsideAnyBlock) {
  for (const uint32_t version : {6100u, 7500u}) {
    std::vector<size_t> topLevel;
    const std::string file =
        ZevFile(version,
                {{"ZEVHeaderExtension", 0, "", {{"ZEVHeaderVersion", 1, IntValue(1003)}}},
                 {"Objects", 0, "", {{"Model", 1, StringValue("cube"), {{"Vertices", 1, IntValue(8)}}}}},
                 {"Takes", 1, StringValue("take")}},
                topLevel);
    const BinaryLayout layout = fuzz::survey::ReadZevBinaryLayout(file);
    ASSERT_EQ(layout.unusable, "") << version;
    ASSERT_EQ(topLevel.size(), 3u);
    EXPECT_EQ(Places(layout.topLevelNames), topLevel) << version;
    // Nested records' names are never touched: only the three top-level
    // name lengths, each to 0, one less, one more and 255.
    const ValuesByPlace set = ApplyEach(file, fuzz::survey::ZevTopLevelNameChanges(file, layout),
                                        [](const fuzz::survey::Mutant& mutant, size_t, unsigned) {
                                          EXPECT_EQ(mutant.kind, fuzz::survey::ChangeKind::kCount) << mutant.what;
                                        });
    ValuesByPlace expected;
    for (const size_t at : topLevel) {
      const unsigned length = static_cast<unsigned char>(file[at]);
      expected[at] = {0, length - 1, length + 1, 255};
    }
    EXPECT_EQ(set, expected) << version;
  }
}

// A C3D file of one parameter block and no records, its header in the
// processor's form (1 Intel, 2 DEC, 3 MIPS): one point, two analog
// measurements, frames 1 to 10, the scale's four bytes, the data at block 3.
std::string SmallC3dFile(int processor, const char* scale) {
  std::string bytes(1536, '\0');
  bytes[0] = 2;
  bytes[1] = 0x50;
  const bool big = processor == 3;
  const auto word = [&](size_t at, unsigned value) {
    bytes[at + (big ? 1 : 0)] = static_cast<char>(value & 0xFF);
    bytes[at + (big ? 0 : 1)] = static_cast<char>(value >> 8);
  };
  word(2, 1);
  word(4, 2);
  word(6, 1);
  word(8, 10);
  word(16, 3);
  bytes.replace(12, 4, scale, 4);
  bytes[513] = 0x50;
  bytes[514] = 1;
  bytes[515] = static_cast<char>(83 + processor);
  return bytes;
}

TEST(SingleByteChanges, HeaderWordsChangeEachOfTheirBytesAndTurnTheScalesSign) {
  const char* kIntel = "\xcd\xcc\xcc\xbd";  // -0.1
  const struct {
    const char* name;
    int processor;
    const char* scale;
    std::vector<int> words;
    std::set<size_t> places;
    size_t sign;  // the scale's sign byte when it lies in the words, else 0
    std::string turned;  // the scale's sign bit flipped, as told
    std::string zeroed;  // the sign byte set to 0, as told
  } cases[] = {
      {"Intel", 1, kIntel, {3, 7, 8}, {4, 5, 12, 13, 14, 15}, 15, "(scale -0.1 to 0.1)", ""},
      {"DEC", 2, "\xcc\xbe\xcd\xcc", {3, 7, 8}, {4, 5, 12, 13, 14, 15}, 13, "(scale -0.1 to 0.1)", ""},
      // A DEC real of exponent 0 is zero, whatever its fraction.
      {"DEC, its exponent set to 0", 2, "\x10\xc0\x00\x00", {7}, {12, 13}, 13, "(scale -0.5625 to 0.5625)",
       "(scale -0.5625 to 0)"},
      {"MIPS", 3, "\xbd\xcc\xcc\xcd", {8, 3, 7, 3}, {4, 5, 12, 13, 14, 15}, 12, "(scale -0.1 to 0.1)", ""},
      {"the analog count alone", 1, kIntel, {3}, {4, 5}, 0, "", ""},
      {"Intel, the scale's low word alone", 1, kIntel, {7}, {12, 13}, 0, "", ""},
  };
  for (const auto& c : cases) {
    const std::string file = SmallC3dFile(c.processor, c.scale);
    ASSERT_EQ(fuzz::survey::ReadC3dLayout(file).unusable, "") << c.name;
    const ValuesByPlace set = ApplyEach(
        file, fuzz::survey::C3dHeaderWordChanges(file, c.words),
        [&](const fuzz::survey::Mutant& mutant, size_t at, unsigned value) {
          const bool turned = at == c.sign && ((value ^ static_cast<unsigned char>(file[at])) & 0x80) != 0;
          // A count, or the sign that picks the data's form: the data is
          // all there. The rest of the scale is a value.
          EXPECT_EQ(mutant.kind, at < 12 || turned ? fuzz::survey::ChangeKind::kCount : fuzz::survey::ChangeKind::kValue)
              << c.name << ": " << mutant.what;
          if (at == c.sign && value == (static_cast<unsigned char>(file[at]) ^ 0x80u)) {
            EXPECT_NE(mutant.what.find(c.turned), std::string::npos) << c.name << ": " << mutant.what;
          }
          if (at == c.sign && value == 0 && !c.zeroed.empty()) {
            EXPECT_NE(mutant.what.find(c.zeroed), std::string::npos) << c.name << ": " << mutant.what;
          }
        });
    std::set<size_t> places;
    for (const auto& [at, values] : set) {
      places.insert(at);
      const unsigned from = static_cast<unsigned char>(file[at]);
      std::set<unsigned> expected = {0, (from + 1) % 256, (from + 255) % 256, 255};
      if (at == c.sign) expected.insert(from ^ 0x80);
      expected.erase(from);
      EXPECT_EQ(values, expected) << c.name << " at " << at;
    }
    EXPECT_EQ(places, c.places) << c.name;
  }
}

TEST(SingleByteChanges, ChunkIdsChangeOneByteOfAnIdToAFewValuesOrAnotherIdOfTheFile) {
  const std::string file = SmallTdsFile();
  const BinaryLayout layout = fuzz::survey::ReadTdsLayout(file);
  ASSERT_EQ(layout.unusable, "");
  EXPECT_EQ(Places(layout.chunkIds), (std::vector<size_t>{0, 6, 16, 22, 30, 36}));
  std::set<std::string> heldIds;
  const ValuesByPlace set = ApplyEach(file, fuzz::survey::TdsChunkIdChanges(file, layout, 1),
                                      [&](const fuzz::survey::Mutant& mutant, size_t at, unsigned value) {
                                        EXPECT_EQ(mutant.kind, fuzz::survey::ChangeKind::kValue) << mutant.what;
                                        if (mutant.what.find("(an id the file holds)") != std::string::npos)
                                          heldIds.insert(std::to_string(at) + ": " + std::to_string(value));
                                      });
  // 0, one more and 0xFF; the N_TRI_OBJECT's low byte also to the
  // POINT_ARRAY's (0x4110) and its high byte to the NAMED_OBJECT's
  // (0x4000), the only ids one byte away that the file holds.
  const ValuesByPlace expected = {
      {0, {0x00, 0x4E, 0xFF}}, {1, {0x00, 0x4E, 0xFF}}, {6, {0x00, 0x03, 0xFF}}, {7, {0x01, 0xFF}},
      {16, {0x00, 0x3E, 0xFF}}, {17, {0x00, 0x3E, 0xFF}}, {22, {0x01, 0xFF}}, {23, {0x00, 0x41, 0xFF}},
      {30, {0x01, 0x10, 0xFF}}, {31, {0x00, 0x40, 0x42, 0xFF}}, {36, {0x00, 0x11, 0xFF}}, {37, {0x00, 0x42, 0xFF}},
  };
  EXPECT_EQ(set, expected);
  EXPECT_EQ(heldIds, (std::set<std::string>{"23: 65", "30: 16", "31: 64", "36: 0"}));
}

}  // namespace

TEST(SingleByteChanges, HeaderNumbersChangeEachByteOfTheMarkerHeaderLinesNumbers) {
  // A line before the header, the keys in upper case: the header is the
  // line that begins with "frames". The numbers 12 and 3 are counts, 100 a
  // value; "Hz=7" is no "key = number" and stays.
  const std::string file = "made by hand\nFRAMES = 12 MARKERS = 3 Hz = 100 Hz=7\n1 2 3\n";
  const size_t frames = file.find("12");
  const size_t markers = file.find("3 Hz");
  const size_t rate = file.find("100");
  std::set<size_t> counts = {frames, frames + 1, markers};
  std::set<size_t> places = counts;
  places.insert({rate, rate + 1, rate + 2});
  const ValuesByPlace set = ApplyEach(
      file, fuzz::survey::MarkerHeaderNumberChanges(file),
      [&](const fuzz::survey::Mutant& mutant, size_t at, unsigned) {
        EXPECT_EQ(mutant.kind, counts.count(at) ? fuzz::survey::ChangeKind::kCount : fuzz::survey::ChangeKind::kValue)
            << mutant.what;
      });
  std::set<size_t> changed;
  for (const auto& [at, values] : set) {
    changed.insert(at);
    std::set<unsigned> expected;
    for (const char c : std::string("0123456789.-x")) expected.insert(static_cast<unsigned char>(c));
    expected.erase(static_cast<unsigned char>(file[at]));
    EXPECT_EQ(values, expected) << "at " << at;
  }
  EXPECT_EQ(changed, places);

  const std::vector<fuzz::survey::ByteChange> changes = fuzz::survey::MarkerHeaderNumberChanges(file);
  bool told = false;
  for (const fuzz::survey::ByteChange& change : changes)
    told = told || change.what == "line 2, byte " + std::to_string(frames + 1) + ": FRAMES = 12 set to FRAMES = 1x";
  EXPECT_TRUE(told);
  EXPECT_TRUE(fuzz::survey::MarkerHeaderNumberChanges("0 0 0\n1 1 1\n").empty());
}
