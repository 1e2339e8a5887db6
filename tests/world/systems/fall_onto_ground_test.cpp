// Whatever the length of an update, a body that falls onto the terrain (a
// dropped tool, a player or another agent that starts walking high up,
// dirt) comes to rest on its surface where it fell, and no update leaves it
// under the surface on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "geometry/sphere.h"
#include "platform/gfx/null_device.h"
#include "tests/world/systems/fake_player_input.h"
#include "tests/world/systems/generated_world.h"
#include "tests/world/systems/play_assets.h"
#include "world/agent_input.h"
#include "world/agents/agent_system.h"
#include "world/deferred_tasks.h"
#include "world/interaction.h"
#include "world/player_component.h"
#include "world/systems/movement_system.h"

namespace {

using namespace world;
using generated_world::PlayerOnGeneratedGround;
using platform::math::float3;

// Deeper than this in the ground counts as under it: a body meets the
// ground pressed in by a hair, and is pushed out by the next collision step.
constexpr float kPressedIn = 0.02f;

// A game model that collides as one sphere of that radius about its origin.
int BallModel(const std::string& name, float radius) {
  if (const int earlier = terrain_test::FindGameAsset(name)) return earlier;
  auto cmf = std::make_shared<geometry::CMF>(name);
  auto shape = std::make_shared<geometry::CollisionModel>();
  shape->volumes.push_back(std::make_shared<geometry::Sphere>(float3{0, 0, 0}, radius, "ash"));
  cmf->SetCollisionModel(shape);
  return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
}

// How deep the deepest point of a box of `size` about the origin, placed by
// the matrix, lies under the ground, by the ground's height there.
template <typename Ground>
float BoxUnderGround(const platform::math::float4x4& placed, float3 size, Ground ground) {
  float deepest = -1e30f;
  for (int corner = 0; corner < 8; ++corner) {
    const float3 local{(corner & 1 ? 0.5f : -0.5f) * size.x, (corner & 2 ? 0.5f : -0.5f) * size.y,
                       (corner & 4 ? 0.5f : -0.5f) * size.z};
    const float3 p = platform::math::TransformPoint(local, placed);
    deepest = std::max(deepest, ground(p.x, p.z) - p.y);
  }
  return deepest;
}

// ---------------------------------------------------------------------------
// Bodies let fall onto a sloping plane, stepped by the collision and the
// movement systems in either order.

constexpr float kBase = 5.0f;
constexpr float kRiseX = 0.1f;
constexpr float kRiseZ = 0.05f;

float Slope(float x, float z) { return kBase + kRiseX * x + kRiseZ * z; }

// How far a point lies under the plane, measured square to it.
float UnderSlope(float3 p) { return (Slope(p.x, p.z) - p.y) / std::sqrt(1 + kRiseX * kRiseX + kRiseZ * kRiseZ); }

struct Shape {
  const char* what;
  float3 box;          // the size of a box, or
  float radius = 0;    // the radius of a ball
};

const Shape kShapes[] = {
    {"a tool", {0.06f, 0.08f, 0.9f}},
    {"a player or an agent", {0, 0, 0}, 0.5f},
    {"dirt", {0.3f, 0.3f, 0.3f}},
};

class FallOntoSlopeTest : public collision_test::CollisionWorldTest {
 protected:
  void SetUp() override {
    MakeWorldOver([](int x, int z) { return Slope(static_cast<float>(x), static_cast<float>(z)); });
    movement = std::make_unique<MovementSystem>("MovementSystem", valley.get());
  }

  struct Falling {
    const Shape* shape = nullptr;
    float height = 0;
    uint32_t id = 0;
    float3 from{0, 0, 0};
    float deepest = -1e30f;  // over every update
    int deepestAt = 0;
  };

