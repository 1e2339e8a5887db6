#include "world/systems/player_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "tests/world/systems/fake_player_input.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/world_fixture.h"
#include "world/agents/agent_locomotion.h"
#include "world/agents/agent_system.h"
#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/systems/action_system.h"
#include "world/systems/resource_system.h"
#include "world/systems/spawn_site.h"
#include "world/deferred_tasks.h"
#include "world/environment/atmosphere_system.h"
#include "world/interaction.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using namespace world;
using platform::math::float3;

// What the player system tells the interface and the debugger, in order.
struct Heard {
  explicit Heard(std::int32_t key) {
    auto log = lines;
    EventBus::AddListener<float>(
        event_id::HintProgress, [log](float p) { log->push_back("13:" + std::to_string(p)); }, key, false);
    EventBus::AddListener<std::string>(
        event_id::ShowHint, [log](std::string text) { log->push_back("14:" + text); }, key, false);
    EventBus::AddListener<>(event_id::HideHint, [log] { log->push_back("15"); }, key, false);
    EventBus::AddListener<std::string, std::string>(
        event_id::DiagnosticValue, [log](std::string name, std::string value) { log->push_back(name + "=" + value); },
        key, false);
    EventBus::AddListener<const char*, std::vector<std::string>>(
        event_id::CallScript,
        [log](const char* name, std::vector<std::string> args) { log->push_back(std::string(name) + ":" + args.at(0)); },
        key, false);
  }
  bool Has(const std::string& line) const {
    for (const auto& l : *lines)
      if (l == line) return true;
    return false;
  }
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
};

class PlayerSystemTest : public world_test::WorldFolderTest {
 public:
  PlayerSystemTest() {
    play_test::MaterialKind("oak", 1, 1, 1);
    sphere = play_test::BoxModel("sphere", {1, 1, 1}, "oak");
    play_test::BoxModel("poly_plane", {1, 0.1f, 1}, "oak");
    WriteTemplate(R"({"width": 128, "regionWidth": 64})");
    WriteSystemConfig("AtmosphereSystem", R"({"voxelWidth": 32, "atmosphereHeight": 64})");
    for (const char* system : {"ActionSystem", "ResourceSystem"}) {
      WriteSystemConfig(system, R"({"enabled": true, "updatePeriod": 1})");
    }
    WriteSystemConfig("AgentSystem", R"({"enabled": true, "updatePeriod": 1, "carryCapacity": 1})");
    world = std::make_unique<World>(Saves(), "Valley", Template());
    world->ReadConfig();
    regions = world->GetRegionManager();
    atmosphere = std::make_shared<AtmosphereSystem>("AtmosphereSystem", world.get());
    world->AddSystem<AtmosphereSystem>("AtmosphereSystem", atmosphere);
    atmosphere->Generate([](float, std::string) {});
    system = std::make_unique<PlayerSystem>("PlayerSystem", world.get());
  }

  // A player agent at `at` without the generator's extras.
  uint32_t AddPlayer(float3 at, int movementState = 0) {
    Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    Agent agent(0xFFFFF);
    agent.movementState = movementState;
    agent.eyeOffset = {0, 1.7f, 0};
    agent.forward = {1, 0, 0};
    agent.holdDistance = 1.5f;
    Interaction interaction;
    Player player;
    return regions->CreateEntity(position, agent, interaction, player);
  }
  template <typename T>
  T& Record(uint32_t id) {
    return regions->GetProxy<Position, T>(id)->template Get<T>();
  }
  void Update(double dt = 0.25) { system->UpdateRegions(dt, regions->GetAllRegions()); }

  // The systems whose work the hint offers: the reach, lifting (up to
  // mass 1) and striking.
  void AddOfferSystems() {
    world->AddWorldSystem("ActionSystem", std::make_shared<ActionSystem>("ActionSystem", world.get()));
    world->AddWorldSystem("AgentSystem", std::make_shared<AgentSystem>("AgentSystem", world.get()));
    world->AddWorldSystem("ResourceSystem", std::make_shared<ResourceSystem>("ResourceSystem", world.get()));
  }
  // A box of oak (density 1) with sides `side` that collides and is drawn.
  uint32_t AddCrate(const std::string& name, float side, float3 at) {
    const int model = play_test::BoxModel(name, {side, side, side}, "oak");
    Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    Collision collision(model, AssetManager::kGameSource, 1.0f, true);
    Model look(model, AssetManager::kGameSource);
    return regions->CreateEntity(position, collision, look);
  }

  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
  int sphere = 0;
  std::unique_ptr<World> world;
  RegionManager* regions = nullptr;
  std::shared_ptr<AtmosphereSystem> atmosphere;
  std::unique_ptr<PlayerSystem> system;
};

