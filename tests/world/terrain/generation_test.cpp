/*
 * Checks that terrain generated from JSON settings has the expected heights, water, layers and
 * normals, and that unusable settings are refused. Configured puts the settings in a world's
 * config folder and builds a system there; a test then calls Generate and reads the result through
 * GetWholeWorldMap. Generation draws from the shared platform::Rand sequence, so tests that depend
 * on the draws call Srand directly before it. One test goes through World::Create instead, and the
 * snow test works on a bare sample map with no world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/random.h"
#include "tests/world/terrain/terrain_test_support.h"

namespace {

using world::TerrainSystem;

class TerrainGeneration : public terrain_test::TerrainTest {
 protected:
  // Writes the settings before constructing the system, so they are already on disk whenever the
  // system comes to read them.
  std::shared_ptr<TerrainSystem> Configured(World& w, const std::string& json) {
    world_test::WriteText(w.GetConfigFolder() / "System" / "TerrainSystem.json", json);
    return std::make_shared<TerrainSystem>("TerrainSystem", &w);
  }
};

// The deviations are deliberately not zero: with "flat" set they must still leave the ground
// level.
const char* const kFlat = R"({"flat": true, "erosion": false, "terrainMap": {"initialDeviation": 1, "deviationDecrease": 1}})";

TEST_F(TerrainGeneration, FlatWithoutErosionIsElevenDryAndBare) {
  auto valley = MakeWorld(64, 32);
  auto terrain = Configured(*valley, kFlat);
  platform::Srand(5);
  terrain->Generate(nullptr);
  // Takes the next value of the sequence right after generation, a fingerprint of how many draws
  // Generate made.
  const int after = platform::Rand();

  const auto* whole = terrain->GetWholeWorldMap();
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(whole->cellsX, 64);
  for (const auto& row : whole->samples) {
    for (const world::TerrainVertex& v : row) {
      ASSERT_EQ(v.height, 11.0f);
      ASSERT_EQ(v.waterDepth, 0.0f);
      ASSERT_EQ(v.layers[world::kSnow].amount, 0.0f);
      ASSERT_EQ(v.layers[world::kDirt].amount, 1.0f);
      ASSERT_EQ(v.normal, (platform::math::float3{0, 1, 0}));
    }
  }
  for (const auto& row : terrain->GetWaterMap()->samples) {
    for (const world::WaterCell& cell : row) ASSERT_EQ(cell.water, 0.0f);
  }
  // The only draws are the scattering's: a stone-node draw, a stone chance
  // and a stick chance per sample (flat ground never gets a node, and this
  // world has no "Stone" item or "stick" asset).
  platform::Srand(5);
  // Replays 3 * 64 * 64 = 12,288 draws from the same seed. The map has 65 x 65 samples, but the
  // last row and column draw nothing. One draw more or less in Generate would shift the sequence
  // and the next value would no longer match.
  for (int i = 0; i < 3 * 64 * 64; ++i) platform::Rand();
  EXPECT_EQ(platform::Rand(), after);

  // The terrain entity stands at the origin.
  RegionManager& regions = *valley->GetRegionManager();
  EntityIdTableEntry* entry = nullptr;
  ASSERT_TRUE(regions.entityIds.Find(1, entry));
  // The mask is compared as a whole, so a further component on the entity fails the test as surely
  // as a missing one.
  EXPECT_EQ(entry->mask, regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Terrain>());
}

TEST_F(TerrainGeneration, TheSameSeedMakesTheSameTerrain) {
  const char* const config = R"({
    "mountains": {"biomeAmplitude": 30, "biomeShift": 0.5, "biomeWidth": 0.3, "continentShift": 4, "continentWidth": 0.5},
    "sampleSpacing": 8, "landAmplitude": 0.1, "oceanAmplitude": 0.2, "biomeDeviationConst": 0.5,
    "terrainMap": {"initialDeviation": 0.05, "deviationDecrease": 1.1},
    "continentMap": {"offset": 0.2, "zoom": 1, "deviationDecrease": 1.2, "initialDeviation": 0.5},
    "biomeMap": {"zoom": 1, "deviationDecrease": 1.3, "initialDeviation": 1.0}})";
  auto first = MakeWorld(64, 32, "First");
  auto a = Configured(*first, config);
  // Seeded after the world and system exist, here and for the second world, so draws made while
  // setting up cannot shift the sequence.
  platform::Srand(42);
  a->Generate(nullptr);
  auto second = MakeWorld(64, 32, "Second");
  auto b = Configured(*second, config);
  platform::Srand(42);
  b->Generate(nullptr);
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i <= 64; ++i) {
    for (int k = 0; k <= 64; ++k) {
      const auto& va = a->GetWholeWorldMap()->samples[i][k];
      ASSERT_EQ(va.height, b->GetWholeWorldMap()->samples[i][k].height);
      ASSERT_TRUE(std::isfinite(va.height));
      lowest = std::min(lowest, va.height);
      highest = std::max(highest, va.height);
      // The ocean is filled to level 0.
      if (va.height < 0) {
        // A sample at height -3 must carry exactly 3 of water, which puts its surface at 0.
        ASSERT_EQ(va.waterDepth, -va.height);
      }
    }
  }
  EXPECT_LT(lowest, highest) << "the fractal shaped nothing";
}

TEST_F(TerrainGeneration, MountainFactorIsTheBumpTimesTheRamp) {
  auto valley = MakeWorld(64, 32);
  auto terrain = Configured(*valley, R"({"flat": true, "mountains": {"biomeAmplitude": 10, "biomeShift": 1,
      "biomeWidth": 0.5, "continentShift": 2, "continentWidth": 3}})");
  terrain->Generate(nullptr);
  // At the biome shift the bump is 1 and at the continent shift the ramp is one half, so 10 * 1 *
  // 0.5 = 5.
  EXPECT_FLOAT_EQ(terrain->MountainFactor(1, 2), 5.0f);
  // A continent value of 100 saturates the ramp at 1 and leaves the bump alone: one unit from the
  // biome shift, at width 0.5, it has fallen to 1/e. The last check drives the ramp to 0 while the
  // bump is at its peak.
  EXPECT_FLOAT_EQ(terrain->MountainFactor(2, 100), 10 * std::exp(-1.0f));
  EXPECT_NEAR(terrain->MountainFactor(1, -100), 0.0f, 1e-6f);
}

TEST_F(TerrainGeneration, UnusableSettingsAreRefusedNamingTheKey) {
  struct Case {
    int width;
    const char* json;
    const char* key;
  };
  const std::string mountains = R"("mountains": {"biomeWidth": 0.5}, )";
  // Spacing 3 does not divide 64, and spacing 64 would leave a single cell across the world. Width
  // 96 is a multiple of 8 but not a power of two, so there the width is blamed and not the
  // spacing.
  const Case cases[] = {
      {64, R"({"mountains": {"biomeWidth": 0.5}, "sampleSpacing": 0})", "sampleSpacing"},
      {64, R"({"mountains": {"biomeWidth": 0.5}, "sampleSpacing": 3})", "sampleSpacing"},
      {64, R"({"mountains": {"biomeWidth": 0.5}, "sampleSpacing": 64})", "sampleSpacing"},
      {64, R"({"mountains": {"biomeWidth": 0}, "sampleSpacing": 8})", "biomeWidth"},
      {96, R"({"mountains": {"biomeWidth": 0.5}, "sampleSpacing": 8})", "width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The index of the case goes into the world's name, W0 to W4, so no case meets the folder of
    // another.
    auto valley = MakeWorld(c.width, 32, "W" + std::to_string(&c - cases));
    auto terrain = Configured(*valley, c.json);
    try {
      terrain->Generate(nullptr);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
    // A refusal must come before a map is installed; no partly generated one may stay behind.
    EXPECT_EQ(terrain->GetWholeWorldMap(), nullptr);
  }
}

TEST_F(TerrainGeneration, AWorldWithUnusableTerrainSettingsIsNotCreated) {
  WriteTemplate(R"({"width": 64, "regionWidth": 32, "loadRange": 1})");
  WriteSystemConfig("TerrainSystem", R"({"enabled": true, "mountains": {"biomeWidth": 0.5}, "sampleSpacing": 0})");
  World broken(Saves(), "Broken", Template());
  // The same refusal has to travel out of Create, and before a terrain file is written.
  EXPECT_THROW(broken.Create(1, {}), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(Saves() / "Broken" / "Assets" / "terrain.map"));
}

TEST(TerrainSnow, HighGentleSlopesOnly) {
  // Three cells by zero cells still hold 4 x 1 samples, which is why only index 0 is used in the
  // second direction.
  Map<world::TerrainVertex> samples(3, 0);
  const float heights[4] = {64, 80, 100, 100};
  for (int i = 0; i < 4; ++i) {
    samples.samples[i][0].height = heights[i];
    // The fourth sample is as high as the third but its normal leans far over (y of 0.4), so only
    // the slope can keep snow off it.
    samples.samples[i][0].normal = {0, i == 3 ? 0.4f : 1.0f, 0};
  }
  platform::Srand(1);
  TerrainSystem::CoverWithSnow(samples);
  EXPECT_EQ(samples.samples[0][0].layers[world::kSnow].amount, 0.0f);
  EXPECT_FLOAT_EQ(samples.samples[1][0].layers[world::kSnow].amount, 0.2f);
  // Snow adds its own thickness to the ground: 80 + 0.2.
  EXPECT_FLOAT_EQ(samples.samples[1][0].height, 80.2f);
  EXPECT_FLOAT_EQ(samples.samples[2][0].layers[world::kSnow].amount, 0.2f);
  EXPECT_EQ(samples.samples[3][0].layers[world::kSnow].amount, 0.0f);
}

}  // namespace
