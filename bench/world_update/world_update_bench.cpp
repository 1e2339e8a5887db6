// One frame of World::Update: the seventeen world systems, whose updates do
// nothing yet, over a grid of 64 x 64 regions, then the render system over
// the 5 x 5 regions loaded around the middle.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/task_manager.h"
#include "render/render_system.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world/world_system_factory.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kRegionWidth = 64;

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A world in a temporary folder whose systems all update every
// `updatePeriod` frames.
class BenchWorld {
 public:
  explicit BenchWorld(int updatePeriod) {
    TaskManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "world_update_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = pattern;
    const std::filesystem::path templateFolder = folder / "Template";
    WriteFile(templateFolder / "world.json", "{\"width\": " + std::to_string(kWidth) +
                                                 ", \"regionWidth\": " + std::to_string(kRegionWidth) +
                                                 ", \"loadRange\": 128}");
    const std::string systemConfig = "{\"enabled\": true, \"updatePeriod\": " + std::to_string(updatePeriod) + "}";
    for (const auto& entry : world::kWorldSystemTable) {
      WriteFile(templateFolder / "System" / (std::string(entry.registrationName) + ".json"), systemConfig);
    }
    WriteFile(templateFolder / "System" / "RenderSystem.json", systemConfig);

    world = std::make_unique<World>(folder / "Saves", "Bench", templateFolder);
    world->ReadConfig();
    world->CreateSystems();
    world->AttachRenderSystem(std::make_shared<world::RenderSystem>("RenderSystem", world.get(), nullptr, nullptr));
    world->GetRegionManager()->UpdateLoadedRegions(kWidth / 2.0f, kWidth / 2.0f, 128);
  }
  ~BenchWorld() {
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<World> world;
};

void Frames(benchmark::State& state, int updatePeriod) {
  BenchWorld bench(updatePeriod);
  for (auto _ : state) bench.world->Update(1.0 / 60.0);
  state.counters["regions"] = static_cast<double>(bench.world->GetRegionManager()->grid.size() *
                                                  bench.world->GetRegionManager()->grid.size());
}

// Every system is due every frame and gets its own copy of the grid's set.
void BM_WorldUpdate_EverySystemDue(benchmark::State& state) { Frames(state, 1); }
// Each system updates once a second at 60 frames a second.
void BM_WorldUpdate_UpdatePeriod60(benchmark::State& state) { Frames(state, 60); }
// The frame's own cost: the systems count down and (almost) never update.
void BM_WorldUpdate_NoSystemDue(benchmark::State& state) { Frames(state, 65535); }

BENCHMARK(BM_WorldUpdate_EverySystemDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldUpdate_UpdatePeriod60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldUpdate_NoSystemDue)->Unit(benchmark::kMicrosecond);

}  // namespace
