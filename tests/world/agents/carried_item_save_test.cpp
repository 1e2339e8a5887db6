#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "agent_test_support.h"
#include "world/model_component.h"

// An agent lifts an item (it loses its Movement) and lets it go (it gets
// Movement back) with the world closed and opened in between: the item is
// there after each opening, with the components it had.
namespace {

using agent_test::float3;
using world::Agent;
using world::Collision;
using world::Model;
using world::Movement;
using world::Position;

constexpr uint64_t kFree = 1 | 2 | 32 | 64;  // Position, Movement, Collision, Model
constexpr uint64_t kCarried = 1 | 32 | 64;

class CarriedItemSaveTest : public agent_test::AgentWorldTest {
 protected:
  static constexpr const char* kConfig = "{\"enabled\": true, \"updatePeriod\": 1, \"carryCapacity\": 1}";

  void SetUp() override { MakeAgentWorld(kConfig); }

  // The world is closed, which saves it, and opened again with new systems.
  void Reopen() {
    valley.reset();  // its teardown may still run the systems' queued tasks
    agents.reset();
    MakeAgentWorld(kConfig);
  }

  void Press(uint32_t agent, uint32_t inputs) {
    Edit(agent, [inputs](Agent& a) { a.inputs = inputs; });
    Update();
    RunDeferred();
    Edit(agent, [](Agent& a) { a.inputs = 0; });
  }
};

TEST_F(CarriedItemSaveTest, AnItemLiftedAndLetGoAcrossReopensKeepsItsComponents) {
  struct Case {
    const char* what;
    float carriedTo;  // the agent's x while it carries the item
  } cases[] = {{"in its region", 20}, {"carried into the next region", 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t agent = AddAgent({20, 50, 20}, 0xFFFFF, 1);
    const uint32_t item = agent_test::AddItem(*manager, {21, 50, 22}, collision_test::UnitCubeModel(), true);
    Aim(agent, item);
    Press(agent, world::PickUp);
    ASSERT_EQ(MaskOf(item), kCarried);
    manager->GetProxy<Position>(agent)->Get<Position>().position.x = c.carriedTo;
    Press(agent, 0);
    const float3 held = Get<Position>(item).position;
    const auto region = manager->GetRegionIdsAt(held);
    ASSERT_EQ(manager->GetEntityRegionIds(item), region);

    Reopen();
    ASSERT_TRUE(Known(item)) << "the lifted item is still there";
    EXPECT_EQ(MaskOf(item), kCarried);
    EXPECT_EQ(manager->GetEntityRegionIds(item), region);
    EXPECT_EQ(Get<Position>(item).position, held);
    EXPECT_EQ(Get<Collision>(item).enabled, 0);
    EXPECT_EQ(Get<Model>(item).modelAssetId, collision_test::UnitCubeModel());
    EXPECT_EQ(Get<Agent>(agent).heldItem, item);

    Press(agent, world::Drop);
    ASSERT_EQ(MaskOf(item), kFree) << "let go in the air, it falls";

    Reopen();
    ASSERT_TRUE(Known(item)) << "the item let go is still there";
    EXPECT_EQ(MaskOf(item), kFree);
    EXPECT_EQ(manager->GetEntityRegionIds(item), region);
    EXPECT_EQ(Get<Movement>(item).velocity, (float3{0, 0, 0}));
    EXPECT_EQ(Get<Collision>(item).enabled, 1);
    EXPECT_EQ(Get<Collision>(item).modelId, collision_test::UnitCubeModel());
    EXPECT_EQ(Get<Model>(item).modelAssetId, collision_test::UnitCubeModel());
    EXPECT_EQ(Get<Agent>(agent).heldItem, 0u);
    manager->SetComponentMask(agent, 0);
    manager->SetComponentMask(item, 0);
  }
}

}  // namespace
