#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/mutation_random.h"
#include "fuzz/survey/text_mutants.h"

namespace fuzz::survey {

// A count, length or offset field of a binary file.
struct BinaryField {
  size_t at = 0;
  int width = 4;  // bytes: 1, 2, 4 or 8
  bool bigEndian = false;
  std::string what;                  // "end offset of record \"Objects\" at 1234"
  std::vector<uint64_t> alsoValues;  // the format's own edge values besides the usual ones
};

// A place the file may end: the start or the end of a record or chunk.
struct BinaryCut {
  size_t at = 0;
  std::string what;
};

// Bytes set to zero together: a whole record header, as files come with
// one blanked.
struct BinaryBlank {
  size_t at = 0;
  size_t size = 0;
  std::string what;  // "header of record \"Model\" at 1234"
};

// What a walk of the file's records found; `unusable` says why a file
// cannot be walked (enciphered, not of the format, damaged).
struct BinaryLayout {
  std::vector<BinaryField> fields;
  std::vector<BinaryCut> cuts;
  std::vector<BinaryBlank> blanks;
  std::vector<BinaryField> topLevelNames;  // binary ZEV: the name length of each record outside any block
  std::vector<BinaryField> chunkIds;       // 3DS: each chunk's two-byte id
  std::string unusable;
};

// One byte set to another value: the single-byte changes made where a
// file's structure lives.
struct ByteChange {
  size_t at = 0;
  uint8_t to = 0;
  ChangeKind kind = ChangeKind::kCount;
  std::string what;  // the whole change: "name length of record \"Objects\" at 27: 7 set to 8"
};

// Binary ZEV (versions 5, 6 and 7, 32- and 64-bit records): each record's
// end offset, number of values, value-list length and name length, each
// string's and raw block's length, each array's element count and byte
// length; cuts at every record's start and end and at each later section;
// each record's header (13 or 25 bytes) as a blank.
BinaryLayout ReadZevBinaryLayout(std::string_view bytes);

// 3DS: each chunk's length (also at 6, the header alone), the counts of
// the point, flag, face, texture-vertex and material-group arrays and of
// the keyframer tracks' keys; cuts at every chunk's start and end.
BinaryLayout ReadTdsLayout(std::string_view bytes);

// C3D: the header's parameter block, point and analog counts, first and
// last frame, data start block and event count; the parameter section's
// block count; each parameter record's name length, next offset, dimension
// count and dimensions, and the values of POINT:USED, FRAMES and
// DATA_START; cuts at every parameter record, at the data and at frames.
BinaryLayout ReadC3dLayout(std::string_view bytes);

// Binary ZEV: the name length of each top-level record (`Objects`,
// `Connections`, the header extension, ...) set to 0, one less, one more and
// 255. Counts.
std::vector<ByteChange> ZevTopLevelNameChanges(std::string_view bytes, const BinaryLayout& layout);

// C3D: each byte of the header's words (numbered from 1, two bytes each)
// set to 0, one more, one less and 0xFF, and the scale's sign bit flipped
// where it lies in those words. A count, offset or the scale's sign (which
// picks real or integer data) changed is a count, any other a value.
std::vector<ByteChange> C3dHeaderWordChanges(std::string_view bytes, const std::vector<int>& words);

// 3DS: each byte of each chunk's id set to 0, one more, 0xFF and a value
// that makes another id the file holds (one drawn by the seed when there
// are several). Values: nothing is removed.
std::vector<ByteChange> TdsChunkIdChanges(std::string_view bytes, const BinaryLayout& layout, uint32_t seed);

// The changes one at a time, in an order shuffled by the seed; then none.
class ByteMutations : public MutantSource {
 public:
  ByteMutations(std::string bytes, std::vector<ByteChange> changes, uint32_t seed);
  std::optional<Mutant> Next(MutationRandom& random) override;
  size_t Size() const { return changes.size(); }

 private:
  std::string bytes;
  std::vector<ByteChange> changes;
  size_t next = 0;
};

// Every field of the layout set to 0, one less, one more, the largest
// value of its width and its own edge values (never its value), every cut
// and every blank, in an order shuffled by the seed; then none. With
// blanksOnly, the blanks alone.
class BinaryMutations : public MutantSource {
 public:
  BinaryMutations(std::string bytes, const BinaryLayout& layout, uint32_t seed, bool blanksOnly = false);
  std::optional<Mutant> Next(MutationRandom& random) override;
  size_t Size() const { return changes.size(); }

 private:
  struct Change {
    size_t at = 0;
    int width = 0;  // 0: a cut or a blank
    size_t blank = 0;  // bytes set to zero from at
    bool bigEndian = false;
    uint64_t from = 0;
    uint64_t to = 0;
    std::string what;
  };
  std::string bytes;
  std::vector<Change> changes;
  size_t next = 0;
};

uint64_t ReadUnsigned(std::string_view bytes, size_t at, int width, bool bigEndian);
void WriteUnsigned(std::string& bytes, size_t at, int width, bool bigEndian, uint64_t value);

}  // namespace fuzz::survey
