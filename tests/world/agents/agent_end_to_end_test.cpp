// Agents in a running World: every enabled system ticks in its own order,
// the deferred tasks run when their system's turn comes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "agent_test_support.h"
#include "world/agent.h"
#include "world/agent_input.h"
#include "world/interaction.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace {

using platform::math::float3;
using world::Agent;
using world::Collision;
using world::Interaction;
using world::Model;
using world::Movement;
using world::Position;

// The test runs 600 of these steps, ten seconds of world time.
constexpr double kFrame = 1.0 / 60;

// Sets up a world whose systems are driven by World::Update alone, deferred tasks included. The
// system configs and the height map are written before CreateSystems is called.
class AgentEndToEndTest : public terrain_test::TerrainTest {
 protected:
  void SetUp() override {
    const std::string ticking = "{\"enabled\": true, \"updatePeriod\": 1}";
    WriteSystemConfig("AgentSystem", "{\"enabled\": true, \"updatePeriod\": 1, \"carryCapacity\": 1}");
    for (const char* name : {"CollisionSystem", "MovementSystem", "DeferredTaskSystem"}) {
      WriteSystemConfig(name, ticking);
    }
    valley = MakeWorld(256, 64, "Valley");
    AssetManager::HeightMap map(256, 256);
    // The bounds are inclusive because 256 cells need 257 samples along each side.
    for (int x = 0; x <= 256; ++x) {
      for (int z = 0; z <= 256; ++z) map.samples[x][z].height = 1.0f;
    }
    ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", map));
    valley->CreateSystems();
    manager = valley->GetRegionManager();
    cube = collision_test::UnitCubeModel();
  }

  uint32_t AddAgent(float3 at, int32_t movementState, float energy) {
    Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    Movement movement({0, 0, 0}, {0, 0, 0});
    // Only a walker, state 0, gets a body that collides; a flyer is created with its collisions
    // off.
    Collision shape(cube, AssetManager::kGameSource, 1.0f, movementState == 0);
    Interaction interaction;
    Agent agent(0xFFFFF);
    agent.movementState = movementState;
    agent.forward = {0, 0, 1};
    agent.holdDistance = 3.0f;  // holds the item clear of its own body
    agent.energy = energy;
    return manager->CreateEntity(position, movement, shape, interaction, agent);
  }

  uint32_t AddBox(float3 at, bool moving) { return agent_test::AddItem(*manager, at, cube, moving); }

  // A missing entity fails the test but still yields a record, a dummy shared by the calls for
  // that type, so the remaining checks can run.
  template <typename T>
  T& Record(uint32_t id) {
    auto proxy = manager->GetProxy<T>(id);
    EXPECT_TRUE(proxy) << "entity " << id;
    static T none;
    return proxy ? proxy->template Get<T>() : none;
  }

  bool Known(uint32_t id) {
    EntityIdTableEntry* entry = nullptr;
    return manager->entityIds.Find(id, entry);
  }

  // Every entity's stored Position bytes, by id.
  static std::map<uint32_t, std::string> PositionBytes(RegionManager& regions) {
    // Keyed by id, so two worlds compare equal whatever order their regions list the entities in.
    // Comparing raw bytes demands an exact reload, without any tolerance.
    std::map<uint32_t, std::string> bytes;
    world::EntityQuery<Position> query(regions.typeTable.Bit<Position>(), regions.GetAllRegions());
    regions.CollectView(query, 0, false);
    for (auto& entity : query) {
      const Position& p = entity.Get<Position>();
      bytes[p.id] = std::string(reinterpret_cast<const char*>(&p), sizeof(Position));
    }
    return bytes;
  }

  std::unique_ptr<World> valley;
  RegionManager* manager = nullptr;
  int cube = 0;
};

