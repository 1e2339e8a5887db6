// One level-of-detail pass over a 1024-wide world of 64-wide regions, the
// player in the middle, every record already holding its samples: the
// locked copy and hand-over against the whole pass (target: the locked
// steps take at most a tenth).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace {

// The world is 1024 / 64 = 16 regions on a side, 256 in all, and the player stands at 512, 512.
constexpr int kWidth = 1024;
constexpr int kRegionWidth = 64;

// A world in its own temporary folder. The constructor works in a fixed order: config on disk,
// then the world that reads it, then the assets and the height map, and last the terrain system.
struct Fixture {
  Fixture() {
    TaskManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "lod_bench_XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string itself, so the pattern must be a
    // writable string and holds the real folder name only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    std::filesystem::create_directories(folder / "Template");
    // The stream is a temporary that closes at the end of the statement, so the whole config is on
    // disk before ReadConfig runs.
    std::ofstream(folder / "Template" / "world.json")
        << R"({"width": )" << kWidth << R"(, "regionWidth": )" << kRegionWidth << R"(, "loadRange": 1})";
    owner = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    owner->ReadConfig();
    AssetManager* assets = AssetManager::Instance();
    assets->LoadWorldAssets(owner->GetFolder() / "Assets");
    assets->SetDevice(platform::gfx::CreateNullDevice());
    AssetManager::HeightMap map(kWidth, kWidth);
    // Both loops include kWidth, since a grid of 1024 cells has 1025 samples on a side.
    for (int x = 0; x <= kWidth; ++x) {
      for (int z = 0; z <= kWidth; ++z) {
        world::TerrainVertex& v = map.samples[x][z];
        // Heights are whole numbers from 0 to 49. For example x 3, z 4 gives 21 + 52 = 73, and 73
        // % 50 = 23.
        v.height = static_cast<float>((x * 7 + z * 13) % 50);
        v.layers[world::kDirt].amount = 1;
        v.normal = {0, 1, 0};
        v.waterDepth = (x + z) % 9 == 0 ? 0.5f : 0.0f;
      }
    }
    if (!assets->WriteHeightMap("terrain", map)) throw std::runtime_error("height map not written");
    terrain = std::make_unique<world::TerrainSystem>("TerrainSystem", owner.get());
  }
  ~Fixture() {
    // The terrain system was given a plain pointer to the world, so it goes first. The folder goes
    // last, and the error code keeps a failed removal from throwing out of the destructor.
    terrain.reset();
    owner.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<World> owner;
  std::unique_ptr<world::TerrainSystem> terrain;
};

void BM_LevelOfDetailPass(benchmark::State& state) {
  Fixture fixture;
  // Warm-up: the first pass reads every region from the file.
  fixture.terrain->UpdateLevelOfDetail({kWidth / 2.0f, 0, kWidth / 2.0f});
  double locked = 0, total = 0;
  for (auto _ : state) {
    fixture.terrain->UpdateLevelOfDetail({kWidth / 2.0f, 0, kWidth / 2.0f});
    const auto timing = fixture.terrain->GetLastLodPassTiming();
    locked += timing.lockedSeconds;
    total += timing.totalSeconds;
  }
  state.counters["locked_ms"] = benchmark::Counter(locked * 1000, benchmark::Counter::kAvgIterations);
  // A ratio of the two sums, so longer passes weigh more than in a mean of per-pass shares. The
  // target of a tenth reads as 0.1 here.
  state.counters["locked_share"] = total > 0 ? locked / total : 0;
}
BENCHMARK(BM_LevelOfDetailPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass that starts from empty records and reads every region.
void BM_LevelOfDetailFirstPass(benchmark::State& state) {
  double locked = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new fixture for each iteration gives each pass a terrain system that has not run before.
    // Building it and tearing it down both happen while the timer is paused.
    auto fixture = std::make_unique<Fixture>();
    state.ResumeTiming();
    fixture->terrain->UpdateLevelOfDetail({kWidth / 2.0f, 0, kWidth / 2.0f});
    const auto timing = fixture->terrain->GetLastLodPassTiming();
    locked += timing.lockedSeconds;
    total += timing.totalSeconds;
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.counters["locked_share"] = total > 0 ? locked / total : 0;
}
// The count is fixed at 3 because the untimed setup writes a full height map for each iteration.
BENCHMARK(BM_LevelOfDetailFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
