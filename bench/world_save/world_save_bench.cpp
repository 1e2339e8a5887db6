// The save of Close World for a new world of the shipped template (1024
// wide, regions of 64), against the floor any crash-safe save has: the same
// files with the same bytes written plainly and flushed by one final sync.
// Both run in the same process on the same disk; the ratio is what the
// saving costs above writing its bytes once. Also Close World of that world
// loaded again with every region's records in memory, unchanged (nothing
// to rewrite), with every entity moved (the most a loaded world's save
// rewrites: in place, through the stores' journals), and with every thing
// that can be carried changed as an agent's lift or drop changes it (its
// Movement taken away or given back, so it moves to the caches of another
// mask and its old mask's records go).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/plant.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSeed = 38;

struct SavedFile {
  fs::path relative;
  std::string bytes;
};

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) throw std::runtime_error("write failed");
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Makes new worlds from the shipped template in a temporary folder.
class SaveBench {
 public:
  SaveBench() {
    TaskManager::Instance();
    folder = bench_support::MakeShippedGameFolder("world_save_bench");
    bench_support::LoadShippedAssets(folder);
  }

  // Generates a new world and returns the seconds its Close World took.
  double CreateAndClose() {
    std::error_code ignored;
    fs::remove_all(Saves(), ignored);
    EventBus::NextWorldGeneration();
    auto generated = std::make_unique<World>(Saves(), "Bench", folder / "Template");
    generated->Create(kSeed, {});
    const auto start = std::chrono::steady_clock::now();
    generated.reset();  // Close World: the save
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AssetManager::Instance()->UnloadWorldAssets();
    return seconds;
  }

  enum class Change { kNone, kMoved, kLiftedOrDropped };

  // Loads the saved world, brings every region's records into memory,
  // changes it as `change` says and returns the seconds its Close World
  // took, and in `changed` how many entities changed.
  double LoadAndClose(Change change, std::size_t* changed = nullptr) {
    EventBus::NextWorldGeneration();
    auto loaded = std::make_unique<World>(Saves(), "Bench", folder / "Template");
    auto device = platform::gfx::CreateNullDevice();
    if (!loaded->Load(device, device->GetImmediateContext())) throw std::runtime_error("the world did not load");
    {
      RegionManager& regions = *loaded->GetRegionManager();
      ComponentView<world::Position> everything(regions.typeTable.Bit<world::Position>(), regions.GetAllRegions());
      regions.CollectView(everything, 0, false);
      std::size_t count = 0;
      if (change == Change::kMoved) {
        for (auto& [region, caches] : everything.regions)
          for (auto& [mask, tuple] : caches.Entries())
            if (const auto& positions = std::get<0>(tuple)) {
              for (world::Position& record : positions->records) record.position.y += 0.25f;
              count += positions->records.size();
            }
      }
      if (change == Change::kLiftedOrDropped) count = LiftOrDropEveryThing(regions, everything);
      if (changed != nullptr) *changed = count;
    }
    const auto start = std::chrono::steady_clock::now();
    loaded.reset();  // Close World: the save
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AssetManager::Instance()->UnloadWorldAssets();
    return seconds;
  }

  // Every entity drawn and colliding that is not a plant or the player:
  // what lies about, its Movement taken away when it has one (lifted),
  // given back with a resting record when not (let go).
  static std::size_t LiftOrDropEveryThing(RegionManager& regions, ComponentView<world::Position>& everything) {
    const auto& types = regions.typeTable;
    const std::uint64_t thing = types.Bit<world::Model>() | types.Bit<world::Collision>();
    const std::uint64_t movement = types.Bit<world::Movement>();
    const std::uint64_t excluded = types.Bit<world::Plant>() | types.Bit<world::Player>();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> things;
    for (auto& [region, caches] : everything.regions)
      for (auto& [mask, tuple] : caches.Entries())
        if ((mask & thing) == thing && (mask & excluded) == 0)
          if (const auto& positions = std::get<0>(tuple))
            for (const world::Position& record : positions->records) things.emplace_back(record.id, mask);
    for (const auto& [id, mask] : things) {
      const std::uint64_t changed = mask ^ movement;
      if (!regions.SetComponentMask(id, changed)) throw std::runtime_error("a mask change was refused");
      if ((changed & movement) == 0) continue;
      EntityIdTableEntry* entry = nullptr;
      if (!regions.entityIds.Find(id, entry)) throw std::runtime_error("a changed entity was not found");
      world::Movement resting({0, 0, 0}, {0, 0, 0});
      resting.id = id;
      std::lock_guard lock(regions.mutex);
      regions.grid[entry->regionX][entry->regionZ]->AddComponent(resting, changed);
    }
    return things.size();
  }

