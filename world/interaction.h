#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "world/world_component.h"

namespace world {

// Interaction state of an entity: stored raw, 36 bytes. The 32 state bytes
// belong to the interaction code; a new record has them all zero.
struct Interaction : WorldComponent {
  std::array<uint8_t, 32> state{};
};

static_assert(sizeof(Interaction) == 36 && std::is_trivially_copyable_v<Interaction>);

}  // namespace world
