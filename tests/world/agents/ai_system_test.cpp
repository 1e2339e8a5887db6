#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "tests/world/agents/ai_world_support.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/agents/ai_system.h"

namespace {

using ai_test::ConstantNet;
using ai_test::float3;
using world::AiSystem;

TEST(AiControl, OutputsBecomeInputsTurnAndSpeed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> outputs;
    uint32_t inputs;
    float turn, speed;
  };
  const std::vector<Case> cases{
      {{0.7, 0.0, 1.0}, 0x8001, 4.0f, 3.0f},
      {{-1.0, 2.0, 2.0}, 0x1, 0.0f, 1.0f},
      {{0.0, 0.25, 0.75}, 0x1, 2.0f, 3.0f},
      {{nan, nan, nan}, 0x8001, 0.0f, 5.0f},
      {{1.0, 0.5}, 0x8001, -2.0f, 4.0f},  // b stays 1
      {{}, 0x1, 0.0f, 5.0f},
  };
  for (const Case& c : cases) {
    world::Agent agent(AiSystem::kAllowedInputs);
    agent.inputs = 0xFFFF;
    agent.lookDelta = {9.0f, 3.0f};
    AiSystem::ApplyOutputs(agent, c.outputs);
    EXPECT_EQ(agent.inputs, c.inputs) << c.outputs.size();
    EXPECT_FLOAT_EQ(agent.lookDelta.x, c.turn) << c.outputs.size();
    EXPECT_EQ(agent.lookDelta.y, 0.0f);
    EXPECT_FLOAT_EQ(agent.speed, c.speed) << c.outputs.size();
  }
}

class AiSystemTest : public ai_test::AiWorldTest {
 protected:
  void SetUp() override {
    MakeFlatWorld(128, 32, 4.0f);
    ai = std::make_shared<AiSystem>("AiSystem", valley.get());
    valley->AddWorldSystem("AiSystem", ai);
  }

  std::array<double, 2> SenseFrom(float3 at, float3 forward, int32_t sphereId) {
    world::Position self(at, {0, 0, 0, 1}, {1, 1, 1});
    const auto& types = manager->typeTable;
    AiSystem::SensingQuery spheres(types.Bit<world::Position>() | types.Bit<world::Model>() |
                                       types.Bit<world::Collision>(),
                                   All());
    manager->CollectView(spheres, 0, false);
    return AiSystem::Sense(spheres, sphereId, self, {forward.x, forward.z}, {forward.z, -forward.x});
  }

  std::shared_ptr<AiSystem> ai;
};

TEST_F(AiSystemTest, SensesTheBearingAndDistanceOfTheNearestSphere) {
  const int sphere = ai_test::LoadAgentAssets().sphere;
  struct Case {
    float3 at;
    double angle;
  };
  // The agent at (64, 64) looks along +z; right2 is then +x.
  for (const Case& c : {Case{{64, 4, 68}, 0.0}, Case{{68, 4, 64}, 0.5}, Case{{60, 4, 64}, -0.5},
                        Case{{64, 4, 60}, 1.0}}) {
    const uint32_t id = AddSphere(c.at);
    const auto inputs = SenseFrom({64, 4, 64}, {0, 0, 1}, sphere);
    EXPECT_NEAR(inputs[0], c.angle, 1e-6) << c.at.x << "," << c.at.z;
    EXPECT_DOUBLE_EQ(inputs[1], 0.25);
    manager->SetComponentMask(id, 0);
  }
}

