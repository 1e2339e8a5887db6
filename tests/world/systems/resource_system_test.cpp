#include "world/systems/resource_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/entity_manager_test_support.h"
#include "tests/world/world_fixture.h"
#include "world/collision_component.h"
#include "world/deferred_tasks.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/systems/action_system.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"
#include "world/world.h"

namespace {

using namespace world;
using platform::math::float3;

// Tools and logs of mass 2 and toughness 4 ("oak": strengths 1 + 1,
// density 1, volume 2); "dirt" of strength 1 and "stone" of strength 4.
class ResourceSystemTest : public world_test::WorldFolderTest {
 protected:
  void Make(const std::string& config) {
    play_test::MaterialKind("oak", 1, 1, 1);
    play_test::MaterialKind("dirt", 0.5, 0.5, 1);
    play_test::MaterialKind("stone", 2, 2, 1);
    toolModel = play_test::BoxModel("oak tool", {1, 1, 2}, "oak");
    logModel = play_test::BoxModel("oak log", {1, 1, 2}, "oak");
    WriteTemplate(R"({"width": 128, "regionWidth": 64})");
    WriteSystemConfig("ResourceSystem", config);
    world = std::make_unique<World>(Saves(), "Valley", Template());
    world->ReadConfig();
    regions = world->GetRegionManager();
    system = std::make_unique<ResourceSystem>("ResourceSystem", world.get());
    const auto key = EventBus::worldGeneration.load();
    auto log = reports;
    EventBus::AddListener<std::string, std::string>(
        event_id::DiagnosticValue, [log](std::string name, std::string value) { log->push_back(name + "=" + value); },
        key, false);
  }

