// One AI update of 50 agents among 2.5k or 10k food spheres in a 512-wide
// world of 64 regions, and the sensing alone per agent-sphere pair against
// a plain nearest-distance loop over an array of positions.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/terrain_support.h"
#include "core/random.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "platform/random.h"
#include "world/agent.h"
#include "world/agents/ai_system.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace {

using platform::math::float2;
using platform::math::float3;

// Side of the square world. The height map uses the same value, and entities are placed from 1 to
// kWidth - 1 (511) on x and z, which keeps them off the outer edge.
constexpr int kWidth = 512;
constexpr int kAgents = 50;

// Registers a model under the given name and returns the id from AddModel. Both models get the
// same shape, so they differ in name and id only.
int MakeModel(const char* name) {
  auto hull = std::make_shared<geometry::ConvexHull>();
  // Three nested signs give the eight corners of a unit cube centred on the origin, also for the
  // model named sphere.
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) hull->AddPoint({x, y, z});
  auto shape = std::make_shared<geometry::CollisionModel>();
  shape->volumes.push_back(hull);
  auto cmf = std::make_shared<geometry::CMF>(name);
  cmf->SetCollisionModel(shape);
  return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
}

struct Models {
  int sphere = 0, agent = 0;
};

// Made once per process: the first fixture's game folder holds them.
const Models& GameModels(const std::filesystem::path& gameFolder) {
  // The static is filled on the first call alone, so gameFolder matters only then. Assets are
  // loaded before the two models are added.
  static const Models models = [&gameFolder] {
    AssetManager::Instance()->LoadGameAssets(gameFolder);
    return Models{MakeModel("sphere"), MakeModel("agent")};
  }();
  return models;
}

// Joins nodes 0 and 1 to nodes 2, 3 and 4, six edges in all. Each call makes a new net, so no two
// agents share one.
std::shared_ptr<NeuralNet> FullyJoined() {
  auto net = std::make_shared<NeuralNet>(2, 3);
  for (uint32_t i = 0; i < 2; ++i)
    for (uint32_t o = 2; o < 5; ++o) net->AddEdge(i, o, NeuralNetEdge());
  return net;
}

struct Fixture {
  // folder is declared first, so it is built before the systems that take its world pointer and
  // destroyed after the fixture's own pointers to them.
  explicit Fixture(int spheres) : folder(kWidth, 64, R"({"enabled": true})") {
    AssetManager::HeightMap flat(kWidth, kWidth);
    AssetManager::Instance()->WriteHeightMap("terrain", flat);
    const Models& models = GameModels(folder.folder / "Game");
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", folder.world.get());
    folder.world->AddSystem<world::TerrainSystem>("TerrainSystem", terrain);
    // Unlike the terrain system, this one is not handed to AddSystem; the benchmarks call it
    // directly.
    ai = std::make_shared<world::AiSystem>("AiSystem", folder.world.get());
    RegionManager& manager = *folder.world->GetRegionManager();
    regions = manager.GetAllRegions();
    // A constant seed ahead of the first draw lets runs place their entities alike.
    platform::Srand(5);
    for (int i = 0; i < spheres; ++i) {
      world::Position p({RandomFloat(1, kWidth - 1), 0.5f, RandomFloat(1, kWidth - 1)}, {0, 0, 0, 1}, {1, 1, 1});
      world::Collision c(models.sphere, AssetManager::kGameSource, 1.0f, true);
      world::Model m(models.sphere, AssetManager::kGameSource);
      manager.CreateEntity(p, c, m);
      // Spheres only: the plain loop walks this copy, and the agents below are not added to it.
      positions.push_back(p.position);
    }
    for (int i = 0; i < kAgents; ++i) {
      world::Position p({RandomFloat(1, kWidth - 1), 1, RandomFloat(1, kWidth - 1)}, {0, 0, 0, 1}, {1, 1, 1});
      world::Agent agent(world::AiSystem::kAllowedInputs);
      agent.forward = {0, 0, 1};
      world::AI brain(FullyJoined());
      world::Interaction interaction;
      world::Movement movement;
      world::Collision c(models.agent, AssetManager::kGameSource, 1.0f, true);
      world::Model m(models.agent, AssetManager::kGameSource);
      manager.CreateEntity(p, movement, interaction, c, m, agent, brain);
    }
  }
  terrain_bench::WorldFolder folder;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::shared_ptr<world::AiSystem> ai;
  world::RegionSet regions;
  std::vector<float3> positions;
};

Fixture& Shared(int spheres) { return terrain_bench::SharedFixture<Fixture>(spheres); }

// Without the evolution step, which a real run makes every 60th update.
void BM_AiUpdate(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  f.ai->UpdateRegions(1.0 / 60, f.regions);  // warm-up
  for (auto _ : state) {
    // Reset before each timed update, so the count does not build up to the 60th, where the
    // evolution step would run.
    f.ai->updateCount = 0;
    f.ai->UpdateRegions(1.0 / 60, f.regions);
  }
}
BENCHMARK(BM_AiUpdate)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SensePerPair(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  RegionManager& manager = *f.folder.world->GetRegionManager();
  const auto& types = manager.typeTable;
  // Agents carry these three components too, so the mask alone does not tell them from spheres.
  // Sense is therefore given the sphere model id as well.
  world::AiSystem::SensingQuery spheres(
      types.Bit<world::Position>() | types.Bit<world::Model>() | types.Bit<world::Collision>(), f.regions);
  // Collected once before the loop, which leaves only Sense in the timing.
  manager.CollectView(spheres, 0, false);
  // The middle of the world, 512 / 2, the same point as px and pz in the plain loop.
  const world::Position self({256, 1, 256}, {0, 0, 0, 1}, {1, 1, 1});
  // The empty path is never used: Shared above has already built a fixture, and with it the
  // models. This line must stay after that call.
  const int sphere = GameModels({}).sphere;
  for (auto _ : state) {
    benchmark::DoNotOptimize(world::AiSystem::Sense(spheres, sphere, self, {0, 1}, {1, 0}));
  }
  // One item is one agent-entity pair, so the reported rate can be set beside that of the plain
  // loop.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spheres.Count()));
}
BENCHMARK(BM_SensePerPair)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PlainDistancePerPair(benchmark::State& state) {
  Fixture& f = Shared(static_cast<int>(state.range(0)));
  const float px = 256, pz = 256;
  for (auto _ : state) {
    double nearest = DBL_MAX, angle = 0;
    for (const float3& p : f.positions) {
      const float dx = p.x - px, dz = p.z - pz;
      const double dist = std::sqrt(dx * dx + dz * dz);
      // Only a strictly smaller distance passes, so of two equally near spheres the first wins.
      // The negated form also skips a NaN distance.
      if (!(dist < nearest)) continue;
      nearest = dist;
      // acos gives the unsigned angle from +z, from 0 to pi, and the sign of dx then picks the
      // side. For dx = -3 and dz = 4 the distance is 5, acos(0.8) is about 0.64, and the result is
      // -0.64.
      angle = std::acos(static_cast<double>(dz) / dist);
      if (dx < 0) angle = -angle;
    }
    benchmark::DoNotOptimize(nearest);
    benchmark::DoNotOptimize(angle);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.positions.size()));
}
BENCHMARK(BM_PlainDistancePerPair)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
