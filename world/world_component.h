#pragma once

#include <cstdint>

namespace world {

// The part every world component starts with: the id of its entity
// (0 = none). Raw records keep it in their first four bytes.
struct WorldComponent {
  uint32_t id = 0;
};

static_assert(sizeof(WorldComponent) == 4);

}  // namespace world
