// Evolving agents in a running World: the AI, agent, collision, movement,
// action, agent-food and deferred-task systems tick every frame; the world
// is closed, its statistics read, and reopened.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "core/json_parser.h"
#include "tests/world/agents/ai_world_support.h"
#include "world/agents/agent_food_system.h"
#include "world/agents/ai_system.h"

namespace {

using ai_test::float3;

constexpr double kFrame = 1.0 / 60;

class AiEndToEndTest : public ai_test::AiWorldTest {
 protected:
  void SetUp() override {
    const std::string ticking = R"({"enabled": true, "updatePeriod": 1})";
    for (const char* name : {"AiSystem", "AgentSystem", "CollisionSystem", "MovementSystem", "ActionSystem",
                             "DeferredTaskSystem"}) {
      WriteSystemConfig(name, ticking);
    }
    WriteSystemConfig("AgentFoodSystem", R"({"enabled": true, "updatePeriod": 1, "foodsPerRegion": 3})");
    Open();
  }

  // Opens the world "Valley" (made on first use) with all its systems.
  void Open() {
    ai_test::LoadAgentAssets();
    valley = MakeWorld(128, 32, "Valley");
    WriteTerrain(128, [](int, int) { return 2.0f; });
    valley->CreateSystems();
    manager = valley->GetRegionManager();
    terrain = valley->GetSystem<world::TerrainSystem>("TerrainSystem");
    ai = valley->GetSystem<world::AiSystem>("AiSystem");
  }

  void Drain() {
    for (int run = 0; run < 8 && manager->deferredTasks.Size() > 0; ++run) RunDeferred();
  }

  // The AI record bytes of every agent, by entity id; checks that each
  // record carries its entity's id.
  std::map<uint32_t, std::string> AiRecords() {
    const auto& types = manager->typeTable;
    world::EntityQuery<world::Position, world::AI> agents(types.Bit<world::Position>() | types.Bit<world::AI>(), All());
    manager->CollectView(agents, 0, false);
    std::map<uint32_t, std::string> records;
    for (auto& agent : agents) {
      const world::AI& ai = agent.Get<world::AI>();
      EXPECT_EQ(ai.id, agent.Get<world::Position>().id);
      std::ostringstream bytes;
      ai.Write(bytes);
      records[agent.Get<world::Position>().id] = bytes.str();
    }
    return records;
  }

  static size_t Points(const std::filesystem::path& file) {
    std::ifstream in(file);
    const JsonParser json(in);
    EXPECT_EQ(json.Get("dependent").Size(), json.Get("independent").Size());
    return json.Get("dependent").Size();
  }

  std::shared_ptr<world::AiSystem> ai;
};

TEST_F(AiEndToEndTest, AgentsEvolveEatAndSurviveAReload) {
  {
    // Regions held here would outlive the world and miss its save.
    const auto food = valley->GetSystem<world::AgentFoodSystem>("AgentFoodSystem");
    ASSERT_TRUE(food && ai && terrain);
    const world::RegionSet all = All();
    terrain->AcquireRegions(all);
    food->Generate({});
    terrain->ReleaseRegions(all);
  }
  ASSERT_EQ(SphereCount(), 48u);

  for (int frame = 0; frame < 600; ++frame) valley->Update(kFrame);
  Drain();
  EXPECT_EQ(SphereCount(), 48u);
  const std::map<uint32_t, std::string> before = AiRecords();
  ASSERT_GE(before.size(), 20u);
  EXPECT_EQ(ai->GetState().population.points.size(), 10u);
  std::ostringstream hallOfFame;
  ai->GetState().Write(hallOfFame);
  EXPECT_EQ(hallOfFame.str().size(), 304u) << "one network in the hall of fame";

  // The oldest allowed age: it must go at the next AI update after the reload.
  const uint32_t old = before.begin()->first;
  auto agent = Get<world::Agent>(old);
  agent.age = 20.0;
  Set(old, agent);

  ai.reset();
  terrain.reset();
  valley.reset();
  const auto statistics = Saves() / "Valley" / "System" / "AiSystem";
  EXPECT_EQ(Points(statistics / "population.json"), 10u);
  // The first step met no agents yet; the nine after it did.
  EXPECT_EQ(Points(statistics / "fitness.json"), 9u);

  Open();
  const std::map<uint32_t, std::string> reloaded = AiRecords();
  EXPECT_EQ(reloaded.size(), before.size());
  EXPECT_TRUE(reloaded == before) << "the AI records changed over the reload";
  // The hall of fame comes back from the global store; the series start empty.
  std::ostringstream reloadedHall;
  ai->GetState().Write(reloadedHall);
  EXPECT_EQ(reloadedHall.str(), hallOfFame.str());
  EXPECT_TRUE(ai->GetState().population.points.empty());
  ai->UpdateRegions(kFrame, All());
  Drain();
  const std::map<uint32_t, std::string> after = AiRecords();
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_FALSE(after.contains(old));
  EXPECT_EQ(SphereCount(), 48u);
}

}  // namespace
