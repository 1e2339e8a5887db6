#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace fuzz {

// The choices of one structural mutation, all drawn from the seed the
// engine hands over, so the same seed makes the same change.
class MutationRandom {
 public:
  explicit MutationRandom(uint32_t seed) : engine(seed) {}

  // A number in [0, bound); 0 when bound is 0.
  size_t Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(engine() % bound); }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <class Item>
  const Item& Pick(const std::vector<Item>& items) { return items[Below(items.size())]; }

 private:
  std::mt19937 engine;
};

}  // namespace fuzz
