/*
 * Exercises how a region keeps, moves, saves and loads component records. Tests build a region
 * over one scratch folder, add records under a mask, then check either its caches or what a second
 * region over the same folder reads back. The first region must be released before that second one
 * is made, because its release does the saving. Moves start from a tuple of caches collected for
 * the source mask. The load tests instead write bytes straight into one type's store, so that they
 * can hold partial records or a wrong count.
 */
#include "world/region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/record_makers.h"
#include "world/little_endian.h"
#include "world/region_saver.h"
#include "world_test_support.h"

namespace {

using world::Collision;
using world::Model;
using world::Movement;
using world::Position;

// One bit per type, joined with | to name an archetype. The bit's position is also the type's
// place in a cache tuple: 16 is bit 4, so voxel records are read with std::get<4>.
constexpr uint64_t kPosition = 1, kMovement = 2, kVoxel = 16, kCollision = 32, kModel = 64;

Position At(uint32_t id, float x) {
  Position p({x, 1, 2}, {0, 0, 0, 1}, {1, 1, 1});
  p.id = id;
  return p;
}

using world_test::CollisionOf;
using world_test::ModelOf;

// Keeps the cache's order, so comparing two lists checks the order of the records as well as which
// ones are there.
template <typename T>
std::vector<uint32_t> Ids(const world::ComponentCache<T>& cache) {
  std::vector<uint32_t> ids;
  for (const T& record : cache.records) ids.push_back(record.id);
  return ids;
}

class RegionTest : public world_test::WorldTest {
 protected:
  RegionTest() { table.SetStandardBits(); }

  // Each call opens the same folder whatever the id, so a later region finds what an earlier one
  // saved.
  std::shared_ptr<world::Region> MakeRegion(uint32_t id = 5) {
    return std::make_shared<world::Region>(scratch.path / "1,2", &table, world::RegionRectangle{64, 128, 64, 64}, id,
                                           1, 2);
  }

  // The caches of every type of the mask, as SetComponentMask collects them.
  static world::AllRegionCaches::Tuple Sources(world::Region& region, uint64_t mask) {
    // The tuple is returned by value because this collection ends with the call.
    world::AllRegionCaches all;
    region.CollectAllCaches(all, world::MaskEquals(mask));
    return all.Entries()[mask];
  }

  // Puts bytes under a mask of one type's store, as an earlier save would.
  void Store(world::Region& region, uint64_t bit, uint64_t mask, const std::string& bytes) {
    // ASSERT_TRUE needs a function returning void, and a failure leaves just this helper, not the
    // test that called it.
    ASSERT_TRUE(region.Store(bit).Write(mask, bytes, 1.0f));
    ASSERT_TRUE(region.Store(bit).WriteIndex());
  }

  // Regions are given its address, so it has to outlive those a test makes.
  ComponentTypeTable table;
};

TEST_F(RegionTest, ConstructionMakesTheFolderOnceAndKeepsWhatIsThere) {
  {
    auto region = MakeRegion();
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path / "1,2"));
    // The stores are there before a component is added.
    EXPECT_EQ(region->stores.size(), 12u);
    region->AddComponent(At(7, 70), kPosition);
  }  // released: saved
  auto reopened = MakeRegion();
  RegionCaches<Position> found;
  reopened->CollectCaches<Position>(found, world::MaskEquals(kPosition));
  ASSERT_EQ(found.Count(), 1u);
  EXPECT_EQ(std::get<0>(found.Entries().at(kPosition))->records[0].position.x, 70);
}

TEST_F(RegionTest, FolderThatCannotBeMadeThrows) {
  // A plain file already has the folder's name, so the folder can't be created.
  world_test::WriteBytes(scratch.path / "1,2", "a file where the folder belongs");
  try {
    MakeRegion();
    FAIL() << "no exception";
  } catch (const std::filesystem::filesystem_error& e) {
    // The failing call's name in the message shows that making the folder threw, not some later
    // file operation.
    EXPECT_NE(std::string(e.what()).find("create_directory"), std::string::npos) << e.what();
  }
}

TEST_F(RegionTest, AddComponentAppendsAfterTheStoredRecordsOfTheMask) {
  {
    auto region = MakeRegion();
    for (uint32_t id : {1u, 2u}) {
      region->AddComponent(At(id, float(id) * 10), kPosition | kModel);
      region->AddComponent(ModelOf(id, 0), kPosition | kModel);
    }
  }
  auto region = MakeRegion();
  EXPECT_TRUE(region->Caches<Position>().empty()) << "nothing is loaded before it is asked for";
  // The first add under this mask has to bring in stored records 1 and 2 before appending.
  // Otherwise the cache would hold 3 alone.
  region->AddComponent(At(3, 30), kPosition | kModel);
  region->AddComponent(ModelOf(3, 0), kPosition | kModel);
  // Nothing is stored under this mask, so its cache starts with this record.
  region->AddComponent(At(4, 40), kPosition);
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition | kModel)), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition)), (std::vector<uint32_t>{4}));
}

