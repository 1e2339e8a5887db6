// One collision step of 50 moving boxes among 5k or 20k resting ones in a
// 512-wide world of 64 regions, and the broad phase alone per collider
// against a plain loop of the same corner transforms and box tests. The
// ground floor's moves of the same 50 boxes (a long falling step each that
// meets the ground and slides along it, as the movement step makes them)
// against that collision step: what keeping bodies out of the ground adds
// to an update.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/terrain_support.h"
#include "core/random.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "platform/random.h"
#include "world/collision_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/collision_system.h"
#include "world/systems/terrain_floor.h"
#include "world/terrain/terrain_system.h"

namespace {

using platform::math::float3;
using platform::math::float4x4;

// Side of the square world, and also of the height map written for it. Boxes are placed between 1
// and 511, while both broad-phase probes sit at 522, outside it.
constexpr int kWidth = 512;
constexpr int kMoving = 50;

int MakeCubeModel(const std::filesystem::path& gameFolder);

// Made once per process: the first fixture's game folder holds it.
int CubeModel(const std::filesystem::path& gameFolder) {
  // The static initialiser runs on the first call only. Later calls ignore their gameFolder and
  // return the same id, so fixtures of different sizes share one model.
  static const int id = MakeCubeModel(gameFolder);
  return id;
}

int MakeCubeModel(const std::filesystem::path& gameFolder) {
  AssetManager* assets = AssetManager::Instance();
  assets->LoadGameAssets(gameFolder);
  auto hull = std::make_shared<geometry::ConvexHull>();
  // The eight corners of a unit cube centred on the origin. BM_PlainBroadPhasePerCollider repeats
  // this size as half extents of 0.5, so change both together.
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) hull->AddPoint({x, y, z});
  auto shape = std::make_shared<geometry::CollisionModel>();
  shape->volumes.push_back(hull);
  auto cmf = std::make_shared<geometry::CMF>("crate");
  cmf->SetCollisionModel(shape);
  return assets->AddModel(cmf, AssetManager::kGameSource);
}

struct Fixture {
  explicit Fixture(int resting) : folder(kWidth, 64, R"({"enabled": true})") {
    AssetManager::HeightMap flat(kWidth, kWidth);
    AssetManager::Instance()->WriteHeightMap("terrain", flat);
    const int model = CubeModel(folder.folder / "Game");
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", folder.world.get());
    folder.world->AddSystem<world::TerrainSystem>("TerrainSystem", terrain);
    // Not added to the world as the terrain system is: the benchmarks call UpdateRegions and
    // DetectContacts on it directly.
    collision = std::make_shared<world::CollisionSystem>("CollisionSystem", folder.world.get());
    RegionManager& manager = *folder.world->GetRegionManager();
    regions = manager.GetAllRegions();
    // A fixed seed keeps the layout the same from run to run. The braced lists below evaluate left
    // to right, so x is drawn before z.
    platform::Srand(5);
    for (int i = 0; i < resting; ++i) {
      // A centre at 0.5 puts the bottom face at height 0. The margin of 1 keeps each box, which
      // reaches 0.5 to either side, within the world's edges.
      world::Position p({RandomFloat(1, kWidth - 1), 0.5f, RandomFloat(1, kWidth - 1)}, {0, 0, 0, 1}, {1, 1, 1});
      world::Collision c(model, AssetManager::kGameSource, 1.0f, true);
      manager.CreateEntity(p, c);
      // Kept so that the plain loop can test the same boxes without going through the entities.
      worlds.push_back(p.GetWorldMatrix());
    }
    for (int i = 0; i < kMoving; ++i) {
      // These boxes span heights -0.05 to 0.95 and the resting ones 0 to 1, so they always overlap
      // vertically and x and z decide which pairs meet.
      world::Position p({RandomFloat(1, kWidth - 1), 0.45f, RandomFloat(1, kWidth - 1)}, {0, 0, 0, 1}, {1, 1, 1});
      // The velocities are zero, but the component itself is needed: having it puts an entity in
      // the moving list and keeps it out of the resting one.
      world::Movement m({0, 0, 0}, {0, 0, 0});
      world::Collision c(model, AssetManager::kGameSource, 1.0f, true);
      manager.CreateEntity(p, m, c);
    }
  }
  // Declared first, so it is built before the systems that use its world and destroyed after them.
  terrain_bench::WorldFolder folder;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::shared_ptr<world::CollisionSystem> collision;
  world::RegionSet regions;
  std::vector<float4x4> worlds;
};

Fixture& Shared(int resting) { return terrain_bench::SharedFixture<Fixture>(resting); }

