// One render frame on the recording device: camera query, region culling,
// gathering of moving and static instances and the sorted passes. Model
// ids name no asset, so instances are listed but nothing is submitted:
// what is timed is the per-frame bookkeeping, not the device.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "render/render_system.h"
#include "world/agent.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

constexpr uint32_t kRegionWidth = 32;
constexpr uint32_t kMoving = 5000;
constexpr float kSpread = 150;  // entities lie this far around the player at most

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A world of regionsPerSide^2 regions in a temporary folder with the player
// in the middle, `statics` static and 5000 moving model entities around it.
class FrameWorld {
 public:
  FrameWorld(uint32_t regionsPerSide, uint32_t statics) {
    TaskManager::Instance();
    EventBus::NextWorldGeneration();
    std::string pattern = (std::filesystem::temp_directory_path() / "render_frame_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = pattern;
    const uint32_t width = regionsPerSide * kRegionWidth;
    const auto config = folder / "Valley" / "Config";
    std::filesystem::create_directories(config / "System");
    WriteFile(config / "world.json", "{\"width\":" + std::to_string(width) + ",\"regionWidth\":32,\"loadRange\":160}");
    WriteFile(config / "System" / "RenderSystem.json",
              R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":1000,"clipNear":0.1,"clipFar":1000,"fov":60})");
    world = std::make_unique<World>(folder, "Valley", folder / "Template");
    world->ReadConfig();
    RegionManager& regions = *world->GetRegionManager();

    const float centre = float(width) / 2;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> around(-kSpread, kSpread);
    world::Position eye({centre, 0, centre}, {0, 0, 0, 1}, {1, 1, 1});
    world::Player player;
    world::Agent agent;
    agent.eyeOffset = {0, 1.5f, 0};
    agent.viewDirection = {1, 0, 0.3f};
    regions.CreateEntity(eye, player, agent);
    for (uint32_t i = 0; i < statics + kMoving; ++i) {
      world::Position position({centre + around(random), 0, centre + around(random)}, {0, 0, 0, 1}, {1, 1, 1});
      world::Model model(1000 + int32_t(i % 7), 0);
      if (i < statics) {
        regions.CreateEntity(position, model);
      } else {
        world::Movement movement;
        regions.CreateEntity(position, movement, model);
      }
    }
    regions.UpdateLoadedRegions(centre, centre, 160);
    render = std::make_shared<world::RenderSystem>("RenderSystem", world.get(), device, device->GetImmediateContext());
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 1920, 1080);
    loaded = regions.GetLoadedRegions();
  }

  ~FrameWorld() {
    loaded.clear();  // the regions save when their last holder lets go
    render.reset();
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    EventBus::NextWorldGeneration();
  }

  void Frame() { render->UpdateRegions(0.016, loaded); }

  std::filesystem::path folder;
  std::shared_ptr<platform::gfx::NullDevice> device = platform::gfx::CreateNullDevice();
  std::unique_ptr<World> world;
  std::shared_ptr<world::RenderSystem> render;
  world::RegionSet loaded;
};

// Arguments: regions per side, static entities.
void BM_RenderFrame(benchmark::State& state) {
  FrameWorld frame(uint32_t(state.range(0)), uint32_t(state.range(1)));
  for (int i = 0; i < 3; ++i) frame.Frame();  // warm-up: caches loaded, lists at capacity
  for (auto _ : state) frame.Frame();
  frame.device->ClearCalls();
}

}  // namespace

BENCHMARK(BM_RenderFrame)
    ->Args({32, 25'000})
    ->Args({32, 100'000})
    ->Args({64, 25'000})
    ->Unit(benchmark::kMillisecond);