TEST_F(PlayerSystemTest, SpeedFollowsTheMovementState) {
  const uint32_t walking = AddPlayer({10, 0, 10}, 0);
  const uint32_t flying = AddPlayer({12, 0, 10}, 1);
  const uint32_t other = AddPlayer({14, 0, 10}, 2);
  Record<Agent>(other).speed = 7;
  Update();
  EXPECT_EQ(Record<Agent>(walking).speed, 5.0f);
  EXPECT_EQ(Record<Agent>(flying).speed, 100.0f);
  EXPECT_EQ(Record<Agent>(other).speed, 7.0f);
}

TEST_F(PlayerSystemTest, BindingsSetAndClearBitsAndTheMouseButtonWins) {
  const uint32_t id = AddPlayer({10, 0, 10});
  input.keyBindings = {{1, 0x20}, {2, 255}, {4, -3}, {8, 0x41}};
  input.mouseBindings = {{1, 3}, {16, 1}, {32, 9}};
  play_test::FakePlayerInput::Press(input.keys, 0x20);
  play_test::FakePlayerInput::Press(input.keys, 255);
  play_test::FakePlayerInput::Press(input.keys, 0x41);
  input.mouse.leftButton = true;
  Record<Agent>(id).inputs = 2 | 4 | 32 | 64;  // 64 is bound to nothing
  Update();
  // Space is down but the right button is up; 255 and -3 count as up.
  EXPECT_EQ(Record<Agent>(id).inputs, 8u | 16u | 64u);
  input.mouse.rightButton = true;
  Update();
  EXPECT_EQ(Record<Agent>(id).inputs, 1u | 8u | 16u | 64u);
}

TEST_F(PlayerSystemTest, RelativeMouseMovementBecomesTheLookDeltaOnce) {
  const uint32_t id = AddPlayer({10, 0, 10});
  input.movement = {8, -4};
  Update(0.25);  // absolute mode: untouched
  EXPECT_EQ(Record<Agent>(id).lookDelta.x, 0.0f);
  EXPECT_EQ(input.movement.x, 8.0f);
  input.mouse.positionMode = platform::Mouse::Mode::Relative;
  Update(0.25);
  // 0.005 radians per pixel whatever the frame's length.
  EXPECT_FLOAT_EQ(Record<Agent>(id).lookDelta.x, 0.04f);
  EXPECT_FLOAT_EQ(Record<Agent>(id).lookDelta.y, -0.02f);
  EXPECT_EQ(input.movement.x, 0.0f);
  EXPECT_EQ(input.movement.y, 0.0f);
  input.movement = {3, 3};
  system->Disable();
  EXPECT_EQ(input.movement.x, 0.0f);
}

// One second of mouse movement, 200 px down then back up while 300 px to the
// right, cut into frames of `framesPerSecond`; the view it leaves.
float3 ViewAfterMousePath(PlayerSystemTest& test, int framesPerSecond);

TEST_F(PlayerSystemTest, TheSameMousePathTurnsTheViewAlikeAtAnyFrameRate) {
  const float3 slow = ViewAfterMousePath(*this, 12);
  const float3 fast = ViewAfterMousePath(*this, 60);
  EXPECT_NEAR(slow.x, fast.x, 1e-5f);
  EXPECT_NEAR(slow.y, fast.y, 1e-5f);
  EXPECT_NEAR(slow.z, fast.z, 1e-5f);
  // Down and up again: level once more; 300 px turn 1.5 radians.
  EXPECT_NEAR(fast.y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::atan2(fast.x, fast.z), std::atan2(1.0f, 0.0f) - 1.5f, 1e-4f);
}

float3 ViewAfterMousePath(PlayerSystemTest& test, int framesPerSecond) {
  const uint32_t id = test.AddPlayer({10, 0, 10});
  test.input.mouse.positionMode = platform::Mouse::Mode::Relative;
  const float right = 300.0f / static_cast<float>(framesPerSecond);
  const float vertical = 400.0f / static_cast<float>(framesPerSecond);
  for (int frame = 0; frame < framesPerSecond; ++frame) {
    test.input.movement = {right, frame < framesPerSecond / 2 ? vertical : -vertical};
    test.Update(1.0 / framesPerSecond);
    ApplyLook(test.Record<Agent>(id), test.regions->GetProxy<Position>(id)->Get<Position>());
  }
  const float3 view = test.Record<Agent>(id).forward;
  test.regions->SetComponentMask(id, 0);
  return view;
}