TEST_F(RegionTest, MoveEntityKeepsEveryMaskInArchetypeOrder) {
  auto region = MakeRegion();
  for (uint32_t id = 1; id <= 3; ++id) {
    region->AddComponent(At(id, float(id)), kPosition | kModel);
    region->AddComponent(ModelOf(id, int32_t(id) * 10), kPosition | kModel);
  }

  // A new bit: the moved records land where the caller's next add goes.
  auto sources = Sources(*region, kPosition | kModel);
  region->MoveEntity(sources, 2, kPosition | kModel, kPosition | kModel | kCollision);
  // MoveEntity carries over just the types the entity already had. The caller adds the new type's
  // record, which must land at the same index as the moved ones.
  region->AddComponent(CollisionOf(2, 20), kPosition | kModel | kCollision);
  const uint64_t grown = kPosition | kModel | kCollision;
  EXPECT_EQ(Ids(*region->Caches<Position>().at(grown)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Ids(*region->Caches<Model>().at(grown)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Ids(*region->Caches<Collision>().at(grown)), (std::vector<uint32_t>{2}));
  // Model 2 was made with asset 20, so the whole record moved and not just its id.
  EXPECT_EQ(region->Caches<Model>().at(grown)->records[0].modelAssetId, 20);
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition | kModel)), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(Ids(*region->Caches<Model>().at(kPosition | kModel)), (std::vector<uint32_t>{1, 3}));

  // The same mask in the same region: to the end of the same caches.
  sources = Sources(*region, kPosition | kModel);
  // Taking 1 out of {1, 3} leaves {3}, and appending it gives {3, 1} in both caches, so equal
  // indexes still mean the same entity.
  region->MoveEntity(sources, 1, kPosition | kModel, kPosition | kModel);
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition | kModel)), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(Ids(*region->Caches<Model>().at(kPosition | kModel)), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(region->Caches<Position>().at(kPosition | kModel)->records[1].position.x, 1);

  // A dropped bit loses its record; mask 0 erases everything.
  sources = Sources(*region, grown);
  region->MoveEntity(sources, 2, grown, kPosition | kCollision);
  EXPECT_TRUE(region->Caches<Model>().at(grown)->records.empty());
  EXPECT_EQ(Ids(*region->Caches<Collision>().at(kPosition | kCollision)), (std::vector<uint32_t>{2}));
  // The target mask lacks the model bit, so no model cache may appear under it.
  EXPECT_FALSE(region->Caches<Model>().contains(kPosition | kCollision));

  sources = Sources(*region, kPosition | kModel);
  region->MoveEntity(sources, 3, kPosition | kModel, 0);
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition | kModel)), (std::vector<uint32_t>{1}));
  EXPECT_EQ(Ids(*region->Caches<Model>().at(kPosition | kModel)), (std::vector<uint32_t>{1}));
  EXPECT_FALSE(region->Caches<Position>().contains(0));

  // An unknown entity changes nothing.
  sources = Sources(*region, kPosition | kModel);
  region->MoveEntity(sources, 99, kPosition | kModel, 0);
  EXPECT_EQ(Ids(*region->Caches<Position>().at(kPosition | kModel)), (std::vector<uint32_t>{1}));
}

TEST_F(RegionTest, AnEmptiedCacheStaysAndItsMaskLeavesTheStoreOnSave) {
  {
    auto region = MakeRegion();
    region->AddComponent(At(1, 1), kPosition | kMovement);
    region->AddComponent(At(2, 2), kPosition);
    // This first save puts both masks in the store, so the second one has a mask to remove.
    ASSERT_TRUE(world::SaveRegion(*region));
    auto sources = Sources(*region, kPosition | kMovement);
    region->MoveEntity(sources, 1, kPosition | kMovement, 0);
    EXPECT_TRUE(region->Caches<Position>().contains(kPosition | kMovement));
    ASSERT_TRUE(world::SaveRegion(*region));
  }
  auto region = MakeRegion();
  EXPECT_EQ(region->Store(kPosition).GetStoredMasks(), (std::vector<uint64_t>{kPosition}));
}

// A stored size and the whole records it yields. A record takes 32 bytes, so 100 bytes give 3
// records and 4 bytes left over.
struct RawLoadCase {
  size_t bytes;
  size_t records;
};

