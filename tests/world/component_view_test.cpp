/*
 * Checks what RegionManager::CollectView puts into a component view and in which order the view's
 * iterators walk it. A view starts with a mask and a set of regions and has nothing to walk until
 * it is collected, so the tests collect first and then count or iterate. Entities carry their
 * region's id in the velocity, which lets the shared walk confirm at each step that region and
 * records belong together. The last test builds its regions by hand, to tell grid order from
 * memory order.
 */
#include "world/component_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world/region_manager.h"
#include "world_test_support.h"

namespace {

using namespace world;

// The bits that the standard type order gives to these types: first, second and seventh. They have
// to change along with that order.
constexpr uint64_t kPosition = 1, kMovement = 2, kModel = 64;

class ComponentViewTest : public world_test::WorldTest {
 protected:
  // A side of 192 cut into regions of 64 gives a grid of 3 by 3, the nine regions counted further
  // down. The scratch folder belongs to the base class, so it exists before the manager and
  // outlives it.
  ComponentViewTest() : manager(scratch.path, 192, 64, 50) {}

  // The position lies one unit inside the region's corner, so the manager files the entity under
  // that region. Velocity x holds the region's id for Walk to check. A Model raises the entity's
  // mask from 3 to 67.
  uint32_t Create(const RegionManager::RegionPtr& region, bool withModel = false) {
    Position position({float(region->rectangle.x + 1), 0, float(region->rectangle.z + 1)}, {0, 0, 0, 1}, {1, 1, 1});
    Movement movement({float(region->id), 0, 0}, {0, 0, 0});
    if (!withModel) return manager.CreateEntity(position, movement);
    Model model(1, 0);
    return manager.CreateEntity(position, movement, model);
  }

  // (region id, entity id) in walk order.
  template <typename View>
  static std::vector<std::pair<uint32_t, uint32_t>> Walk(View& view) {
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    for (auto it = view.begin(), end = view.end(); it != end; ++it) {
      // Holds only for entities whose velocity x was set to their region's id, as Create does;
      // others must not be passed through Walk.
      EXPECT_EQ(it.template Get<Movement>().velocity.x, float(it.Region()->id)) << "records of one entity";
      EXPECT_EQ(it.template Get<Movement>().id, it.template Get<Position>().id);
      steps.emplace_back(it.Region()->id, it.template Get<Position>().id);
    }
    return steps;
  }

  RegionManager manager;
};

TEST_F(ComponentViewTest, WalksOnlyTheEntitiesOfRegionsThatHaveThem) {
  // In the view's own order (the grid's), so the first region is the empty one.
  std::vector<RegionManager::RegionPtr> regions{manager.grid[0][0], manager.grid[1][1], manager.grid[2][2]};
  const auto& empty = regions[0];
  Position unrelated({float(empty->rectangle.x), 0, float(empty->rectangle.z)}, {0, 0, 0, 1}, {1, 1, 1});
  manager.CreateEntity(unrelated);  // in the empty region, but not of the view
  std::vector<uint32_t> four, one;
  // The third entity gets the Model, so the order of creation differs from the order of the walk.
  for (int k = 0; k < 4; ++k) four.push_back(Create(regions[1], k == 2));
  one.push_back(Create(regions[2]));

  ComponentView<Position, Movement> view(kPosition | kMovement, {regions.begin(), regions.end()});
  EXPECT_EQ(view.regions.size(), 3u);
  EXPECT_EQ(view.Count(), 0u) << "nothing before collection";
  EXPECT_TRUE(view.begin() == view.end());

  manager.CollectView(view, 0, false);
  EXPECT_EQ(view.Count(), 5u);
  // The first region has no entity of the view, so begin has to move past it by itself.
  auto first = view.begin();
  EXPECT_EQ(first.Region(), regions[1]) << "begin stands on the first entity of a non-empty region";

  const auto steps = Walk(view);
  ASSERT_EQ(steps.size(), 5u);
  // Regions in grid order; masks in order within a region (the entity with
  // a Model has the higher mask, so it comes last).
  const std::vector<std::pair<uint32_t, uint32_t>> expected{{regions[1]->id, four[0]}, {regions[1]->id, four[1]},
                                                             {regions[1]->id, four[3]}, {regions[1]->id, four[2]},
                                                             {regions[2]->id, one[0]}};
  EXPECT_EQ(steps, expected);

  // If collecting added to the earlier result, the walk would now have ten steps instead of five.
  manager.CollectView(view, 0, false);
  EXPECT_EQ(Walk(view), expected) << "a second collection starts afresh";

  manager.CollectView(view, 0, true);
  EXPECT_EQ(view.Count(), 4u) << "exact: only the view's own mask";

  // Reaches the same four entities another way: both components are required and Model is ruled
  // out.
  manager.CollectView(view, IncludeExclude(kPosition | kMovement, kModel));
  EXPECT_EQ(view.Count(), 4u);
  // Here Model is required on top of the view's own components, which leaves the one entity with
  // mask 67.
  manager.CollectView(view, kModel, false);
  EXPECT_EQ(Walk(view), (std::vector<std::pair<uint32_t, uint32_t>>{{regions[1]->id, four[2]}}));
}

TEST_F(ComponentViewTest, AViewOverNoRegionOrNoEntityIsEmpty) {
  ComponentView<Position> none(kPosition, {});
  manager.CollectView(none, 0, false);
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_TRUE(none.begin() == none.end());

  // The other way to be empty: nine regions without a single entity. They stay listed in the view,
  // so the number of regions says nothing about whether there is something to walk.
  EntityQuery<Position, Movement> query(kPosition | kMovement, manager.GetAllRegions());
  manager.CollectView(query, 0, false);
  EXPECT_TRUE(query.begin() == query.end());
  EXPECT_EQ(query.regions.size(), 9u);
}

TEST_F(ComponentViewTest, ChangedRecordsAreSeenByTheRegionAndEmptiedCachesArePassedOver) {
  const uint32_t id = Create(manager.grid[1][2]);
  const uint32_t gone = Create(manager.grid[1][2], true);
  // The region keeps two entries for the view, one with mask 3 and one with 67, but the second has
  // no entity left. The iterator has to pass over it to reach the end, so one visit is expected.
  ASSERT_TRUE(manager.SetComponentMask(gone, 0));  // leaves an empty cache for its mask
  ComponentView<Position, Movement> view(kPosition | kMovement, manager.GetAllRegions());
  manager.CollectView(view, 0, false);
  EXPECT_EQ(view.regions.at(manager.grid[1][2]).Entries().size(), 2u);
  size_t visited = 0;
  for (const auto& entity : view) {
    // Get gives access to the region's own record even through a const entity. Reading the value
    // back through a proxy proves that no copy was changed.
    entity.Get<Position>().position.y = 42;
    ++visited;
  }
  EXPECT_EQ(visited, 1u);
  EXPECT_EQ(manager.GetProxy<Position>(id)->Get<Position>().position.y, 42);
}

// Regions laid out in memory against the grid: the slot of the lowest
// address holds the last cell. Slots in one array, so the addresses are
// known, not left to the allocator.
class ReversedRegions {
 public:
  static constexpr uint32_t kSide = 3;

