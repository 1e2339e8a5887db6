// Finding the shipped world's things as a player sees them: by the model
// they are drawn as, nearest to a point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "platform/math/vector.h"
#include "tests/world/shipped/shipped_world.h"

namespace shipped_world {

// The id of the game asset at `path` ("stick", "pickaxe"), -1 when there is none.
int GameAssetId(const std::string& path);

float HorizontalDistance(platform::math::float3 a, platform::math::float3 b);

// The entities drawn as the model asset (id, source).
std::vector<std::uint32_t> DrawnAs(ShippedWorld& world, int asset, int source = AssetManager::kGameSource);

// The one of `ids` nearest to `to` across the ground; 0 when `ids` is empty.
std::uint32_t Nearest(ShippedWorld& world, const std::vector<std::uint32_t>& ids, platform::math::float3 to);

}  // namespace shipped_world