TEST_F(AiSystemTest, OnlyGameSpheresAreSensedAndTheNearestWins) {
  const int sphere = ai_test::LoadAgentAssets().sphere;
  AddSphere({64, 4, 56});                            // 8 behind
  AddSphere({66, 4, 64}, AssetManager::kWorldSource);  // nearer, but a world asset
  AddAgent({63, 4, 64}, ConstantNet(0, 0, 0));       // a collider of another model
  const auto inputs = SenseFrom({64, 4, 64}, {0, 0, 1}, sphere);
  EXPECT_NEAR(inputs[0], 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(inputs[1], 0.125);

  const auto none = SenseFrom({64, 4, 64}, {0, 0, 1}, -1);
  EXPECT_EQ(none[0], 0.0);
  EXPECT_EQ(none[1], 1.0 / DBL_MAX);
}

TEST_F(AiSystemTest, UpdateDrivesTheAgentFromItsNetwork) {
  const uint32_t first = AddAgent({10, 4, 10}, ConstantNet(0.7, 0.0, 1.0));
  const uint32_t second = AddAgent({100, 4, 100}, ConstantNet(-1.0, 2.0, 2.0));
  ai->UpdateRegions(1.0 / 60, All());
  const world::Agent a = Get<world::Agent>(first);
  EXPECT_EQ(a.inputs, 0x8001u);
  EXPECT_FLOAT_EQ(a.lookDelta.x, 4.0f);
  EXPECT_FLOAT_EQ(a.speed, 3.0f);
  const world::Agent b = Get<world::Agent>(second);
  EXPECT_EQ(b.inputs, 0x1u);
  EXPECT_EQ(b.lookDelta.x, 0.0f);
  EXPECT_FLOAT_EQ(b.speed, 1.0f);
}

// The networks decide sixty times a simulated second whatever the update
// length: an agent that turns half of the way to the ball at each decision
// faces it alike after a tenth of a second in one update or in six.
TEST_F(AiSystemTest, AnAgentSteersTheSameAtAnyUpdateLength) {
  ai_test::LoadAgentAssets();
  auto bodies = std::make_shared<world::AgentSystem>("AgentSystem", valley.get());
  valley->AddWorldSystem("AgentSystem", bodies);
  // Output 1 less output 2 is 2c x bearing, a turn of 8c x bearing towards
  // the ball: c = pi / 16 turns half of the way.
  const double c = 3.14159265358979 / 16;
  auto net = std::make_shared<NeuralNet>(2, 3);
  net->AddEdge(0, 2, NeuralNetEdge(0.0, 1.0));
  net->AddEdge(0, 3, NeuralNetEdge(c, 0.5));
  net->AddEdge(0, 4, NeuralNetEdge(-c, 0.5));
  AddSphere({74, 4, 64});  // to the right, a quarter turn away
  struct Case {
    double elapsed;
    int updates;
  };
  std::vector<float3> facing;
  for (const Case run : {Case{1.0 / 60, 6}, Case{0.1, 1}, Case{0.05, 2}}) {
    const uint32_t id = AddAgent({64, 4, 64}, net);
    for (int update = 0; update < run.updates; ++update) {
      ai->UpdateRegions(run.elapsed, All());
      bodies->UpdateRegions(run.elapsed, All());
    }
    facing.push_back(Get<world::Agent>(id).forward);
    manager->SetComponentMask(id, 0);
  }
  // Six halvings of the quarter turn: 1/64 of it left.
  const double left = std::atan2(1.0, 0.0) - std::atan2(facing[0].x, facing[0].z);
  EXPECT_NEAR(left, std::atan2(1.0, 0.0) / 64, 1e-4);
  for (size_t k = 1; k < facing.size(); ++k) {
    EXPECT_NEAR(facing[k].x, facing[0].x, 1e-4) << k;
    EXPECT_NEAR(facing[k].z, facing[0].z, 1e-4) << k;
  }
}

TEST_F(AiSystemTest, AgentsOfAgeTwentyAreRemoved) {
  const uint32_t old = AddAgent({10, 4, 10}, ConstantNet(0, 0, 0), 20.0);
  const uint32_t young = AddAgent({12, 4, 10}, ConstantNet(0, 0, 0), 19.999);
  ai->UpdateRegions(0.1, All());
  EXPECT_TRUE(Exists(old));  // removal waits for the deferred tasks
  RunDeferred();
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(Exists(young));
  EXPECT_EQ(CountWith<world::Position>(AgentMask()), 1u);
}

TEST_F(AiSystemTest, EveryEvolutionPeriodSpawnsAndReports) {
  std::vector<std::pair<std::string, std::string>> reports;
  EventBus::AddListener<std::string, std::string>(
      event_id::DiagnosticValue, [&reports](std::string name, std::string value) { reports.emplace_back(name, value); },
      EventBus::worldGeneration.load(), false);
  auto net = ai_test::FullyJoinedNet();
  AddAgent({10, 4, 10}, net, 3.25);

  for (int update = 1; update < 60; ++update) ai->UpdateRegions(1.0 / 60, All());
  EXPECT_EQ(ai->updateCount, 59);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(manager->deferredTasks.Size() == 0);

  ai->UpdateRegions(1.0 / 60, All());
  EXPECT_EQ(ai->updateCount, 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], std::make_pair(std::string("Most Fit"), std::string("Edges = 6, Fitness = 3.250000")));
  EXPECT_EQ(reports[1], std::make_pair(std::string("Population"), std::string("20")));
  ASSERT_EQ(ai->GetState().best.size(), 1u);
  EXPECT_EQ(ai->GetState().best[0].first, net);
  ASSERT_EQ(ai->GetState().fitness.points.size(), 1u);
  EXPECT_EQ(ai->GetState().fitness.points[0].dependent.value, 3.25);
  ASSERT_EQ(ai->GetState().population.points.size(), 1u);
  EXPECT_EQ(ai->GetState().population.points[0].dependent.value, 20);
  EXPECT_FLOAT_EQ(AiSystem::MutationProbability(), 1.0f / 6);

  // Every network but the agent's own got a body one unit above the ground.
  RunDeferred();
  const auto& types = manager->typeTable;
  world::EntityQuery<world::Position, world::AI> agents(types.Bit<world::Position>() | types.Bit<world::AI>(), All());
  manager->CollectView(agents, 0, false);
  ASSERT_EQ(agents.Count(), 20u);
  for (auto& agent : agents) {
    const float3 at = agent.Get<world::Position>().position;
    if (agent.Get<world::AI>().net == net) continue;
    EntityIdTableEntry* entry = nullptr;
    ASSERT_TRUE(manager->entityIds.Find(agent.Get<world::Position>().id, entry));
    EXPECT_EQ(entry->mask, 2667u);
    EXPECT_EQ(agent.Get<world::AI>().id, agent.Get<world::Position>().id);
    EXPECT_FLOAT_EQ(at.y, 5.0f);
    EXPECT_TRUE(at.x >= 0 && at.x <= 128 && at.z >= 0 && at.z <= 128);
    EXPECT_EQ(agent.Get<world::AI>().net->EdgeCount(), 6u);
  }
}

