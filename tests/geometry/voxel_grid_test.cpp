/*
 * Checks how a dense three-dimensional voxel grid is stored, read back, grown and refused. A
 * stored grid is three 32-bit sizes followed by the voxels' own records with z running fastest;
 * the tests build such bytes by hand and compare them with Write or feed them to Read.
 * ExpectIndicesMatchPlaces is the shared check that the nested vectors, the sizes and each voxel's
 * own index agree. Bad input shows as a failed stream and an empty grid, not as an exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "geometry/model_voxel.h"
#include "geometry/voxel_grid.h"

namespace {

std::string U32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U64(std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// Serves a single voxel as well as a whole grid, since it needs nothing but a const Write that
// takes an output stream.
template <class T>
std::string Written(const T& record) {
  std::ostringstream out;
  record.Write(out);
  return std::move(out).str();
}

// The row lengths are checked with ASSERT because the loops below rely on them. A failed ASSERT
// leaves this helper only, and the calling test carries on.
void ExpectIndicesMatchPlaces(const VoxelGrid<ModelVoxel>& grid) {
  std::uint64_t seen = 0;
  for (std::uint32_t x = 0; x < grid.voxels.size(); ++x) {
    ASSERT_EQ(grid.voxels[x].size(), grid.sizeY);
    for (std::uint32_t y = 0; y < grid.voxels[x].size(); ++y) {
      ASSERT_EQ(grid.voxels[x][y].size(), grid.sizeZ);
      for (std::uint32_t z = 0; z < grid.voxels[x][y].size(); ++z) {
        const ModelVoxel& voxel = grid.voxels[x][y][z];
        EXPECT_EQ(voxel.GetX(), x);
        EXPECT_EQ(voxel.GetY(), y);
        EXPECT_EQ(voxel.GetZ(), z);
        ++seen;
      }
    }
  }
  EXPECT_EQ(seen, grid.Count());
}

TEST(ModelVoxelRecord, EntriesAreWrittenInSetOrder) {
  ModelVoxel voxel;
  voxel.entries = {{5, 1}, {2, 0}};
  // The length 18 is passed because the literal contains NULs that would otherwise end it. It is
  // an eight-byte count of 2 and two five-byte entries, with {2, 0} ahead of {5, 1} although the
  // set was filled the other way round.
  const std::string expected("\x02\0\0\0\0\0\0\0\x02\0\0\0\0\x05\0\0\0\x01", 18);
  EXPECT_EQ(Written(voxel), expected);

  ModelVoxel back;
  // Eight more bytes follow the record, as they would inside a grid, and must not end up in the
  // entries.
  std::istringstream in(expected + U64(0));
  back.Read(in);
  EXPECT_EQ(back.entries, voxel.entries);
}

TEST(VoxelGridRecord, EmptyGridIsTwelveZeroBytes) { EXPECT_EQ(Written(VoxelGrid<ModelVoxel>()), std::string(12, '\0')); }

TEST(VoxelGridRecord, VoxelsAreWrittenWithXOutermostAndReadBackInPlace) {
  VoxelGrid<ModelVoxel> grid(2, 1, 3);
  ExpectIndicesMatchPlaces(grid);
  // Mark each voxel with its place in writing order.
  const std::uint32_t order[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}};
  // Entry i marks the i-th voxel in writing order, so i = 3 lands on (1, 0, 0), the first voxel of
  // the second plane.
  for (int i = 0; i < 6; ++i) grid.At(order[i][0], order[i][1], order[i][2]).entries = {{i, 0}};
  const std::string bytes = Written(grid);
  std::string expected = U32(2) + U32(1) + U32(3);
  // Each voxel takes 13 bytes: a count of 1, the number i and a zero byte. With the sizes that
  // makes 12 + 6 × 13 = 90 bytes.
  for (int i = 0; i < 6; ++i) expected += U64(1) + U32(i) + std::string(1, '\0');
  EXPECT_EQ(bytes, expected);

  VoxelGrid<ModelVoxel> back;
  std::istringstream in(bytes);
  back.Read(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(back.Count(), 6u);
  ExpectIndicesMatchPlaces(back);
  EXPECT_EQ(back.At(1, 0, 0).entries, grid.At(1, 0, 0).entries);
  EXPECT_EQ(Written(back), bytes);
}

TEST(VoxelGridResize, ShrinkingChangesNothing) {
  VoxelGrid<ModelVoxel> grid(4, 4, 4);
  // Smaller sizes are ignored, so the grid keeps its 4 × 4 × 4 = 64 voxels.
  grid.Resize(2, 2, 2);
  EXPECT_EQ(grid.sizeX, 4u);
  EXPECT_EQ(grid.Count(), 64u);
  ExpectIndicesMatchPlaces(grid);
}

TEST(VoxelGridResize, GrowingANonEmptyGridKeepsItDense) {
  VoxelGrid<ModelVoxel> grid(1, 2, 2);
  grid.At(0, 1, 1).entries = {{9, 9}};
  // Each axis grows, from 1 × 2 × 2 to 3 × 3 × 4 = 36. Besides two new planes, the old plane needs
  // another column and its old columns need more depth, or the grid would have gaps.
  grid.Resize(3, 3, 4);
  EXPECT_EQ(grid.Count(), 36u);
  ExpectIndicesMatchPlaces(grid);
  EXPECT_EQ(grid.At(0, 1, 1).entries.size(), 1u);  // existing voxels stay
}

TEST(VoxelGridRecord, ReadingReplacesWhatTheGridHeld) {
  VoxelGrid<ModelVoxel> grid(5, 5, 5);
  const std::string bytes = U32(1) + U32(1) + U32(1) + U64(0);
  std::istringstream in(bytes);
  // Going from 125 voxels to 1 needs the old grid dropped first; a mere Resize would keep the 125,
  // since it does not shrink.
  grid.Read(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(grid.Count(), 1u);
  ExpectIndicesMatchPlaces(grid);
}

TEST(VoxelGridRecord, SizesTheBytesCannotHoldFailWithoutAllocating) {
  // The product of the sizes is not enough as a check. The largest sizes multiply to about 2^96,
  // which overflows 64 bits, and a single zero size makes the product 0 while billions of empty
  // columns, or about 1.5 billion empty planes, would still have to be allocated.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sizes cut short", U32(1) + U32(1)},
      {"more voxels than the bytes hold", U32(100000) + U32(100000) + U32(100000)},
      {"largest sizes", U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF)},
      {"endless empty columns", U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U32(0)},
      {"endless empty planes", U32(0x5B000000) + U32(0) + U32(0)},
      {"second voxel missing", U32(1) + U32(1) + U32(2) + U64(0)},
      {"entry count beyond the bytes", U32(1) + U32(1) + U32(1) + U64(1ull << 62)},
      {"entry cut short", U32(1) + U32(1) + U32(1) + U64(1) + U32(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.bytes);
    // Starts with eight voxels, so the checks below show that a failed read also clears what the
    // grid held before.
    VoxelGrid<ModelVoxel> grid(2, 2, 2);
    grid.Read(in);
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(grid.voxels.empty());
    EXPECT_EQ(grid.Count(), 0u);
  }
}

TEST(VoxelGridRecord, GridWithoutColumnsHoldsNoVoxelsWhateverItsDepth) {
  // Eighteen planes of no columns, each "66 million" deep: nothing to allocate.
  const std::string bytes = U32(18) + U32(0) + U32(0x03F60000);
  VoxelGrid<ModelVoxel> grid;
  std::istringstream in(bytes);
  grid.Read(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(grid.Count(), 0u);
  // The planes are kept although they are empty, and so is the depth; this is what lets Write give
  // back the same twelve bytes.
  EXPECT_EQ(grid.voxels.size(), 18u);
  EXPECT_EQ(Written(grid), bytes);
}

// A voxel type that stores nothing: only the size bound protects it.
class EmptyVoxel : public Voxel {};

TEST(VoxelGridRecord, VoxelsWithoutRecordsAreBoundedBySize) {
  VoxelGrid<EmptyVoxel> small;
  // The stream ends after the sizes, yet the read succeeds with 24 voxels, because these voxels
  // take no bytes. The stream's length therefore says nothing about how many are reasonable.
  std::istringstream fine(U32(2) + U32(3) + U32(4));
  small.Read(fine);
  EXPECT_FALSE(fine.fail());
  EXPECT_EQ(small.Count(), 24u);
  EXPECT_EQ(small.At(1, 2, 3).GetIndex().z, 3.0f);

  VoxelGrid<EmptyVoxel> huge;
  // Asks for 10^12 voxels, which has to fail on the number alone.
  std::istringstream tooMany(U32(100000) + U32(100000) + U32(100));
  huge.Read(tooMany);
  EXPECT_TRUE(tooMany.fail());
  EXPECT_EQ(huge.Count(), 0u);
}

}  // namespace
