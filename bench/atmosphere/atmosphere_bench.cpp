// One pressure exchange over the atmosphere grid: the cost must grow with
// the voxel count alone (128 x 16 x 128 within 4.5x of 64 x 16 x 64), and
// stay within 3x of a plain six-neighbour stencil over float arrays doing
// the same two passes.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "world/atmosphere.h"
#include "world/environment/atmosphere_system.h"

namespace {

constexpr int kHeight = 16;

void BM_PressureExchange(benchmark::State& state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  world::AtmosphereGrid grid(side, kHeight, side);
  for (auto& plane : grid.voxels)
    for (auto& column : plane)
      for (AtmosphereVoxel& voxel : column) voxel.faces = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f};
  for (auto _ : state) {
    world::ExchangePressure(grid, 0.1f);
    benchmark::DoNotOptimize(grid.voxels[1][1][1].pressure);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.Count()));
}

// The same passes over structure-of-arrays floats: mean pressure of each
// cell and its axis neighbours, then inflow, outflow and wind from the faces.
struct PlainGrid {
  explicit PlainGrid(int side)
      : nx(side), ny(kHeight), nz(side), pressure(Count(), 1.0f), mean(Count()), windX(Count()), windY(Count()),
        windZ(Count()) {
    for (auto& face : faces) face.assign(Count(), 0.2f);
  }
  std::size_t Count() const { return static_cast<std::size_t>(nx) * ny * nz; }
  std::size_t At(int x, int y, int z) const { return (static_cast<std::size_t>(x) * ny + y) * nz + z; }

  int nx, ny, nz;
  std::vector<float> pressure, mean, windX, windY, windZ;
  std::vector<float> faces[6];
};

void PlainStencil(PlainGrid& g, float dampening) {
  const int d[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (int x = 0; x < g.nx; ++x)
    for (int y = 0; y < g.ny; ++y)
      for (int z = 0; z < g.nz; ++z) {
        float sum = g.pressure[g.At(x, y, z)];
        int count = 1;
        for (const auto& o : d) {
          const int a = x + o[0], b = y + o[1], c = z + o[2];
          if (a < 0 || b < 0 || c < 0 || a >= g.nx || b >= g.ny || c >= g.nz) continue;
          sum += g.pressure[g.At(a, b, c)];
          ++count;
        }
        g.mean[g.At(x, y, z)] = sum / static_cast<float>(count);
      }
  for (int x = 0; x < g.nx; ++x)
    for (int y = 0; y < g.ny; ++y)
      for (int z = 0; z < g.nz; ++z) {
        const std::size_t i = g.At(x, y, z);
        float inflow = 0, outflow = 0, wind[3] = {0, 0, 0};
        for (int f = 0; f < 6; ++f) {
          const int a = x + d[f][0], b = y + d[f][1], c = z + d[f][2];
          if (a < 0 || b < 0 || c < 0 || a >= g.nx || b >= g.ny || c >= g.nz) continue;
          const float in = g.faces[f ^ 1][g.At(a, b, c)];
          const float out = g.faces[f][i];
          inflow += in;
          outflow += out;
          wind[f / 2] += (f % 2 == 0 ? 1.0f : -1.0f) * (out - in);
        }
        g.windX[i] = wind[0];
        g.windY[i] = wind[1];
        g.windZ[i] = wind[2];
        g.pressure[i] += (inflow - outflow) * dampening;
      }
}

void BM_PlainStencil(benchmark::State& state) {
  PlainGrid grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PlainStencil(grid, 0.1f);
    benchmark::DoNotOptimize(grid.pressure[1]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(grid.Count()));
}

}  // namespace

BENCHMARK(BM_PressureExchange)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStencil)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
