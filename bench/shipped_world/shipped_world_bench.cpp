// One frame of the world systems on a world made from the shipped data (the
// template New World copies, seed 12345, 1024 wide), after a minute of
// 0.1 s frames so that agents walk, eat and breed and plants have come up:
// every system against the same frame with the systems of the world's life
// left out (the AI, the agents, the agents' food and the plants). The ratio
// is what the life costs a frame. The drawing is not part of either.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kSeed = 12345;
constexpr double kFrame = 0.1;
constexpr int kWarmUpFrames = 600;

// The names the systems of the world's life report.
const std::set<std::string>& LifeSystems() {
  static const std::set<std::string> names = {"AI", "Agent", "Test1", "Plant"};
  return names;
}

class ShippedWorldBench {
 public:
  ShippedWorldBench() {
    TaskManager::Instance();
    folder = bench_support::MakeShippedGameFolder("shipped_world_bench");
    bench_support::LoadShippedAssets(folder);
    bench_support::GenerateShippedWorld(folder, "Bench", kSeed);
    world = bench_support::OpenShippedWorld(folder, "Bench", 1280, 720);
    for (int frame = 0; frame < kWarmUpFrames; ++frame) Frame(true);
  }

  // One frame of the world systems, with or without the world's life.
  void Frame(bool life) {
    MainThreadQueue::Instance().RunPending();
    const world::RegionSet all = world->GetRegionManager()->GetAllRegions();
    for (const auto& system : world->GetTickedSystems()) {
      if (!life && LifeSystems().contains(system->GetName())) continue;
      system->TickOver(kFrame, all);
    }
  }

  std::size_t Count(std::uint64_t mask) {
    RegionManager& regions = *world->GetRegionManager();
    ComponentView<world::Position> view(regions.typeTable.Bit<world::Position>() | mask, regions.GetAllRegions());
    regions.CollectView(view, 0, false);
    std::size_t count = 0;
    for (const auto& entity : view) {
      (void)entity;
      ++count;
    }
    return count;
  }

  fs::path folder;
  std::unique_ptr<World> world;
};

ShippedWorldBench& Bench() { return bench_support::KeptForTheRun<ShippedWorldBench>(); }

void BM_WorldSystemsFrame(benchmark::State& state, bool life) {
  ShippedWorldBench& bench = Bench();
  for (int frame = 0; frame < 10; ++frame) bench.Frame(life);  // warm-up
  for (auto _ : state) bench.Frame(life);
  RegionManager& regions = *bench.world->GetRegionManager();
  state.counters["entities"] = static_cast<double>(bench.Count(0));
  state.counters["agents"] = static_cast<double>(bench.Count(regions.typeTable.Bit<world::Agent>()));
}

BENCHMARK_CAPTURE(BM_WorldSystemsFrame, with_life, true)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK_CAPTURE(BM_WorldSystemsFrame, without_life, false)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace
