// Terrain queries through acquired region records against the same
// lookups in a plain vertex map: GetVertex and the bilinear GetHeight at
// scattered points of a 256-wide world in 64-wide regions.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/terrain_support.h"
#include "core/numeric.h"
#include "core/random.h"
#include "platform/random.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace {

constexpr int kWidth = 256;

// Holds the same heights twice, in a plain map and behind a terrain system, with one list of query
// points so that both sides look up the same places.
struct Fixture {
  Fixture() : folder(kWidth, 64, R"({"enabled": true})") {
    plain.Resize(kWidth, kWidth);
    for (int x = 0; x <= kWidth; ++x) {
      // Vertices lie on both edges, so each axis has 257 samples, 0 to 256. The height at (2, 3)
      // is (14 + 39) % 31 = 22.
      for (int z = 0; z <= kWidth; ++z) plain.samples[x][z].height = static_cast<float>((x * 7 + z * 13) % 31);
    }
    AssetManager::Instance()->WriteHeightMap("terrain", plain);
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", folder.world.get());
    terrain->AcquireRegions(folder.world->GetRegionManager()->GetAllRegions());
    platform::Srand(3);
    // The count is a power of two because the benchmarks wrap their index with & 4095; change both
    // together.
    for (int i = 0; i < 4096; ++i) {
      // Stopping at 255 keeps the far corner of a bilinear cell within the last sample, 256.
      points.push_back({RandomFloat(0, kWidth - 1), RandomFloat(0, kWidth - 1)});
    }
  }
  // Declared first, so the world is built before the terrain system that gets its raw pointer, and
  // would outlive it.
  terrain_bench::WorldFolder folder;
  Map<world::TerrainVertex> plain;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::vector<std::array<float, 2>> points;
};

// Built on the first call, which each benchmark makes before its timed loop, and never deleted.
Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_PlainVertex(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = f.points[i++ & 4095];
    // Coordinates are not negative, so the cast rounds down: (12.7, 3.2) reads [12][3]. The vertex
    // is copied out, as in the terrain version.
    world::TerrainVertex v = f.plain.samples[static_cast<int>(p[0])][static_cast<int>(p[1])];
    benchmark::DoNotOptimize(v);
  }
}

void BM_TerrainVertex(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = f.points[i++ & 4095];
    world::TerrainVertex v = f.terrain->GetVertex(static_cast<int>(p[0]), static_cast<int>(p[1]));
    benchmark::DoNotOptimize(v);
  }
}

void BM_PlainHeight(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  // Made once outside the loop, so only calls through it are timed, not its construction.
  const GridSample heights = [&f](int x, int z) { return f.plain.samples[x][z].height; };
  for (auto _ : state) {
    const auto& p = f.points[i++ & 4095];
    benchmark::DoNotOptimize(SampleBilinear(p[0], p[1], heights));
  }
}

void BM_TerrainHeight(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = f.points[i++ & 4095];
    benchmark::DoNotOptimize(f.terrain->GetHeight(p[0], p[1]));
  }
}

BENCHMARK(BM_PlainVertex);
BENCHMARK(BM_TerrainVertex);
BENCHMARK(BM_PlainHeight);
BENCHMARK(BM_TerrainHeight);

}  // namespace
