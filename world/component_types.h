#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "world/agent.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/interaction.h"
#include "world/inventory.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/plant.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/terrain_component.h"
#include "world/voxel_grid_model.h"

namespace world {

// The twelve region component types in type-bit order (bit 1 first, 2048
// last); every step that treats all types in turn follows this order.
using RegionComponentTypes = std::tuple<Position, Movement, Player, Interaction, VoxelGridModel, Collision,
                                        Model, Plant, Inventory, Agent, Terrain, AI>;

inline constexpr std::size_t kRegionComponentTypeCount = std::tuple_size_v<RegionComponentTypes>;

// Raw types are stored byte for byte as laid out in memory; the others
// through their ISerialization Read and Write.
template <class T>
inline constexpr bool kStoredRaw = !std::is_base_of_v<ISerialization, T>;

// False for the types whose stored form leaves out the entity id; their
// loaded records get the id from a sibling record of the same archetype.
template <typename T>
inline constexpr bool kStoredFormHasId = !(std::is_same_v<T, AI> || std::is_same_v<T, VoxelGridModel>);

}  // namespace world
