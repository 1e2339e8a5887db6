/*
 * Writes height maps into a scratch world through AssetManager and reads them back whole, in part
 * or thinned out. On disk a map is a run of 64-byte records, one per sample, with z running
 * fastest. Its sizes live in a HeightMapAsset on the entity of the same path, and a read succeeds
 * only while file and sizes agree. Each test height encodes its own coordinates, so a misplaced
 * row or column shows as a wrong number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/support/scratch_folder.h"
#include "world/asset_entity_manager.h"

namespace {

using HeightMap = AssetManager::HeightMap;

// Sample (x, z) of the test maps is recognisable by its height.
float Mark(int x, int z) { return static_cast<float>(x * 100 + z); }

// N cells have N + 1 samples along a side, hence the inclusive bounds: 4 by 4 cells make 25
// samples.
HeightMap MarkedMap(int cellsX, int cellsZ) {
  HeightMap map(cellsX, cellsZ);
  for (int x = 0; x <= cellsX; ++x) {
    for (int z = 0; z <= cellsZ; ++z) {
      map.samples[x][z].height = Mark(x, z);
      map.samples[x][z].layers[2].amount = 0.5f;
    }
  }
  return map;
}

class HeightMapFile : public ::testing::Test {
 protected:
  HeightMapFile() { assets.LoadWorldAssets(scratch.path / "World"); }

  std::filesystem::path File() const { return scratch.path / "World" / "terrain.map"; }
  // The cancel callback always answers no, so a null result means that the request or the file was
  // refused.
  std::shared_ptr<HeightMap> Read(AssetManager::SampleRect rect, int step) {
    return assets.ReadHeightMap("terrain", rect, [] { return false; }, step);
  }

  test_support::ScratchFolder scratch;
  AssetManager assets;
};

TEST_F(HeightMapFile, FourByFourWritesTwentyFiveRecordsAndItsAsset) {
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(4, 4)));
  EXPECT_EQ(std::filesystem::file_size(File()), 1600u);
  std::shared_ptr<Entity> entity;
  ASSERT_TRUE(assets.GetWorldEntityManager()->FindByPath("terrain", entity));
  auto sizes = entity->GetComponent<HeightMapAsset>(std::string(HeightMapAsset::kName));
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->xSize, 4u);
  EXPECT_EQ(sizes->ySize, 4u);
  EXPECT_EQ(sizes->scaleFactor, 1.0f);
  EXPECT_EQ(sizes->vertexSize, 2u);

  // Rows of x: sample (1, 0) is the sixth record.
  std::ifstream in(File(), std::ios::binary);
  // Skips the five records of row x = 0, 5 * 64 = 320 bytes, and then 32 bytes to the height
  // within the record, so the read starts at byte 352.
  in.seekg(5 * 64 + 32);
  float height = 0;
  in.read(reinterpret_cast<char*>(&height), 4);
  EXPECT_EQ(height, Mark(1, 0));

  // Writing again replaces the file and keeps one asset.
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(2, 2)));
  EXPECT_EQ(std::filesystem::file_size(File()), 9u * 64u);
  // sizes was fetched before the second write and still shows the new width: the component is
  // updated in place, not replaced.
  EXPECT_EQ(sizes->xSize, 2u);
}

TEST_F(HeightMapFile, RectanglesAreReadAtTheirStep) {
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(4, 4)));
  // rect holds the first x, the first z, and the extent in cells along each; cells is the expected
  // count along x, rect[2] / step. For {0, 0, 4, 4} at step 2 that is 2 cells, from samples 0, 2
  // and 4.
  struct Case {
    AssetManager::SampleRect rect;
    int step, cells;
  };
  for (const Case c : {Case{{0, 0, 4, 4}, 2, 2}, Case{{2, 0, 2, 4}, 1, 2}, Case{{1, 1, 2, 2}, 1, 2}, Case{{0, 0, 4, 4}, 4, 1}}) {
    SCOPED_TRACE(c.step);
    auto map = Read(c.rect, c.step);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->cellsX, c.cells);
    EXPECT_EQ(map->header, c.rect);
    for (int i = 0; i <= map->cellsX; ++i) {
      for (int k = 0; k <= map->cellsY; ++k) {
        // Entry i stands for stored x = rect[0] + i * step: with {1, 1, 2, 2} at step 1, entry (2,
        // 0) must hold Mark(3, 1), which is 301.
        EXPECT_EQ(map->samples[i][k].height, Mark(c.rect[0] + i * c.step, c.rect[1] + k * c.step));
      }
    }
  }
  // Rows x = 2, 3, 4 of the second case.
  auto rows = Read({2, 0, 2, 4}, 1);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->samples.size(), 3u);
  EXPECT_EQ(rows->samples[2][4].height, Mark(4, 4));
}

TEST_F(HeightMapFile, AnAnsweringCancelLeavesNothing) {
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(4, 4)));
  int asked = 0;
  EXPECT_FALSE(assets.ReadHeightMap("terrain", {0, 0, 4, 4}, [&asked] { return ++asked > 0; }, 1));
  // A single call: after the first yes the reader does not ask again.
  EXPECT_EQ(asked, 1);
  // A cancel answered only in the third row still yields nothing.
  asked = 0;
  EXPECT_FALSE(assets.ReadHeightMap("terrain", {0, 0, 4, 4}, [&asked] { return ++asked > 5; }, 1));
}

TEST_F(HeightMapFile, UpdatesChangeOnlyTheirRectangle) {
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(4, 4)));
  HeightMap patch(1, 2);
  // One by two cells are two by three samples; from corner (2, 1) they cover x 2 to 3 and z 1 to
  // 3, the bounds of inside below.
  patch.header = {2, 1, 1, 2};
  for (auto& row : patch.samples) {
    for (auto& vertex : row) vertex.height = -1;
  }
  ASSERT_TRUE(assets.UpdateHeightMap("terrain", patch));
  EXPECT_EQ(std::filesystem::file_size(File()), 1600u);
  auto all = Read({0, 0, 4, 4}, 1);
  ASSERT_TRUE(all);
  for (int x = 0; x <= 4; ++x) {
    for (int z = 0; z <= 4; ++z) {
      const bool inside = x >= 2 && x <= 3 && z >= 1 && z <= 3;
      EXPECT_EQ(all->samples[x][z].height, inside ? -1.0f : Mark(x, z)) << x << "," << z;
    }
  }
  // A map reaching past the stored samples is not written.
  HeightMap outside(2, 2);
  // x would run from 3 to 5 while the stored samples end at 4. The call still answers true; that
  // nothing was written shows only in the sample read back.
  outside.header = {3, 0, 2, 2};
  EXPECT_TRUE(assets.UpdateHeightMap("terrain", outside));
  // A rectangle of zero cells still holds one sample, here (4, 0) with height 400. It lies inside
  // the refused map, so a partly written patch would show.
  EXPECT_EQ(Read({4, 0, 0, 0}, 1)->samples[0][0].height, Mark(4, 0));
}

TEST_F(HeightMapFile, BadRequestsAndDamagedFilesYieldNothing) {
  EXPECT_FALSE(Read({0, 0, 4, 4}, 1)) << "no asset yet";
  ASSERT_TRUE(assets.WriteHeightMap("terrain", MarkedMap(4, 4)));
  EXPECT_FALSE(Read({0, 0, 4, 4}, 0));
  EXPECT_FALSE(Read({0, 0, 5, 4}, 1));
  EXPECT_FALSE(Read({-1, 0, 4, 4}, 1));
  // The corner itself is stored, but 3 + 2 = 5 passes the last sample along x.
  EXPECT_FALSE(Read({3, 3, 2, 1}, 1));
  EXPECT_FALSE(assets.WriteHeightMap("../terrain", MarkedMap(1, 1)));

  // A short file does not match its asset's sizes.
  std::filesystem::resize_file(File(), 1600 - 64);
  EXPECT_FALSE(Read({0, 0, 1, 1}, 1));
  HeightMap patch(0, 0);
  EXPECT_FALSE(assets.UpdateHeightMap("terrain", patch));
  EXPECT_EQ(std::filesystem::file_size(File()), 1600u - 64u);
  std::filesystem::remove(File());
  EXPECT_FALSE(Read({0, 0, 1, 1}, 1));
}

// A layer amount that is no number, or endless where only the stone layer
// may be, would break every removal from that sample: the map is refused.
TEST_F(HeightMapFile, LayerAmountsThatAreNotFiniteAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Pairs of layer and amount. Plus infinity on layer 3 is not listed, since that layer may be
  // endless; minus infinity there is still refused.
  const std::vector<std::pair<int, float>> damaged = {{0, nan}, {1, inf}, {2, -inf}, {3, nan}, {3, -inf}};
  for (const auto& [layer, amount] : damaged) {
    HeightMap map = MarkedMap(4, 4);
    map.samples[3][2].layers[layer].amount = amount;
    ASSERT_TRUE(assets.WriteHeightMap("terrain", map));
    EXPECT_FALSE(Read({0, 0, 4, 4}, 1)) << "layer " << layer << " holds " << amount;
    // The damaged sample is in row x = 3 and this rectangle ends at x = 2. Writing accepted the
    // value; the refusal comes when its row is read.
    EXPECT_TRUE(Read({0, 0, 2, 4}, 1)) << "rows without the sample still read";
  }
  HeightMap height = MarkedMap(4, 4);
  height.samples[2][3].height = nan;
  ASSERT_TRUE(assets.WriteHeightMap("terrain", height));
  // Step 2 keeps z = 0, 2 and 4, so sample (2, 3) would not be returned, yet the read is refused:
  // the check also reaches samples that the step skips.
  EXPECT_FALSE(Read({0, 0, 4, 4}, 2)) << "a height that is no number";
  HeightMap stone = MarkedMap(4, 4);
  stone.samples[3][2].layers[3].amount = 0;
  ASSERT_TRUE(assets.WriteHeightMap("terrain", stone));
  EXPECT_TRUE(Read({0, 0, 4, 4}, 1)) << "a finite stone layer is still a layer";
}

// Does not use the fixture, whose constructor loads a world set.
TEST(HeightMapFileWithoutWorld, NothingIsWrittenWithoutAWorldSet) {
  AssetManager assets;
  EXPECT_FALSE(assets.WriteHeightMap("terrain", MarkedMap(1, 1)));
  EXPECT_FALSE(assets.ReadHeightMap("terrain", {0, 0, 1, 1}, [] { return false; }, 1));
}

}  // namespace
