#include "world/systems/spawn_site.h"

#include <algorithm>

#include "world/terrain/terrain_system.h"

namespace world {

std::vector<SpawnItem> ReadSpawnItems(const JsonParser& config) {
  std::vector<SpawnItem> items;
  for (const JsonParser& entry : config.Get("spawnItems").GetArray()) {
    SpawnItem item;
    item.model = JsonParser::Unquote(entry.Get("model").ToString());
    if (item.model.empty() || !entry.HasMember("model")) continue;
    item.x = entry.Get<float>("x");
    item.z = entry.Get<float>("z");
    items.push_back(item);
  }
  return items;
}

float RestingHeight(const TerrainSystem& terrain, const geometry::CollisionModel& shape, float x, float z) {
  const auto bounds = shape.GetBounds();
  float ground = terrain.GetHeight(x + bounds.center.x, z + bounds.center.z);
  for (const float dx : {-bounds.extents.x, bounds.extents.x}) {
    for (const float dz : {-bounds.extents.z, bounds.extents.z}) {
      ground = std::max(ground, terrain.GetHeight(x + bounds.center.x + dx, z + bounds.center.z + dz));
    }
  }
  return ground - (bounds.center.y - bounds.extents.y);
}

}  // namespace world