  ReversedRegions(const std::filesystem::path& folder, ComponentTypeTable& types) {
    std::filesystem::create_directories(folder);
    // Ids run against the slots: slot 0 gets id 8, cell (2, 2), slot 1 gets id 7, cell (2, 1), and
    // slot 8 gets id 0, cell (0, 0).
    for (uint32_t slot = 0; slot < kSide * kSide; ++slot) {
      const uint32_t id = kSide * kSide - 1 - slot;
      const uint32_t i = id / kSide, j = id % kSide;
      Region& region = slots[slot].emplace(folder / (std::to_string(i) + "," + std::to_string(j)), &types,
                                           RegionRectangle{int32_t(i * 64), int32_t(j * 64), 64, 64}, id, i, j);
      // The deleter does nothing because the array owns the regions; the default one would call
      // delete on an object that was not made with new. These pointers are valid only as long as
      // this object lives.
      held.emplace_back(&region, [](Region*) {});
    }
  }

  // In address order.
  std::vector<std::shared_ptr<Region>> held;

 private:
  // The optionals let the array exist before any region does, and each region is then built in
  // place in its slot.
  std::array<std::optional<Region>, kSide * kSide> slots;
};

TEST_F(ComponentViewTest, RegionsAreWalkedInGridOrderWhereverTheyLieInMemory) {
  ReversedRegions reversed(scratch.path / "Elsewhere", manager.typeTable);
  // Makes sure the layout really is reversed; otherwise a walk in address order would pass the
  // test as well.
  ASSERT_LT(reversed.held.front().get(), reversed.held.back().get());
  ASSERT_EQ(reversed.held.front()->id, ReversedRegions::kSide * ReversedRegions::kSide - 1);
  for (const auto& region : reversed.held) {
    Position position({float(region->rectangle.x + 1), 0, float(region->rectangle.z + 1)}, {0, 0, 0, 1}, {1, 1, 1});
    Movement movement({float(region->id), 0, 0}, {0, 0, 0});
    // These entities are not created through the manager, so their ids are set by hand, the same
    // in both records as Walk requires.
    position.id = movement.id = 100 + region->id;
    // Both records are filed under the entity's whole mask, 3, and not each under the bit of its
    // own type.
    region->AddComponent(position, kPosition | kMovement);
    region->AddComponent(movement, kPosition | kMovement);
  }

  // The set is checked by itself first, since the view below takes its regions from it.
  const RegionSet set(reversed.held.begin(), reversed.held.end());
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (const auto& region : set) cells.emplace_back(region->i, region->j);
  std::vector<std::pair<uint32_t, uint32_t>> gridOrder;
  for (uint32_t i = 0; i < ReversedRegions::kSide; ++i)
    for (uint32_t j = 0; j < ReversedRegions::kSide; ++j) gridOrder.emplace_back(i, j);
  EXPECT_EQ(cells, gridOrder) << "a set of regions";

  ComponentView<Position, Movement> view(kPosition | kMovement, set);
  manager.CollectView(view, 0, false);
  // Region ids rise in grid order, i before j, so the walk must go from region 0 with entity 100
  // to region 8 with entity 108.
  std::vector<std::pair<uint32_t, uint32_t>> expected;
  for (uint32_t id = 0; id < ReversedRegions::kSide * ReversedRegions::kSide; ++id) expected.emplace_back(id, 100 + id);
  EXPECT_EQ(Walk(view), expected) << "a view";
}

}  // namespace
