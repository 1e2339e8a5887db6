/*
 * Drives picking up, carrying and dropping through the agent system, one update at a time. An
 * update decides and queues tasks, and the tests run those tasks separately with RunDeferred, so
 * they can check what happens at once and what happens later. A drop ends in one of several ways,
 * depending on what the item touches: it falls, stays put, fuses into the struck entity or remains
 * in the agent's hands. The last tests cover a failed save, an item without a model and an item
 * that vanishes between the two steps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent_test_support.h"
#include "core/durable_file.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "world/model_component.h"
#include "world/terrain_component.h"

namespace {

using agent_test::float3;
using world::Agent;
using world::Collision;
using world::Model;
using world::Movement;
using world::Position;

// A game model of two unit cubes side by side: mass 2.
int TwoCubeModel() {
  // The static makes the model once per process, so repeated calls share one asset id instead of
  // adding another pair each time.
  static const int id = [] {
    collision_test::UnitCubeModel();
    auto cmf = std::make_shared<geometry::CMF>("pair");
    auto shape = std::make_shared<geometry::CollisionModel>();
    // Hulls of half-width 0.5 centred at x 0 and x 1 meet at x 0.5 without overlapping, which
    // gives a volume of 2.
    shape->volumes.push_back(collision_test::CubeHull({0, 0, 0}, 0.5f));
    shape->volumes.push_back(collision_test::CubeHull({1, 0, 0}, 0.5f));
    cmf->SetCollisionModel(shape);
    return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
  }();
  return id;
}

class AgentCarryingTest : public agent_test::AgentWorldTest {
 protected:
  // The capacity equals the mass of one unit cube: a single cube is just light enough and the
  // two-cube model is not.
  void SetUp() override { MakeAgentWorld("{\"enabled\": true, \"updatePeriod\": 1, \"carryCapacity\": 1}"); }

  uint32_t AddItem(float3 at, int model, bool moving = true) { return agent_test::AddItem(*manager, at, model, moving); }

  // A flying agent at `at` that has picked up `item` and placed it once.
  void PickUpAndPlace(uint32_t agent, uint32_t item) {
    // The update only records the held item and queues the tasks; RunDeferred then strips the item
    // and places it. The input is cleared last because it stays set until edited, and the next
    // update would see it again.
    Aim(agent, item);
    Edit(agent, [](Agent& a) { a.inputs = world::PickUp; });
    Update();
    RunDeferred();
    Edit(agent, [](Agent& a) { a.inputs = 0; });
  }

  // Call it right before Drop: another update with its deferred tasks would put the carried item
  // back in front of the eyes.
  void MoveItem(uint32_t item, float3 to) { manager->GetProxy<Position>(item)->Get<Position>().position = to; }

  // Leaves the deferred tasks queued, so a test can look at the state between the release and its
  // completion.
  void Drop(uint32_t agent) {
    Edit(agent, [](Agent& a) { a.inputs = world::Drop; });
    Update();
  }

  template <typename T>
  bool Has(uint32_t id) {
    return (MaskOf(id) & manager->typeTable.Bit<T>()) != 0;
  }
};

TEST_F(AgentCarryingTest, OnlyAnAimedAtItemWithinTheCapacityIsLifted) {
  struct Case {
    const char* what;
    int model;
    uint32_t inputs;
    float elapsed;
    bool lifted;
  } cases[] = {
      {"mass equal to the capacity", collision_test::UnitCubeModel(), world::PickUp, 0.5f, true},
      {"too heavy", TwoCubeModel(), world::PickUp, 0.5f, false},
      {"no time on the target yet", collision_test::UnitCubeModel(), world::PickUp, 0, false},
      {"use wins over pick up", collision_test::UnitCubeModel(), world::PickUp | world::Interact, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t agent = AddAgent({20, 50, 20}, 0xFFFFF, 1);
    const uint32_t item = AddItem({21, 50, 22}, c.model);
    Aim(agent, item);
    // Written after Aim, so that the case's own time on the target is what the update reads.
    manager->GetProxy<world::Interaction>(agent)->Get<world::Interaction>().elapsed = c.elapsed;
    Edit(agent, [&c](Agent& a) { a.inputs = c.inputs; });
    Update();
    EXPECT_EQ(Get<Agent>(agent).heldItem, c.lifted ? item : 0u);
    const std::vector<std::string> expected =
        c.lifted ? std::vector<std::string>{"Agent_Aquire", "AgentSystem UpdateHeldItemPosition"}
                 : std::vector<std::string>{};
    EXPECT_EQ(QueuedTaskNames(), expected) << "the placement of the pick-up's update follows the acquisition";
    // An empty component mask removes the entity, so the next case starts without this agent and
    // item at the same spots.
    manager->SetComponentMask(agent, 0);
    manager->SetComponentMask(item, 0);
  }
}

TEST_F(AgentCarryingTest, ACarriedItemLosesItsMovementAndCollisionsAndHangsInFrontOfTheEyes) {
  const uint32_t agent = AddAgent({20, 50, 20}, 0xFFFFF, 1);
  const uint32_t item = AddItem({21, 50, 22}, collision_test::UnitCubeModel());
  const uint32_t other = AddItem({25, 50, 22}, collision_test::UnitCubeModel());
  PickUpAndPlace(agent, item);
  EXPECT_FALSE(Has<Movement>(item));
  EXPECT_EQ(Get<Collision>(item).enabled, 0);
  const Position placed = Get<Position>(item);
  EXPECT_NEAR(placed.position.x, 20, 1e-5f);
  // The eye is 1.7 above the agent's origin, 50 + 1.7 = 51.7, and half of a hold distance of 1.5
  // gives 20 + 0.75 = 20.75.
  EXPECT_NEAR(placed.position.y, 51.7f, 1e-5f);
  EXPECT_NEAR(placed.position.z, 20.75f, 1e-5f) << "half the hold distance ahead";

  // One item at a time.
  Aim(agent, other);
  // The agent now aims at a second item while its hands are full. The quaternion is a quarter turn
  // about y, since sin 45° = cos 45° = 0.7071.
  Edit(agent, [](Agent& a) {
    a.inputs = world::PickUp;
    a.heldOrientation = {0, 0.70710677f, 0, 0.70710677f};
  });
  Update();
  EXPECT_EQ(Get<Agent>(agent).heldItem, item);
  RunDeferred();
  // The second item keeps its Movement, which shows that no acquisition ran for it.
  EXPECT_TRUE(Has<Movement>(other));
  EXPECT_NEAR(Get<Position>(item).rotation.y, 0.70710677f, 1e-6f) << "turned by the held orientation";

  // Carried out of its region and across into the next.
  Edit(agent, [](Agent& a) { a.inputs = 0; });
  manager->GetProxy<Position>(agent)->Get<Position>().position = {70, 50, 20};
  Update();
  RunDeferred();
  // The region lookup uses the placed position, with the same offsets of 1.7 up and 0.75 ahead
  // from the carrier's new place. Region membership has to follow a carried item even though it
  // has no Movement.
  EXPECT_EQ(manager->GetEntityRegionIds(item), manager->GetRegionIdsAt({70, 51.7f, 20.75f}));
}

TEST_F(AgentCarryingTest, DroppedInTheAirOrTouchingOnlyItsCarrierAnItemFalls) {
  // In the second case the item overlaps a carrier whose own collisions are on. That contact must
  // not count as a landing, or an agent could fuse an item to itself.
  struct Case {
    const char* what;
    int32_t carrierState;  // a walking carrier collides
    float3 at;
  } cases[] = {
      {"in the air", 1, {30, 50, 30}},
      {"touching its carrier", 0, {30, 50.8f, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t agent = AddAgent({30, 50, 30}, 0xFFFFF, c.carrierState);
    const uint32_t item = AddItem({31, 50, 32}, collision_test::UnitCubeModel());
    PickUpAndPlace(agent, item);
    MoveItem(item, c.at);
    Drop(agent);
    EXPECT_EQ(Get<Agent>(agent).heldItem, 0u);
    EXPECT_FALSE(Has<Movement>(item)) << "deferred";
    RunDeferred();
    ASSERT_TRUE(Has<Movement>(item));
    // The item starts from rest: its Movement is added anew and carries no speed over from before
    // the pick-up.
    EXPECT_EQ(Get<Movement>(item).velocity, (float3{0, 0, 0}));
    EXPECT_EQ(Get<Collision>(item).enabled, 1);
    manager->SetComponentMask(agent, 0);
    manager->SetComponentMask(item, 0);
  }
}

TEST_F(AgentCarryingTest, DroppedAgainstTheTerrainAnItemStaysWhereItWasReleased) {
  Position origin({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
  world::Terrain ground;
  ASSERT_NE(manager->CreateEntity(origin, ground), 0u);
  const uint32_t agent = AddAgent({40, 0, 40}, 0xFFFFF, 1);
  const uint32_t item = AddItem({41, 50, 42}, collision_test::UnitCubeModel());
  PickUpAndPlace(agent, item);
  // The cube's underside is at 1.4 - 0.5 = 0.9, which is 0.1 below the ground at height 1, so it
  // touches the terrain on release.
  MoveItem(item, {40, 1.4f, 40});
  Drop(agent);
  EXPECT_EQ(Get<Collision>(item).enabled, 1) << "at once";
  RunDeferred();
  // Without Movement the item cannot fall, so it keeps the height at which it was let go.
  EXPECT_FALSE(Has<Movement>(item));
  EXPECT_NEAR(Get<Position>(item).position.y, 1.4f, 1e-6f);
}

TEST_F(AgentCarryingTest, DroppedOntoAnEntityAnItemFusesIntoANewWorldModel) {
  const uint32_t agent = AddAgent({50, 50, 50}, 0xFFFFF, 1);
  const uint32_t item = AddItem({51, 50, 52}, collision_test::UnitCubeModel());
  const uint32_t struck = AddItem({60, 20, 60}, collision_test::UnitCubeModel(), false);
  PickUpAndPlace(agent, item);
  // The centres are 0.8 apart and each cube reaches 0.5, so the two overlap by 0.2.
  MoveItem(item, {60, 20.8f, 60});
  const auto assets = valley->GetFolder() / "Assets";
  const size_t before = agent_test::CountModelFiles(assets);
  Drop(agent);
  // The fusion itself, including the saved file, is finished within the update; only the removal
  // of the item waits for the deferred tasks.
  EXPECT_EQ(agent_test::CountModelFiles(assets), before + 1);
  const Model look = Get<Model>(struck);
  const Collision shape = Get<Collision>(struck);
  EXPECT_EQ(look.assetSource, AssetManager::kWorldSource);
  EXPECT_EQ(shape.assetSource, AssetManager::kWorldSource);
  // Drawing and colliding have to refer to the same fused asset, or the entity would look
  // different from what it collides as.
  EXPECT_EQ(shape.modelId, look.modelAssetId);
  const auto fused = AssetManager::Instance()->GetModelById(look.modelAssetId, AssetManager::kWorldSource);
  ASSERT_TRUE(fused && fused->GetCollisionModel());
  EXPECT_EQ(fused->GetCollisionModel()->volumes.size(), 2u);
  // The item sits 0.8 above the struck entity's origin, in its own frame.
  const auto bounds = fused->GetCollisionModel()->GetBounds();
  // The top is the item's, 0.8 + 0.5 = 1.3; the bottom is still that of the struck cube, -0.5.
  EXPECT_NEAR(bounds.Max().y, 1.3f, 1e-4f);
  EXPECT_NEAR(bounds.Min().y, -0.5f, 1e-4f);
  EXPECT_TRUE(Known(item)) << "deleted by the deferred task";
  RunDeferred();
  EXPECT_FALSE(Known(item));
  EXPECT_TRUE(Known(struck));
}

// Let go where the player aims, an item that would fall falls from just
// over the aimed point; aimed at the side of another thing, from the first
// point back towards where it was held at which it touches nothing.
TEST_F(AgentCarryingTest, LetGoAtAnAimedPointAnItemFallsFromJustOverItOrFromTheFirstClearPointBefore) {
  // A resting cube whose near face stands at z 33.5, on the ground (height 1).
  const uint32_t wall = AddItem({30, 1.5f, 34}, collision_test::UnitCubeModel(), false);
  struct Case {
    const char* what;
    float3 aimed;
  } cases[] = {
      {"on the open ground", {28, 1, 33}},
      {"at the side of the cube", {30, 1.5f, 33.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flying, the eye at (30, 3.2, 30): the cube is held at (30, 3.2, 30.75).
    const uint32_t agent = AddAgent({30, 1.5f, 30}, 0xFFFFF, 1);
    const uint32_t item = AddItem({31, 1.5f, 31}, collision_test::UnitCubeModel());
    PickUpAndPlace(agent, item);
    const float3 held = Get<Position>(item).position;
    {
      const auto carrier = manager->GetProxy<Agent>(agent);
      // Called directly with the aimed point, where the other tests drop through the input. The
      // braces end the proxy's life before the entity is read again and the tasks run.
      agents->DropItemAt(carrier->Get<Agent>(), c.aimed);
    }
    EXPECT_EQ(Get<Agent>(agent).heldItem, 0u);
    RunDeferred();
    ASSERT_TRUE(Has<Movement>(item)) << "it falls";
    EXPECT_EQ(Get<Collision>(item).enabled, 1);
    const float3 from = Get<Position>(item).position;
    // Hanging with its lowest point 0.05 over the aimed point.
    const float3 over = c.aimed + float3{0, 0.55f, 0};
    if (c.aimed.z < 33.5f) {
      EXPECT_NEAR(from.x, over.x, 1e-4f);
      EXPECT_NEAR(from.y, over.y, 1e-4f);
      EXPECT_NEAR(from.z, over.z, 1e-4f);
    } else {
      // On the way from there to where it was held, clear of the cube's face.
      const float share = (from.z - over.z) / (held.z - over.z);
      EXPECT_GT(share, 0.0f);
      EXPECT_LT(share, 1.0f) << "it fell from where it was held";
      // The same share has to fit the height too, which proves that the point lies on the straight
      // line between the two.
      EXPECT_NEAR(from.y, over.y + (held.y - over.y) * share, 1e-4f);
      EXPECT_LE(from.z + 0.5f, 33.5f) << "it hangs in the cube";
    }
    manager->SetComponentMask(agent, 0);
    manager->SetComponentMask(item, 0);
  }
  EXPECT_TRUE(Known(wall));
}

// The fused model is saved before its id is handed out; when that save
// fails (a full disk), the drop leaves the item loose beside the struck
// entity instead of ending the update.
TEST_F(AgentCarryingTest, AFusedModelThatCannotBeSavedLeavesTheItemLoose) {
  const uint32_t agent = AddAgent({90, 50, 90}, 0xFFFFF, 1);
  const uint32_t item = AddItem({91, 50, 92}, collision_test::UnitCubeModel());
  const uint32_t struck = AddItem({100, 20, 100}, collision_test::UnitCubeModel(), false);
  PickUpAndPlace(agent, item);
  MoveItem(item, {100, 20.8f, 100});
  const auto assets = valley->GetFolder() / "Assets";
  const size_t before = agent_test::CountModelFiles(assets);
  const Model look = Get<Model>(struck);
  // The hook is global, so the destructor takes it out again; left in place, it would fail the
  // file writes of later tests too.
  struct FailingFileWrites {
    FailingFileWrites() {
      SetFileFaultHook([](FileOperation, const std::filesystem::path&) { return FileFault{true, 0}; });
    }
    ~FailingFileWrites() { SetFileFaultHook(nullptr); }
  };
  {
    FailingFileWrites fullDisk;
    EXPECT_NO_THROW(Drop(agent));
  }
  EXPECT_EQ(Get<Agent>(agent).heldItem, 0u);
  EXPECT_EQ(agent_test::CountModelFiles(assets), before);
  // The struck entity must not point to a model that never reached the disk, so it keeps its old
  // id and source.
  EXPECT_EQ(Get<Model>(struck).modelAssetId, look.modelAssetId);
  EXPECT_EQ(Get<Model>(struck).assetSource, look.assetSource);
  RunDeferred();
  ASSERT_TRUE(Known(item)) << "the item was removed as if fused";
  EXPECT_TRUE(Has<Movement>(item));
  EXPECT_EQ(Get<Collision>(item).enabled, 1);
}

TEST_F(AgentCarryingTest, ADropOfAnItemWithoutAModelKeepsItCarried) {
  const uint32_t agent = AddAgent({70, 50, 70}, 0xFFFFF, 1);
  Position position({71, 50, 72}, {0, 0, 0, 1}, {1, 1, 1});
  Movement movement({0, 0, 0}, {0, 0, 0});
  Collision shape(collision_test::UnitCubeModel(), AssetManager::kGameSource, 1.0f, true);
  // The entity has a collision shape but no Model. It can still be picked up; only the drop is
  // refused, which shows as heldItem staying set.
  const uint32_t item = manager->CreateEntity(position, movement, shape);
  PickUpAndPlace(agent, item);
  Drop(agent);
  EXPECT_EQ(Get<Agent>(agent).heldItem, item);
}

TEST_F(AgentCarryingTest, TasksForAnItemThatVanishedChangeNothing) {
  const uint32_t agent = AddAgent({80, 50, 80}, 0xFFFFF, 1);
  const uint32_t item = AddItem({81, 50, 82}, collision_test::UnitCubeModel());
  Aim(agent, item);
  Edit(agent, [](Agent& a) { a.inputs = world::PickUp; });
  // RunDeferred is left out on purpose, so the acquisition and the placement are still queued when
  // the item disappears.
  Update();
  ASSERT_EQ(Get<Agent>(agent).heldItem, item);
  manager->SetComponentMask(item, 0);  // gone before the acquisition and placement run
  RunDeferred();
  // The queued tasks must not bring the entity back by giving components to an id that is gone.
  EXPECT_FALSE(Known(item));
  Edit(agent, [](Agent& a) { a.inputs = 0; });
  Update();
  EXPECT_EQ(Get<Agent>(agent).heldItem, 0u) << "forgotten at the next update";
  EXPECT_EQ(manager->deferredTasks.Size(), 0u) << "and no longer placed";
}

}  // namespace
