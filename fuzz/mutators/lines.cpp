// Structure-aware mutation for line-oriented text formats: lines and
// blocks dropped, repeated or moved, a line's values cut, lengthened or set,
// runs of lines crossed between inputs (fuzz/support/line_mutations.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/support/custom_mutator.h"
#include "fuzz/support/line_mutations.h"

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  return fuzz::MutateStructureOrBytes(fuzz::MutateLineStructure, data, size, maxSize, seed);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
  return fuzz::CrossOverStructure(fuzz::CrossLines, data1, size1, data2, size2, out, maxOutSize, seed);
}
