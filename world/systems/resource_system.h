#pragma once

#include <memory>
#include <string>

#include "platform/math/matrix.h"
#include "world/agent.h"
#include "world/interaction.h"
#include "world/position.h"
#include "world/world_system.h"

class RegionManager;

namespace geometry {
class CMF;
class CollisionModel;
}  // namespace geometry

namespace world {

class Collision;

// Wear and breakage from using a held tool; registered as "ResourceSystem".
// Each time an agent's use has lasted the strike time ("interactionPeriod"
// per unit of tool mass; the time past it counts towards the next) the
// target and the tool lose integrity; a broken tool is deleted, a target
// worn to nothing is cut in two along the tool's plane, and a strike on the
// terrain digs material out of it.
class ResourceSystem : public WorldSystem {
 public:
  // Reads "interactionPeriod" and "interactionPressure".
  ResourceSystem(std::string registrationName, World* world);

  std::string GetName() override { return "Resource"; }
  // Runs the task "ResourceSystem" over the regions.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // Sum over the volumes of their material's strength times their volume;
  // 0 for a missing model.
  float GetToughness(const std::shared_ptr<geometry::CollisionModel>& model) const;
  // (compressiveStrength + tensileStrength) x volume x density of the game
  // asset's MaterialAsset at the path; 0 when there is none.
  float GetMaterialStrength(float volume, const std::string& materialPath) const;

  // Whether a blow of the held item `tool` works `target`: the tool
  // collides by a collision model, and the target is the terrain or another
  // collider with a collision model. Reads both Collision components.
  static bool CanStrike(RegionManager& regions, uint32_t tool, uint32_t target);

  // The body of the task "ResourceSystem".
  void ApplyInteractions(const RegionSet& regions);
  // One blow of the agent's held tool, at once, on what `aimed` names (its
  // target, and for the terrain its point): a click's strike lands on what
  // the hint offered when the click was read. Nothing when CanStrike says no.
  void StrikeOnce(const Position& agentPose, Agent& agent, const Interaction& aimed);
  // Replaces the target by the two halves of its model cut by the plane of
  // the agent's held item at the end of its reach (the deferred cut).
  void CutResource(const Position& agentPose, const Agent& agent, const platform::math::float4x4& inverseTarget,
                   const std::shared_ptr<geometry::CMF>& targetModel, const Interaction& interaction,
                   const Position& targetPose);

  float interactionPeriod = 0;
  float interactionPressure = 0;

 private:
  // One strike of the tool on the target: the entity or the terrain point.
  // False when no further blow would land: nothing was struck, the tool
  // broke, or the target is worn to nothing and waits for its cut.
  bool Land(const Position& agentPose, Agent& agent, const Interaction& aimed, Collision& tool,
            const std::shared_ptr<geometry::CollisionModel>& toolShape);
  // One strike of the tool on the target entity / on the terrain point;
  // false when nothing was struck or the entity is worn to nothing.
  bool StrikeEntity(const Position& agentPose, Agent& agent, const Interaction& interaction, Collision& tool,
                    const std::shared_ptr<geometry::CollisionModel>& toolShape, float force);
  bool StrikeTerrain(Agent& agent, const Interaction& interaction, Collision& tool,
                     const std::shared_ptr<geometry::CollisionModel>& toolShape, float force);
  // Takes the damage of one strike off the integrity (never below 0).
  static void Wear(float& integrity, float force, float toughness);
  void BreakToolIfWornOut(Agent& agent, const Collision& tool);
};

}  // namespace world
