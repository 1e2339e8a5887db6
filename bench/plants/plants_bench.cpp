// One plant update at the plant cap (100 plants in every updated region, so
// no top-up) over 8 x 8 and 16 x 16 regions of a flat, dry 512-wide world:
// the larger update should cost at most five times the smaller.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "core/map.h"
#include "core/task_manager.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace {

// These fix the size of the world: 16 regions of 32 units make it 512 wide, and 10 x 10 plants
// fill each region to 100. MakeUpdate spells that 100 out, so it has to change together with
// kPlantsPerSide.
constexpr int kRegionsPerSide = 16;
constexpr int kRegionWidth = 32;
constexpr int kWidth = kRegionsPerSide * kRegionWidth;
constexpr int kPlantsPerSide = 10;

struct Fixture {
  Fixture() {
    TaskManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "plants_bench_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    std::filesystem::create_directories(folder / "Template" / "System");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before ReadConfig runs.
    std::ofstream(folder / "Template" / "world.json")
        << R"({"width": )" << kWidth << R"(, "regionWidth": )" << kRegionWidth << R"(, "loadRange": 1})";
    std::ofstream(folder / "Template" / "System" / "PlantSystem.json") << R"({"geneticPlants": true})";
    owner = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    owner->ReadConfig();
    AssetManager::Instance()->LoadWorldAssets(owner->GetFolder() / "Assets");
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", owner.get());
    auto map = std::make_unique<Map<world::TerrainVertex>>(kWidth, kWidth);
    for (auto& column : map->samples) {
      for (world::TerrainVertex& v : column) {
        v.height = 10;
        v.layers[world::kDirt].amount = 2;
        v.normal = {0, 1, 0};
      }
    }
    terrain->SetWholeWorldMap(std::move(map));
    owner->AddWorldSystem("TerrainSystem", terrain);
    plants = std::make_shared<world::PlantSystem>("PlantSystem", owner.get());
    owner->AddWorldSystem("PlantSystem", plants);
    plants->Initialize();
    // Grown plants of every leaf and plant kind on a 3.2-unit lattice.
    RegionManager& regions = *owner->GetRegionManager();
    // 32 / 10 gives a step of 3.2, so the loops make 160 x 160 = 25,600 plants. The half-step
    // offset keeps them off region borders: around x = 32 the neighbours stand at 30.4 and 33.6.
    const float step = static_cast<float>(kRegionWidth) / kPlantsPerSide;
    // n runs on across columns. As 160 leaves 1 when divided by 3, each column starts one kind
    // later than the one before.
    int n = 0;
    for (int x = 0; x < kWidth / step; ++x) {
      for (int z = 0; z < kWidth / step; ++z, ++n) {
        world::Plant plant;
        plant.plantKind[0] = 1 + n % 3;
        plant.leafKind[0] = n % 3;
        plant.rootKind[0] = 1;
        plant.seedKind = 2;
        plant.seedOrigin = 2;
        plant.volume = 1;
        plant.energy = 100;
        // The y of 10 matches the terrain height set above, so the plants stand on the ground.
        world::Position position({(x + 0.5f) * step, 10, (z + 0.5f) * step}, {0, 0, 0, 1}, {1, 1, 1});
        world::Model model(0, 1);
        world::Collision body(0, 1, 1.0f, true);
        regions.CreateEntity(position, model, plant, body);
      }
    }
  }
  // The systems were given a raw pointer to the world, so the fixture lets go of them before the
  // world. The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Fixture() {
    plants.reset();
    terrain.reset();
    owner.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Takes a side x side block from the corner of the grid, so side can't exceed kRegionsPerSide.
  // The plant limit equals what the block was planted with: 6,400 for side 8 and 25,600 for side
  // 16.
  world::PlantSystem::Update MakeUpdate(int side) {
    world::RegionSet updated;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) updated.insert(owner->GetRegionManager()->grid[i][j]);
    }
    return plants->PrepareUpdate(updated, 100 * side * side, 1.0 / 60.0);
  }

  std::filesystem::path folder;
  std::unique_ptr<World> owner;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::shared_ptr<world::PlantSystem> plants;
};

// Built on the first call and reused for both sizes, so the planting is done once and stays
// outside the timed loop.
Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_PlantUpdateAtTheCap(benchmark::State& state) {
  Fixture& fixture = Shared();
  const int side = static_cast<int>(state.range(0));
  // Warm-up: the models of every appearance are made once.
  auto warm = fixture.MakeUpdate(side);
  fixture.plants->UpdatePlants(warm);
  for (auto _ : state) {
    // Each iteration prepares a new update, so the measured time covers PrepareUpdate as well as
    // UpdatePlants.
    auto update = fixture.MakeUpdate(side);
    fixture.plants->UpdatePlants(update);
    benchmark::DoNotOptimize(update.count);
  }
  state.counters["regions"] = side * side;
  state.counters["plants"] = side * side * kPlantsPerSide * kPlantsPerSide;
}
// Side 16 has four times the regions of side 8 (256 against 64), so a cost that grows linearly
// gives a ratio near four. Real time is used, so work done on other threads while this one waits
// is counted.
BENCHMARK(BM_PlantUpdateAtTheCap)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
