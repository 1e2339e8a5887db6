// Eaten food comes up again in the region it was eaten in, so each region
// keeps its stock and the food stays where the agents are.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/world/agents/ai_world_support.h"
#include "world/agents/agent_food_system.h"

namespace {

class AgentFoodRegionTest : public ai_test::AiWorldTest {
 protected:
  void SetUp() override {
    WriteSystemConfig("AgentFoodSystem", "{}");
    MakeFlatWorld(128, 32, 4.0f);
    feeder = std::make_shared<world::AgentFoodSystem>("AgentFoodSystem", valley.get());
    eater = AddAgent({40, 4, 40}, ai_test::ConstantNet(0, 0, 0));
  }

  // The eater eats `sphere`; the deletion and the replacement run.
  void Eat(uint32_t sphere) {
    auto interaction = Get<world::Interaction>(eater);
    interaction.target = sphere;
    interaction.elapsed = 0.1f;
    Set(eater, interaction);
    feeder->UpdateRegions(0.1, All());
    RunDeferred();
    RunDeferred();
  }

  // The food spheres' positions, by id.
  std::map<uint32_t, std::pair<float, float>> Spheres() {
    const auto& types = manager->typeTable;
    const uint64_t mask = types.Bit<world::Position>() | types.Bit<world::Collision>() | types.Bit<world::Model>();
    world::EntityQuery<world::Position> view(mask, All());
    manager->CollectView(view, mask, true);
    std::map<uint32_t, std::pair<float, float>> at;
    for (auto& sphere : view) {
      const world::Position& where = sphere.Get<world::Position>();
      at[where.id] = {where.position.x, where.position.z};
    }
    return at;
  }

  std::shared_ptr<world::AgentFoodSystem> feeder;
  uint32_t eater = 0;
};

TEST_F(AgentFoodRegionTest, EatenFoodComesUpAgainInItsRegion) {
  // One sphere in each of two regions of the 4 x 4 grid, eaten over and
  // over: the one in the corner region and the one in region (2, 1).
  struct Case {
    float x, z;
    int i, j;
  };
  for (const Case c : {Case{1, 1, 0, 0}, Case{70, 40, 2, 1}}) {
    uint32_t sphere = AddSphere({c.x, 4.5f, c.z});
    for (int meal = 0; meal < 40; ++meal) {
      Eat(sphere);
      const auto at = Spheres();
      ASSERT_EQ(at.size(), 1u) << "meal " << meal;
      const auto [x, z] = at.begin()->second;
      EXPECT_TRUE(x >= 32 * c.i && x < 32 * (c.i + 1) && z >= 32 * c.j && z < 32 * (c.j + 1))
          << "meal " << meal << ": the new sphere lies at " << x << ", " << z << ", outside region " << c.i << ","
          << c.j;
      sphere = at.begin()->first;
    }
    manager->SetComponentMask(sphere, 0);
  }
  EXPECT_EQ(Get<world::AI>(eater).foodEaten, 80.0);
}

}  // namespace
