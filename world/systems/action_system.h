#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "world/agent.h"
#include "world/interaction.h"
#include "world/position.h"
#include "world/world_system.h"

namespace geometry {
class ConvexHull;
}

namespace world {

// What an agent's reach touches first.
struct ReachHit {
  bool hit = false;
  // The collider, or the terrain's entity (0 when the world has none).
  uint32_t target = 0;
  bool terrain = false;
  // A terrain hit's vertex (x, height, z).
  platform::math::float3 vertex{0, 0, 0};
  // The first point of the reach on what it touches: where an action lands.
  platform::math::float3 landing{0, 0, 0};
};

// Finds what every agent's reach touches and times the interaction: the
// segment from the eye along the view direction, holdDistance long, is
// tested against the colliders near the agent and then against the terrain
// columns around it. The result goes into the agent's world::Interaction
// (target, terrain point, the elapsed clock). Acts on nothing itself.
// Registered as "ActionSystem".
class ActionSystem : public WorldSystem {
 public:
  // Squared horizontal distance under which a collider is a candidate.
  static constexpr float kCandidateDistanceSquared = 10.0f;

  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Action"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // Body of the task "Action".
  void UpdateInteractions(double elapsed, const RegionSet& regions);

  // eye = position + eyeOffset, end = eye + forward x holdDistance.
  static std::shared_ptr<geometry::ConvexHull> ReachSegment(const Position& position, const Agent& agent);

  // What the agent's reach touches: the collider it meets first, else the
  // terrain column it meets first. The one decision of what an action is
  // aimed at, for the interaction and for the player's hint alike.
  ReachHit FindReach(const RegionSet& regions, const Position& position, const Agent& agent);

  // Of the colliders of the regions (other than the agent and `ignored`)
  // within reach whose volumes the segment touches, the one it meets first
  // becomes the target.
  bool FindEntityTarget(const RegionSet& regions, const Position& position, Interaction& interaction,
                        const std::shared_ptr<geometry::ConvexHull>& segment, uint32_t ignored);
  // Of the terrain columns of the 6 x 6 vertices around the agent that the
  // segment touches, the one it meets first: the terrain entity becomes the
  // target and the vertex the point. Reads the terrain under its own read
  // lock, with the window's regions acquired.
  bool FindTerrainTarget(const Position& position, Interaction& interaction,
                         const std::shared_ptr<geometry::ConvexHull>& segment);

  // Body of the deferred "Action_DebugInfo": event 18 "Interact".
  static void ReportInteraction(const Interaction& interaction);

 private:
  bool NearestEntity(const RegionSet& regions, const Position& position, const geometry::ConvexHull& segment,
                     uint32_t ignored, ReachHit& hit);
  bool NearestColumn(const Position& position, const geometry::ConvexHull& segment, ReachHit& hit);
  bool TestTerrainWindow(const Position& position, const geometry::ConvexHull& segment, ReachHit& hit);
};

}  // namespace world