// The agents live in simulated seconds, so the evolution steps once a
// second of it at any update length, not once per sixty updates.
TEST_F(AiSystemTest, EvolutionStepsOnceASecondAtAnyUpdateLength) {
  struct Case {
    double elapsed;
    int updates;  // 30 simulated seconds
  };
  for (const Case c : {Case{1.0 / 60, 1800}, Case{0.1, 300}, Case{0.3, 100}, Case{0.5, 60}}) {
    ai->GetState().population.points.clear();
    ai->sinceEvolution = 0;
    for (int update = 0; update < c.updates; ++update) ai->UpdateRegions(c.elapsed, All());
    EXPECT_EQ(ai->GetState().population.points.size(), 30u) << c.elapsed << " s updates";
    // The agents they spawned would only slow the next case down.
    RunDeferred();
    world::EntityQuery<world::Position> agents(AgentMask(), All());
    manager->CollectView(agents, 0, false);
    std::vector<uint32_t> spawned;
    for (auto& agent : agents) spawned.push_back(agent.Get<world::Position>().id);
    for (const uint32_t id : spawned) manager->SetComponentMask(id, 0);
  }
  // A frame longer than the interval brings one step, not several.
  ai->GetState().population.points.clear();
  ai->UpdateRegions(3.5, All());
  ai->UpdateRegions(0.1, All());
  EXPECT_EQ(ai->GetState().population.points.size(), 1u);
}

// Agents set down together share an age. Among them the one made first
// leads the breeding and enters the hall of fame, wherever the walk over
// the regions meets it.
TEST_F(AiSystemTest, TiesOfAgeGoToTheAgentMadeFirst) {
  const auto madeFirst = ConstantNet(0.1, 0.2, 0.3);
  const auto madeSecond = ConstantNet(0.1, 0.2, 0.3);
  // The first lies in the region the walk comes to last.
  const uint32_t first = AddAgent({100, 4, 100}, madeFirst, 5.0);
  const uint32_t second = AddAgent({10, 4, 10}, madeSecond, 5.0);
  ASSERT_LT(first, second);
  ai->sinceEvolution = 1.0;
  ai->UpdateRegions(1.0 / 60, All());
  ASSERT_EQ(ai->GetState().best.size(), 1u);
  EXPECT_EQ(ai->GetState().best[0].first, madeFirst);
  EXPECT_DOUBLE_EQ(ai->GetState().best[0].second, 5.0);
}

TEST_F(AiSystemTest, EmptyUpdateSpawnsTwentyWithoutAFitnessPoint) {
  ai->sinceEvolution = 0.95;
  ai->UpdateRegions(0.1, All());
  EXPECT_TRUE(ai->GetState().fitness.points.empty());
  ASSERT_EQ(ai->GetState().population.points.size(), 1u);
  RunDeferred();
  EXPECT_EQ(CountWith<world::Position>(AgentMask()), 20u);
}

TEST_F(AiSystemTest, TeardownWritesTheStatistics) {
  ai->GetState().population.Add(JsonPrimitive<int>(20));
  ai->GetState().fitness.Add(JsonPrimitive<double>(0.5));
  valley.reset();  // the world's teardown raises event 11
  const auto folder = Saves() / "Valley" / "System" / "AiSystem";
  const std::string population = world_test::ReadBytes(folder / "population.json");
  EXPECT_EQ(population.rfind("{\"dependent\":[20],\"independent\":[", 0), 0u) << population;
  EXPECT_NE(population.find("\"name\":\"population\"}"), std::string::npos);
  const std::string fitness = world_test::ReadBytes(folder / "fitness.json");
  EXPECT_EQ(fitness.rfind("{\"dependent\":[0.5],", 0), 0u) << fitness;
}

TEST_F(AiSystemTest, UnwritableFolderIsReportedAsNotSaved) {
  const auto blocked = scratch.path / "blocked";
  world_test::WriteText(blocked, "a file where the folder should be");
  EXPECT_FALSE(AiSystem::SaveStatistics(ai->GetState(), AnchoredFolder(blocked)));
}

}  // namespace