void BM_CollisionStep(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  // One untimed step, so that first-use costs stay out of the measurement.
  f.collision->UpdateRegions(1.0 / 60, f.regions);  // warm-up
  for (auto _ : state) f.collision->UpdateRegions(1.0 / 60, f.regions);
}
BENCHMARK(BM_CollisionStep)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The fixture's moving and resting bodies, as the collision step lists them.
struct BodyLists {
  explicit BodyLists(Fixture& f)
      : manager(*f.folder.world->GetRegionManager()),
        moving(Bits<world::Position, world::Movement, world::Collision>(), f.regions),
        resting(Bits<world::Position, world::Collision>(), f.regions) {
    manager.CollectView(moving, 0, false);
    // Moving boxes also have Position and Collision and would match this mask, so entities with
    // Movement are excluded explicitly.
    manager.CollectView(resting, world::IncludeExclude(resting.mask, manager.typeTable.Bit<world::Movement>()));
  }
  template <typename... Components>
  uint64_t Bits() const {
    return (manager.typeTable.Bit<Components>() | ...);
  }
  // Must stay above the two queries: members are initialised in declaration order, and Bits reads
  // the type table through this reference while they are built.
  RegionManager& manager;
  world::CollisionSystem::MovingQuery moving;
  world::CollisionSystem::RestingQuery resting;
};

void BM_GroundFloorMoves(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  BodyLists bodies(f);
  RegionManager& manager = bodies.manager;
  auto& moving = bodies.moving;
  using world::Collision;
  using world::Position;
  // A quarter second's fall at 12 units a second, drifting sideways.
  const float3 step{0.6f, -3.0f, 0.3f};
  // Returns the sum of the moves so that the compiler cannot drop the work. No position is written
  // back, so each pass starts from the same places.
  const auto moveAll = [&] {
    float3 sum{0, 0, 0};
    // One ground read covers the whole loop, so its cost is spread over all the moving bodies.
    world::WithGroundRead("Bench_TerrainLock", manager, f.terrain, f.regions, [&] {
      for (auto& entity : moving) {
        const auto shape = world::CollisionModelOf(entity.Get<Collision>());
        const auto placed = shape->Transformed(entity.Get<Position>().GetWorldMatrix());
        sum += world::BodyOverGround(*f.terrain, placed).Move(step);
      }
    });
    return sum;
  };
  benchmark::DoNotOptimize(moveAll());  // warm-up
  for (auto _ : state) benchmark::DoNotOptimize(moveAll());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moving.Count()));
}
BENCHMARK(BM_GroundFloorMoves)->Arg(5000)->Unit(benchmark::kMillisecond);

// Detection of a probe above everything: only the broad phase runs.
void BM_BroadPhasePerCollider(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  BodyLists bodies(f);
  auto& moving = bodies.moving;
  auto& resting = bodies.resting;
  geometry::CollisionModel probe;
  auto hull = std::make_shared<geometry::ConvexHull>();
  // The probe is centred at (522, 100, 522). Resting boxes reach at most 511.5 sideways and 1
  // upwards, so none can touch it.
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) hull->AddPoint({kWidth + 10 + x, 100 + y, kWidth + 10 + z});
  probe.volumes.push_back(hull);
  std::vector<world::ContactInfo> contacts;
  for (auto _ : state) {
    // Emptied each pass so that results cannot pile up; the vector keeps its capacity.
    contacts.clear();
    benchmark::DoNotOptimize(f.collision->DetectContacts(0, contacts, probe, moving, resting, false, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(resting.Count()));
}
BENCHMARK(BM_BroadPhasePerCollider)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PlainBroadPhasePerCollider(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  const platform::math::BoundingBox local{{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
  const platform::math::BoundingBox probe{{kWidth + 10.0f, 100, kWidth + 10.0f}, {0.5f, 0.5f, 0.5f}};
  for (auto _ : state) {
    int overlapping = 0;
    for (const float4x4& m : f.worlds) {
      const auto corners = local.GetCorners();
      // Both bounds start at corner 0, which is why the loop starts at 1.
      float3 low = platform::math::TransformPoint(corners[0], m), high = low;
      for (int i = 1; i < 8; ++i) {
        const float3 p = platform::math::TransformPoint(corners[i], m);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
      const float3 pl = probe.Min(), ph = probe.Max();
      // Two boxes overlap unless some axis separates them; the strict comparisons count touching
      // faces as overlap. Here the probe's lowest x is 521.5 and a box's highest is at most 511.5,
      // so the second comparison already settles it and the count stays 0.
      if (!(low.x > ph.x || pl.x > high.x || low.y > ph.y || pl.y > high.y || low.z > ph.z || pl.z > high.z)) {
        ++overlapping;
      }
    }
    benchmark::DoNotOptimize(overlapping);
  }
  // Items are resting boxes tested, as in BM_BroadPhasePerCollider, so the two items_per_second
  // figures compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.worlds.size()));
}
BENCHMARK(BM_PlainBroadPhasePerCollider)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
