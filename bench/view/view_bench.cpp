// Walking entities through a component view against a plain loop over the
// same records in one contiguous array, and finding one entity by proxy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/task_manager.h"
#include "world/component_view.h"
#include "world/region_manager.h"

namespace {

using world::Movement;
using world::Position;

constexpr uint32_t kEntities = 1'000'000;
constexpr uint32_t kProxyEntities = 100'000;
// 8 x 8 regions.
constexpr uint32_t kWidth = 512, kRegionWidth = 64;
// Position and Movement plus each combination of four further bits: 16 masks.
constexpr uint64_t kViewMask = 1 | 2;
constexpr uint64_t kExtraBits[] = {4, 8, 64, 1024};

uint64_t MaskNumber(uint32_t n) {
  uint64_t mask = kViewMask;
  for (int bit = 0; bit < 4; ++bit)
    if (n & (1u << bit)) mask |= kExtraBits[bit];
  return mask;
}

// A world in a temporary folder whose records are cleared before it is
// released, so that tearing it down writes nothing.
class BenchWorld {
 public:
  BenchWorld() {
    TaskManager::Instance();
    std::string pattern = (std::filesystem::temp_directory_path() / "view_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = pattern;
    manager = std::make_unique<RegionManager>(folder, kWidth, kRegionWidth, 10);
  }
  ~BenchWorld() {
    for (const auto& row : manager->grid)
      for (const auto& region : row) {
        for (auto& [mask, cache] : region->Caches<Position>()) cache->records.clear();
        for (auto& [mask, cache] : region->Caches<Movement>()) cache->records.clear();
      }
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  std::unique_ptr<RegionManager> manager;
};

// 1M entities spread evenly over the 64 regions and 16 masks; the same
// records also lie in two plain arrays.
struct WalkData {
  WalkData() {
    const auto regions = world.manager->GetAllRegions();
    std::vector<RegionManager::RegionPtr> all(regions.begin(), regions.end());
    positions.reserve(kEntities);
    movements.reserve(kEntities);
    for (uint32_t id = 1; id <= kEntities; ++id) {
      Position position({float(id % 97), 0, float(id % 89)}, {0, 0, 0, 1}, {1, 1, 1});
      Movement movement({float(id % 7), 0, 0}, {0, 0, 0});
      position.id = movement.id = id;
      const auto& region = all[id % all.size()];
      const uint64_t mask = MaskNumber((id / 64) % 16);
      region->AddComponent(position, mask);
      region->AddComponent(movement, mask);
      positions.push_back(position);
      movements.push_back(movement);
    }
  }

  BenchWorld world;
  std::vector<Position> positions;
  std::vector<Movement> movements;
};

WalkData& Walk() {
  static WalkData data;
  return data;
}

void BM_ViewWalk(benchmark::State& state) {
  auto& data = Walk();
  ComponentView<Position, Movement> view(kViewMask, data.world.manager->GetAllRegions());
  data.world.manager->CollectView(view, 0, false);
  if (view.Count() != kEntities) state.SkipWithError("the view does not hold every entity");
  for (auto _ : state) {
    float sum = 0;
    for (const auto& entity : view) sum += entity.Get<Position>().position.x * entity.Get<Movement>().velocity.x;
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per entity; printed with an SI prefix ("n" = ns).
  state.counters["per_entity"] =
      benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViewWalk)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
  auto& data = Walk();
  for (auto _ : state) {
    float sum = 0;
    for (size_t k = 0; k < data.positions.size(); ++k) sum += data.positions[k].position.x * data.movements[k].velocity.x;
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per entity; printed with an SI prefix ("n" = ns).
  state.counters["per_entity"] =
      benchmark::Counter(double(kEntities), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

// The last of 100k entities of one mask in one region: the proxy's linear
// search passes every record before it.
void BM_ProxyOfLastEntity(benchmark::State& state) {
  static BenchWorld proxyWorld;
  static const uint32_t last = [] {
    uint32_t id = 0;
    for (uint32_t k = 0; k < kProxyEntities; ++k) {
      Position position({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
      Movement movement({1, 0, 0}, {0, 0, 0});
      id = proxyWorld.manager->CreateEntity(position, movement);
    }
    return id;
  }();
  for (auto _ : state) {
    auto proxy = proxyWorld.manager->GetProxy<Position, Movement>(last);
    if (!proxy || proxy->index != int32_t(kProxyEntities - 1)) state.SkipWithError("wrong entity");
    benchmark::DoNotOptimize(proxy);
  }
}
BENCHMARK(BM_ProxyOfLastEntity)->Unit(benchmark::kMicrosecond);

}  // namespace