// The hint offers what a press would do to what the reach meets first, and
// the indicator stands where it would land: a light crate is offered for
// pick-up, with a tool in hand a strike (and a drop) instead; a crate too
// heavy to lift offers nothing, and with nothing on offer there is no hint
// and no indicator.
TEST_F(PlayerSystemTest, TheHintAndTheIndicatorFollowWhatAPressWouldDo) {
  AddOfferSystems();
  Heard heard(EventBus::worldGeneration.load());
  const uint32_t id = AddPlayer({10, 0, 10});  // eye (10, 1.7, 10), reaching 1.5 along +x
  Update();
  EXPECT_TRUE(heard.Has("15"));
  EXPECT_EQ(regions->deferredTasks.Size(), 0u);

  const uint32_t crate = AddCrate("light crate", 0.4f, {11.3f, 1.7f, 10});  // its near face at x 11.1
  Record<Interaction>(id).progress = 0.25f;
  heard.lines->clear();
  Update();
  EXPECT_EQ(heard.lines->at(0), "13:0.250000");
  EXPECT_EQ(heard.lines->at(1), "14:128");
  Update();  // a creation already queued is not queued again
  EXPECT_EQ(regions->deferredTasks.Size(), 1u);
  RunDeferredTasks(regions->deferredTasks);
  const uint32_t indicator = Record<Player>(id).indicatorEntity;
  ASSERT_NE(indicator, 0u);
  const auto placed = [&] { return regions->GetProxy<Position>(indicator)->Get<Position>().position; };
  EXPECT_NEAR(placed().x, 11.1f, 1e-3f);
  EXPECT_NEAR(placed().y, 1.7f, 1e-3f);
  EXPECT_NEAR(placed().z, 10.0f, 1e-3f);

  // Turned towards the crate, set down elsewhere: the indicator follows.
  regions->GetProxy<Position>(crate)->Get<Position>().position = {10, 1.7f, 11.5f};
  Record<Agent>(id).forward = {0, 0, 1};
  Update();
  EXPECT_NEAR(placed().x, 10.0f, 1e-3f);
  EXPECT_NEAR(placed().z, 11.3f, 1e-3f);

  // A tool in hand: nothing more is lifted, the crate is struck, and the
  // tool can be let go onto it.
  Record<Agent>(id).heldItem = AddCrate("pick", 0.1f, {30, 0, 30});
  heard.lines->clear();
  Update();
  EXPECT_TRUE(heard.Has("14:33024"));

  // Empty hands before a crate too heavy to lift: nothing on offer.
  Record<Agent>(id).heldItem = 0;
  regions->SetComponentMask(crate, 0);
  AddCrate("heavy crate", 2.0f, {10, 1.7f, 12.3f});
  heard.lines->clear();
  Update();
  EXPECT_TRUE(heard.Has("15"));
  EXPECT_FALSE(heard.Has("14:128"));
  EXPECT_EQ(Record<Player>(id).indicatorEntity, 0u);
  RunDeferredTasks(regions->deferredTasks);
  EXPECT_EQ(regions->GetProxy<Position>(indicator), nullptr);
}

