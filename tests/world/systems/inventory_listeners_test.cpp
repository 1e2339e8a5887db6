/*
 * Checks how the item and player systems answer inventory events. The tests call no method to
 * connect them: building a system is enough for it to listen, after which a test raises an event
 * and looks at what comes out. A slot selection goes to the item system, which announces the
 * changed inventory, and such an announcement goes to the player system, which passes it to the
 * script if the owner is the player.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "tests/world/world_fixture.h"
#include "world/inventory.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/systems/item_system.h"
#include "world/systems/player_system.h"
#include "world/world.h"

namespace {

class InventoryListenersTest : public world_test::WorldFolderTest {};

TEST_F(InventoryListenersTest, SelectingASlotSetsTheIndexAndAnnouncesACopy) {
  World world(scratch.path, "Valley");
  world::ItemSystem items("ItemSystem", &world);
  EXPECT_EQ(items.GetName(), "Item");
  // The listener holds its own share of the vector, so it stays valid for as long as the bus keeps
  // the listener.
  auto announced = std::make_shared<std::vector<int32_t>>();
  EventBus::AddListener<world::Inventory>(
      event_id::InventoryChanged, [announced](world::Inventory copy) { announced->push_back(copy.SelectedIndex); },
      EventBus::worldGeneration.load(), false);

  world::Inventory inventory;
  // The inventory travels by reference, so the system's change shows in this very object, while
  // the announcement carries a copy.
  EventBus::Raise<world::Inventory&, std::int32_t>(event_id::SelectInventorySlot, inventory, 3);
  EXPECT_EQ(inventory.SelectedIndex, 3);
  EXPECT_EQ(*announced, std::vector<int32_t>{3});
}

// Only a player's inventory is shown by the script.
TEST_F(InventoryListenersTest, OnlyThePlayersInventoryReachesTheScript) {
  WriteTemplate(R"({"width": 128, "regionWidth": 64})");
  World world(Saves(), "Valley", Template());
  world.ReadConfig();
  world::PlayerSystem player("PlayerSystem", &world);
  EXPECT_EQ(player.GetName(), "Player");
  auto shown = std::make_shared<std::vector<std::string>>();
  EventBus::AddListener<const char*, JsonParser>(
      event_id::CallScript,
      [shown](const char* function, JsonParser json) { shown->push_back(std::string(function) + json.ToString()); },
      EventBus::worldGeneration.load(), false);

  RegionManager& regions = *world.GetRegionManager();
  world::Position at({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
  world::Player playerRecord;
  const uint32_t playerId = regions.CreateEntity(at, playerRecord);
  world::Position elsewhere({20, 0, 20}, {0, 0, 0, 1}, {1, 1, 1});
  const uint32_t otherId = regions.CreateEntity(elsewhere);

  struct Case {
    uint32_t owner;
    bool shown;
  };
  // The second owner exists but has no Player component, and the third is an id that this test
  // never created; neither may reach the script.
  for (const Case& c : {Case{playerId, true}, Case{otherId, false}, Case{9999, false}}) {
    SCOPED_TRACE(c.owner);
    shown->clear();
    world::Inventory inventory;
    inventory.id = c.owner;
    inventory.SelectedIndex = 2;
    inventory.entries.push_back({7, 1, 5});
    EventBus::Raise<world::Inventory>(event_id::InventoryChanged, inventory);
    std::vector<std::string> expected;
    // The script call is the function's name followed by the exported inventory, joined here the
    // same way as in the listener above.
    if (c.shown) expected.push_back("UpdateInventory" + inventory.Export().ToString());
    EXPECT_EQ(*shown, expected);
  }
}

}  // namespace
