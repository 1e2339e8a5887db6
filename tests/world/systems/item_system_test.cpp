/*
 * Checks the item system: dropping and adding inventory units, finding and grouping item kinds,
 * and reporting Dirt items that have come to rest. The fixture logs the selection and change
 * events, so the tests can check their order as well as the inventory's final state. A drop
 * changes the inventory at once but creates the item in the world through a deferred task, which
 * the test runs itself. Dirt reports come out of UpdateRegions as events.
 */
#include "world/systems/item_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/systems/item_assets.h"
#include "tests/world/world_fixture.h"
#include "world/deferred_tasks.h"
#include "tests/world/inventory_entries.h"
#include "world/inventory.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using world::Inventory;
using world::InventoryItem;

using inventory_test::Entries;
using inventory_test::Entry;

// The inventory events in the order heard: "28:index" and "20:selection".
class ItemSystemTest : public world_test::WorldFolderTest {
 protected:
  ItemSystemTest() {
    WriteTemplate(R"({"width": 128, "regionWidth": 64})");
    world = std::make_unique<World>(Saves(), "Valley", Template());
    world->ReadConfig();
    const auto key = EventBus::worldGeneration.load();
    // The listeners capture this copy of the pointer and not the fixture, so the log lives as long
    // as they do.
    auto log = heard;
    EventBus::AddListener<Inventory&, std::int32_t>(
        event_id::SelectInventorySlot, [log](Inventory&, std::int32_t i) { log->push_back("28:" + std::to_string(i)); },
        key, false);
    EventBus::AddListener<Inventory>(
        event_id::InventoryChanged,
        [log](Inventory copy) { log->push_back("20:" + std::to_string(copy.SelectedIndex)); }, key, false);
    // After the log's listeners, so that a raise of 28 is logged before
    // the system's answer to it.
    items = std::make_unique<world::ItemSystem>("ItemSystem", world.get());
  }

  // The world runs its queued tasks as it closes, and a drop's task uses the
  // item system: the world goes before it.
  ~ItemSystemTest() override { world.reset(); }

  // Three units of kindA in slot 0 and one of kindB in slot 1. Dropping from slot 0 therefore
  // leaves an entry behind, and dropping from slot 1 empties it.
  Inventory TwoKinds(int32_t selected) {
    Inventory inventory;
    inventory.entries = {{kindA, 0, 3}, {kindB, 0, 1}};
    inventory.SelectedIndex = selected;
    return inventory;
  }

  const uint32_t kindA = 501, kindB = 502, kindC = 503;
  std::unique_ptr<World> world;
  std::unique_ptr<world::ItemSystem> items;
  std::shared_ptr<std::vector<std::string>> heard = std::make_shared<std::vector<std::string>>();
};

TEST_F(ItemSystemTest, DropTakesTheSelectedUnitAndQueuesTheItem) {
  Inventory inventory = TwoKinds(1);
  items->DropSelectedItem(inventory, {10, 2, 70}, {0, 0, 0, 1}, true);
  // kindB had a single unit, so its entry is removed, and the selection moves from 1 to 0, where
  // an entry still exists.
  EXPECT_EQ(Entries(inventory), (std::vector<Entry>{{kindA, 0, 3}}));
  EXPECT_EQ(inventory.SelectedIndex, 0);
  // The selection's own announcement comes before the raiser's.
  EXPECT_EQ(*heard, (std::vector<std::string>{"28:0", "20:0", "20:0"}));

  RegionManager& regions = *world->GetRegionManager();
  auto masks = std::make_shared<std::vector<uint64_t>>();
  EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
      event_id::EntityMaskChanged, [masks](RegionManager::RegionPtr, uint32_t, uint64_t mask) { masks->push_back(mask); },
      EventBus::worldGeneration.load(), false);
  ASSERT_EQ(regions.deferredTasks.Size(), 1u);
  EXPECT_TRUE(masks->empty());  // created later, by the deferred tasks
  world::RunDeferredTasks(regions.deferredTasks);
  // One mask change, already with its final value, shows that the item is created once with its
  // components together.
  EXPECT_EQ(*masks, std::vector<uint64_t>{99});
}

