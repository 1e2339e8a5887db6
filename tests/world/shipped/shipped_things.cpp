/*
 * Turns an asset path into an id, gathers the entities whose model has that id and source, and
 * picks the one closest to a point. Both searches walk the whole world through ForEach, so they
 * see it as it stands at the call.
 */
#include "tests/world/shipped/shipped_things.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "world/model_component.h"

namespace shipped_world {

int GameAssetId(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> entity;
  if (!assets->FindAssetByPath(*assets->GetGameEntityManager(), path, entity) || !entity) return -1;
  return entity->GetId();
}

// Height is left out: from (0, 9, 0) to (3, 0, 4) is 5.
float HorizontalDistance(platform::math::float3 a, platform::math::float3 b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

std::vector<std::uint32_t> DrawnAs(ShippedWorld& world, int asset, int source) {
  std::vector<std::uint32_t> ids;
  world.ForEach<world::Model>([&](const auto& entity) {
    const world::Model& model = entity.template Get<world::Model>();
    // An id is looked up together with its source, so both must match.
    if (model.modelAssetId == asset && model.assetSource == source) ids.push_back(model.id);
  });
  return ids;
}

std::uint32_t Nearest(ShippedWorld& world, const std::vector<std::uint32_t>& ids, platform::math::float3 to) {
  // Sorted for a binary search: each of tens of thousands of entities
  // matched against ten thousand sticks one by one took seconds a call.
  std::vector<std::uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::uint32_t best = 0;
  float distance = std::numeric_limits<float>::max();
  world.ForEach<>([&](const auto& entity) {
    const world::Position& pose = entity.template Get<world::Position>();
    if (!std::binary_search(sorted.begin(), sorted.end(), pose.id)) return;
    const float d = HorizontalDistance(pose.position, to);
    // Strictly less, so the first visited wins a tie; best stays 0 too when no listed entity is
    // still in the world.
    if (d < distance) distance = d, best = pose.id;
  });
  return best;
}

}  // namespace shipped_world
