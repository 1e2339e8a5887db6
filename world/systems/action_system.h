#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "world/agent.h"
#include "world/interaction.h"
#include "world/position.h"
#include "world/world_system.h"

namespace geometry {
class CMF;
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
  // A collider's top middle: over the middle of its collision volumes, at
  // their top. Where a thing let go onto it lands on it, however near its
  // edge the reach touched it.
  platform::math::float3 top{0, 0, 0};
};

// Finds what every agent's reach touches and times the interaction: the
// segment from the eye along the view direction, holdDistance long, is
// tested against the colliders near the agent and then against the terrain
// columns around it. The result goes into the agent's world::Interaction
// (target, terrain point, the elapsed clock). Acts on nothing itself.
// Registered as "ActionSystem".
//
// The player (an agent with a world::Player) reaches further than it holds
// what it carries, kPlayerReach, so that what lies on the ground a step or
// two ahead is within reach of a standing player; the terrain is searched
// along its whole reach, and a collider answers where it is drawn (its
// nearest level of detail) as well as where its collision volumes are: as
// the player sees it, on the side of a face drawn towards the eye, and
// never from inside a volume round the eye.
class ActionSystem : public WorldSystem {
 public:
  // Squared horizontal distance under which a collider is a candidate.
  static constexpr float kCandidateDistanceSquared = 10.0f;
  // The player's reach from the eye. Standing, the eye is 1.3 over the
  // ground: what lies there up to about 2 m from the feet is touched looking
  // at it (crouched, the eye 0.6 over it, about 2.3 m).
  static constexpr float kPlayerReach = 2.4f;

  using WorldSystem::WorldSystem;

  std::string GetName() override { return "Action"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // Body of the task "Action".
  void UpdateInteractions(double elapsed, const RegionSet& regions);

  // How far an agent reaches: the player kPlayerReach, whatever its hold
  // distance (a stored record's wild value cannot make the terrain search
  // endless), any other agent its hold distance.
  static float ReachLength(const Agent& agent, bool player);
  // eye = position + eyeOffset, end = eye + forward x holdDistance.
  static std::shared_ptr<geometry::ConvexHull> ReachSegment(const Position& position, const Agent& agent);
  // The same, ReachLength long.
  static std::shared_ptr<geometry::ConvexHull> ReachSegment(const Position& position, const Agent& agent,
                                                            bool player);

  // What the agent's reach touches: the collider it meets first, else the
  // terrain column it meets first. The one decision of what an action is
  // aimed at, for the interaction and for the player's hint alike; `player`
  // takes the player's reach (see the class).
  ReachHit FindReach(const RegionSet& regions, const Position& position, const Agent& agent, bool player);

  // Where the agent's reach first meets a collider of the model `model`
  // placed by `placement`: its collision volumes, and for the player also
  // its drawn surface. Nothing when the reach misses it.
  static std::optional<platform::math::float3> Landing(const Position& agentPose, const Agent& agent, bool player,
                                                       const geometry::CMF& model,
                                                       const platform::math::float4x4& placement);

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
  // The vertices whose terrain columns are tested: x0 .. x1, z0 .. z1.
  struct TerrainWindow {
    int x0, x1, z0, z1;
  };
  // The 6 x 6 vertices around the agent; for the player, also every vertex
  // whose column the reach may touch.
  static TerrainWindow WindowOf(const Position& position, const geometry::ConvexHull& segment, bool player);

  bool NearestEntity(const RegionSet& regions, const Position& position, const geometry::ConvexHull& segment,
                     uint32_t ignored, bool player, ReachHit& hit);
  bool NearestColumn(const Position& position, const geometry::ConvexHull& segment, bool player, ReachHit& hit);
  bool TestTerrainWindow(const TerrainWindow& window, const geometry::ConvexHull& segment, ReachHit& hit);
};

}  // namespace world
