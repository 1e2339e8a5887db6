#include "world/systems/action_system.h"

#include <algorithm>
#include <cmath>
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
// Halvings of the reach when finding where it first touches a volume:
// about 0.02 mm of a 1.5 reach.
constexpr int kEntrySteps = 16;
// How far an entity may be from the region it is kept in: the movement
// system hands a body to the region of its new position a frame later.
constexpr float kRegionLag = 16.0f;

// The share of the segment, from its first point, up to where it first
// touches the volume: the smallest stretch from the first point that still
// touches it. The whole segment must touch it.
float EntryShare(const geometry::ConvexHull& segment, const geometry::CollisionVolume& volume) {
  const float3 from = segment.GetPoints().front();
  const float3 along = segment.GetPoints().back() - from;
  const SupportFunction body = SupportOf(volume);
  const auto touches = [&](float share) {
    const float3 to = from + along * share;
    GjkSimplex simplex;
    return GjkIntersect([from, to](float3 d) { return platform::math::Dot(to - from, d) > 0 ? to : from; }, body,
                        simplex);
  };
  if (touches(0)) return 0;
  float outside = 0, inside = 1;
  for (int i = 0; i < kEntrySteps; ++i) {
    const float middle = 0.5f * (outside + inside);
    (touches(middle) ? inside : outside) = middle;
  }
  return inside;
}

float3 PointAt(const geometry::ConvexHull& segment, float share) {
  const float3 from = segment.GetPoints().front();
  return from + (segment.GetPoints().back() - from) * share;
}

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

ReachHit ActionSystem::FindReach(const RegionSet& regions, const Position& position, const Agent& agent) {
  ReachHit hit;
  if (regionManager == nullptr) return hit;
  const auto segment = ReachSegment(position, agent);
  if (!NearestEntity(regions, position, *segment, agent.heldItem, hit)) NearestColumn(position, *segment, hit);
  return hit;
}

bool ActionSystem::FindEntityTarget(const RegionSet& regions, const Position& position, Interaction& interaction,
                                    const std::shared_ptr<geometry::ConvexHull>& segment, uint32_t ignored) {
  ReachHit hit;
  if (!NearestEntity(regions, position, *segment, ignored, hit)) return false;
  interaction.target = hit.target;
  return true;
}

bool ActionSystem::NearestEntity(const RegionSet& regions, const Position& position,
                                 const geometry::ConvexHull& segment, uint32_t ignored, ReachHit& hit) {
  const auto& types = regionManager->typeTable;
  // Only the regions that can hold a candidate, not every region's entities
  // for every agent.
  const float around = std::sqrt(kCandidateDistanceSquared) + kRegionLag;
  const auto low = regionManager->CellOf(position.position.x - around, position.position.z - around);
  const auto high = regionManager->CellOf(position.position.x + around, position.position.z + around);
  RegionSet near;
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) {
      if (regions.contains(regionManager->grid[i][j])) near.insert(regionManager->grid[i][j]);
    }
  }
  EntityQuery<Position, Collision> candidates(types.Bit<Position>() | types.Bit<Collision>(), near);
  regionManager->CollectView(candidates, 0, false);
  float nearest = 2;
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
      if (!GjkIntersect(segment, *placed, simplex)) continue;
      // What the reach meets first, not what the query lists first: the
      // thing under the cross.
      const float share = EntryShare(segment, *placed);
      if (share < nearest) {
        nearest = share;
        hit.hit = true;
        hit.target = other.id;
        hit.terrain = false;
        hit.landing = PointAt(segment, share);
      }
    }
  }
  return hit.hit;
}

bool ActionSystem::FindTerrainTarget(const Position& position, Interaction& interaction,
                                     const std::shared_ptr<geometry::ConvexHull>& segment) {
  ReachHit hit;
  if (!NearestColumn(position, *segment, hit)) return false;
  // Without a terrain entity the target stays as it was.
  if (hit.target != 0) interaction.target = hit.target;
  interaction.point = hit.vertex;
  return true;
}

bool ActionSystem::NearestColumn(const Position& position, const geometry::ConvexHull& segment, ReachHit& hit) {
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
  bool touched = false;
  TaskManager::Instance().RunTask(Task("Action_TerrainLock", locks, [&] {
    terrain->AcquireRegions(window);
    touched = TestTerrainWindow(position, segment, hit);
    terrain->ReleaseRegions(window);
  }));
  return touched;
}

bool ActionSystem::TestTerrainWindow(const Position& position, const geometry::ConvexHull& segment, ReachHit& hit) {
  const auto terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  const int tx = static_cast<int>(position.position.x);
  const int tz = static_cast<int>(position.position.z);
  float nearest = 2;
  for (int x = tx - kWindowBefore; x <= tx + kWindowAfter; ++x) {
    for (int z = tz - kWindowBefore; z <= tz + kWindowAfter; ++z) {
      const float h = terrain->GetHeight(static_cast<float>(x), static_cast<float>(z));
      const float m = terrain->GetLowestNeighbourHeight(x, z);
      const geometry::Box column({static_cast<float>(x), h - (h - m) * 0.5f, static_cast<float>(z)}, {0, 0, 0, 1},
                                 {1.0f, h - m, 1.0f});
      GjkSimplex simplex;
      if (!GjkIntersect(segment, column, simplex)) continue;
      // The column the reach enters first is the ground under the cross.
      const float share = EntryShare(segment, column);
      if (!(share < nearest)) continue;
      nearest = share;
      hit.vertex = {static_cast<float>(x), h, static_cast<float>(z)};
      hit.landing = PointAt(segment, share);
    }
  }
  if (!(nearest < 2)) return false;
  hit.hit = true;
  hit.terrain = true;
  const auto& types = regionManager->typeTable;
  EntityQuery<Terrain> owners(types.Bit<Terrain>(), {regionManager->grid[0][0]});
  regionManager->CollectView(owners, 0, false);
  for (auto& owner : owners) hit.target = owner.Get<Terrain>().id;
  return true;
}

void ActionSystem::ReportInteraction(const Interaction& interaction) {
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Interact", SixDecimals(interaction.elapsed));
}

}  // namespace world
