/*
 * Plays a player through a complete world on disk, driving it with fake input and fixed
 * quarter-second updates. The fixture writes the materials, models and system settings first, then
 * each test creates a world in a closed scope and opens it again through the saved folder. One
 * test holds the interact key until a crate is cut, then compares pieces, inventory and atmosphere
 * after another reopening. The other presses keys for a single update and checks that a strike and
 * a pick-up still follow, once each. Both find the player by its components and address entities
 * by id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/systems/fake_player_input.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/world_fixture.h"
#include "world/agent_input.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/interaction.h"
#include "world/inventory.h"
#include "world/model_component.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using namespace world;
using platform::math::float3;

constexpr int kInteractKey = 0x45;  // E
// Straight ahead of the new player, who stands at (28, 1, 28): the same x and 1.2 further along z.
// The first test also spells this position out as text, so the two must change together.
constexpr float3 kCratePosition{28, 2.7f, 29.2f};

// Serialises a record through its own Write, so two records can be compared by what would be
// stored without needing an equality operator.
template <typename T>
std::string Bytes(const T& record) {
  std::ostringstream out;
  record.Write(out);
  return out.str();
}

// Counts only the folder's direct entries. A missing folder gives 0 up front, because
// directory_iterator would throw on it; each extension comparison then adds 0 or 1.
int CountModelFiles(const std::filesystem::path& folder) {
  int count = 0;
  if (!std::filesystem::exists(folder)) return 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) count += file.path().extension() == ".cmf";
  return count;
}

// The static pieces (Position, Model, Collision and nothing else) but the
// axe: pose, model and collision asset.
std::vector<std::string> Pieces(RegionManager& regions, uint32_t axe) {
  const auto& types = regions.typeTable;
  const uint64_t mask = types.Bit<Position>() | types.Bit<Model>() | types.Bit<Collision>();
  ComponentView<Position, Model, Collision> view(mask, regions.GetAllRegions());
  regions.CollectView(view, 0, true);
  std::vector<std::string> pieces;
  for (const auto& entity : view) {
    // The axe is built from the same three components as a cut piece, so the mask alone cannot
    // tell them apart and its id has to.
    if (entity.Get<Position>().id == axe) continue;
    const Position& p = entity.Get<Position>();
    const Model& m = entity.Get<Model>();
    std::ostringstream text;
    // The entity id is left out on purpose of the comparison: two sessions match when poses,
    // assets, shape sizes and integrity match, whatever ids the pieces carry.
    text << p.position.x << "," << p.position.y << "," << p.position.z << " model " << m.modelAssetId << "/"
         << m.assetSource << " shape " << Bytes(entity.Get<Collision>()).size() << ":"
         << entity.Get<Collision>().modelId << "/" << entity.Get<Collision>().integrity;
    pieces.push_back(text.str());
  }
  // Sorting makes the list independent of the order in which the view visits entities, so lists
  // from two sessions can be compared directly.
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

class PlayerWorldEndToEnd : public world_test::WorldFolderTest {
 protected:
  PlayerWorldEndToEnd() {
    play_test::MaterialKind("oak", 1, 1, 1);
    // Ironwood has strengths 10 + 10 against oak's 1 + 1, so for equal volume the axe is ten times
    // as tough as the crate it strikes.
    play_test::MaterialKind("ironwood", 10, 10, 1);
    play_test::BoxModel("sphere", {1, 1, 1}, "oak");
    play_test::BoxModel("poly_plane", {1, 0.1f, 1}, "oak");
    toolModel = play_test::BoxModel("iron axe", {1, 1, 2}, "ironwood");
    crateModel = play_test::BoxModel("oak crate", {1, 1, 1}, "oak");
    plank = static_cast<uint32_t>(item_test::ItemKind("Plank"));
    // 128 / 64 gives two regions along each side of the world.
    WriteTemplate(R"({"width": 128, "regionWidth": 64, "loadRange": 1})");
    const char* on = R"({"enabled": true, "updatePeriod": 1})";
    for (const char* system :
         {"PlayerSystem", "AgentSystem", "ActionSystem", "ItemSystem", "DeferredTaskSystem"}) {
      WriteSystemConfig(system, on);
    }
    WriteSystemConfig("AtmosphereSystem", R"({"enabled": true, "updatePeriod": 1, "pressureDampening": 0.1,
      "voxelWidth": 32, "atmosphereHeight": 64})");
    // A strike is due after the period times the tool's mass. The axe has volume 2 and density 1,
    // so 0.5 x 2 = 1 second, or four updates of 0.25.
    WriteSystemConfig("ResourceSystem", R"({"enabled": true, "updatePeriod": 1, "interactionPeriod": 0.5,
      "interactionPressure": 1})");
  }

  // Expects the world to have been created under this name already. Settings are read before the
  // systems are created. The caller owns the world, and region manager pointers taken from it must
  // not outlive it.
  std::unique_ptr<World> Open() {
    auto opened = std::make_unique<World>(Saves(), "Valley", Template());
    opened->ReadConfig();
    opened->CreateSystems();
    return opened;
  }

  // The one player of the world.
  uint32_t PlayerId(RegionManager& regions) {
    const auto& types = regions.typeTable;
    ComponentView<Position, Player> view(types.Bit<Position>() | types.Bit<Player>(), regions.GetAllRegions());
    // With false the view also takes entities that have further components; the player has many
    // more than these two.
    regions.CollectView(view, 0, false);
    std::vector<uint32_t> ids;
    for (const auto& entity : view) ids.push_back(entity.Get<Position>().id);
    // A non-fatal check, since gtest's fatal ones cannot be used in a function that returns a
    // value. With no player the result is 0, with several the first one.
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? 0 : ids[0];
  }

  // Must stay declared above input: members are initialised in declaration order, and input is
  // bound by dereferencing this one.
  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
  int toolModel = 0, crateModel = 0;
  uint32_t plank = 0;
};

TEST_F(PlayerWorldEndToEnd, PlayerStrikesACrateApartAndTheWorldKeepsItAll) {
  {
    // The inner scope destroys this world before the next one opens the same folder, so what
    // follows works from the save and not from live objects.
    World created(Saves(), "Valley", Template());
    created.Create(7, {});
    RegionManager& regions = *created.GetRegionManager();
    const uint32_t player = PlayerId(regions);
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(regions.entityIds.Find(player, entry));
    // 879 = 512 + 256 + 64 + 32 + 8 + 4 + 2 + 1, so the new player has eight component bits set.
    // Giving the player another component, or renumbering the types, changes this number.
    EXPECT_EQ(entry->mask, 879u);
    EXPECT_EQ(regions.GetProxy<Position>(player)->Get<Position>().position, (float3{28, 1, 28}));
    // Cells of width 32 over a world of 128 x 128 and height 64: 128 / 32 = 4 along each side and
    // 64 / 32 = 2 upwards, 32 in all.
    EXPECT_EQ(regions.globalStore.atmosphere.grid.Count(), 4u * 2u * 4u);
  }

  const std::filesystem::path worldAssets = Saves() / "Valley" / "Assets";
  // Taken before the cut, so that only files added by it show up in the later difference.
  const int modelFilesBefore = CountModelFiles(worldAssets);
  std::string atmosphereBytes, inventoryBytes;
  std::vector<std::string> pieces;
  uint32_t axe = 0;
  {
    auto valley = Open();
    RegionManager& regions = *valley->GetRegionManager();
    const uint32_t player = PlayerId(regions);
    // Each listener holds its own share of this list, so the list stays valid for as long as a
    // listener exists, even past this scope.
    auto heard = std::make_shared<std::vector<std::string>>();
    const auto key = EventBus::worldGeneration.load();
    EventBus::AddListener<>(event_id::HideHint, [heard] { heard->push_back("hide"); }, key, false);
    EventBus::AddListener<std::string>(event_id::ShowHint, [heard](std::string) { heard->push_back("show"); }, key,
                                       false);
    EventBus::AddListener<float>(event_id::HintProgress, [heard](float) { heard->push_back("progress"); }, key, false);
    EventBus::AddListener<const char*, std::vector<std::string>>(
        event_id::CallScript,
        [heard](const char* name, std::vector<std::string> args) { heard->push_back(name + (":" + args.at(0))); }, key,
        false);

    // Exactly one update, with the hand still empty, so that each count of 1 below means once per
    // update.
    valley->Update(0.25);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "progress"), 1);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "hide"), 1);
    EXPECT_EQ(std::count(heard->begin(), heard->end(), "UpdateEnergy:1000000000.000000"), 1);

    // An axe in the player's hand and a crate within reach ahead.
    Position axePose({28, 2, 28.5f}, {0, 0, 0, 1}, {1, 1, 1});
    Collision axeShape(toolModel, 0, 1.0f, false);
    Model axeLook(toolModel, 0);
    axe = regions.CreateEntity(axePose, axeShape, axeLook);
    Position cratePose(kCratePosition, {0, 0, 0, 1}, {1, 1, 1});
    Collision crateShape(crateModel, 0, 1.0f, true);
    Model crateLook(crateModel, 0);
    const uint32_t crate = regions.CreateEntity(cratePose, crateShape, crateLook);
    // The hand refers to the held entity by id, and 0 stands for an empty hand.
    regions.GetProxy<Position, Agent>(player)->Get<Agent>().heldItem = axe;
    InventoryItem planks(plank, 0, 3);
    EventBus::Raise<InventoryItem&, Inventory&>(event_id::ItemEntity, planks,
                                                regions.GetProxy<Position, Inventory>(player)->Get<Inventory>());

    // Look a hair to the side (the new player has no view direction yet)
    // and hold the interact key.
    input.mouse.positionMode = platform::Mouse::Mode::Relative;
    input.movement = {0.01f, 0};
    input.keyBindings = {{static_cast<int>(AgentInput::Interact), kInteractKey}};
    // Pressed once and never released in this test, so the key counts as held through all the
    // updates below.
    play_test::FakePlayerInput::Press(input.keys, kInteractKey);
    // At most 40 x 0.25 = 10 seconds, well beyond the one second a strike needs. A null proxy
    // means the crate entity has been removed, which ends the loop early.
    for (int frame = 0; frame < 40 && regions.GetProxy<Position>(crate) != nullptr; ++frame) valley->Update(0.25);
    EXPECT_EQ(regions.GetProxy<Position>(crate), nullptr) << "the crate was never cut";
    EXPECT_TRUE(std::count(heard->begin(), heard->end(), "show") > 0);

    pieces = Pieces(regions, axe);
    ASSERT_EQ(pieces.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // Both pieces keep the crate's pose; 2.7f and 29.2f print as 2.7 and 29.2 at the stream's
    // default precision.
    for (const std::string& piece : pieces) EXPECT_EQ(piece.rfind("28,2.7,29.2 model ", 0), 0u) << piece;
    EXPECT_EQ(CountModelFiles(worldAssets), modelFilesBefore + 2);

    // Captured after the last update; another update after this point could make the saved state
    // differ from these bytes.
    atmosphereBytes = Bytes(regions.globalStore.atmosphere);
    inventoryBytes = Bytes(regions.GetProxy<Position, Inventory>(player)->Get<Inventory>());
  }

  auto reopened = Open();
  RegionManager& regions = *reopened->GetRegionManager();
  // The axe is filtered by the id it had in the earlier session, so this also relies on entity ids
  // surviving the reopening.
  EXPECT_EQ(Pieces(regions, axe), pieces);
  EXPECT_EQ(Bytes(regions.GetProxy<Position, Inventory>(PlayerId(regions))->Get<Inventory>()), inventoryBytes);
  EXPECT_EQ(Bytes(regions.globalStore.atmosphere), atmosphereBytes);
  // Two nearly empty records would also compare equal, so the size shows that the atmosphere
  // really wrote content.
  EXPECT_GT(atmosphereBytes.size(), 14u);
}

// At four frames a second a click (pressed for one frame, then let go)
// still acts: the strike lands on the crate in reach, and the pick-up
// takes the axe in reach. Until then the released button is kept pressed,
// and no longer afterwards.
TEST_F(PlayerWorldEndToEnd, AClickStrikesAndPicksUpAtAFewFramesASecond) {
  constexpr int kPickUpKey = 0x51;  // Q
  // Replaces the agent settings written by the fixture, and has to come before the world is
  // opened, when settings are read.
  WriteSystemConfig("AgentSystem", R"({"enabled": true, "updatePeriod": 1, "carryCapacity": 1000})");
  {
    World created(Saves(), "Valley", Template());
    created.Create(7, {});
  }
  auto valley = Open();
  RegionManager& regions = *valley->GetRegionManager();
  const uint32_t player = PlayerId(regions);
  input.mouse.positionMode = platform::Mouse::Mode::Relative;
  input.movement = {0.01f, 0};
  input.keyBindings = {{static_cast<int>(AgentInput::Interact), kInteractKey},
                       {static_cast<int>(AgentInput::PickUp), kPickUpKey}};
  // This lambda and the next return copies: call them again after an update for fresh values, and
  // go through the proxy to change a record.
  const auto interaction = [&] { return regions.GetProxy<Position, Interaction>(player)->Get<Interaction>(); };
  const auto agent = [&] { return regions.GetProxy<Position, Agent>(player)->Get<Agent>(); };
  const auto click = [&](int key) {
    play_test::FakePlayerInput::Press(input.keys, key);
    valley->Update(0.25);
    // Clears the key's bit in an array of 32-bit words: key 0x45 is 69, so word 2, bit 5. The
    // release comes after the update, so exactly one update sees the key down.
    input.keys.bits[key / 32] &= ~(1u << (key % 32));
  };
  // Up to ten seconds of frames of a quarter second, until `done`.
  const auto frames = [&](const std::function<bool()>& done) {
    // The condition is tested before each update and once more at the end, so a condition already
    // true costs no update, and a false result means all forty ran.
    for (int frame = 0; frame < 40 && !done(); ++frame) valley->Update(0.25);
    return done();
  };

  // A strike: an axe in hand, a crate ahead.
  Position axePose({28, 2, 28.5f}, {0, 0, 0, 1}, {1, 1, 1});
  Collision axeShape(toolModel, 0, 1.0f, false);
  Model axeLook(toolModel, 0);
  const uint32_t axe = regions.CreateEntity(axePose, axeShape, axeLook);
  Position cratePose(kCratePosition, {0, 0, 0, 1}, {1, 1, 1});
  Collision crateShape(crateModel, 0, 1.0f, true);
  Model crateLook(crateModel, 0);
  const uint32_t crate = regions.CreateEntity(cratePose, crateShape, crateLook);
  regions.GetProxy<Position, Agent>(player)->Get<Agent>().heldItem = axe;
  // The target has to be chosen before the click, so one update runs with the axe already in hand.
  valley->Update(0.25);
  ASSERT_EQ(interaction().target, crate);
  // A crate cut apart by the strike is gone: nothing of it is left whole.
  const auto crateIntegrity = [&] {
    const auto proxy = regions.GetProxy<Position, Collision>(crate);
    return proxy ? proxy->Get<Collision>().integrity : 0.0f;
  };
  // The key is down for only 0.25 of the 1 second a strike takes, so the remaining time has to
  // pass in the updates that follow.
  click(kInteractKey);
  EXPECT_TRUE(frames([&] { return crateIntegrity() < 1.0f; })) << "the click never struck";
  // One strike for one click: the interaction stops after it.
  const float struck = crateIntegrity();
  // Passing means running all forty updates, time enough for several more strikes if the
  // interaction had gone on.
  EXPECT_FALSE(frames([&] { return crateIntegrity() < struck; }));

  // A pick-up: the axe let go of and lying where the crate's reach is.
  regions.GetProxy<Position, Agent>(player)->Get<Agent>().heldItem = 0;
  // A mask of 0 removes the entity. The strike may have removed the crate already, hence the
  // check.
  if (regions.GetProxy<Position>(crate)) regions.SetComponentMask(crate, 0);
  valley->Update(0.25);
  // Moved only once the hand is empty and an update has passed, so the axe lies free when it is
  // put in reach.
  regions.GetProxy<Position>(axe)->Get<Position>().position = kCratePosition;
  ASSERT_TRUE(frames([&] { return interaction().target == axe; }));
  click(kPickUpKey);
  EXPECT_TRUE(frames([&] { return agent().heldItem == axe; }))
      << "the click never picked the axe up";
  // One more update after the pick-up gives the agent the chance to drop the kept press; the bit
  // must then be clear.
  valley->Update(0.25);
  EXPECT_EQ(agent().inputs & AgentInput::PickUp, 0u);
}

}  // namespace