TEST_F(RegionTest, RawLoadMakesOnlyWholeRecords) {
  for (const RawLoadCase& c : {RawLoadCase{96, 3}, RawLoadCase{100, 3}, RawLoadCase{20, 0}, RawLoadCase{32, 1}}) {
    SCOPED_TRACE(c.bytes);
    std::string bytes(c.bytes, '\7');
    // A cut-off tail gets an id too if 4 bytes fit: with 100 bytes, id 4 is written at offset 96.
    // A loader that wrongly took the tail would show it as the last id.
    for (size_t at = 0; at + 4 <= c.bytes; at += sizeof(Movement)) {  // ids 1, 2, ...
      const auto id = world::ToLittleEndian(uint32_t(at / sizeof(Movement) + 1));
      bytes.replace(at, 4, id.data(), 4);
    }
    auto region = MakeRegion();
    Store(*region, kMovement, kMovement, bytes);
    RegionCaches<Movement> found;
    // Accepts every mask, so a record loaded under a wrong one would be counted too.
    region->CollectCaches<Movement>(found, [](uint64_t) { return true; });
    EXPECT_EQ(found.Count(), c.records);
    EXPECT_EQ(region->Caches<Movement>().contains(kMovement), c.records > 0)
        << "a mask without a whole record is not kept";
    if (c.records > 0) {
      const auto& cache = *region->Caches<Movement>().at(kMovement);
      EXPECT_EQ(cache.records.back().id, c.records);
      EXPECT_EQ(0, std::memcmp(cache.records.data(), bytes.data(), c.records * sizeof(Movement)));
    }
    // Release saves the region, so it must come before the folder is removed. The next case then
    // starts with an empty folder.
    region.reset();
    std::filesystem::remove_all(scratch.path / "1,2");
  }
}

// The count written ahead of the records may disagree with the records that follow. The load is
// expected to give the smaller of the two: count 5 with 3 records gives 3, count 1 with 3 records
// gives 1.
struct SerialisedLoadCase {
  const char* name;
  uint64_t count;
  int wholeRecords;
  size_t extraBytes;  // of a further record, cut short
  size_t expected;
};

TEST_F(RegionTest, SerialisedLoadKeepsTheWholeRecordsThatTheDataHold) {
  const SerialisedLoadCase cases[] = {
      {"count beyond the records", 5, 3, 0, 3},
      {"last record ends exactly at the end", 3, 3, 0, 3},
      {"last record cut short", 3, 2, 10, 2},
      {"fewer records than the data", 1, 3, 0, 1},
      {"no records", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    world::WriteLittleEndian(out, c.count);
    for (int k = 1; k <= c.wholeRecords; ++k) CollisionOf(uint32_t(k), k * 100).Write(out);
    std::string bytes = out.str();
    if (c.extraBytes > 0) {
      // Id 9 matches no expected last id, so this cut-off record would be noticed if it were
      // loaded.
      std::ostringstream extra;
      CollisionOf(9, 900).Write(extra);
      bytes += extra.str().substr(0, c.extraBytes);
    }
    auto region = MakeRegion();
    Store(*region, kCollision, kCollision, bytes);
    RegionCaches<Collision> found;
    region->CollectCaches<Collision>(found, world::MaskEquals(kCollision));
    ASSERT_EQ(found.Count(), c.expected);
    if (c.expected > 0) {
      const auto& records = std::get<0>(found.Entries().at(kCollision))->records;
      // Ids run from 1 and model ids are a hundred times them, so with 2 records expected the last
      // must be id 2 with model 200.
      EXPECT_EQ(records.back().id, c.expected);
      EXPECT_EQ(records.back().modelId, int32_t(c.expected) * 100);
    }
    region.reset();
    std::filesystem::remove_all(scratch.path / "1,2");
  }
}

TEST_F(RegionTest, StoredRecordsWithoutIdsGetThemFromTheirArchetype) {
  const uint64_t mask = kPosition | kVoxel;
  {
    auto region = MakeRegion();
    for (uint32_t id : {4u, 9u}) {
      region->AddComponent(At(id, float(id)), mask);
      world::VoxelGridModel voxels;
      voxels.id = id;
      // The grid's width equals the entity's id, which tells the grids apart without relying on
      // the record's id.
      voxels.grid = world::ModelVoxelGrid(id, 1, 1);
      region->AddComponent(voxels, mask);
    }
  }
  auto region = MakeRegion();
  auto sources = Sources(*region, mask);
  const auto& voxels = std::get<4>(sources);
  ASSERT_TRUE(voxels);
  // Ids are matched by position: the first voxel record takes the id of the first position record,
  // 4, and the second takes 9.
  EXPECT_EQ(Ids(*voxels), (std::vector<uint32_t>{4, 9}));

  // So the entity's voxel record moves with its other records.
  region->MoveEntity(sources, 4, mask, mask | kMovement);
  EXPECT_EQ(Ids(*region->Caches<world::VoxelGridModel>().at(mask)), (std::vector<uint32_t>{9}));
  EXPECT_EQ(region->Caches<world::VoxelGridModel>().at(mask)->records[0].grid.sizeX, 9u);
  // Width 4 proves that entity 4's own grid moved, not merely a record labelled 4.
  EXPECT_EQ(region->Caches<world::VoxelGridModel>().at(mask | kMovement)->records[0].grid.sizeX, 4u);
}

}  // namespace
