#pragma once

#include <cstdint>
#include <string_view>

#include "world/little_endian.h"

namespace world {

// FNV-1a (64-bit) of the bytes: what saved files end with, so that a file
// damaged on disk is refused rather than read.
inline uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  return hash;
}

// FNV-1a over 8-byte words (then the last few bytes), fed in pieces: the
// result does not depend on where the pieces split. Quicker than Checksum
// for long files (a store's journal, a whole height map).
class WordChecksum {
 public:
  void Update(std::string_view bytes) {
    while (!bytes.empty() && carried > 0 && carried < 8) {
      carry[carried++] = bytes.front();
      bytes.remove_prefix(1);
    }
    if (carried == 8) {
      Mix(carry);
      carried = 0;
    }
    while (bytes.size() >= 8) {
      Mix(bytes.data());
      bytes.remove_prefix(8);
    }
    for (char byte : bytes) carry[carried++] = byte;
  }
  uint64_t Final() const {
    uint64_t result = hash;
    for (size_t i = 0; i < carried; ++i) {
      result ^= static_cast<unsigned char>(carry[i]);
      result *= kPrime;
    }
    return result;
  }

 private:
  static constexpr uint64_t kPrime = 1099511628211ull;
  void Mix(const char* word) {
    hash ^= FromLittleEndian<uint64_t>(word);
    hash *= kPrime;
  }

  uint64_t hash = 14695981039346656037ull;
  char carry[8] = {};
  size_t carried = 0;
};

}  // namespace world
