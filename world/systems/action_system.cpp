#include "world/systems/action_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "core/text.h"
#include "geometry/box.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "geometry/drawn_side.h"
#include "world/collision_component.h"
#include "world/player_component.h"
#include "world/region_manager.h"
#include "world/systems/collider_reach.h"
#include "world/systems/collision_system.h"
#include "world/systems/drop_taker.h"
#include "world/systems/gjk.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

using platform::math::float3;
using platform::math::float4x4;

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

// The share of the segment from `from` along `along` up to where it crosses
// the triangle (a, b, c), from either side; 2 when it does not.
float TriangleEntryShare(float3 from, float3 along, float3 a, float3 b, float3 c) {
  using platform::math::Cross;
  using platform::math::Dot;
  const float3 e1 = b - a, e2 = c - a;
  const float3 h = Cross(along, e2);
  const float det = Dot(e1, h);
  if (det == 0 || !std::isfinite(det)) return 2;
  const float inverse = 1.0f / det;
  const float3 s = from - a;
  const float u = Dot(s, h) * inverse;
  if (!(u >= 0 && u <= 1)) return 2;
  const float3 q = Cross(s, e1);
  const float v = Dot(along, q) * inverse;
  if (!(v >= 0 && u + v <= 1)) return 2;
  const float t = Dot(e2, q) * inverse;
  return t >= 0 && t <= 1 ? t : 2;
}

