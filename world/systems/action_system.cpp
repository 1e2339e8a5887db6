#include "world/systems/action_system.h"

#include <algorithm>
#include <cstdio>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "core/text.h"
#include "geometry/box.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "world/collision_component.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/systems/gjk.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float3;

namespace {

// The window runs from trunc(p) - 3 to trunc(p) + 2; the columns read one
// vertex further for their lowest neighbour.
constexpr int kWindowBefore = 3;
constexpr int kWindowAfter = 2;

}  // namespace

void ActionSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const auto written = static_cast<uint32_t>(types.Bit<Interaction>());
  const auto read =
      written | static_cast<uint32_t>(types.Bit<Collision>() | types.Bit<Position>() | types.Bit<Agent>());
  TaskManager::Instance().RunTask(Task(GetName(), LockSet(read, written, RegionManager::GetRegionIds(regions)),
                                       [this, &elapsed, &regions] { UpdateInteractions(elapsed, regions); }));
}

std::shared_ptr<geometry::ConvexHull> ActionSystem::ReachSegment(const Position& position, const Agent& agent) {
  const float3 eye = position.position + agent.eyeOffset;
  auto segment = std::make_shared<geometry::ConvexHull>();
  segment->AddPoint(eye);
  segment->AddPoint(eye + agent.forward * agent.holdDistance);
  return segment;
}

void ActionSystem::UpdateInteractions(double elapsed, const RegionSet& regions) {
  const auto& types = regionManager->typeTable;
  EntityQuery<Position, Agent, Interaction> agents(types.Bit<Position>() | types.Bit<Agent>() | types.Bit<Interaction>(),
                                                   regions);
  regionManager->CollectView(agents, 0, false);
  const auto reportRead = static_cast<uint32_t>(types.Bit<Interaction>() | types.Bit<Collision>());
  for (auto& entity : agents) {
    const Position& position = entity.Get<Position>();
    const Agent& agent = entity.Get<Agent>();
    Interaction& interaction = entity.Get<Interaction>();
    const auto segment = ReachSegment(position, agent);
    bool hit = FindEntityTarget(regions, position, interaction, segment, agent.heldItem);
    if (!hit) hit = FindTerrainTarget(position, interaction, segment);
    if (!hit) {
      interaction.target = 0;
      interaction.elapsed = 0;
      interaction.progress = 0;
    } else if (interaction.mode != 0) {
      interaction.elapsed = static_cast<float>(static_cast<double>(interaction.elapsed) + elapsed);
      interaction.tool = agent.heldItem;
    } else {
      interaction.elapsed = 0;
    }
    const Interaction copy = interaction;
    regionManager->deferredTasks.Add(Task("Action_DebugInfo",
                                          LockSet(reportRead, 0, regionManager->GetEntityRegionIds(position.id)),
                                          [copy] { ReportInteraction(copy); }));
  }
}

bool ActionSystem::FindEntityTarget(const RegionSet& regions, const Position& position, Interaction& interaction,
                                    const std::shared_ptr<geometry::ConvexHull>& segment, uint32_t ignored) {
  const auto& types = regionManager->typeTable;
  EntityQuery<Position, Collision> candidates(types.Bit<Position>() | types.Bit<Collision>(), regions);
  regionManager->CollectView(candidates, 0, false);
  for (auto& entity : candidates) {
    const Position& other = entity.Get<Position>();
    if (other.id == position.id || other.id == ignored) continue;
    const float dx = position.position.x - other.position.x;
    const float dz = position.position.z - other.position.z;
    if (!(dx * dx + dz * dz < kCandidateDistanceSquared)) continue;
    const auto shape = CollisionModelOf(entity.Get<Collision>());
    if (!shape) continue;
    const auto placement = other.GetWorldMatrix();
    for (const auto& volume : shape->volumes) {
      const auto placed = volume->Transformed(placement);
      GjkSimplex simplex;
      if (GjkIntersect(*segment, *placed, simplex)) {
        interaction.target = other.id;
        return true;
      }
    }
  }
  return false;
}

bool ActionSystem::FindTerrainTarget(const Position& position, Interaction& interaction,
                                     const std::shared_ptr<geometry::ConvexHull>& segment) {
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  if (!terrain || regionManager == nullptr) return false;
  const int tx = static_cast<int>(position.position.x);
  const int tz = static_cast<int>(position.position.z);
  // The window's regions with the neighbours' vertices, and region (0, 0)
  // for the terrain entity.
  const auto low = regionManager->CellOf(static_cast<float>(tx - kWindowBefore - 1),
                                         static_cast<float>(tz - kWindowBefore - 1));
  const auto high = regionManager->CellOf(static_cast<float>(tx + kWindowAfter + 1),
                                          static_cast<float>(tz + kWindowAfter + 1));
  RegionSet window{regionManager->grid[0][0]};
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) window.insert(regionManager->grid[i][j]);
  }
  const LockSet locks(static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>()), 0,
                      RegionManager::GetRegionIds(window));
  bool hit = false;
  TaskManager::Instance().RunTask(Task("Action_TerrainLock", locks, [&] {
    terrain->AcquireRegions(window);
    hit = TestTerrainWindow(position, interaction, *segment);
    terrain->ReleaseRegions(window);
  }));
  return hit;
}

bool ActionSystem::TestTerrainWindow(const Position& position, Interaction& interaction,
                                     const geometry::ConvexHull& segment) {
  const auto terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  const int tx = static_cast<int>(position.position.x);
  const int tz = static_cast<int>(position.position.z);
  for (int x = tx - kWindowBefore; x <= tx + kWindowAfter; ++x) {
    for (int z = tz - kWindowBefore; z <= tz + kWindowAfter; ++z) {
      const float h = terrain->GetHeight(static_cast<float>(x), static_cast<float>(z));
      const float m = terrain->GetLowestNeighbourHeight(x, z);
      const geometry::Box column({static_cast<float>(x), h - (h - m) * 0.5f, static_cast<float>(z)}, {0, 0, 0, 1},
                                 {1.0f, h - m, 1.0f});
      GjkSimplex simplex;
      if (!GjkIntersect(segment, column, simplex)) continue;
      const auto& types = regionManager->typeTable;
      EntityQuery<Terrain> owners(types.Bit<Terrain>(), {regionManager->grid[0][0]});
      regionManager->CollectView(owners, 0, false);
      for (auto& owner : owners) interaction.target = owner.Get<Terrain>().id;
      interaction.point = {static_cast<float>(x), h, static_cast<float>(z)};
      return true;
    }
  }
  return false;
}

void ActionSystem::ReportInteraction(const Interaction& interaction) {
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Interact", SixDecimals(interaction.elapsed));
}

}  // namespace world