TEST_F(ItemSystemTest, DropFromTheFirstEntryLeavesOneUnitLess) {
  Inventory inventory = TwoKinds(0);
  // The same event id also carries the add request further down; the argument types tell the two
  // apart, so they are spelled out in full. The outcome matches a direct call: 3 units become 2
  // and the entry and selection stay.
  EventBus::Raise<Inventory&, platform::math::float3, platform::math::float4, bool>(
      event_id::ItemEntity, inventory, {5, 0, 5}, {0, 0, 0, 1}, false);
  EXPECT_EQ(Entries(inventory), (std::vector<Entry>{{kindA, 0, 2}, {kindB, 0, 1}}));
  EXPECT_EQ(inventory.SelectedIndex, 0);
}

TEST_F(ItemSystemTest, DropWithASelectionOutOfRangeOrNoUnitsDoesNothing) {
  Inventory inventory = TwoKinds(0);
  // Selecting does not check the index against the entries: 7 is stored although there are just
  // two. The drop is what has to cope with it.
  EventBus::Raise<Inventory&, std::int32_t>(event_id::SelectInventorySlot, inventory, 7);
  EXPECT_EQ(inventory.SelectedIndex, 7);
  // Clears what the selection logged, so that the empty log below speaks for the two drops alone.
  heard->clear();
  items->DropSelectedItem(inventory, {5, 0, 5}, {0, 0, 0, 1}, true);
  inventory.entries[0].Quantity = 0;
  inventory.SelectedIndex = 0;
  items->DropSelectedItem(inventory, {5, 0, 5}, {0, 0, 0, 1}, true);
  EXPECT_TRUE(heard->empty());
  EXPECT_EQ(world->GetRegionManager()->deferredTasks.Size(), 0u);
  // An entry with no units is left in place; a refused drop does not tidy it away.
  EXPECT_EQ(inventory.entries.size(), 2u);
}

