/*
 * Covers gathering component caches by mask and walking through them entity by entity.
 * RegionCaches keeps one slot per component type for each mask, and CacheCursor steps through it
 * with the first type deciding how many entities there are. The fixture's regions fill such a
 * collection from caches in memory or from their stores, loading what a filter accepts. The caches
 * are shared with the region, so many checks compare pointers and not contents.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "world/region.h"
#include "world/region_caches.h"
#include "world_test_support.h"

namespace {

using world::ComponentCache;
using world::Model;
using world::Movement;
using world::Position;

// Must agree with the bits that SetStandardBits gives these types, since the masks below are built
// from them.
constexpr uint64_t kPosition = 1, kMovement = 2, kModel = 64;

// Builds a cache with one default record per id, in the given order. The order matters because the
// cursor pairs the records of different types by index.
template <typename T>
std::shared_ptr<ComponentCache<T>> CacheOf(uint64_t mask, std::vector<uint32_t> ids) {
  auto cache = std::make_shared<ComponentCache<T>>(mask, nullptr);
  for (uint32_t id : ids) {
    T record;
    record.id = id;
    cache->records.push_back(record);
  }
  return cache;
}

// (mask, index, id of the primary record, id of the Model record) per step.
std::vector<std::tuple<uint64_t, int32_t, uint32_t, uint32_t>> Walk(RegionCaches<Position, Model>& caches) {
  std::vector<std::tuple<uint64_t, int32_t, uint32_t, uint32_t>> steps;
  using Cursor = CacheCursor<Position, Model>;
  // `end` is computed once, so the collection must not change during the walk.
  for (auto at = Cursor::Begin(caches), end = Cursor::End(caches); at != end; ++at) {
    // Both types are read at the same index. Equal ids in a step show that the parallel record
    // vectors stay aligned.
    steps.emplace_back(at.Mask(), at.Index(), at.Get<Position>().id, at.Get<Model>().id);
  }
  return steps;
}

TEST(RegionCachesTest, SetFillsOneSlotOfAMaskAndCountReadsThePrimaryType) {
  RegionCaches<Position, Model> caches;
  EXPECT_EQ(caches.Count(), 0u);

  const uint64_t mask = kPosition | kModel;
  auto models = CacheOf<Model>(mask, {1, 2, 3});
  caches.Set<Model>(mask, models);
  EXPECT_EQ(caches.Count(), 0u) << "an entry without its primary cache holds no entity";
  // Setting the Model creates the whole entry for the mask; its Position slot exists but holds a
  // null pointer.
  EXPECT_FALSE(std::get<0>(caches.Entries().at(mask)));

  caches.Set<Position>(mask, CacheOf<Position>(mask, {1, 2}));
  // Replaces the cache of two records, so the count becomes 3. Appending would give 5.
  caches.Set<Position>(mask, CacheOf<Position>(mask, {1, 2, 3}));
  EXPECT_EQ(caches.Count(), 3u) << "a second Set replaces the slot";
  EXPECT_EQ(std::get<1>(caches.Entries().at(mask)), models) << "shared, not copied";
}

TEST(CacheCursorTest, VisitsMasksInOrderAndEntitiesInVectorOrder) {
  RegionCaches<Position, Model> caches;
  // The masks are 65, 69 and 73. They are set in descending order to show that the walk goes by
  // mask value and not by insertion, and the empty one in the middle must be stepped over.
  const uint64_t low = kPosition | kModel, empty = kPosition | kModel | 4, high = kPosition | kModel | 8;
  caches.Set<Position>(high, CacheOf<Position>(high, {30, 31, 32}));
  caches.Set<Model>(high, CacheOf<Model>(high, {30, 31, 32}));
  caches.Set<Position>(empty, CacheOf<Position>(empty, {}));
  caches.Set<Model>(empty, CacheOf<Model>(empty, {}));
  caches.Set<Position>(low, CacheOf<Position>(low, {10, 11}));
  caches.Set<Model>(low, CacheOf<Model>(low, {10, 11}));

  const std::vector<std::tuple<uint64_t, int32_t, uint32_t, uint32_t>> expected{
      {low, 0, 10, 10}, {low, 1, 11, 11}, {high, 0, 30, 30}, {high, 1, 31, 31}, {high, 2, 32, 32}};
  EXPECT_EQ(Walk(caches), expected);
}

TEST(CacheCursorTest, NothingToWalkIsTheEndAtOnce) {
  RegionCaches<Position, Model> none;
  EXPECT_TRUE(Walk(none).empty());

  RegionCaches<Position, Model> hollow;
  hollow.Set<Position>(kPosition | kModel, CacheOf<Position>(kPosition | kModel, {}));
  // Here a Model record exists, but its mask has no Position cache. The primary type decides, so
  // this entry gives no step, just like the one with an empty Position cache.
  hollow.Set<Model>(kPosition | kModel | 2, CacheOf<Model>(kPosition | kModel | 2, {5}));
  using Cursor = CacheCursor<Position, Model>;
  EXPECT_TRUE(Cursor::Begin(hollow) == Cursor::End(hollow));
}

class CollectionTest : public world_test::WorldTest {
 protected:
  // The bits have to be set before a region uses the table. Regions hold only its address, and as
  // a fixture member it outlives those that the tests create.
  CollectionTest() { table.SetStandardBits(); }

  // Each call opens the same folder, so a later region finds what an earlier one has stored.
  std::shared_ptr<world::Region> MakeRegion() {
    return std::make_shared<world::Region>(scratch.path / "0,0", &table, world::RegionRectangle{0, 0, 64, 64}, 0, 0,
                                           0);
  }

  static Position PositionOf(uint32_t id) {
    Position p;
    p.id = id;
    return p;
  }

  ComponentTypeTable table;
};

TEST_F(CollectionTest, FiltersChooseTheMasksAndStoredOnesAreLoadedOnce) {
  {
    // The inner block destroys this region before the cases run. They open new regions on the same
    // folder and depend on its data being stored by then.
    auto region = MakeRegion();
    for (uint64_t mask : {kPosition, kPosition | kMovement, kPosition | kModel, kPosition | kMovement | kModel}) {
      // The id repeats the mask (1, 3, 65 or 67), so a loaded record tells which mask it was
      // stored under.
      region->AddComponent(PositionOf(uint32_t(mask)), mask);
      // Every type of the mask holds the entity's record.
      Movement movement;
      movement.id = uint32_t(mask);
      if (mask & kMovement) region->AddComponent(movement, mask);
      Model model;
      model.id = uint32_t(mask);
      if (mask & kModel) region->AddComponent(model, mask);
    }
  }
  struct Case {
    const char* name;
    MaskFilter filter;
    std::vector<uint64_t> masks;
  };
  // With the stored masks 1, 3, 65 and 67, a query for 3 accepts 3 and 67, while the exact query
  // accepts 3 alone. Including 1 and excluding 64 leaves 1 and 3.
  const Case cases[] = {
      {"nothing", [](uint64_t) { return false; }, {}},
      {"fixed mask", world::MaskEquals(kPosition | kModel), {kPosition | kModel}},
      {"query mask", world::QueryMask(kPosition | kMovement, false),
       {kPosition | kMovement, kPosition | kMovement | kModel}},
      {"exact query", world::QueryMask(kPosition | kMovement, true), {kPosition | kMovement}},
      {"include and exclude", world::IncludeExclude(kPosition, kModel), {kPosition, kPosition | kMovement}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a region with nothing loaded, or the size check below would also count
    // caches from earlier cases.
    auto fresh = MakeRegion();
    RegionCaches<Position> found;
    fresh->CollectCaches<Position>(found, c.filter);
    std::vector<uint64_t> masks;
    for (const auto& entry : found.Entries()) masks.push_back(entry.first);
    EXPECT_EQ(masks, c.masks);
    EXPECT_EQ(fresh->Caches<Position>().size(), c.masks.size()) << "only the collected masks were loaded";
    for (const auto& [mask, tuple] : found.Entries()) {
      EXPECT_EQ(std::get<0>(tuple), fresh->Caches<Position>().at(mask)) << "the region keeps what it loaded";
      EXPECT_EQ(std::get<0>(tuple)->records.at(0).id, mask);
    }
  }
}

TEST_F(CollectionTest, AnEmptyCacheInMemoryIsCollectedAndAnEmptyStoredMaskIsNotKept) {
  auto region = MakeRegion();
  region->AddComponent(PositionOf(1), kPosition | kModel);
  // Removes the records but leaves the cache object in the region, which is what makes it count as
  // present in memory.
  region->Caches<Position>().at(kPosition | kModel)->records.clear();
  // Stored bytes too short for one record.
  ASSERT_TRUE(region->Store(kPosition).Write(kPosition | kMovement, std::string(10, 'x'), 1.0f));
  ASSERT_TRUE(region->Store(kPosition).WriteIndex());

  RegionCaches<Position> found;
  // The filter accepts every mask, so the stored one is missing from the result because its 10
  // bytes hold no whole record, not because it was filtered out.
  region->CollectCaches<Position>(found, [](uint64_t) { return true; });
  EXPECT_EQ(found.Entries().size(), 1u);
  EXPECT_TRUE(found.Entries().contains(kPosition | kModel));
  EXPECT_EQ(found.Count(), 0u);
  EXPECT_FALSE(region->Caches<Position>().contains(kPosition | kMovement));
}

TEST_F(CollectionTest, CollectingAnotherTypeFillsOnlyItsSlotAndCollectAllStartsAfresh) {
  auto region = MakeRegion();
  const uint64_t mask = kPosition | kModel;
  region->AddComponent(PositionOf(1), mask);
  Model model;
  model.id = 1;
  region->AddComponent(model, mask);

  RegionCaches<Position, Model> found;
  region->CollectCaches<Position>(found, world::MaskEquals(mask));
  const auto position = std::get<0>(found.Entries().at(mask));
  // Collects into the same object as before; the Position slot of the mask must survive the second
  // call.
  region->CollectCaches<Model>(found, world::MaskEquals(mask));
  EXPECT_EQ(std::get<0>(found.Entries().at(mask)), position);
  EXPECT_EQ(std::get<1>(found.Entries().at(mask)), region->Caches<Model>().at(mask));

  world::AllRegionCaches all;
  // A leftover entry under a mask that the filter does not accept. CollectAllCaches has to clear
  // it, which leaves one entry.
  all.Set<world::Terrain>(4096, nullptr);
  region->CollectAllCaches(all, world::MaskEquals(mask));
  ASSERT_EQ(all.Entries().size(), 1u);
  const auto& tuple = all.Entries().at(mask);
  EXPECT_EQ(std::get<0>(tuple), position);
  // The slots follow the type bits: Model has bit 64 = 1 << 6 and sits at index 6, Movement has 2
  // = 1 << 1 and sits at index 1.
  EXPECT_EQ(std::get<6>(tuple), region->Caches<Model>().at(mask));
  EXPECT_FALSE(std::get<1>(tuple)) << "no Movement cache exists for the mask";
}

TEST_F(CollectionTest, AnEmptyFilterThrowsOnItsFirstCall) {
  auto region = MakeRegion();
  // Gives the region a mask to test, so that the filter really is called. Calling an empty
  // std::function throws bad_function_call.
  region->AddComponent(PositionOf(1), kPosition);
  RegionCaches<Position> found;
  EXPECT_THROW(region->CollectCaches<Position>(found, MaskFilter{}), std::bad_function_call);
}

}  // namespace
