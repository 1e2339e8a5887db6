/*
 * Pins the byte layout of the collision, inventory, voxel grid and AI records by comparing what
 * they write with bytes put together by hand, and reads such bytes back. `Written` and `ReadBack`
 * serve the plain round trips; cases that look at the stream's state or fill the target beforehand
 * call Read themselves. Counts and sizes larger than the data must fail the stream. The AI cases
 * share one network format set for the whole process, so each sets the one it needs first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/world/store_test_support.h"
#include "world/ai_component.h"
#include "world/collision_component.h"
#include "world/inventory.h"
#include "world/voxel_grid_model.h"

namespace {

using store_test::F32;
using store_test::U32;
using store_test::U64;

template <class T>
std::string Written(const T& record) {
  std::ostringstream out;
  record.Write(out);
  return out.str();
}

// Starts from a default record and does not report the stream's state, so a failed read shows only
// in the fields.
template <class T>
T ReadBack(const std::string& bytes) {
  std::istringstream in(bytes);
  T record;
  record.Read(in);
  return record;
}

TEST(CollisionRecord, StoresItsSixFieldsIn21Bytes) {
  world::Collision collision(17, 1, 1000.0f, false);
  collision.id = 5;
  std::string bytes = Written(collision);
  // Three 4-byte integers, one byte for `solid` and two 4-byte floats make 12 + 1 + 8 = 21 bytes.
  EXPECT_EQ(bytes, U32(5) + U32(17) + U32(1) + std::string(1, '\0') + F32(1000.0f) + F32(1.0f));

  world::Collision back = ReadBack<world::Collision>(bytes);
  EXPECT_EQ(back.id, 5u);
  EXPECT_EQ(back.modelId, 17);
  EXPECT_EQ(back.assetSource, 1);
  EXPECT_EQ(back.solid, 0);
  EXPECT_EQ(back.firstFactor, 1000.0f);
  EXPECT_EQ(back.secondFactor, 1.0f);
}

TEST(CollisionRecord, DefaultIsSolidWithSecondFactorOne) {
  EXPECT_EQ(Written(world::Collision()), U32(0) + U32(0) + U32(0) + "\x01" + F32(0) + F32(1));
}

TEST(InventoryRecord, StoresItemsAndTrailingFields) {
  world::Inventory inventory(1.0f, 0.5f, 1);
  inventory.id = 3;
  inventory.entries = {{7, 0, 2}, {9, -1, 40}};
  inventory.flag = 1;
  inventory.SelectedIndex = 1;
  std::string bytes = Written(inventory);
  // The fixed part is 4 for the id, 4 for the count, 8 for two floats, 4 for an integer, 1 for the
  // flag and 4 for the selection: 25. Each item adds three 4-byte values, so two items give 49.
  EXPECT_EQ(bytes.size(), 25u + 12u * 2);
  EXPECT_EQ(bytes, U32(3) + U32(2) + U32(7) + U32(0) + U32(2) + U32(9) + U32(uint32_t(-1)) + U32(40) + F32(1.0f) +
                       F32(0.5f) + U32(1) + "\x01" + U32(1));

  world::Inventory back = ReadBack<world::Inventory>(bytes);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].Type, -1);
  EXPECT_EQ(back.entries[1].Quantity, 40u);
  EXPECT_EQ(back.parameterB, 0.5f);
  EXPECT_EQ(back.flag, 1);
  EXPECT_EQ(back.SelectedIndex, 1);
}

TEST(InventoryRecord, ReadAppendsToItemsPresent) {
  world::Inventory stored;
  stored.entries = {{4, 1, 1}};
  world::Inventory target;
  target.entries = {{8, 2, 2}};
  std::istringstream in(Written(stored));
  // Read does not clear the target: the item already there stays first and the stored one follows.
  // Code that reuses a record must empty `entries` itself to get only the stored items.
  target.Read(in);
  ASSERT_EQ(target.entries.size(), 2u);
  EXPECT_EQ(target.entries[0].TypeEntity, 8u);
  EXPECT_EQ(target.entries[1].TypeEntity, 4u);
}

TEST(InventoryRecord, CountBeyondTheDataFailsTheStream) {
  // Promises two billion items but holds one: the read stops at the end of
  // the data instead of reserving for the count.
  std::string bytes = U32(1) + U32(std::numeric_limits<int32_t>::max()) + U32(4) + U32(0) + U32(1);
  std::istringstream in(bytes);
  world::Inventory inventory;
  inventory.Read(in);
  EXPECT_TRUE(in.fail());
  // The one complete item is kept although the read failed, so callers have to check the stream
  // and not the item count.
  EXPECT_EQ(inventory.entries.size(), 1u);
}

TEST(InventoryRecord, ExportsItemsAndSelection) {
  world::Inventory inventory;
  inventory.entries = {{7, 0, 2}};
  inventory.SelectedIndex = -1;
  // The braces above fill TypeEntity, Type and Quantity in that order, while the text lists the
  // keys alphabetically. The id, the flag and the parameters do not appear.
  EXPECT_EQ(inventory.Export().ToString(),
            "{\"Items\":[{\"Quantity\":2,\"Type\":0,\"TypeEntity\":7}],\"SelectedIndex\":-1}");
  EXPECT_EQ(world::Inventory().Export().ToString(), "{\"Items\":[],\"SelectedIndex\":0}");
}

TEST(VoxelGridModelRecord, EmptyGridWritesTwelveZeroBytes) {
  EXPECT_EQ(Written(world::VoxelGridModel()), std::string(12, '\0'));
}

TEST(VoxelGridModelRecord, VoxelEntriesAreWrittenInSetOrder) {
  world::ModelVoxel voxel;
  // Given out of order on purpose: 2 must be written before 5. The count takes 8 bytes, and each
  // entry 4 for its number plus 1 for its value.
  voxel.entries = {{5, 1}, {2, 0}};
  std::ostringstream out;
  voxel.Write(out);
  EXPECT_EQ(out.str(), U64(2) + U32(2) + std::string(1, '\0') + U32(5) + "\x01");
}

TEST(VoxelGridModelRecord, GridRoundTripsWithXOutermost) {
  world::VoxelGridModel model;
  model.grid = world::ModelVoxelGrid(2, 1, 3);
  model.grid.At(0, 0, 2).entries = {{1, 1}};
  model.grid.At(1, 0, 0).entries = {{2, 2}};
  std::string bytes = Written(model);
  // Sizes, then (0,0,0) (0,0,1) (0,0,2) (1,0,0) ...: the third voxel holds one entry.
  EXPECT_EQ(bytes.substr(0, 12), U32(2) + U32(1) + U32(3));
  // Skips the 12 bytes of sizes and two empty voxels of 8 bytes each, so the third voxel starts at
  // byte 28. Its 8-byte count and single 5-byte entry follow.
  EXPECT_EQ(bytes.substr(12 + 16, 8 + 5), U64(1) + U32(1) + "\x01");

  world::VoxelGridModel back = ReadBack<world::VoxelGridModel>(bytes);
  EXPECT_EQ(back.grid.sizeX, 2u);
  EXPECT_EQ(back.grid.sizeZ, 3u);
  ASSERT_EQ(back.grid.Count(), 6u);
  EXPECT_EQ(back.grid.At(1, 0, 0).entries, model.grid.At(1, 0, 0).entries);
  EXPECT_EQ(Written(back), bytes);
}

TEST(VoxelGridModelRecord, SizesTheDataCannotBackFailWithoutAllocating) {
  // The second case is 10^15 voxels, which 64 bits can hold, so an overflow check alone would not
  // stop it. The third needs two 8-byte counts and has one.
  const std::string cases[] = {
      U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF),  // more voxels than 64 bits count
      U32(100000) + U32(100000) + U32(100000),              // no voxel data at all
      U32(1) + U32(1) + U32(2) + U64(0),                    // second voxel missing
  };
  for (const std::string& bytes : cases) {
    std::istringstream in(bytes);
    world::VoxelGridModel model;
    model.Read(in);
    EXPECT_TRUE(in.fail());
    // Unlike the inventory, a grid that fails part-way keeps nothing, not even the first voxel
    // that could be read.
    EXPECT_TRUE(model.grid.voxels.empty());
  }
}

// Reads three bytes as "the network" and writes a marker for it.
class ThreeByteFormat : public world::NeuralNetFormat {
 public:
  // Consuming exactly three bytes shows that the record goes on reading where the format stopped;
  // the null result leaves it without a network.
  std::shared_ptr<NeuralNet> Read(std::istream& in) const override {
    char skipped[3];
    in.read(skipped, 3);
    return nullptr;
  }
  void Write(const NeuralNet&, std::ostream& out) const override { out.write("net", 3); }
};

TEST(AiRecord, WithoutANetworkFormatNothingIsReadOrWritten) {
  // Set explicitly, since the format outlives a single test and another may have left one in
  // place.
  world::SetNeuralNetFormat(nullptr);
  std::istringstream in("net" + U64(0));
  world::AI ai;
  ai.Read(in);
  EXPECT_TRUE(in.fail());
  EXPECT_THROW(Written(ai), std::logic_error);
}

TEST(AiRecord, ReadsTheNetworkThenFoodEaten) {
  world::SetNeuralNetFormat(std::make_shared<ThreeByteFormat>());
  double food = 2.5;
  std::string bytes = "net" + std::string(reinterpret_cast<const char*>(&food), 8);
  world::AI ai = ReadBack<world::AI>(bytes);
  EXPECT_EQ(ai.foodEaten, 2.5);
  // The bytes hold no id, so the default of 0 stays.
  EXPECT_EQ(ai.id, 0u);
  // A record without its network is refused rather than stored unreadable.
  EXPECT_THROW(Written(ai), std::logic_error);
  world::SetNeuralNetFormat(nullptr);
}

}  // namespace