  // A body let go from rest with its lowest point `height` over the plane,
  // turned a little about the vertical as a carried item is.
  Falling LetGo(const Shape& shape, float height, float x, float z) {
    const float half = shape.radius > 0 ? shape.radius : shape.box.y * 0.5f;
    const float3 at{x, Slope(x, z) + height + half, z};
    const int model = shape.radius > 0 ? BallModel("falling ball", shape.radius)
                                       : play_test::BoxModel(std::string("falling ") + shape.what, shape.box, "ash");
    Position position(at, {0, 0.2588190f, 0, 0.9659258f}, {1, 1, 1});
    Movement still({0, 0, 0}, {0, 0, 0});
    Collision body(model, AssetManager::kGameSource, 1.0f, true);
    return {&shape, height, manager->CreateEntity(position, still, body), at};
  }

  float UnderGround(const Falling& body) {
    const Position where = Get<Position>(body.id);
    if (body.shape->radius > 0) return UnderSlope(where.position) + body.shape->radius;
    return BoxUnderGround(where.GetWorldMatrix(), body.shape->box, Slope) /
           std::sqrt(1 + kRiseX * kRiseX + kRiseZ * kRiseZ);
  }

  void Step(double dt, bool collisionFirst) {
    if (collisionFirst) collision->UpdateRegions(dt, manager->GetAllRegions());
    movement->UpdateRegions(dt, manager->GetAllRegions());
    if (!collisionFirst) collision->UpdateRegions(dt, manager->GetAllRegions());
    RunDeferredTasks(manager->deferredTasks);
  }

  std::unique_ptr<MovementSystem> movement;
};

TEST_F(FallOntoSlopeTest, EveryBodyComesToRestOnTheGroundWhereItFellWhateverTheUpdate) {
  int row = 0;
  for (const double dt : {0.02, 0.2, 0.5}) {
    for (const bool collisionFirst : {true, false}) {
      SCOPED_TRACE(std::string("updates of ") + std::to_string(dt) + " s, " +
                   (collisionFirst ? "collision first" : "movement first"));
      // Each round's bodies apart from each other and from the earlier
      // rounds', which lie still.
      std::vector<Falling> bodies;
      int column = 0;
      for (const Shape& shape : kShapes) {
        for (const float height : {1.7f, 6.0f, 50.0f}) {
          bodies.push_back(LetGo(shape, height, 16.0f + 26.0f * static_cast<float>(column++),
                                 16.0f + 38.0f * static_cast<float>(row)));
        }
      }
      ++row;
      // The highest fall lasts a little over three seconds.
      const int updates = static_cast<int>(std::ceil(6.0 / dt));
      for (int update = 1; update <= updates; ++update) {
        Step(dt, collisionFirst);
        for (Falling& body : bodies) {
          const float depth = UnderGround(body);
          if (depth > body.deepest) {
            body.deepest = depth;
            body.deepestAt = update;
          }
        }
      }
      for (const Falling& body : bodies) {
        SCOPED_TRACE(std::string(body.shape->what) + " from " + std::to_string(body.height) + " up");
        EXPECT_LE(body.deepest, kPressedIn) << "under the ground after update " << body.deepestAt;
        const float3 at = Get<Position>(body.id).position;
        EXPECT_EQ(Get<Movement>(body.id).velocity, (float3{0, 0, 0})) << "not at rest at " << at.y;
        EXPECT_NEAR(UnderGround(body), 0.0f, kPressedIn) << "not lying on the ground";
        EXPECT_LT(std::hypot(at.x - body.from.x, at.z - body.from.z), 1.0f) << "came to rest away from where it fell";
      }
    }
  }
}

// A speed no update of the game reaches, as a damaged save may hold one:
// a move that meets the ground at the end of thousands of units in one
// update still ends, on the ground.
TEST_F(FallOntoSlopeTest, ABodyMovingThousandsOfUnitsInOneUpdateStillComesDownOnTheGround) {
  Falling body = LetGo(kShapes[0], 9990.0f, 40.0f, 40.0f);
  manager->GetProxy<Movement>(body.id)->Get<Movement>().velocity = {0, -20000.0f, 0};
  world_test::RunWithin(std::chrono::seconds(60), "the move of a fast body", [&] { Step(0.5, false); });
  EXPECT_LE(UnderGround(body), kPressedIn);
}

// ---------------------------------------------------------------------------
// The game's own systems in a new world: the player and another agent that
// start walking high up, a tool dropped while looking ahead, and a player
// saved under the ground.

constexpr int kDropKey = 0x51;  // Q
constexpr int kForwardKey = 0x57;  // W
constexpr int kBackKey = 0x53;  // S

class FallInAWorldTest : public PlayerOnGeneratedGround {
 protected:
  FallInAWorldTest() {
    WriteTemplate(R"({"width": 128, "regionWidth": 64, "loadRange": 192, "preSimulation": false})");
  }

