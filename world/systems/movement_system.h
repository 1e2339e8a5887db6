#pragma once

#include <string>

#include "world/position.h"
#include "world/world_system.h"

namespace world {

// Integrates every moving entity's velocity and spin; an entity that
// crosses into another region is moved there by a deferred task, since the
// move writes every component of the entity in two regions. A body that
// collides stops where it meets the terrain and goes on along it, however
// long the update (terrain_floor.h). Registered as "MovementSystem".
class MovementSystem : public WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Movement"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // The body of the task "MovementSystem" over the given regions.
  void MoveEntities(float elapsed, const RegionSet& regions);
  // The body of the deferred task "MovementSystem_ChangeRegion": moves the
  // entity to the region of the kept position; a player that changed region
  // raises event 33 with that position's x and z.
  void ChangeRegion(const Position& kept);

 private:
  // Moves the position by `step` and the rotation by `turn`, and queues the
  // region change when the position crossed into another region.
  void Advance(Position& p, const platform::math::float3& step, const platform::math::float4& turn);
  void QueueRegionChange(const Position& kept, uint32_t oldRegionId, uint32_t newRegionId);
};

}  // namespace world
