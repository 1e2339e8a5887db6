#pragma once

#include <type_traits>

#include "world/world_component.h"

namespace world {

// Marks the terrain entity: the 4-byte entity id alone, stored raw.
struct Terrain : WorldComponent {};

static_assert(sizeof(Terrain) == 4 && std::is_trivially_copyable_v<Terrain>);

}  // namespace world
