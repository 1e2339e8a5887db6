// One simulated step of a new world's pre-simulation: a 16 x 16-region
// grid in blocks of one region, four passes, two systems that do nothing
// but count down and take their block's regions. Against the same step
// with block threads started afresh for the step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "core/task_manager.h"
#include "world/pre_simulation.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

constexpr int kRegionsPerSide = 16;
constexpr int kRegionWidth = 64;

class NoOpSystem : public world::WorldSystem {
 public:
  using WorldSystem::WorldSystem;
  void UpdateRegions(const double& , const world::RegionSet&) override {}
};

// A grid and two systems in a temporary folder, removed afterwards.
struct Fixture {
  Fixture() {
    TaskManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "presim_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    owner = std::make_unique<World>(folder, "Bench");
    std::filesystem::create_directories(owner->GetConfigFolder() / "System");
    for (const char* name : world::kPreSimulatedSystems) {
      std::ofstream(owner->GetConfigFolder() / "System" / (std::string(name) + ".json"))
          << R"({"enabled":true,"updatePeriod":1})";
      systems.push_back(std::make_shared<NoOpSystem>(name, owner.get()));
    }
    std::filesystem::create_directories(folder / "Component");
    regions = std::make_unique<RegionManager>(folder / "Component", kRegionsPerSide * kRegionWidth, kRegionWidth, 0.0f);
  }
  ~Fixture() {
    regions.reset();
    systems.clear();
    owner.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<World> owner;
  world::WorldSystemList systems;
  std::unique_ptr<RegionManager> regions;
};

void BM_PreSimulationStep(benchmark::State& state) {
  Fixture fixture;
  world::BlockTicker ticker(fixture.regions->grid, world::kPreSimulationBlockSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticker.Tick(world::kPreSimulationStep, fixture.systems));
  }
  state.counters["threads"] = ticker.StartedThreads();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreSimulationStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PreSimulationStepFreshThreads(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    world::GlobalTick(fixture.regions->grid, world::kPreSimulationStep, world::kPreSimulationBlockSize,
                      fixture.systems);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreSimulationStepFreshThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
