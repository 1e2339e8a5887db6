// A new world's terrain, phase by phase, at widths 512 and 1024: the
// fractal height field (with normals and scattering), one thermal pass,
// one step of every droplet, and the whole water simulation. Counters give
// the time per sample, so the two widths compare directly, and the peak
// resident size against the whole-world map's bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "bench/terrain_support.h"
#include "platform/random.h"
#include "world/terrain/terrain_system.h"

namespace {

// Erosion is off here; the thermal, droplet and water benchmarks call those steps themselves on
// the finished terrain, so each can be timed apart from Generate.
const char* const kConfig = R"({"enabled": true, "updatePeriod": 1,
  "mountains": {"biomeAmplitude": 60, "biomeShift": 0.5, "biomeWidth": 0.25, "continentShift": 4, "continentWidth": 0.5},
  "sampleSpacing": 16, "landAmplitude": 0.08, "oceanAmplitude": 0.15, "biomeDeviationConst": 0.5,
  "terrainMap": {"initialDeviation": 0.04, "deviationDecrease": 1.1}, "flat": false,
  "continentMap": {"offset": 0.15, "zoom": 2, "deviationDecrease": 1.2, "initialDeviation": 0.5},
  "biomeMap": {"zoom": 2, "deviationDecrease": 1.3, "initialDeviation": 1.0}, "erosion": false})";

// Linux gives ru_maxrss in KiB, hence the 1024. It is the high-water mark of the whole process and
// never falls, so a benchmark also reports any higher peak left by those run before it.
double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void Report(benchmark::State& state, int width, double seconds) {
  // A map of width 512 has 513 x 513 = 263169 samples, as both edges count.
  const double samples = static_cast<double>(width + 1) * (width + 1);
  // The seconds passed in are the sum over all iterations, so they are divided by the iteration
  // count too: 0.5 s over 2 iterations at width 512 gives about 950 ns per sample.
  state.counters["ns_per_sample"] = seconds * 1e9 / samples / static_cast<double>(state.iterations());
  state.counters["peak_rss_per_map"] = PeakResidentBytes() / (samples * sizeof(world::TerrainVertex));
}

// The generated terrain of one width, made once per phase benchmark.
struct Generated {
  explicit Generated(int width) : folder(width, 64, kConfig) {
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", folder.world.get());
    platform::Srand(42);
    terrain->Generate(nullptr);
  }
  // Must stay declared before the terrain: the terrain system is built with a raw pointer to this
  // folder's world, and members are destroyed in reverse order, so the world outlives it.
  terrain_bench::WorldFolder folder;
  std::shared_ptr<world::TerrainSystem> terrain;
};

void BM_Fractal(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  terrain_bench::WorldFolder folder(width, 64, kConfig);
  double seconds = 0;
  for (auto _ : state) {
    auto terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", folder.world.get());
    // Reseeding in every iteration starts each generation from the same random state, so the
    // iterations do the same work.
    platform::Srand(42);
    const auto start = std::chrono::steady_clock::now();
    terrain->Generate(nullptr);
    // Only this hand-kept sum reaches ns_per_sample. The library's own time column covers the
    // whole loop body, including the construction of the terrain system.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(terrain->GetWholeWorldMap());
  }
  Report(state, width, seconds);
}

void BM_Thermal(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Generated generated(width);
  // Allocated once and reused by every pass, so its allocation stays out of the time.
  Map<world::ThermalCell> thermal(width, width);
  world::ThermalPass(*generated.terrain->GetWholeWorldMap(), thermal);  // warm-up
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    world::ThermalPass(*generated.terrain->GetWholeWorldMap(), thermal);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, width, seconds);
}

void BM_Droplets(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Generated generated(width);
  auto droplets = generated.terrain->MakeDroplets();
  auto& map = *generated.terrain->GetWholeWorldMap();
  for (auto& droplet : *droplets) droplet.Step(map);  // warm-up
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The same droplets carry on from where the previous iteration left them: with the warm-up and
    // 20 iterations each is stepped 21 times. Report still divides by map samples, not by
    // droplets.
    for (auto& droplet : *droplets) droplet.Step(map);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, width, seconds);
}

void BM_Water(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  Generated generated(width);
  double seconds = 0;
  for (auto _ : state) {
    // A new water map for each iteration, built before the clock starts, so no run begins with the
    // water of an earlier one.
    Map<world::WaterCell> water(width, width);
    const auto start = std::chrono::steady_clock::now();
    world::SimulateWater(*generated.terrain->GetWholeWorldMap(), water, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, width, seconds);
}

// Arg is the world width read through range(0). The fixed iteration counts keep the library from
// choosing its own.
BENCHMARK(BM_Fractal)->Arg(512)->Arg(1024)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thermal)->Arg(512)->Arg(1024)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Droplets)->Arg(512)->Arg(1024)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Water)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