  // The levelled ground round the spawn point, with nothing left on it.
  float BareSpawnSite(World& world, const std::vector<uint32_t>& kept) {
    RegionManager& regions = *world.GetRegionManager();
    for (uint32_t id : Having<Collision>(regions)) {
      const float3 at = regions.GetProxy<Position>(id)->Get<Position>().position;
      if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
      if (std::hypot(at.x - 28.0f, at.z - 28.0f) < 8.0f) regions.SetComponentMask(id, 0);
    }
    world.Update(0.02);
    return world.GetSystem<TerrainSystem>("TerrainSystem")->GetHeight(28.0f, 28.0f);
  }

  static void Walk(RegionManager& regions, uint32_t id) {
    regions.GetProxy<Agent>(id)->Get<Agent>().movementState = 0;
    regions.GetProxy<Collision>(id)->Get<Collision>().enabled = 1;
  }

  // An agent of the world's own on foot, driven by nothing.
  static uint32_t AddAgent(RegionManager& regions, float3 at) {
    const int sphere = terrain_test::FindGameAsset("sphere");
    Position where(at, {0, 0, 0, 1}, {1, 1, 1});
    Movement still({0, 0, 0}, {0, 0, 0});
    Interaction interaction;
    Collision body(sphere, AssetManager::kGameSource, 1.0f, true);
    Model look(sphere, AssetManager::kGameSource);
    Agent agent(kAllInputs);
    agent.forward = {0, 0, 1};
    agent.holdDistance = 1.0f;
    agent.speed = 10.0f;
    agent.energy = 1.0e9f;
    agent.maxEnergy = 1.0e9f;
    return regions.CreateEntity(where, still, interaction, body, look, agent);
  }

  // How near the way from `from` to `to` comes to `point`, seen from above.
  static float PassesBy(float3 from, float3 to, float3 point) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float length2 = dx * dx + dz * dz;
    const float t = length2 > 0 ? std::clamp(((point.x - from.x) * dx + (point.z - from.z) * dz) / length2, 0.0f, 1.0f)
                                : 0.0f;
    return std::hypot(from.x + t * dx - point.x, from.z + t * dz - point.z);
  }

  static float3 At(RegionManager& regions, uint32_t id) { return regions.GetProxy<Position>(id)->Get<Position>().position; }

  static constexpr uint32_t kAllInputs = 0xFFFFF;
};

TEST_F(FallInAWorldTest, APlayerAndAnAgentThatStartWalkingHighUpLandOnTheGround) {
  for (const double dt : {0.02, 0.2, 0.5}) {
    SCOPED_TRACE("updates of " + std::to_string(dt) + " s");
    World created(Saves(), "High " + std::to_string(static_cast<int>(dt * 100)), Template());
    created.Create(7, {});
    RegionManager& regions = *created.GetRegionManager();
    const uint32_t player = Having<Player>(regions).at(0);
    const uint32_t agent = AddAgent(regions, {25, 0, 28});
    const float ground = BareSpawnSite(created, {player, agent});
    // Flying 50 units up, the player presses F: it walks and collides. The
    // agent beside it walks from the same height.
    regions.GetProxy<Position>(player)->Get<Position>().position = {28, ground + 50.5f, 27};
    regions.GetProxy<Position>(agent)->Get<Position>().position = {25, ground + 50.5f, 28};
    Walk(regions, player);
    Walk(regions, agent);

    const int updates = static_cast<int>(std::ceil(6.0 / dt));
    for (int update = 1; update <= updates; ++update) {
      created.Update(dt);
      for (const uint32_t id : {player, agent}) {
        const float3 at = At(regions, id);
        // The test's sphere: radius 0.5 about the origin.
        ASSERT_GE(at.y - 0.5f - ground, -kPressedIn)
            << (id == player ? "the player" : "the agent") << " under the ground after update " << update << " at ("
            << at.x << ", " << at.y << ", " << at.z << ")";
      }
    }
    for (const uint32_t id : {player, agent}) {
      SCOPED_TRACE(id == player ? "the player" : "the agent");
      EXPECT_NEAR(At(regions, id).y - 0.5f, ground, kPressedIn) << "not standing on the ground";
      EXPECT_EQ(regions.GetProxy<Movement>(id)->Get<Movement>().velocity, (float3{0, 0, 0}));
    }
  }
}