  // An agent at (10, 0, 10) looking along +x, holding a fresh tool, using
  // it on `target` for `elapsed` seconds.
  uint32_t AddAgent(uint32_t target, float elapsed) {
    Position toolPose({10, 1, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Collision toolShape(toolModel, 0, 1.0f, false);
    Model toolLook(toolModel, 0);
    tool = regions->CreateEntity(toolPose, toolShape, toolLook);
    Position at({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Agent agent(0xFFFFF);
    agent.heldItem = tool;
    agent.eyeOffset = {0, 1, 0};
    agent.forward = {1, 0, 0};
    agent.holdDistance = 1.5f;
    Interaction interaction;
    interaction.mode = 1;
    interaction.target = target;
    interaction.elapsed = elapsed;
    interaction.point = {20.7f, 0, 30.2f};
    return regions->CreateEntity(at, agent, interaction);
  }

  // A log lying across the agent's reach, in the region beside the agent's.
  uint32_t AddLog() {
    Position pose({11.5f, 1, 10}, {0, 0, 0, 1}, {1, 1, 1});
    Collision shape(logModel, 0, 1.0f, true);
    Model look(logModel, 0);
    return regions->CreateEntity(pose, shape, look);
  }

  template <typename T>
  T& Record(uint32_t id) {
    return regions->GetProxy<Position, T>(id)->template Get<T>();
  }
  void Update() { system->UpdateRegions(0.1, regions->GetAllRegions()); }

  std::unique_ptr<World> world;
  RegionManager* regions = nullptr;
  std::unique_ptr<ResourceSystem> system;
  int toolModel = 0, logModel = 0;
  uint32_t tool = 0;
  std::shared_ptr<std::vector<std::string>> reports = std::make_shared<std::vector<std::string>>();
};

TEST_F(ResourceSystemTest, StrikesWhenTheUseHasLastedThePeriodTimesTheMass) {
  Make(R"({"interactionPeriod": 0.5, "interactionPressure": 1})");
  const uint32_t log = AddLog();
  const uint32_t agent = AddAgent(log, 0.5f);
  Update();
  EXPECT_FLOAT_EQ(Record<Interaction>(agent).progress, 0.5f);
  EXPECT_FLOAT_EQ(Record<Collision>(log).integrity, 1.0f);
  EXPECT_TRUE(reports->empty());

  Record<Interaction>(agent).elapsed = 1.0f;  // exactly the strike time
  Update();
  EXPECT_EQ(Record<Interaction>(agent).progress, 0.0f);
  EXPECT_EQ(Record<Interaction>(agent).elapsed, 0.0f);
  // Equal toughness and integrity: equal damage, 2 / 4 each.
  EXPECT_FLOAT_EQ(Record<Collision>(log).integrity, 0.5f);
  EXPECT_FLOAT_EQ(Record<Collision>(tool).integrity, 0.5f);
  EXPECT_EQ(*reports, (std::vector<std::string>{"Target Integrity=0.500000", "Item Integrity=0.500000"}));
}

TEST_F(ResourceSystemTest, PeriodZeroStrikesOnAnyElapsedTime) {
  Make(R"({"interactionPeriod": 0, "interactionPressure": 1})");
  const uint32_t log = AddLog();
  const uint32_t agent = AddAgent(log, 0.0f);
  Update();
  EXPECT_EQ(Record<Interaction>(agent).progress, 0.0f);
  EXPECT_FLOAT_EQ(Record<Collision>(log).integrity, 1.0f);
  Record<Interaction>(agent).elapsed = 0.01f;
  Update();
  EXPECT_FLOAT_EQ(Record<Collision>(log).integrity, 0.5f);
}

TEST_F(ResourceSystemTest, WornOutToolBreaksAndTheTargetIsCutInTwoStaticPieces) {
  Make(R"({"interactionPeriod": 0.5, "interactionPressure": 1})");
  const uint32_t log = AddLog();
  const Position logPose = regions->GetProxy<Position>(log)->Get<Position>();
  const uint32_t agent = AddAgent(log, 1.0f);
  Update();
  Record<Interaction>(agent).elapsed = 1.0f;
  Update();
  // 2 / (4 x 0.5) = 1 is capped at the 0.5 left: both end at 0, never below.
  EXPECT_EQ(Record<Collision>(log).integrity, 0.0f);
  EXPECT_EQ(Record<Collision>(tool).integrity, 0.0f);
  EXPECT_EQ(Record<Agent>(agent).heldItem, 0u);  // from this update on

  auto created = std::make_shared<std::vector<std::pair<uint32_t, uint64_t>>>();
  EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
      event_id::EntityMaskChanged,
      [created](RegionManager::RegionPtr, uint32_t id, uint64_t mask) { created->emplace_back(id, mask); },
      EventBus::worldGeneration.load(), false);
  RunDeferredTasks(regions->deferredTasks);
  EXPECT_EQ(regions->GetProxy<Position>(tool), nullptr);
  EXPECT_EQ(regions->GetProxy<Position>(log), nullptr);
  std::vector<uint32_t> pieces;
  for (const auto& [id, mask] : *created)
    if (mask == 97) pieces.push_back(id);
  ASSERT_EQ(pieces.size(), 2u);
  for (uint32_t piece : pieces) {
    const Position pose = regions->GetProxy<Position>(piece)->Get<Position>();
    EXPECT_EQ(pose.position, logPose.position);
    const Model model = Record<Model>(piece);
    EXPECT_EQ(model.assetSource, 1);
    EXPECT_EQ(Record<Collision>(piece).integrity, 1.0f);
    EXPECT_TRUE(std::filesystem::exists(
        AssetManager::Instance()->GetAssetPath(std::to_string(model.modelAssetId), 1, ".cmf")));
  }
}

TEST_F(ResourceSystemTest, TerrainStrikeDigsByMaterialStrengthAndReportsTheItemOnly) {
  Make(R"({"interactionPeriod": 0.5, "interactionPressure": 1})");
  AssetManager::HeightMap map(128, 128);
  for (int x = 0; x <= 128; ++x)
    for (int z = 0; z <= 128; ++z) {
      map.samples[x][z].height = 10;
      map.samples[x][z].layers[2].amount = x == 20 && z == 30 ? 3.0f : 0.0f;  // dirt at the point only
    }
  ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", map));
  auto terrain = std::make_shared<TerrainSystem>("TerrainSystem", world.get());
  world->AddSystem<TerrainSystem>("TerrainSystem", terrain);
  Position origin({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
  Terrain ground;
  const uint32_t terrainId = regions->CreateEntity(origin, ground);
  const uint32_t agent = AddAgent(terrainId, 1.0f);

  Update();  // dirt, strength 1: F = 2 removes the capped 1 unit
  EXPECT_EQ(*reports, std::vector<std::string>{"Item Integrity=0.500000"});
  const auto all = regions->GetAllRegions();
  terrain->AcquireRegions(all);
  EXPECT_FLOAT_EQ(terrain->GetVertex(20, 30).height, 9.0f);
  EXPECT_FLOAT_EQ(terrain->GetVertex(20, 30).layers[2].amount, 2.0f);
  terrain->ReleaseRegions(all);

  // Stone beside it, strength 4: F / S = 0.5.
  Record<Interaction>(agent).point = {21.2f, 0, 30.9f};
  Record<Interaction>(agent).elapsed = 1.0f;
  Record<Agent>(agent).heldItem = tool;
  Record<Collision>(tool).integrity = 1.0f;
  Update();
  terrain->AcquireRegions(all);
  EXPECT_FLOAT_EQ(terrain->GetVertex(21, 30).height, 9.5f);
  terrain->ReleaseRegions(all);
}

// Held on a log for six seconds, a tool of strike time 0.7 s lands eight
// blows and the hint shows the same share of the ninth, whatever the length
// of the updates: the action system's clock and the strikes stepped
// together, as the game steps them, down to a single hitch of two seconds.
TEST_F(ResourceSystemTest, BlowsComeAsOftenAtAnyFrameRate) {
  Make(R"({"interactionPeriod": 0.35, "interactionPressure": 0.01})");
  ActionSystem actions("ActionSystem", world.get());
  struct Use {
    size_t blows = 0;
    float toolIntegrity = 0;
    float progress = 0;
  };
  const auto hold = [&](double frame) {
    const uint32_t log = AddLog();
    const uint32_t agent = AddAgent(log, 0.0f);
    reports->clear();
    for (int update = 1; update * frame <= 6.0 + 1e-9; ++update) {
      actions.UpdateRegions(frame, regions->GetAllRegions());
      system->UpdateRegions(frame, regions->GetAllRegions());
      RunDeferredTasks(regions->deferredTasks);
    }
    const Use use{static_cast<size_t>(std::count_if(reports->begin(), reports->end(),
                                                    [](const std::string& r) { return r.starts_with("Item"); })),
                  Record<Collision>(tool).integrity, Record<Interaction>(agent).progress};
    EXPECT_EQ(Record<Interaction>(agent).target, log) << "the log left the reach";
    for (const uint32_t id : {agent, log, tool}) regions->SetComponentMask(id, 0);
    return use;
  };
  const Use nominal = hold(1.0 / 60);
  EXPECT_EQ(nominal.blows, 8u);
  EXPECT_NEAR(nominal.progress, 0.4f / 0.7f, 1e-3f);
  for (const double frame : {0.1, 0.25, 0.5, 2.0}) {
    SCOPED_TRACE(testing::Message() << "updates of " << frame << " s");
    const Use use = hold(frame);
    EXPECT_EQ(use.blows, nominal.blows);
    EXPECT_NEAR(use.toolIntegrity, nominal.toolIntegrity, 1e-5f);
    EXPECT_NEAR(use.progress, nominal.progress, 1e-3f);
  }
}

// An update long enough for many blows stops at the one that wears the
// target to nothing: the target is cut once, into two pieces; and at the
// one that breaks the tool.
TEST_F(ResourceSystemTest, ALongUpdateCutsAWornTargetOnceAndStopsAtABrokenTool) {
  Make(R"({"interactionPeriod": 0.05, "interactionPressure": 1})");
  const uint32_t log = AddLog();
  const uint32_t agent = AddAgent(log, 2.0f);  // twenty blows due
  Record<Collision>(tool).integrity = 1e6f;  // outlasts the log
  auto created = std::make_shared<std::vector<uint32_t>>();
  EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
      event_id::EntityMaskChanged,
      [created](RegionManager::RegionPtr, uint32_t id, uint64_t mask) {
        if (mask == 97) created->push_back(id);
      },
      EventBus::worldGeneration.load(), false);
  Update();
  // 2 / (4 x 1), then 2 / (4 x 0.5) capped at the 0.5 left.
  EXPECT_EQ(Record<Collision>(log).integrity, 0.0f);
  EXPECT_EQ(std::count(reports->begin(), reports->end(), "Target Integrity=0.000000"), 1);
  RunDeferredTasks(regions->deferredTasks);
  EXPECT_EQ(regions->GetProxy<Position>(log), nullptr);
  EXPECT_EQ(created->size(), 2u);

  // A fresh tool on a fresh log: 2 / (4 x 1) takes half of each, the second
  // blow the rest, and the blows stop with the tool.
  const uint32_t second = AddLog();
  const uint32_t user = AddAgent(second, 2.0f);
  Record<Interaction>(agent).mode = 0;
  reports->clear();
  Update();
  EXPECT_EQ(Record<Agent>(user).heldItem, 0u);
  EXPECT_EQ(std::count_if(reports->begin(), reports->end(), [](const std::string& r) { return r.starts_with("Item"); }),
            2);
  RunDeferredTasks(regions->deferredTasks);  // the tool's removal and the log's cut, while the system lives
}

// A volume or ground of a material the game's assets hold no record of has
// no strength; the missing record is said once, not at every strike.
TEST_F(ResourceSystemTest, AMaterialWithoutARecordHasNoStrengthAndIsSaidOnce) {
  Make(R"({"interactionPeriod": 0.5, "interactionPressure": 1})");
  entity_test::LogCapture log;
  EXPECT_EQ(system->GetMaterialStrength(1.0f, "unrecorded clay"), 0.0f);
  EXPECT_EQ(system->GetMaterialStrength(2.0f, "unrecorded clay"), 0.0f);
  EXPECT_GT(system->GetMaterialStrength(1.0f, "stone"), 0.0f);
  const std::string text = log.Text();
  const std::string line = "The material \"unrecorded clay\" has no record among the game's assets";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

}  // namespace
