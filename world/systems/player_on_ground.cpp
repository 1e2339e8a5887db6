// The player system's mend of a loaded world whose player lies under the
// ground.
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/collision_model.h"
#include "world/collision_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/systems/player_system.h"
#include "world/systems/terrain_floor.h"
#include "world/terrain/terrain_system.h"

namespace world {

// Gathers the players of all regions in one task, notes the regions under them, and then, with the
// ground of just those regions held for reading, lifts each body that lies deeper in the terrain
// than the grip allows. The task body captures locals by reference, so it has to finish before
// this method returns.
void PlayerSystem::StandPlayersOnGround() {
  if (regionManager == nullptr || systemManager == nullptr) return;
  const auto terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  if (!terrain) return;
  const auto& types = regionManager->typeTable;
  const auto written = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Movement>());
  // Collision and Player are only read, so they stay out of the write mask.
  const auto read = written | static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Player>());
  const RegionSet all = regionManager->GetAllRegions();
  TaskManager::Instance().RunTask(Task("PlayerSystem_StandOnGround", LockSet(read, written, RegionManager::GetRegionIds(all)), [&] {
    EntityQuery<Position, Movement, Collision, Player> players(
        types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Collision>() | types.Bit<Player>(), all);
    regionManager->CollectView(players, 0, false);
    RegionSet where;
    for (auto& player : players) {
      const auto& at = player.Get<Position>().position;
      const auto [i, j] = regionManager->CellOf(at.x, at.z);
      where.insert(regionManager->grid[i][j]);
    }
    if (where.empty()) return;
    WithGroundRead("PlayerSystem_GroundLock", *regionManager, terrain, where, [&] {
      for (auto& player : players) {
        // Whether it walks or flies: its collision model is its shape.
        const auto shape = CollisionModelOf(player.Get<Collision>());
        if (!shape) continue;
        Position& position = player.Get<Position>();
        const float depth = BodyOverGround(*terrain, shape->Transformed(position.GetWorldMatrix())).DepthAt({0, 0, 0});
        // The negated comparison also skips a NaN depth; a body no deeper than the grip keeps its
        // height and velocity.
        if (!(depth > kGroundGrip)) continue;
        // Only the height changes: a player at y = -1.5 with a depth of 2.5 ends at 1.0.
        position.position.y += depth;
        // Speed kept from a fall would carry the body on downwards from its new height.
        player.Get<Movement>().velocity = {0, 0, 0};
      }
    });
  }));
}

}  // namespace world