TEST_F(FallInAWorldTest, AToolDroppedLookingAheadLiesOnTheGroundAndCanBeTakenAgain) {
  play_test::InstalledInput installed;
  play_test::FakePlayerInput& input = *installed.input;
  input.keyBindings = {{static_cast<int>(AgentInput::Drop), kDropKey},
                       {static_cast<int>(AgentInput::MoveForward), kForwardKey},
                       {static_cast<int>(AgentInput::MoveBackward), kBackKey}};
  for (const double dt : {0.25, 0.5}) {
    SCOPED_TRACE("updates of " + std::to_string(dt) + " s");
    const std::string name = "Dropped " + std::to_string(static_cast<int>(dt * 100));
    float3 restedAt{0, 0, 0};
    float ground = 0;
    uint32_t tool = 0;
    {
      World created(Saves(), name, Template());
      created.Create(7, {});
      RegionManager& regions = *created.GetRegionManager();
      const uint32_t player = Having<Player>(regions).at(0);
      tool = Pickaxes(regions).at(0);
      ground = BareSpawnSite(created, {player, tool});
      Walk(regions, player);
      for (int update = 0; update < 10; ++update) created.Update(dt);

      // In hand, looking level.
      const auto carrier = created.GetSystem<AgentSystem>("AgentSystem");
      ASSERT_TRUE(carrier);
      {
        Agent& agent = regions.GetProxy<Agent>(player)->Get<Agent>();
        agent.forward = {0, 0, 1};
        ASSERT_TRUE(carrier->TakeItem(agent, tool));
      }
      created.Update(dt);
      created.Update(dt);
      ASSERT_GT(At(regions, tool).y, ground + 2.0f) << "not carried at eye height";

      // Let go with a press of Q, held until the player's agent reads it.
      const auto underGround = [&] {
        const Position where = regions.GetProxy<Position>(tool)->Get<Position>();
        return BoxUnderGround(where.GetWorldMatrix(), {0.06f, 0.08f, 0.9f}, [ground](float, float) { return ground; });
      };
      play_test::FakePlayerInput::Press(input.keys, kDropKey);
      for (int update = 0; update < 4 && regions.GetProxy<Agent>(player)->Get<Agent>().heldItem != 0; ++update) {
        created.Update(dt);
      }
      input.keys = {};
      ASSERT_EQ(regions.GetProxy<Agent>(player)->Get<Agent>().heldItem, 0u) << "the press of Q was not read";
      for (int update = 1; update * dt <= 4.0; ++update) {
        created.Update(dt);
        ASSERT_TRUE(regions.GetProxy<Position>(tool)) << "the tool is gone";
        ASSERT_LE(underGround(), kPressedIn) << "the tool is under the ground after update " << update;
      }
      EXPECT_NEAR(underGround(), 0.0f, kPressedIn) << "not lying on the ground";
      EXPECT_EQ(regions.GetProxy<Movement>(tool)->Get<Movement>().velocity, (float3{0, 0, 0}));
      const float3 playerAt = At(regions, player);
      EXPECT_LT(std::hypot(At(regions, tool).x - playerAt.x, At(regions, tool).z - playerAt.z), 2.0f)
          << "not where it was let go";

      // The player walks over it and back: stepped on, it stays on the ground.
      const float3 lying = At(regions, tool);
      float nearest = 1e30f;
      float farthest = -1e30f;
      for (const int key : {kForwardKey, kBackKey}) {
        input.keys = {};
        play_test::FakePlayerInput::Press(input.keys, key);
        for (int update = 1; update * dt <= 2.0; ++update) {
          const float3 from = At(regions, player);
          created.Update(dt);
          const float3 walker = At(regions, player);
          nearest = std::min(nearest, PassesBy(from, walker, lying));
          farthest = std::max(farthest, walker.z - lying.z);
          ASSERT_LE(underGround(), kPressedIn) << "the tool is under the ground after update " << update
                                               << " of walking with the player at (" << At(regions, player).x
                                               << ", " << At(regions, player).y << ", " << At(regions, player).z
                                               << ")";
        }
      }
      input.keys = {};
      EXPECT_LT(nearest, 0.3f) << "the player never passed over the tool";
      EXPECT_GT(farthest, 1.0f) << "the player did not get past the tool";
      for (int update = 0; update < 8; ++update) created.Update(dt);
      EXPECT_NEAR(underGround(), 0.0f, kPressedIn) << "not lying on the ground after the player walked over it";
      restedAt = At(regions, tool);
      const Agent agent = regions.GetProxy<Agent>(player)->Get<Agent>();
      EXPECT_TRUE(carrier->CanPickUp(agent, tool));
    }
    // Closed and opened again, it still lies there and can be taken.
    World reopened(Saves(), name, Template());
    reopened.ReadConfig();
    reopened.CreateSystems();
    RegionManager& regions = *reopened.GetRegionManager();
    for (int update = 0; update < 10; ++update) reopened.Update(dt);
    ASSERT_TRUE(regions.GetProxy<Position>(tool));
    const float3 at = At(regions, tool);
    EXPECT_NEAR(at.x, restedAt.x, 0.05f);
    EXPECT_NEAR(at.z, restedAt.z, 0.05f);
    EXPECT_NEAR(at.y, restedAt.y, kPressedIn);
    const uint32_t player = Having<Player>(regions).at(0);
    const auto carrier = reopened.GetSystem<AgentSystem>("AgentSystem");
    EXPECT_TRUE(carrier->CanPickUp(regions.GetProxy<Agent>(player)->Get<Agent>(), tool));
  }
}

