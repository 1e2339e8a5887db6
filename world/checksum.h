#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace world