TEST_F(AgentEndToEndTest, AgentsCarryDropFuseAndDieAndTheWorldReloadsAsItWasLeft) {
  const uint32_t carrier = AddAgent({100.5f, 1.5f, 100.5f}, 0, 100.0f);
  const uint32_t box = AddBox({100.5f, 1.5f, 110.5f}, true);
  const uint32_t welder = AddAgent({150.5f, 10, 150.5f}, 1, 100.0f);
  const uint32_t part = AddBox({150.5f, 1.5f, 160.5f}, true);
  // Where the welder holds the part: eye 1.7 up, half of 3 ahead.
  const uint32_t pillar = AddBox({150.5f, 11.7f + 0.8f, 152.0f}, false);
  // With 0.5 energy at 0.1 a second it dies near frame 300, after the drops at frame 200 and
  // before the measuring starts at frame 500.
  const uint32_t weak = AddAgent({200.5f, 1.5f, 200.5f}, 0, 0.5f);
  std::vector<int32_t> died;
  // The listener is bound to the current world generation and collects the ids of the dead, so an
  // unexpected second death would show up as well.
  EventBus::AddListener<int32_t>(
      event_id::AgentDied, [&died](int32_t who) { died.push_back(who); }, EventBus::worldGeneration.load(), false);
  const auto assets = valley->GetFolder() / "Assets";
  size_t modelsBeforeWeld = 0;

  // The largest deviations over the last 100 frames are kept, so a box that still bounces or
  // jitters fails even if its final frame looks right.
  float worstGap = 0, worstSpeed = 0;
  for (int frame = 0; frame < 600; ++frame) {
    switch (frame) {
      case 60:  // the action system's aim and clock, then the press
        // Both agents pick up in the same frame, so their deferred tasks share one queue.
        for (auto [agent, target] : {std::pair{carrier, box}, std::pair{welder, part}}) {
          Record<Interaction>(agent).target = target;
          Record<Interaction>(agent).elapsed = 0.5f;
          Record<Agent>(agent).inputs = world::PickUp;
        }
        break;
      case 61:
        Record<Agent>(carrier).inputs = 0;
        Record<Agent>(welder).inputs = 0;
        break;
      case 200:
        EXPECT_EQ(Record<Agent>(carrier).heldItem, box);
        EXPECT_FALSE(Record<Collision>(box).enabled) << "carried";
        // Counted before this frame's update, because the fusion writes its file during the drop.
        modelsBeforeWeld = agent_test::CountModelFiles(assets);
        Record<Agent>(carrier).inputs = world::Drop;
        Record<Agent>(welder).inputs = world::Drop;
        break;
      case 201:
        Record<Agent>(carrier).inputs = 0;
        Record<Agent>(welder).inputs = 0;
        break;
      default: break;
    }
    valley->Update(kFrame);
    // The box is dropped at frame 200 and so has 300 frames, five seconds, to fall and settle.
    if (frame < 500) continue;
    const Position& p = Record<Position>(box);
    // A resting cube has its centre at ground height 1 plus half its size, 1.5.
    worstGap = std::max(worstGap, std::fabs(p.position.y - 1.5f));
    worstSpeed = std::max(worstSpeed, platform::math::Length(Record<Movement>(box).velocity));
  }

  // Dropped in the air, the box fell and came to rest on the ground ahead.
  EXPECT_LE(worstGap, 0.01f);
  EXPECT_LE(worstSpeed, 0.2f);
  // The box was held half of 3 ahead of the carrier, 100.5 + 1.5 = 102, and fell straight down
  // from there.
  EXPECT_NEAR(Record<Position>(box).position.z, 102.0f, 0.05f);
  EXPECT_EQ(Record<Agent>(carrier).heldItem, 0u);

  // Dropped against the pillar, the part fused into it as one new world model.
  EXPECT_FALSE(Known(part));
  EXPECT_EQ(agent_test::CountModelFiles(assets), modelsBeforeWeld + 1);
  EXPECT_EQ(Record<Model>(pillar).assetSource, AssetManager::kWorldSource);
  // The pillar's shape and its look have to name the same new asset.
  EXPECT_EQ(Record<Collision>(pillar).modelId, Record<Model>(pillar).modelAssetId);

  // Walking drains 0.1 a second: the weak agent lasted about five seconds.
  EXPECT_EQ(died, std::vector<int32_t>{static_cast<int32_t>(weak)});
  EXPECT_FALSE(Known(weak));
  // Ten seconds at 0.1 a second take 1 from the starting 100; the limit leaves 0.1 of slack below
  // 99.
  EXPECT_GT(Record<Agent>(carrier).energy, 98.9f);
  EXPECT_GT(Record<Agent>(carrier).age, 9.9);

  const std::map<uint32_t, std::string> before = PositionBytes(*manager);
  // Six entities were created; the fused part and the dead agent are gone, which leaves four.
  EXPECT_EQ(before.size(), 4u) << "two agents, the box and the pillar: nothing of the part or the dead";
  // The first world is closed before the same save is opened again, so what is read comes from the
  // stored state and not from a world still running.
  valley.reset();
  World reopened(Saves(), "Valley", Template());
  reopened.ReadConfig();
  EXPECT_EQ(PositionBytes(*reopened.GetRegionManager()), before);
}

}  // namespace