TEST_F(FallInAWorldTest, APlayerSavedUnderTheGroundStandsOnItWhenTheWorldIsLoaded) {
  for (const int state : {0, 1}) {
    SCOPED_TRACE(state == 0 ? "walking" : "flying");
    const std::string name = state == 0 ? "Fallen walking" : "Fallen flying";
    float ground = 0;
    {
      World created(Saves(), name, Template());
      created.Create(7, {});
      RegionManager& regions = *created.GetRegionManager();
      const uint32_t player = Having<Player>(regions).at(0);
      ground = BareSpawnSite(created, {player});
      // Saved while falling far under the world.
      regions.GetProxy<Agent>(player)->Get<Agent>().movementState = state;
      regions.GetProxy<Collision>(player)->Get<Collision>().enabled = state == 0;
      regions.GetProxy<Position>(player)->Get<Position>().position = {28, ground - 2300, 27};
      regions.GetProxy<Movement>(player)->Get<Movement>().velocity = {0, -60, 0};
    }
    const auto device = platform::gfx::CreateNullDevice();
    World loaded(Saves(), name, Template());
    ASSERT_TRUE(loaded.Load(device, device->GetImmediateContext()));
    RegionManager& regions = *loaded.GetRegionManager();
    const uint32_t player = Having<Player>(regions).at(0);
    EXPECT_NEAR(At(regions, player).y - 0.5f, ground, kPressedIn) << "not put back on the ground";
    EXPECT_EQ(regions.GetProxy<Movement>(player)->Get<Movement>().velocity, (float3{0, 0, 0}));
    EXPECT_EQ(regions.GetProxy<Agent>(player)->Get<Agent>().movementState, state);
    for (int update = 0; update < 20; ++update) loaded.Update(0.25);
    EXPECT_NEAR(At(regions, player).y - 0.5f, ground, kPressedIn) << "did not stay on the ground";
  }
}

}  // namespace
