#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/mutation_random.h"

namespace fuzz {

using StructureMutation = std::optional<std::string> (*)(std::string_view text, MutationRandom& random);
using StructureCrossOver = std::optional<std::string> (*)(std::string_view into, std::string_view from,
                                                          MutationRandom& random);

// The body of a target's LLVMFuzzerCustomMutator: half the time, when the
// input is text, one structural change that fits in maxSize (the engine's
// byte mutation cannot empty a list or set a count alone); otherwise the
// engine's own mutation, which also inserts the dictionary's tokens.
// Outside the engine (the replay programs) the input stays as it is.
size_t MutateStructureOrBytes(StructureMutation mutation, uint8_t* data, size_t size, size_t maxSize,
                              unsigned int seed);

// The body of a target's LLVMFuzzerCustomCrossOver: 0 when nothing could
// be crossed.
size_t CrossOverStructure(StructureCrossOver crossOver, const uint8_t* data1, size_t size1, const uint8_t* data2,
                          size_t size2, uint8_t* out, size_t maxOutSize, unsigned int seed);

}  // namespace fuzz