// The share of the segment up to where it first meets the drawn triangles
// of the model's nearest level of detail placed by `placement`, each met on
// the side it is drawn on as seen from the segment's first point (the eye);
// 2 when it meets none. A share along a segment survives an affine map, so
// the segment goes into the model's space rather than the model into the
// world.
float DrawnEntryShare(const geometry::ConvexHull& segment, const geometry::CMF& model, const float4x4& placement) {
  const auto& groups = model.GetLodGroups();
  if (groups.empty()) return 2;
  const float4x4 toModel = platform::math::Inverse(placement);
  const float3 from = platform::math::TransformPoint(segment.GetPoints().front(), toModel);
  const float3 to = platform::math::TransformPoint(segment.GetPoints().back(), toModel);
  float nearest = 2;
  for (const geometry::Mesh& mesh : groups.front().GetMeshes()) {
    const float4x4 toMesh = platform::math::Inverse(mesh.GetTransform());
    // A mirroring placement turns the winding the screen sees, and with it
    // the side drawn.
    const bool mirrored = platform::math::Determinant(mesh.GetTransform() * placement) < 0;
    const float3 start = platform::math::TransformPoint(from, toMesh);
    const float3 along = platform::math::TransformPoint(to, toMesh) - start;
    const float3 low = platform::math::Min(start, start + along);
    const float3 high = platform::math::Max(start, start + along);
    for (const auto& part : mesh.GetParts()) {
      if (!part) continue;
      const auto& vertices = part->vertices;
      const auto& indices = part->indices;
      const std::size_t triangles = indices.empty() ? vertices.size() / 3 : indices.size() / 3;
      for (std::size_t t = 0; t < triangles; ++t) {
        std::size_t i[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        if (!indices.empty()) {
          for (std::size_t& index : i) index = indices[index];
        }
        if (i[0] >= vertices.size() || i[1] >= vertices.size() || i[2] >= vertices.size()) continue;
        const float3 a = vertices[i[0]].position, b = vertices[i[1]].position, c = vertices[i[2]].position;
        // Most triangles of a model lie nowhere near the reach.
        const float3 lowest = platform::math::Min(a, platform::math::Min(b, c));
        const float3 highest = platform::math::Max(a, platform::math::Max(b, c));
        if (highest.x < low.x || lowest.x > high.x || highest.y < low.y || lowest.y > high.y ||
            highest.z < low.z || lowest.z > high.z) {
          continue;
        }
        if (geometry::DrawnTowards(a, b, c, start) == mirrored) continue;
        nearest = std::min(nearest, TriangleEntryShare(start, along, a, b, c));
      }
    }
  }
  return nearest;
}

// The share of the segment up to where it first meets one of the volumes
// placed by `placement`; 2 when it meets none. `fromOutside` passes over
// the volumes that hold the segment's first point.
float VolumesEntryShare(const geometry::ConvexHull& segment, const geometry::CollisionModel& shape,
                        const float4x4& placement, bool fromOutside) {
  float nearest = 2;
  for (const auto& volume : shape.volumes) {
    const auto placed = volume->Transformed(placement);
    GjkSimplex simplex;
    if (!GjkIntersect(segment, *placed, simplex)) continue;
    const float share = EntryShare(segment, *placed);
    if (fromOutside && share == 0) continue;
    nearest = std::min(nearest, share);
  }
  return nearest;
}

// Where the segment first meets the collider: its volumes, and for the
// player what is drawn of it. The player sees nothing of a thing from
// inside it (its faces are drawn towards its outside), so its reach passes
// through a volume round its eye, and meets what is drawn only on the side
// drawn towards the eye.
float ColliderEntryShare(const geometry::ConvexHull& segment, const geometry::CMF& model,
                         const geometry::CollisionModel& shape, const float4x4& placement, bool player) {
  const float share = VolumesEntryShare(segment, shape, placement, player);
  return player ? std::min(share, DrawnEntryShare(segment, model, placement)) : share;
}

// Whether a collider whose origin lies (dx, dz) from the player comes within
// the candidates' distance anywhere: a large thing is reached at its face,
// however far its origin lies. `reaches` keeps each model's reach from its
// origin (negative for none): few models serve many colliders.
bool WithinReachOfItsExtent(float dx, float dz, const Collision& body, const float3& scale,
                            std::unordered_map<std::uint64_t, float>& reaches) {
  auto known = reaches.find(ModelKeyOf(body));
  if (known == reaches.end()) {
    const auto shape = CollisionModelOf(body);
    known = reaches.emplace(ModelKeyOf(body), shape ? ReachFromOrigin(*shape) : -1.0f).first;
  }
  if (known->second < 0) return false;
  const float limit = std::sqrt(ActionSystem::kCandidateDistanceSquared) + known->second * LargestScale(scale);
  return dx * dx + dz * dz < limit * limit;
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

float ActionSystem::ReachLength(const Agent& agent, bool player) { return player ? kPlayerReach : agent.holdDistance; }

std::shared_ptr<geometry::ConvexHull> ActionSystem::ReachSegment(const Position& position, const Agent& agent) {
  return ReachSegment(position, agent, false);
}

std::shared_ptr<geometry::ConvexHull> ActionSystem::ReachSegment(const Position& position, const Agent& agent,
                                                                 bool player) {
  const float3 eye = position.position + agent.eyeOffset;
  auto segment = std::make_shared<geometry::ConvexHull>();
  segment->AddPoint(eye);
  segment->AddPoint(eye + agent.forward * ReachLength(agent, player));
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
    bool hit = false;
    if ((entity.Mask() & types.Bit<Player>()) != 0) {
      // The player's reach, as its hint shows it.
      const ReachHit reach = FindReach(regions, position, agent, true);
      hit = reach.hit;
      // Without a terrain entity the target stays as it was.
      if (hit && (!reach.terrain || reach.target != 0)) interaction.target = reach.target;
      if (hit && reach.terrain) interaction.point = reach.vertex;
    } else {
      const auto segment = ReachSegment(position, agent);
      hit = FindEntityTarget(regions, position, interaction, segment, agent.heldItem);
      if (!hit) hit = FindTerrainTarget(position, interaction, segment);
    }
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

ReachHit ActionSystem::FindReach(const RegionSet& regions, const Position& position, const Agent& agent,
                                 bool player) {
  ReachHit hit;
  if (regionManager == nullptr) return hit;
  const auto segment = ReachSegment(position, agent, player);
  if (!NearestEntity(regions, position, *segment, agent.heldItem, player, hit)) {
    NearestColumn(position, *segment, player, hit);
  }
  return hit;
}

std::optional<float3> ActionSystem::Landing(const Position& agentPose, const Agent& agent, bool player,
                                            const geometry::CMF& model, const float4x4& placement) {
  const auto shape = model.GetCollisionModel();
  if (!shape) return std::nullopt;
  const auto segment = ReachSegment(agentPose, agent, player);
  const float share = ColliderEntryShare(*segment, model, *shape, placement, player);
  if (!(share <= 1)) return std::nullopt;
  return PointAt(*segment, share);
}

bool ActionSystem::FindEntityTarget(const RegionSet& regions, const Position& position, Interaction& interaction,
                                    const std::shared_ptr<geometry::ConvexHull>& segment, uint32_t ignored) {
  ReachHit hit;
  if (!NearestEntity(regions, position, *segment, ignored, false, hit)) return false;
  interaction.target = hit.target;
  return true;
}

bool ActionSystem::NearestEntity(const RegionSet& regions, const Position& position,
                                 const geometry::ConvexHull& segment, uint32_t ignored, bool player, ReachHit& hit) {
  const auto& types = regionManager->typeTable;
  // Only the regions that can hold a candidate, not every region's entities
  // for every agent. A thing the player reaches may be large, its origin
  // anywhere: the player's search takes every region it is given.
  const float around = std::sqrt(kCandidateDistanceSquared) + kRegionLag;
  const auto low = regionManager->CellOf(position.position.x - around, position.position.z - around);
  const auto high = regionManager->CellOf(position.position.x + around, position.position.z + around);
  RegionSet near;
  for (uint32_t i = low.first; i <= high.first && !player; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) {
      if (regions.contains(regionManager->grid[i][j])) near.insert(regionManager->grid[i][j]);
    }
  }
  EntityQuery<Position, Collision> candidates(types.Bit<Position>() | types.Bit<Collision>(), player ? regions : near);
  regionManager->CollectView(candidates, 0, false);
  float nearest = 2;
  std::shared_ptr<geometry::CollisionModel> nearestShape;
  float4x4 nearestPlacement;
  std::unordered_map<std::uint64_t, float> reachOfModel;
  for (auto& entity : candidates) {
    const Position& other = entity.Get<Position>();
    if (other.id == position.id || other.id == ignored) continue;
    const float dx = position.position.x - other.position.x;
    const float dz = position.position.z - other.position.z;
    const Collision& body = entity.Get<Collision>();
    if (!(dx * dx + dz * dz < kCandidateDistanceSquared) &&
        !(player && WithinReachOfItsExtent(dx, dz, body, other.scale, reachOfModel))) {
      continue;
    }
    const auto model = AssetManager::Instance()->GetModelById(body.modelId, body.assetSource);
    const auto shape = model ? model->GetCollisionModel() : nullptr;
    if (!shape || shape->volumes.empty()) continue;
    // What the reach meets first, not what the query lists first: the thing
    // under the cross.
    const float share = ColliderEntryShare(segment, *model, *shape, other.GetWorldMatrix(), player);
    if (share < nearest) {
      nearest = share;
      hit.hit = true;
      hit.target = other.id;
      hit.terrain = false;
      hit.landing = PointAt(segment, share);
      nearestShape = shape;
      nearestPlacement = other.GetWorldMatrix();
    }
  }
  if (nearestShape) hit.top = TopMiddle(nearestShape->Transformed(nearestPlacement));
  return hit.hit;
}

bool ActionSystem::FindTerrainTarget(const Position& position, Interaction& interaction,
                                     const std::shared_ptr<geometry::ConvexHull>& segment) {
  ReachHit hit;
  if (!NearestColumn(position, *segment, false, hit)) return false;
  // Without a terrain entity the target stays as it was.
  if (hit.target != 0) interaction.target = hit.target;
  interaction.point = hit.vertex;
  return true;
}

ActionSystem::TerrainWindow ActionSystem::WindowOf(const Position& position, const geometry::ConvexHull& segment,
                                                   bool player) {
  const int tx = static_cast<int>(position.position.x);
  const int tz = static_cast<int>(position.position.z);
  TerrainWindow window{tx - kWindowBefore, tx + kWindowAfter, tz - kWindowBefore, tz + kWindowAfter};
  if (!player) return window;
  // A column spans half a unit round its vertex.
  for (const float3& point : segment.GetPoints()) {
    if (!std::isfinite(point.x) || !std::isfinite(point.z)) return window;
  }
  for (const float3& point : segment.GetPoints()) {
    window.x0 = std::min(window.x0, static_cast<int>(std::floor(point.x - 0.5f)));
    window.x1 = std::max(window.x1, static_cast<int>(std::ceil(point.x + 0.5f)));
    window.z0 = std::min(window.z0, static_cast<int>(std::floor(point.z - 0.5f)));
    window.z1 = std::max(window.z1, static_cast<int>(std::ceil(point.z + 0.5f)));
  }
  return window;
}

bool ActionSystem::NearestColumn(const Position& position, const geometry::ConvexHull& segment, bool player,
                                 ReachHit& hit) {
  const auto terrain = systemManager != nullptr ? systemManager->GetSystem<TerrainSystem>("TerrainSystem") : nullptr;
  if (!terrain || regionManager == nullptr) return false;
  const TerrainWindow tested = WindowOf(position, segment, player);
  // The window's regions with the neighbours' vertices, and region (0, 0)
  // for the terrain entity.
  const auto low = regionManager->CellOf(static_cast<float>(tested.x0 - 1), static_cast<float>(tested.z0 - 1));
  const auto high = regionManager->CellOf(static_cast<float>(tested.x1 + 1), static_cast<float>(tested.z1 + 1));
  RegionSet window{regionManager->grid[0][0]};
  for (uint32_t i = low.first; i <= high.first; ++i) {
    for (uint32_t j = low.second; j <= high.second; ++j) window.insert(regionManager->grid[i][j]);
  }
  const LockSet locks(static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>()), 0,
                      RegionManager::GetRegionIds(window));
  bool touched = false;
  TaskManager::Instance().RunTask(Task("Action_TerrainLock", locks, [&] {
    terrain->AcquireRegions(window);
    touched = TestTerrainWindow(tested, segment, hit);
    terrain->ReleaseRegions(window);
  }));
  return touched;
}

bool ActionSystem::TestTerrainWindow(const TerrainWindow& window, const geometry::ConvexHull& segment,
                                     ReachHit& hit) {
  const auto terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  float nearest = 2;
  for (int x = window.x0; x <= window.x1; ++x) {
    for (int z = window.z0; z <= window.z1; ++z) {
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