TEST_F(ItemSystemTest, AddMergesSameKindsAndAppendsOthers) {
  struct Case {
    const char* name;
    InventoryItem added;
    std::vector<Entry> after;
    int32_t selected;
    std::vector<std::string> heard;
  };
  // A kind is the id together with the type, so kindA of type 1 does not join kindA of type 0. A
  // merge adds the units, 1 + 5 = 6, and selects the entry it went into, while an append selects
  // slot 0 even though slot 1 was selected before.
  const std::vector<Case> cases = {
      {"same kind merges", {kindB, 0, 5}, {{kindA, 0, 3}, {kindB, 0, 6}}, 1, {"28:1", "20:1", "20:1"}},
      {"new kind appends, first selected", {kindC, 0, 2}, {{kindA, 0, 3}, {kindB, 0, 1}, {kindC, 0, 2}}, 0,
       {"28:0", "20:0", "20:0"}},
      {"another type is another kind", {kindA, 1, 4}, {{kindA, 0, 3}, {kindB, 0, 1}, {kindA, 1, 4}}, 0,
       {"28:0", "20:0", "20:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard->clear();
    Inventory inventory = TwoKinds(1);
    // The event takes the item by reference and changes it, so the case's constant is copied
    // first.
    InventoryItem added = c.added;
    EventBus::Raise<InventoryItem&, Inventory&>(event_id::ItemEntity, added, inventory);
    EXPECT_EQ(Entries(inventory), c.after);
    // The units are moved, not copied: the source ends at zero, so the same item cannot be added
    // twice.
    EXPECT_EQ(added.Quantity, 0u);
    EXPECT_EQ(inventory.SelectedIndex, c.selected);
    EXPECT_EQ(*heard, c.heard);
  }
}

TEST_F(ItemSystemTest, FindsKindsByExactNameAndGroupsThem) {
  const auto logs = static_cast<uint32_t>(item_test::ItemKind("Logs"));
  const auto basket = static_cast<uint32_t>(item_test::ItemKind("Basket"));
  const auto widget = static_cast<uint32_t>(item_test::ItemKind("Widget"));
  // A second system is built once the three kinds exist, because the fixture's own was built
  // before this test made them.
  world::ItemSystem fresh("ItemSystem", world.get());
  ASSERT_NE(fresh.FindItem("Logs"), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(fresh.FindItem("Logs")->GetId()), logs);
  // The name has to match in full and in case: neither "logs" nor "Log" finds "Logs".
  EXPECT_EQ(fresh.FindItem("logs"), nullptr);
  EXPECT_EQ(fresh.FindItem("Log"), nullptr);

  const auto& groups = fresh.GetGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups.at("Resources").count(logs), 1u);
  EXPECT_EQ(groups.at("Misc").count(logs), 0u);
  EXPECT_EQ(groups.at("Containers").count(basket), 1u);
  // A kind that belongs to neither of the other two groups lands in "Misc", and one that does,
  // such as "Logs", is not listed there as well.
  EXPECT_EQ(groups.at("Misc").count(widget), 1u);
  EXPECT_EQ(groups.at("Resources").count(widget), 0u);
}

// A Dirt item lying still, with its collisions on, is reported once for the
// terrain to take back; one still falling, one carried (collisions off) or
// another model is not.
TEST_F(ItemSystemTest, ReportsEachRestingDirtItemOnce) {
  item_test::ItemKind("Plank");  // loads the game's assets
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> dirtAsset;
  // The game's assets are shared by the whole process, so another test may have made "Dirt"
  // already; a second asset of that name would have a different id.
  if (!assets->FindAssetByPath(*assets->GetGameEntityManager(), "Dirt", dirtAsset)) {
    dirtAsset = assets->GetGameEntityManager()->CreateAsset("Dirt");
  }
  const int dirt = dirtAsset->GetId();
  RegionManager& regions = *world->GetRegionManager();
  struct Case {
    const char* name;
    int asset;
    int source;
    bool movement;
    bool enabled;
    bool rest;
    bool reported;
  };
  // An item with a Movement is reported once its rest flag is set. Without a Movement it counts as
  // still whatever the flag says, so there the enabled collisions tell a released item from a
  // carried one. The asset id and its source must both match Dirt.
  const Case cases[] = {
      {"fallen still", dirt, 0, true, true, true, true},
      {"let go against the ground", dirt, 0, false, true, false, true},
      {"still falling", dirt, 0, true, true, false, false},
      {"carried", dirt, 0, false, false, false, false},
      {"a world model of the same id", dirt, 1, true, true, true, false},
      {"another model at rest", dirt + 1000, 0, true, true, true, false},
  };
  std::map<uint32_t, std::string> names;
  for (const Case& c : cases) {
    world::Position pose({10, 2, 10}, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision body(c.asset, c.source, 1.0f, c.enabled);
    world::Model look(c.asset, c.source);
    world::Movement movement({0, 0, 0}, {0, 0, 0});
    // The components passed in decide what the entity has, so a case without movement needs a call
    // of its own.
    const uint32_t id = c.movement ? regions.CreateEntity(pose, movement, body, look) : regions.CreateEntity(pose, body, look);
    // The rest flag is not among the constructor's arguments here, so it is set on the stored
    // component.
    regions.GetProxy<world::Collision>(id)->Get<world::Collision>().rest = c.rest;
    names[id] = c.name;
  }
  auto reported = std::make_shared<std::vector<std::string>>();
  // The listener copies `names`, so it must be registered after the loop has filled the map;
  // otherwise the lookup by id would throw.
  EventBus::AddListener<world::Position, world::Collision>(
      event_id::RemoveDirt,
      [reported, names](world::Position position, world::Collision) { reported->push_back(names.at(position.id)); },
      EventBus::worldGeneration.load(), false);
  items->UpdateRegions(0.1, regions.GetAllRegions());
  // The second update sees the same resting items again and must not report them a second time.
  items->UpdateRegions(0.1, regions.GetAllRegions());
  // Sorted because the order in which the entities are visited is not part of what is tested.
  std::sort(reported->begin(), reported->end());
  EXPECT_EQ(*reported, (std::vector<std::string>{"fallen still", "let go against the ground"}));
}

}  // namespace
