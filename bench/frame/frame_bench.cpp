// One frame of a loaded world: a world made from the shipped world template
// (512 x 512, regions of 64) with every one of the seventeen world systems
// due each frame, then the render system's gather and sorted passes on the
// recording device. The player stands in the middle of the map; the load
// range is one or two regions around it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "assets/manager/asset_manager.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "bench/world_player_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 512;
constexpr int kRegionWidth = 64;
constexpr int32_t kSeed = 38;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string WorldJson(int loadRangeInRegions) {
  return "{\"width\":" + std::to_string(kWidth) + ",\"regionWidth\":" + std::to_string(kRegionWidth) +
         ",\"loadRange\":" + std::to_string(loadRangeInRegions * kRegionWidth) + ",\"preSimulation\":false}";
}

// The shipped world template with every system due every frame, generated
// and saved once for the run.
class SavedWorld {
 public:
  SavedWorld() {
    TaskManager::Instance();
    folder = bench_support::MakeShippedGameFolder("frame_bench");
    WriteFile(Template() / "world.json", WorldJson(1));
    const std::regex period("\"updatePeriod\"\\s*:\\s*[0-9.eE+-]+");
    for (const auto& entry : fs::directory_iterator(Template() / "System")) {
      WriteFile(entry.path(), std::regex_replace(ReadFile(entry.path()), period, "\"updatePeriod\": 1"));
    }
    // The game's start-up: the shipped model sources become model files.
    bench_support::LoadShippedAssets(folder);

    EventBus::NextWorldGeneration();
    auto generated = std::make_unique<World>(folder / "Saves", "Bench", Template());
    generated->Create(kSeed, {});
    generated.reset();  // saves it
    AssetManager::Instance()->UnloadWorldAssets();
  }

  fs::path Template() const { return folder / "Template"; }

  fs::path folder;
};

SavedWorld& Saved() {
  static SavedWorld* saved = new SavedWorld();  // kept for the whole run
  return *saved;
}

// The saved world loaded with the given range, the player moved to the middle.
class LoadedWorld {
 public:
  explicit LoadedWorld(int loadRangeInRegions) {
    SavedWorld& saved = Saved();
    WriteFile(saved.folder / "Saves" / "Bench" / "Config" / "world.json", WorldJson(loadRangeInRegions));
    // The models are made on the device as the game makes them.
    AssetManager::Instance()->SetDevice(
        device, std::make_shared<platform::gfx::DeviceAssetFactory>(device, saved.folder / "Assets"));
    EventBus::NextWorldGeneration();
    world = std::make_unique<World>(saved.folder / "Saves", "Bench", saved.Template());
    world->Load(device, device->GetImmediateContext());
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 1920, 1080);
    MovePlayerToTheMiddle();
    world->Resume();
  }

  ~LoadedWorld() {
    world.reset();
    AssetManager::Instance()->UnloadWorldAssets();
    AssetManager::Instance()->SetDevice(nullptr);
    EventBus::NextWorldGeneration();
  }

  void Frame() { world->Update(1.0 / 60.0); }

  size_t LoadedRegions() const { return world->GetRegionManager()->GetLoadedRegions().size(); }

  std::shared_ptr<platform::gfx::NullDevice> device = platform::gfx::CreateNullDevice();
  std::unique_ptr<World> world;

 private:
  void MovePlayerToTheMiddle() { bench_support::MovePlayerToTheMiddle(*world); }
};

// Argument: the load range in regions.
void BM_Frame(benchmark::State& state) {
  LoadedWorld loaded(static_cast<int>(state.range(0)));
  // Warm-up: the regions' terrain models are built on their own thread and
  // the caches fill over the first frames.
  for (int i = 0; i < 60; ++i) loaded.Frame();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (int i = 0; i < 60; ++i) loaded.Frame();
  loaded.device->ClearCalls();
  loaded.device->ClearDraws();
  double draws = 0;
  for (auto _ : state) {
    loaded.Frame();
    state.PauseTiming();
    draws += static_cast<double>(loaded.device->Draws().size());
    // The recording device keeps every call otherwise.
    loaded.device->ClearCalls();
    loaded.device->ClearDraws();
    state.ResumeTiming();
  }
  state.counters["regions"] = static_cast<double>(loaded.LoadedRegions());
  state.counters["draws"] = benchmark::Counter(draws, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0);
