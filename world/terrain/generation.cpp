/*
 * Builds the terrain of a new world from its configuration. Generate reads and checks the
 * settings, then fills a height map, either flat or by a diamond-square fractal steered by two
 * coarser maps, one for continents and one for biomes. The heights are copied into the whole-world
 * vertex map, which the later steps change in place: optional erosion, water and normals, snow,
 * the terrain entity and stones. The order matters, since water and normals are derived from the
 * eroded heights and snow looks at the normals. SaveTerrain writes the finished map.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/manager/asset_manager.h"
#include "core/numeric.h"
#include "core/random.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

namespace {

// Clearing the lowest set bit leaves 0 only for a power of two: 16 & 15 is 0, but 12 & 11 is 8.
// Zero would pass that test, hence v > 0; 1 counts as a power.
bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

[[noreturn]] void Refuse(const std::string& key, const std::string& why) {
  throw std::invalid_argument("TerrainSystem: \"" + key + "\" " + why);
}

// Indices are not checked: both must lie between 0 and the map's width in cells, inclusive.
float& At(HeightMap& map, int i, int k) { return map.samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]; }

// Slot 0 is only read here and stays the map's starting width. Slots 1 and 2 are the noise widths
// for square centres and edge midpoints, which Level changes as it goes.
float Base(const HeightMap& map) { return map.deviation[0]; }
float& Diamond(HeightMap& map) { return map.deviation[1]; }
float& Square(HeightMap& map) { return map.deviation[2]; }

// The mean of the neighbours that pass their tests; the value itself when
// none does.
template <class Get>
float MeanOfAvailable(float own, std::initializer_list<std::pair<bool, Get>> neighbours) {
  // Neighbours come as functions, so that one whose test fails is never read; its index could lie
  // outside the map.
  float sum = 0;
  int count = 0;
  for (const auto& [available, get] : neighbours) {
    if (!available) continue;
    sum += get();
    ++count;
  }
  return count == 0 ? own : sum / static_cast<float>(count);
}

// The fractal generator's state for one new world.
struct Fractal {
  // The heights have n cells a side and the coarse maps m = n / s, so the fine point (r, col)
  // belongs to the coarse point (r / s, col / s). The maps are borrowed and must outlive this
  // object.
  const TerrainSystem& terrain;
  int n, s, m;
  float offset, landAmplitude, oceanAmplitude, biomeDeviationConst;
  HeightMap& h;
  HeightMap& c;
  HeightMap& b;

  // The sign decides between land and ocean before scaling. With a base of 4, an offset of 0.5 and
  // a spacing of 4, a continent value of 1 gives 12, scaled as land, and -4 gives -8, scaled as
  // ocean.
  float Land(float c0) const {
    const float value = (Base(c) * offset + c0) * static_cast<float>(s);
    return value > 0 ? value * landAmplitude : value * oceanAmplitude;
  }

  // Must run before Level(0), whose centre takes its biome from these four corners.
  void Corners() {
    for (int r : {0, m}) {
      for (int k : {0, m}) {
        At(c, r, k) = -Base(c);
        At(b, r, k) = RandomFloat(-Base(b) * 0.5f, Base(b) * 0.5f);
        const float value = (Base(c) * offset + At(c, r, k)) * static_cast<float>(s);
        At(h, r * s, k * s) = terrain.MountainFactor(At(b, r, k), value) + value * oceanAmplitude;
      }
    }
  }

  void Level(int i) {
    // The half step goes from n / 2 down to 1: for n = 256, 128 at level 0 and 1 at level 7.
    // Square centres lie at odd multiples of it.
    const int half = static_cast<int>(std::ldexp(1.0, -i) * n * 0.5);
    // Until the level reaches its zoom, a coarse map keeps its noise widths unchanged. The
    // midpoint width is taken from the centre width before that shrinks: with a centre width of 8
    // and a decrease of 1, midpoints get 11.2 and the next level's centres 4.
    if (i >= c.zoom) Square(c) = Diamond(c) * 1.4f;
    if (i >= b.zoom) Square(b) = Diamond(b) * 1.4f;
    Square(h) = Diamond(h) * 1.4f;
    for (int r = half; r < n; r += 2 * half) {
      for (int col = half; col < n; col += 2 * half) SquareCentre(i, half, r, col);
    }
    if (i >= c.zoom) Diamond(c) *= c.deviationDecrease * 0.5f;
    if (i >= b.zoom) Diamond(b) *= b.deviationDecrease * 0.5f;
    Diamond(h) *= h.deviationDecrease * 0.5f;
  }

  float Diagonals(HeightMap& map, int r, int col, int d) {
    return 0.25f * (At(map, r - d, col - d) + At(map, r - d, col + d) + At(map, r + d, col - d) + At(map, r + d, col + d));
  }

  void SquareCentre(int i, int half, int r, int col) {
    // Once the half step is below the spacing, ch is 0: the four diagonals are then the coarse
    // point itself, and the noise is added to its present value.
    const int cr = r / s, cc = col / s, ch = half / s;
    // Level 0 has a single centre, the middle of the map. It gets the positive base, against the
    // negative base at the corners and border.
    if (i == 0) {
      At(c, cr, cc) = Base(c);
    } else {
      At(c, cr, cc) = Diagonals(c, cr, cc, ch) + Spread(Diamond(c));
    }
    At(b, cr, cc) = Diagonals(b, cr, cc, ch) + Spread(Diamond(b));
    // The continent and biome values of this point must be set by now, as the height is built from
    // both.
    const float a = Land(At(c, cr, cc));
    const float f = terrain.MountainFactor(At(b, cr, cc), a);
    SetHeight(At(h, r, col), i, half, a, f, Diamond(h), [&] {
      return 0.25f * (At(h, r - half, col + half) + At(h, r - half, col - half) + At(h, r + half, col + half) +
                      At(h, r + half, col - half));
    });
    // Inner squares set their upper and left midpoints; the last row and
    // column of squares set all four.
    const int first = (r == n - half || col == n - half) ? 0 : 2;
    // Upper and left come last in this table, so starting at 2 picks just those; the centres on
    // both sides of them are already set. For n = 8 and half 2, the centres are 2 and 6, and those
    // with a 6 set all four. A midpoint two such squares share is computed twice, and the later
    // value stays.
    static constexpr int kMidpoints[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = first; k <= 3; ++k) Midpoint(i, half, r + kMidpoints[k][0] * half, col + kMidpoints[k][1] * half);
  }

  float CoarseMean(HeightMap& map, int x, int y, int ch) {
    using Get = std::function<float()>;
    // Steps of ch along both axes reach the neighbours already set at this or an earlier level.
    return MeanOfAvailable<Get>(At(map, x, y), {{y > 0, [&] { return At(map, x, y - ch); }},
                                                {y < m - 1, [&] { return At(map, x, y + ch); }},
                                                {x > 0, [&] { return At(map, x - ch, y); }},
                                                {x < m - 1, [&] { return At(map, x + ch, y); }}});
  }

  void Midpoint(int i, int half, int er, int ec) {
    const int x = er / s, y = ec / s, ch = half / s;
    if (x > 0 && x < m && y > 0 && y < m) {
      At(c, x, y) = CoarseMean(c, x, y, ch);
      At(c, x, y) += Spread(Square(c));
    } else {
      At(c, x, y) = -Base(c);  // the continent map's border is ocean
    }
    // The biome map has no fixed border: a point there takes the mean of the neighbours it has.
    At(b, x, y) = CoarseMean(b, x, y, ch);
    At(b, x, y) += Spread(Square(b));
    const float a = Land(At(c, x, y));
    const float f = terrain.MountainFactor(At(b, x, y), a);
    float& point = At(h, er, ec);
    SetHeight(point, i, half, a, f, Square(h), [&] {
      using Get = std::function<float()>;
      return MeanOfAvailable<Get>(point, {{ec > 0, [&] { return At(h, er, ec - half); }},
                                          {ec < n - 1, [&] { return At(h, er, ec + half); }},
                                          {er > 0, [&] { return At(h, er - half, ec); }},
                                          {er < n - 1, [&] { return At(h, er + half, ec); }}});
    });
  }

  // One draw: uniform over width around 0.
  static float Spread(float width) { return RandomFloat(-0.5f * width, 0.5f * width); }

  // A height from the coarse maps while the half step spans coarse cells;
  // below that, the mean of the fine neighbours with noise, and in both
  // cases the mountain detail (from level 3 on while coarse).
  void SetHeight(float& value, int i, int half, float a, float f, float deviation, const std::function<float()>& fineMean) {
    // With n = 256 and a spacing of 4, levels 0 to 5 (half steps 128 to 4) take this branch and
    // levels 6 and 7 the fine one. Since the spacing is below n, level 0 is always coarse, so the
    // fine mean is never asked for before there are heights to average.
    if (half >= s) {
      value = a + f;
      if (i > 2) value += Spread(f) * deviation * biomeDeviationConst;
      return;
    }
    value = fineMean() + Spread(deviation);
    value += Spread(f) * deviation * biomeDeviationConst;
  }
};

// Indices outside the map read the nearest border sample, so that normals can be worked out along
// the edge.
float Clamped(const Map<TerrainVertex>& map, int i, int k) {
  return map.samples[static_cast<std::size_t>(std::clamp(i, 0, map.cellsX))][static_cast<std::size_t>(std::clamp(k, 0, map.cellsY))].height;
}

}  // namespace

// The product of a bump over the biome value and a sigmoid over the height, so both must be
// favourable for mountains to rise. It reads members that Generate sets before the fractal starts.
float TerrainSystem::MountainFactor(float biome, float landHeight) const {
  return Gaussian(biome, biomeAmplitude, biomeShift, biomeWidth) * Sigmoid(landHeight, 1, continentShift, continentWidth);
}

void TerrainSystem::Generate(Progress progress) {
  const int n = worldWidth;
  // Keys in their reading order.
  const JsonParser mountains = config.Get("mountains");
  const float amplitude = mountains.Get<float>("biomeAmplitude"), shift = mountains.Get<float>("biomeShift"),
              width = mountains.Get<float>("biomeWidth"), cShift = mountains.Get<float>("continentShift"),
              cWidth = mountains.Get<float>("continentWidth");
  const int spacing = config.Get<int>("sampleSpacing");
  const float landAmplitude = config.Get<float>("landAmplitude"), oceanAmplitude = config.Get<float>("oceanAmplitude"),
              biomeDeviationConst = config.Get<float>("biomeDeviationConst");
  const JsonParser terrainMap = config.Get("terrainMap");
  const double terrainDeviation = terrainMap.Get<double>("initialDeviation");
  const double terrainDecrease = terrainMap.Get<double>("deviationDecrease");
  const bool flat = config.Get<bool>("flat");
  // With erosion the droplets and the water pass report the progress;
  // without it the height field is most of the work and reports its levels.
  const bool erosion = config.Get<bool>("erosion");
  const auto stepDone = [&progress, erosion](float fraction, const char* step) {
    if (progress && !erosion) progress(fraction, step);
  };

  // Checked before anything changes: the fractal halves its steps down to
  // single samples and divides by the spacing and the bump's width.
  if (n < 1) Refuse("width", "of the world must be at least 1");
  // A flat world skips these tests, so its width need not be a power of two.
  if (!flat) {
    if (!IsPowerOfTwo(n)) Refuse("width", "of the world must be a power of two, not " + std::to_string(n));
    if (!IsPowerOfTwo(spacing)) Refuse("sampleSpacing", "must be a power of two of at least 1, not " + std::to_string(spacing));
    // The coarse maps need at least two cells a side, or they would have no centre between their
    // corners.
    if (spacing >= n) Refuse("sampleSpacing", "must be below the world width " + std::to_string(n));
    if (width == 0) Refuse("mountains.biomeWidth", "must not be 0");
  }
  biomeAmplitude = amplitude;
  biomeShift = shift;
  biomeWidth = width;
  continentShift = cShift;
  continentWidth = cWidth;
  sampleSpacing = spacing;

  // A width of n cells means n + 1 samples a side. The starting deviations of heights and
  // continents grow with their map's width (0.5 on 256 cells gives 128), while the biome's is used
  // as configured.
  auto heights = std::make_unique<HeightMap>(n, static_cast<float>(terrainDeviation * n), static_cast<float>(terrainDecrease), 0);
  if (flat) {
    // A height of 10 lies above 0, where water is filled in, and below 64, where snow begins, so a
    // flat world without erosion gets neither.
    for (auto& row : heights->samples) std::fill(row.begin(), row.end(), 10.0f);
  } else {
    const int m = n / spacing;
    const JsonParser continent = config.Get("continentMap");
    const auto offset = static_cast<float>(continent.Get<double>("offset"));
    const int continentZoom = continent.Get<int>("zoom");
    const double continentDecrease = continent.Get<double>("deviationDecrease");
    const double continentDeviation = continent.Get<double>("initialDeviation");
    HeightMap continents(m, static_cast<float>(continentDeviation * m), static_cast<float>(continentDecrease), continentZoom);
    const JsonParser biome = config.Get("biomeMap");
    const int biomeZoom = biome.Get<int>("zoom");
    const double biomeDecrease = biome.Get<double>("deviationDecrease");
    const double biomeDeviation = biome.Get<double>("initialDeviation");
    HeightMap biomes(m, static_cast<float>(biomeDeviation), static_cast<float>(biomeDecrease), biomeZoom);

    Fractal fractal{*this, n, spacing, m, offset, landAmplitude, oceanAmplitude, biomeDeviationConst, *heights, continents, biomes};
    fractal.Corners();
    // For n = 256 this is 8 levels, the last of which has a half step of 1 and so fills the
    // remaining samples.
    const int levels = static_cast<int>(std::floor(std::log2(n)));
    for (int i = 0; i < levels; ++i) {
      fractal.Level(i);
      stepDone(0.6f * static_cast<float>(i + 1) / static_cast<float>(levels), "Height Map ...");
    }
  }

  wholeWorldMap = std::make_unique<Samples>(n, n);
  for (int i = 0; i <= n; ++i) {
    for (int k = 0; k <= n; ++k) {
      TerrainVertex& vertex = wholeWorldMap->samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      vertex.height = At(*heights, i, k);
      vertex.waterDepth = 0;
      vertex.AddMaterial(MaterialLayer(kDirt, 1.0f));
    }
  }
  if (erosion) {
    auto thermal = std::make_shared<Map<ThermalCell>>(n, n);
    auto droplets = MakeDroplets();
    // Erosion reports the first half of the progress and the water simulation the second. stepDone
    // stays silent in that case, so the later steps do not set the progress back.
    Erode(*wholeWorldMap, *droplets, *thermal, [&progress](float p) {
      if (progress) progress(p * 0.5f, "Erosion Simulation ...");
    });
  }
  FillWaterAndNormals(erosion, progress);
  stepDone(0.8f, "Water and Normals ...");

  CoverWithSnow(*wholeWorldMap);
  CreateTerrainEntity();
  stepDone(0.9f, "Terrain Entity ...");
  PlaceStones(*wholeWorldMap);
  stepDone(1.0f, "Stones ...");
}

void TerrainSystem::CoverWithSnow(Samples& samples) {
  for (auto& row : samples.samples) {
    for (TerrainVertex& vertex : row) {
      // The chance of snow grows from 0 at height 64 to a quarter at 68 and 1 at 80. Slopes
      // steeper than 60 degrees stay bare. A random number is drawn only for samples that pass the
      // first two tests.
      if (vertex.height > 64 && vertex.normal.y > 0.5f && RandomChance((vertex.height - 64) / 16)) {
        vertex.AddMaterial(MaterialLayer(kSnow, 0.2f));
      }
    }
  }
}

void TerrainSystem::FillWaterAndNormals(bool erosion, const Progress& progress) {
  const int n = worldWidth;
  Samples& vertices = *wholeWorldMap;
  waterMap = std::make_unique<Map<WaterCell>>(n, n);
  for (int i = 0; i <= n; ++i) {
    for (int k = 0; k <= n; ++k) {
      const float height = vertices.samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].height;
      // Fills hollows up to height 0: a bed at -3 gets 3 of water. Ground at or above 0 starts
      // dry.
      if (height < 0) waterMap->samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].water = -height;
    }
  }
  if (erosion) {
    SimulateWater(vertices, *waterMap, [&progress](float t) {
      if (progress) progress((t + 1) * 0.5f, "Water Simulation ...");
    });
  }
  const GridSample bed = [&vertices](int i, int k) { return Clamped(vertices, i, k); };
  for (int i = 0; i <= n; ++i) {
    for (int k = 0; k <= n; ++k) {
      TerrainVertex& vertex = vertices.samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      // Normals are taken in a loop of their own, after the water simulation, and read
      // neighbouring heights that this loop leaves unchanged.
      const auto normal = SampleNormal(i, k, bed);
      vertex.normal = {normal[0], normal[1], normal[2]};
      vertex.waterDepth = waterMap->samples[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].water;
      // The water normal follows the depth alone: the bed of the sample
      // itself is added to every neighbour.
      const float own = vertex.height;
      const auto water = SampleNormal(i, k, [this, own](int a, int b) {
        const Map<WaterCell>& cells = *waterMap;
        return cells.samples[static_cast<std::size_t>(std::clamp(a, 0, cells.cellsX))]
                            [static_cast<std::size_t>(std::clamp(b, 0, cells.cellsY))].water + own;
      });
      vertex.waterNormal = {water[0], water[1], water[2]};
    }
  }
}

void TerrainSystem::CreateTerrainEntity() {
  // Without a region manager the maps are still generated, but no entity is made for them.
  if (regionManager == nullptr) return;
  Position position({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
  Terrain terrain;
  regionManager->CreateEntity(position, terrain);
}

bool TerrainSystem::SaveTerrain() {
  // There is nothing to write until Generate has made the whole-world map; after that the result
  // is that of the write.
  if (!wholeWorldMap) return false;
  return AssetManager::Instance()->WriteHeightMap("terrain", *wholeWorldMap);
}

}  // namespace world
