#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json_parser.h"
#include "geometry/collision_model.h"
#include "platform/math/vector.h"

class RegionManager;

namespace world {

class TerrainSystem;

// Where a new world puts its player and the things left beside it: the
// ground round the spawn point is levelled, and bodies are set down so that
// their lowest point rests on it.

// The radius of the levelled ground round the spawn point.
inline constexpr float kSpawnClearingRadius = 6.0f;

// Removes the world's own static models (the generated trees) that stand
// within the clearing round (x, z), so that the player does not arrive in a
// trunk and no tree is left floating over the levelled ground. Game models
// (stones, food, the player's things) stay. Returns how many went.
int ClearSpawnSite(::RegionManager& regions, float x, float z);

// A thing lying on the spawn site before it is levelled, and how far its
// origin lay above the ground under it.
struct ThingOnSite {
  uint32_t id = 0;
  float aboveGround = 0;
};

// The colliders other than the world's own models within reach of (x, z)
// (stones, food, agents the other systems left there).
std::vector<ThingOnSite> ThingsOnSpawnSite(::RegionManager& regions, const TerrainSystem& terrain, float x, float z);

// Sets each thing back at its height above the ground under it, once the
// ground has been levelled: nothing floats over a dip or sinks into a rise.
void KeepAboveGround(::RegionManager& regions, const TerrainSystem& terrain, const std::vector<ThingOnSite>& things);

// One thing the world template leaves by the spawn point: a game model
// asset placed at the spawn point plus (x, z).
struct SpawnItem {
  std::string model;
  float x = 0;
  float z = 0;
};

// The "spawnItems" array of the player system's configuration: objects
// with "model", "x" and "z". Entries without a model are skipped.
std::vector<SpawnItem> ReadSpawnItems(const JsonParser& config);

// What a spawn item is laid as: the model asset (id, asset source) its
// entity draws and collides by, and that model's collision model.
struct SpawnBody {
  int assetId = 0;
  int assetSource = 0;
  std::shared_ptr<geometry::CollisionModel> shape;
};

// The body of a spawn item whose model is the game model asset `gameAssetId`:
// that model when it has collision volumes (a player's own in place of a
// shipped thing has them, hulls of its parts, from start-up). A model
// without volumes but with meshes is laid as a copy colliding by one convex hull per part of its
// first level of detail, added to the world's assets so that it collides
// when the world is opened again too; the game's model stays as it is.
// Nothing for a model with neither (said in the log), none to load, or a
// copy that cannot be written.
std::optional<SpawnBody> SpawnItemBody(int gameAssetId);

// The height at which a body whose collision model is `shape` (in its own
// coordinates, unrotated) rests on the terrain at (x, z): the highest ground
// under its footprint less the depth of its lowest point below its origin.
float RestingHeight(const TerrainSystem& terrain, const geometry::CollisionModel& shape, float x, float z);

}  // namespace world
