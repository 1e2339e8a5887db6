/*
 * Wears down a new world's vertex map, first by thermal slumping and then by droplets of rain.
 * Erode drives both: ThermalPass runs in the early iterations, and later each droplet takes one
 * Step per iteration. A Step moves the droplet one unit, mostly downhill, then takes material from
 * the disc it left or lays dirt there, depending on how its load compares with what its water and
 * speed can carry. Droplets work in turn on the same map, so each meets the ground as the ones
 * before it left it.
 */
#include "world/terrain/erosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/debug_log.h"
#include "core/numeric.h"
#include "core/random.h"

namespace world {

namespace {

using platform::math::float2;

// The float one step above 0.01.
constexpr float kWaterPerStep = 0.010000001f;
// A droplet of radius 1 starts with 31.415928 of water and loses about 0.01 a step, so the 599
// steps of one Erode use up only about 6 of it.
constexpr float kWaterPerArea = 31.415928f;

struct DiscPoint {
  int x, y;
};

// Height of the vertex nearest (i, j) inside the map.
GridSample HeightsOf(const Map<TerrainVertex>& vertices) {
  // The sampler keeps a reference: the map must outlive it, and it reads the heights as they are
  // at the time of the call.
  return [&vertices](int i, int j) {
    i = std::clamp(i, 0, vertices.cellsX);
    j = std::clamp(j, 0, vertices.cellsY);
    return vertices.samples[i][j].height;
  };
}

// The grid points of the disc of radius r around c that lie in the map, in
// scan order, each weighted 1 - distance / r; `visit` sees each point's
// height as it is collected.
template <class Visit>
void CollectDisc(const Map<TerrainVertex>& vertices, float2 c, float r, std::vector<DiscPoint>& points,
                 std::vector<float>& weights, Visit visit) {
  points.clear();
  weights.clear();
  const int n = vertices.cellsX;
  // The upper bounds are exclusive. Around (5, 5) with radius 1 the loops try 4 and 5 on both
  // axes: (4, 4) lies outside the disc, (4, 5) and (5, 4) on its rim weigh 0, and (5, 5) weighs 1.
  for (int x = static_cast<int>(c.x - r); static_cast<float>(x) < c.x + r; ++x) {
    for (int y = static_cast<int>(c.y - r); static_cast<float>(y) < c.y + r; ++y) {
      if (x < 0 || x > n || y < 0 || y > n || y > vertices.cellsY) continue;
      const float dx = static_cast<float>(x) - c.x, dy = static_cast<float>(y) - c.y;
      const float d = std::sqrt(dx * dx + dy * dy) / r;
      if (d > 1) continue;
      points.push_back({x, y});
      weights.push_back(1 - d);
      visit(vertices.samples[x][y].height);
    }
  }
}

// Reused by every erosion and deposit of the thread.
thread_local std::vector<DiscPoint> discPoints;
// Both lists are refilled by CollectDisc and stay paired by index. Step has finished with them
// before it calls Deposit, which overwrites them.
thread_local std::vector<float> discWeights;

}  // namespace

Droplet Droplet::Make(int worldWidth) {
  Droplet droplet;
  droplet.water = droplet.radius * droplet.radius * kWaterPerArea;
  droplet.Place(worldWidth);
  return droplet;
}

void Droplet::Place(int worldWidth) {
  // A droplet placed at 1 or at the width less 1 counts as being on the border, so its next Step
  // respawns it before it moves.
  position.y = static_cast<float>(RandomInt(1, worldWidth - 1));
  position.x = static_cast<float>(RandomInt(1, worldWidth - 1));
}

void Droplet::Deposit(Map<TerrainVertex>& vertices, float2 centre, float low, float high, float amount) {
  CollectDisc(vertices, centre, 2 * radius, discPoints, discWeights, [&](float h) {
    high = std::max(high, h);
    low = std::min(low, h);
  });
  for (std::size_t p = 0; p < discPoints.size(); ++p) {
    const float h = vertices.samples[discPoints[p].x][discPoints[p].y].height;
    // The highest point gets nothing and the lowest its full weight: between low 2 and high 6, a
    // point at 5 keeps a quarter. Level ground would divide by zero, so it keeps its weights.
    const float factor = high == low ? 1.0f : std::min((high - h) / (high - low), 1.0f);
    discWeights[p] *= factor;
  }
  NormalizeL1(discWeights);
  for (std::size_t p = 0; p < discPoints.size(); ++p) {
    // `amount` is a copy, so the falling sediment does not shrink the pieces still to be laid.
    const float piece = amount * discWeights[p];
    sediment -= piece;
    vertices.samples[discPoints[p].x][discPoints[p].y].AddMaterial(MaterialLayer(kDirt, piece));
  }
}

void Droplet::Respawn(Map<TerrainVertex>& vertices) {
  const float h = SampleBilinear(position.x, position.y, HeightsOf(vertices));
  // The load is laid down before Place moves the droplet, at the spot where it stopped.
  Deposit(vertices, position, h, h, sediment);
  Place(vertices.cellsX);
  direction = {0, 0};
  sediment = 0;
  speed = 0;
  radius = RandomFloat(1, 1);
  water = radius * radius * kWaterPerArea;
}

void Droplet::Step(Map<TerrainVertex>& vertices) {
  const int n = vertices.cellsX;
  const float fn = static_cast<float>(n);
  const int tx = std::clamp(static_cast<int>(position.x), 0, vertices.cellsX);
  const int ty = std::clamp(static_cast<int>(position.y), 0, vertices.cellsY);
  if (vertices.samples[tx][ty].height < -10 || water <= 0.01f || position.x <= 1 || position.y <= 1 ||
      position.x >= fn - 1 || position.y >= fn - 1) {
    Respawn(vertices);
    return;
  }
  const GridSample heights = HeightsOf(vertices);
  const auto g = SampleGradient(position.x, position.y, heights);
  // A tenth of the old heading is kept and the rest follows the slope down. Normalized below, the
  // move is one unit long, so a droplet that passed the border test stays inside a square map.
  direction = {0.1f * direction.x - 0.9f * g[0], 0.1f * direction.y - 0.9f * g[1]};
  if (platform::math::Length(direction) == 0) {
    direction.y = RandomFloat(-1, 1);
    direction.x = RandomFloat(-1, 1);
  }
  direction = platform::math::Normalize(direction);

  const float2 old = position;
  position = position + direction;
  const float hOld = SampleBilinear(old.x, old.y, heights);
  const float hNew = SampleBilinear(position.x, position.y, heights);
  const float drop = hOld - hNew;
  // From rest, a drop of 0.5 gives a speed of 1.485 and a capacity of about 46.6. From rest
  // without a drop the speed is 0, and the droplet respawns at once.
  speed = std::min(speed * 0.1f + std::max(drop * 3, 0.0f), 10.0f) * 0.99f;
  water -= kWaterPerStep;
  const float capacity = water * speed;
  if (capacity < 0.01f) {
    Respawn(vertices);
    return;
  }
  if (sediment < capacity) {
    const float e = std::min(capacity - sediment, drop) * 0.1f;
    CollectDisc(vertices, old, radius, discPoints, discWeights, [](float) {});
    NormalizeL1(discWeights);
    for (std::size_t p = 0; p < discPoints.size(); ++p) {
      const float piece = e * discWeights[p];
      vertices.samples[discPoints[p].x][discPoints[p].y].RemoveMaterial(piece);
      sediment += piece;
    }
  }
  // Part of the excess is kept: with sediment 3 and capacity 1, 1.4 is laid down and 1.6 carried
  // on.
  if (sediment >= capacity) Deposit(vertices, old, hNew, hOld, (sediment - capacity) * 0.7f);
}

std::shared_ptr<std::vector<Droplet>> MakeDroplets(int worldWidth) {
  // A width of 256 gives 4653 droplets. The width is squared as an int, so it must not exceed
  // 46340.
  const auto count = static_cast<std::size_t>(static_cast<float>(worldWidth * worldWidth) * 0.071f);
  auto droplets = std::make_shared<std::vector<Droplet>>();
  droplets->reserve(count);
  for (std::size_t d = 0; d < count; ++d) droplets->push_back(Droplet::Make(worldWidth));
  return droplets;
}

void ThermalPass(Map<TerrainVertex>& vertices, Map<ThermalCell>& thermal) {
  const int cellsX = std::min(vertices.cellsX, thermal.cellsX);
  const int cellsZ = std::min(vertices.cellsY, thermal.cellsY);
  for (int k = 0; k <= cellsX; ++k) {
    for (int l = 0; l <= cellsZ; ++l) {
      if (vertices.samples[k][l].height >= -100) ComputeThermalFlow(thermal.samples[k][l], vertices, thermal, k, l);
    }
  }
  // A second loop, so that the outflows are all worked out before the first exchange is applied.
  for (int k = 0; k <= cellsX; ++k) {
    for (int l = 0; l <= cellsZ; ++l) {
      if (vertices.samples[k][l].height >= -100) ApplyThermalFlow(thermal.samples[k][l], vertices, thermal, k, l);
    }
  }
}

void Erode(Map<TerrainVertex>& vertices, std::vector<Droplet>& droplets, Map<ThermalCell>& thermal,
           const std::function<void(float)>& progress) {
  for (int i = 0; i < 700; ++i) {
    // Iteration 100 does neither kind of work and only reports. The last fraction reported is just
    // under 1, for iteration 699.
    if (i > 100) {
      for (Droplet& droplet : droplets) droplet.Step(vertices);
    }
    if (i < 100) ThermalPass(vertices, thermal);
    const float p = static_cast<float>(i) * 0.0014285714f;
    if (progress) progress(p);
    char text[64];
    std::snprintf(text, sizeof text, "%f", p * 100);
    ProgressLog(std::string("\nErosion Sim @ ") + text + "%");
  }
}

}  // namespace world