  // Every file of the saved world with its bytes.
  std::vector<SavedFile> SavedFiles() const {
    std::vector<SavedFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(Saves() / "Bench")) {
      if (!entry.is_regular_file()) continue;
      files.push_back({fs::relative(entry.path(), Saves() / "Bench"), ReadWholeFile(entry.path())});
    }
    return files;
  }

  // The files written plainly into a fresh folder, then one sync of the disk.
  double WritePlainly(const std::vector<SavedFile>& files) const {
    const fs::path target = folder / "Plain";
    std::error_code ignored;
    fs::remove_all(target, ignored);
    ::sync();  // removing the last copy is not part of the time
    const auto start = std::chrono::steady_clock::now();
    for (const SavedFile& file : files) {
      const fs::path path = target / file.relative;
      fs::create_directories(path.parent_path());
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) throw std::runtime_error("cannot create " + path.string());
      WriteAll(fd, file.bytes);
      ::close(fd);
    }
    const int root = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0 || ::syncfs(root) != 0) throw std::runtime_error("syncfs failed");
    ::close(root);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  fs::path Saves() const { return folder / "Saves"; }

  fs::path folder;
};

SaveBench& Bench() { return bench_support::KeptForTheRun<SaveBench>(); }

void ReportFiles(benchmark::State& state, const std::vector<SavedFile>& files) {
  std::uint64_t bytes = 0;
  for (const SavedFile& file : files) bytes += file.bytes.size();
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_CloseNewWorld(benchmark::State& state) {
  SaveBench& bench = Bench();
  ::sync();
  bench.CreateAndClose();  // warm-up
  for (auto _ : state) {
    ::sync();  // the generation's own writes are not part of the save
    state.SetIterationTime(bench.CreateAndClose());
  }
  ReportFiles(state, bench.SavedFiles());
}

// A loaded world whose records did not change (nothing of it is
// rewritten), or with every entity moved (every store holding positions is
// rewritten in place through its journal).
void BM_CloseLoadedWorld(benchmark::State& state, SaveBench::Change change) {
  SaveBench& bench = Bench();
  // Each case starts from a new world: the lifted things of one run are
  // the dropped ones of the next.
  bench.CreateAndClose();
  bench.LoadAndClose(change);  // warm-up
  std::size_t changed = 0;
  for (auto _ : state) {
    ::sync();
    state.SetIterationTime(bench.LoadAndClose(change, &changed));
  }
  state.counters["changed"] = static_cast<double>(changed);
  ReportFiles(state, bench.SavedFiles());
}

void BM_PlainWritesOneSync(benchmark::State& state) {
  SaveBench& bench = Bench();
  bench.CreateAndClose();  // the files of a new world's first save, as Close World writes them
  const std::vector<SavedFile> files = bench.SavedFiles();
  bench.WritePlainly(files);  // warm-up
  for (auto _ : state) state.SetIterationTime(bench.WritePlainly(files));
  ReportFiles(state, files);
}

BENCHMARK(BM_CloseNewWorld)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLoadedWorld, unchanged, SaveBench::Change::kNone)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLoadedWorld, moved, SaveBench::Change::kMoved)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLoadedWorld, lifted_or_dropped, SaveBench::Change::kLiftedOrDropped)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWritesOneSync)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
