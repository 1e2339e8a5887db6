#include "world/systems/spawn_site.h"

#include <algorithm>

#include "assets/manager/asset_manager.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/position.h"
#include "world/region_manager.h"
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

int ClearSpawnSite(::RegionManager& regions, float x, float z) {
  const auto& types = regions.typeTable;
  // A trunk standing just outside still reaches over the edge.
  const float reach = kSpawnClearingRadius + 1.0f;
  const auto low = regions.CellOf(x - reach, z - reach);
  const auto high = regions.CellOf(x + reach, z + reach);
  RegionSet around;
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) around.insert(regions.grid[i][j]);
  }
  ComponentView<Position, Collision> view(types.Bit<Position>() | types.Bit<Collision>(), around);
  regions.CollectView(view, 0, false);
  std::vector<uint32_t> standing;
  for (auto& entity : view) {
    const Position& where = entity.Get<Position>();
    if (entity.Get<Collision>().assetSource != AssetManager::kWorldSource) continue;
    const float dx = where.position.x - x, dz = where.position.z - z;
    if (dx * dx + dz * dz <= reach * reach) standing.push_back(where.id);
  }
  int removed = 0;
  for (const uint32_t id : standing) removed += regions.SetComponentMask(id, 0) ? 1 : 0;
  return removed;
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