// The game's output names what is held as the player knows it: by its
// model's file, in lower case like every other thing; a model of one's own
// without collision volumes is laid as a world copy named by a number, and
// goes by the file it copies; only a thing built of others has no name.
TEST_F(PlayerSystemTest, WhatIsHeldIsToldByItsModelsFileInLowerCase) {
  Heard heard(EventBus::worldGeneration.load());
  const uint32_t id = AddPlayer({10, 0, 10});
  const auto lying = [&](int asset, int source) {
    Position position({30, 0, 30}, {0, 0, 0, 1}, {1, 1, 1});
    Model look(asset, source);
    return regions->CreateEntity(position, look);
  };
  // A model of one's own as the converter leaves it: its meshes, no volumes.
  auto own = std::make_shared<geometry::CMF>("Hand_Axe");
  geometry::Mesh blade;
  blade.AddPart(play_test::BoxPart({0.3f, 0.05f, 0.02f}));
  own->AddMesh(blade, own->AddLodGroup(1000));
  const int ownAsset = AssetManager::Instance()->AddModel(own, AssetManager::kGameSource);
  std::shared_ptr<Entity> ownEntity;
  ASSERT_TRUE(AssetManager::Instance()->GetEntity(ownAsset, AssetManager::kGameSource, ownEntity));
  ownEntity->AdoptComponent(new ModelAsset(1, 1, ""));
  const std::optional<SpawnBody> laid = SpawnItemBody(ownAsset);
  ASSERT_TRUE(laid);
  ASSERT_EQ(laid->assetSource, AssetManager::kWorldSource);
  // A thing built of others: a world model of its own.
  auto built = std::make_shared<geometry::CMF>("");
  geometry::Mesh parts;
  parts.AddPart(play_test::BoxPart({0.1f, 0.4f, 0.1f}));
  built->AddMesh(parts, built->AddLodGroup(1000));
  const int builtAsset = AssetManager::Instance()->AddModel(built, AssetManager::kWorldSource);
  const struct {
    const char* what;
    int asset;
    int source;
    const char* told;
  } cases[] = {
      // As the shipped "Stone.zev" is named.
      {"a game model named with a capital", play_test::BoxModel("Pebble", {0.2f, 0.2f, 0.2f}, "oak"),
       AssetManager::kGameSource, "\"pebble\""},
      {"a model of one's own", ownAsset, AssetManager::kGameSource, "\"hand_axe\""},
      {"a model of one's own laid as a world copy", laid->assetId, laid->assetSource, "\"hand_axe\""},
      {"a thing built of others", builtAsset, AssetManager::kWorldSource, "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Record<Agent>(id).heldItem = lying(c.asset, c.source);
    heard.lines->clear();
    Update();
    EXPECT_TRUE(heard.Has(std::string("UpdateHeldItem:") + c.told)) << ::testing::PrintToString(*heard.lines);
    Record<Agent>(id).heldItem = 0;
    heard.lines->clear();
    Update();
    EXPECT_TRUE(heard.Has("UpdateHeldItem:false"));
  }
}

TEST_F(PlayerSystemTest, ReportsEnergyChangesPositionAndTemperature) {
  Heard heard(EventBus::worldGeneration.load());
  const uint32_t id = AddPlayer({12.26f, 3.96f, -0.04f});
  Record<Agent>(id).energy = 1.0e9f;
  Update();
  EXPECT_TRUE(heard.Has("UpdateEnergy:1000000000.000000"));
  EXPECT_TRUE(heard.Has("Position=(12.3, 4.0, -0.0)"));
  EXPECT_EQ(heard.lines->back().rfind("Temperature=", 0), 0u);
  heard.lines->clear();
  regions->GetProxy<Position>(id)->Get<Position>().position = {32, 32, 32};
  Update();
  EXPECT_FALSE(heard.Has("UpdateEnergy:1000000000.000000"));
  EXPECT_TRUE(heard.Has("Temperature=12.500000"));  // exact at a grid point
}

TEST_F(PlayerSystemTest, F5TogglesProfiling) {
  AddPlayer({10, 0, 10});
  const bool before = TaskManager::Instance().IsProfiling();
  play_test::FakePlayerInput::Press(input.pressed, PlayerSystem::kProfilingKey);
  Update();
  EXPECT_NE(TaskManager::Instance().IsProfiling(), before);
  input.pressed = {};
  Update();
  EXPECT_NE(TaskManager::Instance().IsProfiling(), before);
  TaskManager::Instance().ToggleProfiling();
}

TEST_F(PlayerSystemTest, GeneratesThePlayerAndAgainWhenItLosesItsAgent) {
  auto made = std::make_shared<std::vector<std::pair<uint32_t, uint64_t>>>();
  EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
      event_id::EntityMaskChanged,
      [made](RegionManager::RegionPtr, uint32_t id, uint64_t mask) { made->emplace_back(id, mask); },
      EventBus::worldGeneration.load(), false);
  system->Generate([](float, std::string) {});
  ASSERT_EQ(made->size(), 1u);
  const uint32_t player = made->at(0).first;
  EXPECT_EQ(made->at(0).second, 879u);
  EXPECT_EQ(regions->GetProxy<Position>(player)->Get<Position>().position, (float3{28, 1, 28}));
  const Agent agent = Record<Agent>(player);
  EXPECT_EQ(agent.energy, 1.0e9f);
  EXPECT_EQ(agent.movementState, 1);
  EXPECT_EQ(agent.allowedInputs, 0xFFFFFu);
  // Looking somewhere from the start: a zero view direction draws nothing.
  EXPECT_EQ(agent.forward, (float3{0, 0, 1}));
  EXPECT_EQ(Record<Model>(player).modelAssetId, sphere);
  EXPECT_EQ(Record<Inventory>(player).parameterC, 1);

  // Removing an entity never regenerates.
  regions->SetComponentMask(player, 0);
  EXPECT_EQ(made->size(), 2u);
  // A player without its agent does.
  Position somewhere({50, 0, 50}, {0, 0, 0, 1}, {1, 1, 1});
  Player lone;
  regions->CreateEntity(somewhere, lone);
  ASSERT_EQ(made->size(), 4u);
  // The system's listener came first, so the new player is announced first.
  EXPECT_EQ(made->at(2).second, 879u);
  EXPECT_EQ(made->at(3).second, 5u);
  EXPECT_EQ(regions->GetProxy<Position>(made->at(2).first)->Get<Position>().position, (float3{28, 1, 28}));
}

}  // namespace
