/*
 * Prepares the ground where things are spawned: it reads which items to lay, finds each a body
 * that can collide, and deals with the colliders already on the site. Those whose model was made
 * in the world are removed, while the others are kept and moved with the ground. For the latter,
 * ThingsOnSpawnSite must run before the terrain is changed and KeepAboveGround after it, with the
 * list of heights carrying the state between them.
 */
#include "world/systems/spawn_site.h"

#include <algorithm>
#include <exception>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "geometry/cmf.h"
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
    // An entry without a model is skipped and the rest are still read.
    if (item.model.empty() || !entry.HasMember("model")) continue;
    item.x = entry.Get<float>("x");
    item.z = entry.Get<float>("z");
    items.push_back(item);
  }
  return items;
}

// Prefers the model's own collision volumes and otherwise builds a shape from its meshes,
// registering a copy that carries it. Nothing is returned when the model is missing, has neither,
// or the copy can't be registered.
std::optional<SpawnBody> SpawnItemBody(int gameAssetId) {
  AssetManager* assets = AssetManager::Instance();
  const auto model = assets->GetModelById(gameAssetId, AssetManager::kGameSource);
  if (!model) return std::nullopt;
  if (auto shape = model->GetCollisionModel(); shape && !shape->volumes.empty()) {
    return SpawnBody{gameAssetId, AssetManager::kGameSource, std::move(shape)};
  }
  // The shape comes from the first LOD group; a model without groups gets an empty shape and ends
  // in the message below.
  auto shape = model->GetLodGroups().empty()
                   ? std::make_shared<geometry::CollisionModel>()
                   : std::make_shared<geometry::CollisionModel>(model->GetLodGroups().front());
  if (shape->volumes.empty()) {
    DebugLog("Spawn item " + model->GetName() + " is not laid: its model has neither collision volumes nor meshes");
    return std::nullopt;
  }
  // The game's model keeps no volumes: the shipped ones without any (the
  // aim indicator, the ocean) must not start colliding.
  auto body = std::make_shared<geometry::CMF>(*model);
  body->SetName("");
  body->SetCollisionModel(shape);
  try {
    return SpawnBody{assets->AddModel(body, AssetManager::kWorldSource), AssetManager::kWorldSource, shape};
  } catch (const std::exception& error) {
    DebugLog("Spawn item " + model->GetName() + " is not laid: its colliding copy could not be registered: " +
             error.what());
    return std::nullopt;
  }
}

namespace {

// A trunk standing just outside still reaches over the edge.
constexpr float kSiteReach = kSpawnClearingRadius + 1.0f;

// Holds copies, so callers can change or remove entities once the view is done with.
struct Collider {
  uint32_t id = 0;
  platform::math::float3 position;
  // True for models registered while the world runs, such as the halves of a cut resource or the
  // colliding copies made above.
  bool worldMade = false;
};

// The colliders within reach of (x, z).
std::vector<Collider> CollidersOnSite(::RegionManager& regions, float x, float z) {
  const auto& types = regions.typeTable;
  // The cells from the low to the high corner, both included, cover the square around the site;
  // the distance test below narrows it to a circle.
  const auto low = regions.CellOf(x - kSiteReach, z - kSiteReach);
  const auto high = regions.CellOf(x + kSiteReach, z + kSiteReach);
  RegionSet around;
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) around.insert(regions.grid[i][j]);
  }
  ComponentView<Position, Collision> view(types.Bit<Position>() | types.Bit<Collision>(), around);
  regions.CollectView(view, 0, false);
  std::vector<Collider> found;
  for (auto& entity : view) {
    const Position& where = entity.Get<Position>();
    const float dx = where.position.x - x, dz = where.position.z - z;
    // Measured from the entity's position, not its shape. A distance that is NaN counts as
    // outside.
    if (!(dx * dx + dz * dz <= kSiteReach * kSiteReach)) continue;
    found.push_back({where.id, where.position, entity.Get<Collision>().assetSource == AssetManager::kWorldSource});
  }
  return found;
}

}  // namespace

// The colliders are gathered first and removed afterwards, so the view isn't changed while it is
// walked. The count takes in just the removals that succeeded.
int ClearSpawnSite(::RegionManager& regions, float x, float z) {
  int removed = 0;
  for (const Collider& collider : CollidersOnSite(regions, x, z)) {
    if (collider.worldMade) removed += regions.SetComponentMask(collider.id, 0) ? 1 : 0;
  }
  return removed;
}

// Notes how high each kept thing stands over the ground, for KeepAboveGround to restore: at y 12
// over ground at 10 it notes 2, and once the ground there is 8 the thing goes to y 10.
std::vector<ThingOnSite> ThingsOnSpawnSite(::RegionManager& regions, const TerrainSystem& terrain, float x, float z) {
  std::vector<ThingOnSite> things;
  for (const Collider& collider : CollidersOnSite(regions, x, z)) {
    if (collider.worldMade) continue;
    const float ground = terrain.GetHeight(collider.position.x, collider.position.z);
    things.push_back({collider.id, collider.position.y - ground});
  }
  return things;
}

void KeepAboveGround(::RegionManager& regions, const TerrainSystem& terrain, const std::vector<ThingOnSite>& things) {
  for (const ThingOnSite& thing : things) {
    const auto proxy = regions.GetProxy<Position>(thing.id);
    // A thing that has gone since it was noted is passed over.
    if (!proxy) continue;
    auto& at = proxy->Get<Position>().position;
    at.y = terrain.GetHeight(at.x, at.z) + thing.aboveGround;
  }
}

// Takes the highest ground under the centre and the four corners of the bounds, so that on a slope
// the uphill side decides. The offset of the shape's bottom is then taken off: with ground at 10,
// a centre y of 0.5 and a half height of 1.5, the bottom is at -1 and the origin goes to 11.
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
