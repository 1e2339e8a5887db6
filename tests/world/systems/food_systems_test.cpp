/*
 * Checks two food systems in small flat worlds: one lets an agent eat the item it holds, judged by
 * the materials of the item's model, and the other feeds AI agents from the spheres they interact
 * with. Each test first calls Make, which writes the system's config, builds the world and then
 * the system, in that order. A test then calls UpdateRegions once and runs the deferred tasks
 * before it checks which entities are left, because removal and replacement are queued rather than
 * done during the update.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/world/agents/ai_world_support.h"
#include "world/agent_input.h"
#include "world/agents/agent_food_system.h"
#include "world/systems/food_system.h"
#include "world/systems/test_system.h"

namespace {

using ai_test::float3;

class FoodSystemTest : public ai_test::AiWorldTest {
 protected:
  // The config is written first and no load step follows the constructor: ReadsItsMaterials asks
  // for the materials straight after this call. The system gets a raw pointer to the world, so the
  // world has to be built before it.
  void Make(const std::string& foodConfig) {
    WriteSystemConfig("FoodSystem", foodConfig);
    MakeFlatWorld(128, 32, 4.0f);
    food = std::make_shared<world::FoodSystem>("FoodSystem", valley.get());
  }

  uint32_t AddItem(int model) {
    world::Position position({20, 4, 20}, {0, 0, 0, 1}, {1, 1, 1});
    world::Model shape(model, 0);
    return manager->CreateEntity(position, shape);
  }

  // An agent holding `item`, eating or not.
  uint32_t AddHolder(uint32_t item, bool eat, float energy = 0.25f) {
    world::Agent agent(0xFFFFF);
    agent.heldItem = item;
    // The agent that is not eating still sends an input, Interact, so a system that reacted to
    // just any input would fail the test.
    agent.inputs = eat ? world::AgentInput::Eat : world::AgentInput::Interact;
    agent.energy = energy;
    agent.maxEnergy = 1.0f;
    world::Position position({21, 4, 21}, {0, 0, 0, 1}, {1, 1, 1});
    return manager->CreateEntity(position, agent);
  }

  std::shared_ptr<world::FoodSystem> food;
};

TEST_F(FoodSystemTest, ReadsItsMaterials) {
  // "Fruit" is listed twice and comes back once, as the materials are kept in a set.
  Make(R"({"foodMaterials": ["Fruit", "Bread", "Fruit"]})");
  EXPECT_EQ(food->GetFoodMaterials(), (std::set<std::string>{"Bread", "Fruit"}));
}

TEST_F(FoodSystemTest, EatsHeldFoodOnlyWhileEating) {
  Make(R"({"foodMaterials": ["Fruit", "Bread"]})");
  const int apple = ai_test::CubeModel("apple", 0.2f, {"Fruit"});
  const int rock = ai_test::CubeModel("rock", 0.2f, {"Fruit", "Stone"});
  const int plain = ai_test::CubeModel("plain", 0.2f);
  struct Case {
    int model;
    bool eat;
    float energy;
    bool eaten;
  };
  // Eating sets the energy to maxEnergy and does not add to it: 0.25 rises to 1.0, and 3.0 falls
  // to 1.0. Every material of the model has to be on the list, so the rock's "Stone" rules it out
  // despite its "Fruit", while the plain cube, with no materials, passes.
  for (const Case& c : {Case{apple, true, 0.25f, true}, Case{apple, true, 3.0f, true}, Case{apple, false, 0.25f, false},
                        Case{rock, true, 0.25f, false}, Case{plain, true, 0.25f, true}}) {
    const uint32_t item = AddItem(c.model);
    const uint32_t eater = AddHolder(item, c.eat, c.energy);
    food->UpdateRegions(0.1, All());
    RunDeferred();
    const world::Agent after = Get<world::Agent>(eater);
    EXPECT_EQ(after.energy, c.eaten ? 1.0f : c.energy) << c.model << c.eat;
    EXPECT_EQ(after.heldItem, c.eaten ? 0u : item);
    EXPECT_EQ(Exists(item), !c.eaten);
    // Both masks are zeroed so that the next case's update does not meet this eater, which may
    // still be holding its item and eating.
    manager->SetComponentMask(eater, 0);
    manager->SetComponentMask(item, 0);
  }
}

TEST_F(FoodSystemTest, WithoutMaterialsOnlyBareModelsAreFood) {
  // With no configured materials the list is empty, so the apple's "Fruit" is enough to refuse it
  // and just the model without materials can be eaten.
  Make("{}");
  const uint32_t apple = AddItem(ai_test::CubeModel("apple", 0.2f, {"Fruit"}));
  const uint32_t plain = AddItem(ai_test::CubeModel("plain", 0.2f));
  const uint32_t first = AddHolder(apple, true);
  const uint32_t second = AddHolder(plain, true);
  // A held item of 0 means empty hands: eating then changes nothing, and the energy stays at the
  // 0.25 that AddHolder gives.
  const uint32_t empty = AddHolder(0, true);
  food->UpdateRegions(0.1, All());
  RunDeferred();
  EXPECT_EQ(Get<world::Agent>(first).heldItem, apple);
  EXPECT_EQ(Get<world::Agent>(second).heldItem, 0u);
  EXPECT_FALSE(Exists(plain));
  EXPECT_EQ(Get<world::Agent>(empty).energy, 0.25f);
}

class AgentFoodSystemTest : public ai_test::AiWorldTest {
 protected:
  void Make(const std::string& config, const std::string& name = "Valley") {
    WriteSystemConfig("AgentFoodSystem", config);
    MakeFlatWorld(128, 32, 4.0f, name);
    feeder = std::make_shared<world::AgentFoodSystem>("AgentFoodSystem", valley.get());
  }

  // An AI agent whose interaction has lasted a while on `target`.
  uint32_t AddEater(uint32_t target, float elapsed = 0.5f) {
    const uint32_t id = AddAgent({30, 4, 30}, ai_test::ConstantNet(0, 0, 0));
    // AddAgent makes the whole agent, so the interaction is read back, changed and stored again,
    // which keeps its other fields. The elapsed time decides whether the agent is fed: 0.5 is
    // enough in these tests, 0 is not.
    auto interaction = Get<world::Interaction>(id);
    interaction.target = target;
    interaction.elapsed = elapsed;
    Set(id, interaction);
    return id;
  }

  std::shared_ptr<world::AgentFoodSystem> feeder;
};

TEST_F(AgentFoodSystemTest, GenerationScattersSpheresPerRegion) {
  struct Case {
    std::string config;
    uint64_t spheres;
  };
  int made = 0;
  // The world is 128 wide with regions of 32, which makes 4 x 4 = 16 regions, and 3 foods in each
  // give 48 spheres. A negative count, a missing one and one that is not a number all give none.
  for (const Case& c : {Case{R"({"foodsPerRegion": 3})", 48}, Case{R"({"foodsPerRegion": -2})", 0},
                        Case{"{}", 0}, Case{R"({"foodsPerRegion": "many"})", 0}}) {
    Make(c.config, "Valley" + std::to_string(++made));
    // A new world's terrain answers from its whole-world map.
    auto map = std::make_unique<world::TerrainSystem::Samples>(128, 128);
    for (auto& column : map->samples) {
      for (auto& vertex : column) vertex.height = 4.0f;
    }
    terrain->SetWholeWorldMap(std::move(map));
    feeder->Generate({});
    EXPECT_EQ(SphereCount(), c.spheres) << c.config;
    const auto& types = manager->typeTable;
    world::EntityQuery<world::Position, world::Model> spheres(types.Bit<world::Position>() | types.Bit<world::Model>(),
                                                             All());
    manager->CollectView(spheres, 0, false);
    for (auto& sphere : spheres) {
      // Spheres are placed half a unit above the ground: 4.0 + 0.5.
      EXPECT_EQ(sphere.Get<world::Position>().position.y, 4.5f);
      EXPECT_EQ(sphere.Get<world::Model>().modelAssetId, ai_test::LoadAgentAssets().sphere);
    }
    // The feeder was built with a raw pointer to the world, so it is released before the world,
    // and all three go before the next case builds its own.
    feeder.reset();
    terrain.reset();
    valley.reset();
  }
}

TEST_F(AgentFoodSystemTest, EatenSpheresFeedAndAreReplacedOnce) {
  Make("{}");
  EXPECT_EQ(feeder->GetName(), "Test1");
  const uint32_t sphere = AddSphere({31, 4.5f, 31});
  const uint32_t other = AddSphere({90, 4.5f, 90});
  const uint32_t first = AddEater(sphere);
  // Two agents share one sphere: each gets the full unit of energy, from 1.0 to 2.0, and counts
  // one food eaten, yet the sphere may be deleted and replaced just once.
  const uint32_t second = AddEater(sphere);
  const uint32_t idle = AddEater(other, 0.0f);
  feeder->UpdateRegions(0.1, All());
  for (uint32_t eater : {first, second}) {
    EXPECT_EQ(Get<world::Agent>(eater).energy, 2.0f);
    EXPECT_EQ(Get<world::AI>(eater).foodEaten, 1.0);
  }
  EXPECT_EQ(Get<world::Agent>(idle).energy, 1.0f);

  RunDeferred();  // deletes once; the replacement is queued for the next run
  EXPECT_FALSE(Exists(sphere));
  // The sphere left here is `other`; the second run adds the one replacement and brings the count
  // to 2.
  EXPECT_EQ(SphereCount(), 1u);
  RunDeferred();
  EXPECT_EQ(SphereCount(), 2u);
  EXPECT_TRUE(Exists(other));
}

TEST_F(AgentFoodSystemTest, WorldAssetSpheresAreNotFood) {
  Make("{}");
  // Position and elapsed time match a sphere that does feed in the test above, so the asset source
  // alone makes the difference.
  const uint32_t foreign = AddSphere({31, 4.5f, 31}, AssetManager::kWorldSource);
  const uint32_t eater = AddEater(foreign);
  feeder->UpdateRegions(0.1, All());
  RunDeferred();
  EXPECT_EQ(Get<world::Agent>(eater).energy, 1.0f);
  EXPECT_TRUE(Exists(foreign));
}

}  // namespace
