#include "platform/random.h"

#include <cstdint>

namespace platform {
namespace {

// 64-bit counter stepped by the golden-ratio increment and passed through a
// strong mixer: every seed gives a good sequence, even small adjacent ones.
thread_local std::uint64_t state = 1;

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

int Rand() {
  state += 0x9E3779B97F4A7C15ull;
  return static_cast<int>(Mix(state) >> 49);  // top 15 bits
}

void Srand(unsigned int seed) { state = seed; }

}  // namespace platform
