/*
 * Follows terrain through a world's whole life on disk: create it from a seed, load it again, edit
 * it, close it, and compare the bytes of terrain.map. Create runs in a scope of its own, so the
 * file is read after that world is gone. The loaded world serves vertices from acquired regions,
 * and its edits must reach the same file without disturbing points away from the disc.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/component_view.h"
#include "world/model_component.h"

namespace {

using world::TerrainSystem;

const char* const kTerrainConfig = R"({"enabled": true, "updatePeriod": 1,
  "mountains": {"biomeAmplitude": 40, "biomeShift": 0.5, "biomeWidth": 0.3, "continentShift": 4, "continentWidth": 0.5},
  "sampleSpacing": 8, "landAmplitude": 0.1, "oceanAmplitude": 0.2, "biomeDeviationConst": 0.5,
  "terrainMap": {"initialDeviation": 0.05, "deviationDecrease": 1.1}, "flat": false,
  "continentMap": {"offset": 0.2, "zoom": 1, "deviationDecrease": 1.2, "initialDeviation": 0.5},
  "biomeMap": {"zoom": 1, "deviationDecrease": 1.3, "initialDeviation": 1.0}, "erosion": true})";

// Size of one vertex both in the file and in memory; the test compares the two byte for byte, so a
// change to the vertex layout breaks it.
constexpr std::size_t kVertexBytes = 64;

// The file has no header and stores z fastest, 129 samples for each x. Sample (40, 50) starts at
// 64 * (40 * 129 + 50) = 333,440.
std::size_t Offset(int x, int z) { return kVertexBytes * (static_cast<std::size_t>(x) * 129 + z); }

class NewWorldTerrain : public terrain_test::TerrainTest {
 protected:
  NewWorldTerrain() {
    WriteTemplate(R"({"width": 128, "regionWidth": 32, "loadRange": 1})");
    WriteSystemConfig("TerrainSystem", kTerrainConfig);
  }

  // Creates the world and counts its stones and sticks.
  std::pair<int, int> Create(const std::string& name) {
    // Loaded before the world is created, because scattering places nothing when the stone and
    // stick assets are absent.
    const terrain_test::GameAssets& game = terrain_test::LoadGameAssets();
    World created(Saves(), name, Template());
    created.Create(42, {});
    RegionManager& regions = *created.GetRegionManager();
    // Both bits are required, so an entity with a position but no model, such as the terrain
    // itself, is not collected.
    const uint64_t mask = regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Model>();
    ComponentView<world::Position, world::Model> placed(mask, regions.GetAllRegions());
    regions.CollectView(placed, 0, false);
    int stones = 0, sticks = 0;
    for (const auto& entity : placed) {
      const world::Model& model = entity.Get<world::Model>();
      stones += model.modelAssetId == game.stone ? 1 : 0;
      sticks += model.modelAssetId == game.stick ? 1 : 0;
    }
    return {stones, sticks};
  }

  std::string TerrainFile(const std::string& name) { return world_test::ReadBytes(Saves() / name / "Assets" / "terrain.map"); }
};

TEST_F(NewWorldTerrain, SeedMakesTheFileAndTheLoadedWorldServesAndLevelsIt) {
  const auto first = Create("First");
  const auto second = Create("Second");
  const std::string bytes = TerrainFile("First");
  // 129 * 129 samples of 64 bytes each.
  ASSERT_EQ(bytes.size(), 1065024u);
  // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of binary data.
  EXPECT_TRUE(bytes == TerrainFile("Second")) << "the same seed made different terrain";
  EXPECT_EQ(first, second);
  EXPECT_GT(first.first, 0);
  EXPECT_GT(first.second, 0);

  {
    World loaded(Saves(), "First", Template());
    loaded.ReadConfig();
    loaded.CreateSystems();
    auto terrain = loaded.GetSystem<TerrainSystem>("TerrainSystem");
    ASSERT_TRUE(terrain);
    // A loaded world keeps no whole map, so the vertex below has to come from an acquired region.
    EXPECT_EQ(terrain->GetWholeWorldMap(), nullptr);
    // Regions are 32 wide, so grid[1][1] covers 32 to 64 both ways and contains (40, 50).
    const world::RegionSet held{loaded.GetRegionManager()->grid[1][1]};
    terrain->AcquireRegions(held);
    const world::TerrainVertex vertex = terrain->GetVertex(40, 50);
    EXPECT_EQ(std::memcmp(&vertex, bytes.data() + Offset(40, 50), kVertexBytes), 0);
    terrain->ReleaseRegions(held);

    EventBus::Raise<int32_t, int32_t, float>(event_id::TerrainEdit, 40, 50, 0.0f);
    // Levelled: the disc's points share one height.
    EXPECT_NEAR(terrain->GetVertex(40, 50).height, terrain->GetVertex(44, 50).height, 1e-3f);
  }

  // Closed: the file changed only in or beside the disc.
  const std::string after = TerrainFile("First");
  ASSERT_EQ(after.size(), bytes.size());
  int changed = 0;
  for (int x = 0; x <= 128; ++x) {
    for (int z = 0; z <= 128; ++z) {
      if (std::memcmp(after.data() + Offset(x, z), bytes.data() + Offset(x, z), kVertexBytes) == 0) continue;
      ++changed;
      // Allows 7 points on each side of (40, 50), a little more than the disc itself, for
      // neighbours that change along with it.
      EXPECT_TRUE(x >= 33 && x <= 47 && z >= 43 && z <= 57) << x << "," << z;
    }
  }
  // Without this lower bound the loop above would also pass if the edit had never reached the
  // file.
  EXPECT_GT(changed, 50);
}

}  // namespace
