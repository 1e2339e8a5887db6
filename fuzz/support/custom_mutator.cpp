/*
 * Wraps a format's structural mutation or crossover for the fuzzing engine, which works on raw
 * byte buffers. The bytes are viewed as text, the callback returns a new string, and that string
 * is copied into the engine's buffer once its size has been checked. A mutation that yields
 * nothing usable falls back to the engine's byte mutation.
 */
#include "fuzz/support/custom_mutator.h"

#include <cstring>

#include "fuzz/support/text_spans.h"

// The engine's byte mutation; absent outside the engine.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

namespace fuzz {
namespace {

// Changes tried before giving up on structure: a pick may find nothing to
// change (no attribute, no block).
constexpr int kStructureTries = 4;

std::string_view BytesAsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Checks no bounds: callers compare the size with the buffer's limit first.
size_t CopyOut(const std::string& text, uint8_t* out) {
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

}  // namespace

size_t MutateStructureOrBytes(StructureMutation mutation, uint8_t* data, size_t size, size_t maxSize,
                              unsigned int seed) {
  MutationRandom random(seed);
  const std::string_view text = BytesAsText(data, size);
  if (random.OneIn(2) && LooksLikeText(text)) {
    for (int attempt = 0; attempt < kStructureTries; ++attempt) {
      const std::optional<std::string> changed = mutation(text, random);
      // The result owns its bytes, so it can overwrite the buffer that text still views.
      if (changed && changed->size() <= maxSize && *changed != text) return CopyOut(*changed, data);
    }
  }
  // An undefined weak symbol has a null address, hence the test before the call.
  if (LLVMFuzzerMutate) return LLVMFuzzerMutate(data, size, maxSize);
  return size;
}

size_t CrossOverStructure(StructureCrossOver crossOver, const uint8_t* data1, size_t size1, const uint8_t* data2,
                          size_t size2, uint8_t* out, size_t maxOutSize, unsigned int seed) {
  MutationRandom random(seed);
  const std::optional<std::string> crossed = crossOver(BytesAsText(data1, size1), BytesAsText(data2, size2), random);
  if (!crossed || crossed->empty() || crossed->size() > maxOutSize) return 0;
  return CopyOut(*crossed, out);
}

}  // namespace fuzz
