#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "geometry/cmf.h"
#include "geometry/mesh.h"
#include "tests/world/agents/ai_world_support.h"
#include "tests/world/systems/play_assets.h"
#include "world/player_component.h"
#include "world/systems/action_system.h"
#include "world/terrain_component.h"

namespace {

using ai_test::float3;

class ActionSystemTest : public ai_test::AiWorldTest {
 protected:
  void Make(const std::function<float(int, int)>& height = [](int, int) { return 0.0f; }) {
    MakeWorldOver(128, 32, height);
    action = std::make_shared<world::ActionSystem>("ActionSystem", valley.get());
    valley->AddWorldSystem("ActionSystem", action);
  }

  // An agent whose eye is `eye` above its position, reaching `reach` along `forward`.
  uint32_t AddReacher(float3 at, float3 forward, float reach, float eye = 1.7f) {
    const uint32_t id = AddAgent(at, ai_test::ConstantNet(0, 0, 0), 0, platform::math::Normalize(forward));
    auto agent = Get<world::Agent>(id);
    agent.eyeOffset = {0, eye, 0};
    agent.holdDistance = reach;
    Set(id, agent);
    return id;
  }

  // The player: an agent with a Player, its eye `eye` over its position.
  uint32_t AddPlayer(float3 at, float3 forward, float eye) {
    world::Agent agent(0xFFFFF);
    agent.forward = platform::math::Normalize(forward);
    agent.eyeOffset = {0, eye, 0};
    agent.holdDistance = 1.5f;
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Interaction interaction;
    world::Player player;
    return manager->CreateEntity(position, interaction, agent, player);
  }

  // A crate drawn as a box `drawn` wide that collides as a cube `collides` wide.
  uint32_t AddDrawnCrate(float3 at, float drawn, float collides) {
    const std::string name = "drawn crate " + std::to_string(drawn) + " " + std::to_string(collides);
    int id = terrain_test::FindGameAsset(name);
    if (id == 0) {
      AssetManager::Instance()->AddMaterial(std::make_shared<geometry::Material>("playskin"));
      auto cmf = std::make_shared<geometry::CMF>(name);
      geometry::Mesh mesh;
      mesh.AddPart(play_test::BoxPart({drawn / 2, drawn / 2, drawn / 2}));
      cmf->AddMesh(mesh, cmf->AddLodGroup(1000));
      auto shape = std::make_shared<geometry::CollisionModel>();
      shape->volumes.push_back(collision_test::CubeHull({0, 0, 0}, collides / 2));
      cmf->SetCollisionModel(shape);
      id = AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
    }
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision collision(id, AssetManager::kGameSource, 1.0f, true);
    return manager->CreateEntity(position, collision);
  }

  uint32_t AddCrate(float3 at, float half) {
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision collision(ai_test::CubeModel("crate" + std::to_string(half), half), 0, 1.0f, true);
    return manager->CreateEntity(position, collision);
  }

  uint32_t AddTerrainEntity() {
    world::Position position({1, 0, 1}, {0, 0, 0, 1}, {1, 1, 1});
    world::Terrain marker;
    return manager->CreateEntity(position, marker);
  }

  world::Interaction Update(uint32_t agent, double elapsed = 0.25) {
    action->UpdateRegions(elapsed, All());
    return Get<world::Interaction>(agent);
  }

  void SetMode(uint32_t agent, uint32_t mode) {
    auto interaction = Get<world::Interaction>(agent);
    interaction.mode = mode;
    Set(agent, interaction);
  }

  std::shared_ptr<world::ActionSystem> action;
};

TEST_F(ActionSystemTest, NothingInReachClearsTheInteraction) {
  Make();
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, 1.0f);
  world::Interaction busy = Get<world::Interaction>(agent);
  busy.mode = 1;
  busy.target = 99;
  busy.elapsed = 3.0f;
  busy.progress = 0.5f;
  Set(agent, busy);
  const world::Interaction after = Update(agent);
  EXPECT_EQ(after.target, 0u);
  EXPECT_EQ(after.elapsed, 0.0f);
  EXPECT_EQ(after.progress, 0.0f);
  EXPECT_EQ(after.mode, 1u);
}

TEST_F(ActionSystemTest, CandidatesMustBeCloserThanTheSquaredLimit) {
  Make();
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, 10.0f);
  // A big crate across the reach, at squared horizontal distance 1 + 9.
  const uint32_t edge = AddCrate({65, 1.7f, 67}, 1.5f);
  EXPECT_EQ(Update(agent).target, 0u);
  manager->SetComponentMask(edge, 0);
  const uint32_t inside = AddCrate({64.0f + std::sqrt(0.99f), 1.7f, 67}, 1.5f);
  EXPECT_EQ(Update(agent).target, inside);
}

// Only the regions around the agent are searched: a target over a region
// border, or one its region has not yet handed on after a move, is found.
TEST_F(ActionSystemTest, TargetsInTheNextRegionAreFound) {
  Make();
  const uint32_t agent = AddReacher({63.5f, 0, 40}, {1, 0, 0}, 1.5f);
  const uint32_t over = AddCrate({64.6f, 1.7f, 40}, 0.2f);
  EXPECT_EQ(Update(agent).target, over);
  manager->SetComponentMask(over, 0);
  const uint32_t behind = AddCrate({60, 1.7f, 40}, 0.2f);
  {
    auto proxy = manager->GetProxy<world::Position>(behind);
    ASSERT_TRUE(proxy);
    proxy->Get<world::Position>().position = {64.6f, 1.7f, 40};
  }
  EXPECT_EQ(Update(agent).target, behind);
}

TEST_F(ActionSystemTest, TheHeldItemIsNeverTheTarget) {
  Make();
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, 2.0f);
  const uint32_t held = AddCrate({64, 1.7f, 64.6f}, 0.2f);
  auto body = Get<world::Agent>(agent);
  body.heldItem = held;
  Set(agent, body);
  EXPECT_EQ(Update(agent).target, 0u);
  const uint32_t ahead = AddCrate({64, 1.7f, 65.5f}, 0.2f);
  EXPECT_EQ(Update(agent).target, ahead);
}

TEST_F(ActionSystemTest, TheClockRunsWhileUsingATarget) {
  Make();
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, 2.0f);
  const uint32_t crate = AddCrate({64, 1.7f, 65.5f}, 0.2f);
  SetMode(agent, 1);
  for (float expected : {0.25f, 0.5f, 0.75f}) {
    const world::Interaction now = Update(agent, 0.25);
    EXPECT_EQ(now.target, crate);
    EXPECT_FLOAT_EQ(now.elapsed, expected);
    EXPECT_EQ(now.tool, 0u);
  }
  auto interaction = Get<world::Interaction>(agent);
  interaction.mode = 0;
  interaction.progress = 0.4f;
  Set(agent, interaction);
  const world::Interaction idle = Update(agent);
  EXPECT_EQ(idle.elapsed, 0.0f);
  EXPECT_EQ(idle.progress, 0.4f);
  EXPECT_EQ(idle.target, crate);
}

// The agent stands at (5.9, 0, -0.5): its window is x 2 .. 7, z -3 .. 2.
// One raised vertex at the window's far corner is reached; the same just
// outside is not, though the reach touches its column.
TEST_F(ActionSystemTest, TerrainColumnsOfTheWindowAreHit) {
  struct Case {
    int x, z;
    bool hit;
  };
  for (const Case& c : {Case{7, 2, true}, Case{8, 2, false}, Case{7, 3, false}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
    Make([c](int x, int z) { return x == c.x && z == c.z ? 5.0f : 0.0f; });
    const uint32_t terrainEntity = AddTerrainEntity();
    const float3 from{5.9f, 0, -0.5f};
    const float3 towards{static_cast<float>(c.x) - from.x, 0, static_cast<float>(c.z) - from.z};
    const uint32_t agent = AddReacher(from, towards, platform::math::Length(towards), 3.0f);
    SetMode(agent, 1);
    const world::Interaction after = Update(agent);
    if (c.hit) {
      EXPECT_EQ(after.target, terrainEntity);
      EXPECT_EQ(after.point.x, 7.0f);
      EXPECT_EQ(after.point.y, 5.0f);
      EXPECT_EQ(after.point.z, 2.0f);
      EXPECT_FLOAT_EQ(after.elapsed, 0.25f);
    } else {
      EXPECT_EQ(after.target, 0u);
    }
    action.reset();
    terrain.reset();
    valley.reset();
    std::filesystem::remove_all(Saves());
  }
}

TEST_F(ActionSystemTest, EntityHitsLeaveTheTerrainPoint) {
  Make([](int x, int z) { return x == 66 && z == 66 ? 5.0f : 0.0f; });
  const uint32_t agent = AddReacher({64.5f, 0, 64.5f}, {1.5f, 0, 1.5f}, 2.5f, 3.0f);
  Update(agent);
  const float3 point = Get<world::Interaction>(agent).point;
  EXPECT_EQ(point.x, 66.0f);
  EXPECT_EQ(point.z, 66.0f);
  const uint32_t crate = AddCrate({65, 3, 65}, 0.3f);
  const world::Interaction after = Update(agent);
  EXPECT_EQ(after.target, crate);
  EXPECT_EQ(after.point.x, 66.0f);
  EXPECT_EQ(after.point.y, 5.0f);
}

// A vertex dug lower than all its neighbours is still reached by a reach
// that looks into the hollow, from above and from the side.
TEST_F(ActionSystemTest, AHollowLowerThanItsNeighboursIsReached) {
  for (float3 eye : {float3{66, 3, 64.6f}, float3{65.2f, 2.5f, 66}}) {
    SCOPED_TRACE(testing::Message() << "eye at " << eye.x << ", " << eye.y << ", " << eye.z);
    Make([](int x, int z) { return x == 66 && z == 66 ? -1.0f : 0.0f; });
    const uint32_t terrainEntity = AddTerrainEntity();
    const float3 bottom{66, -1, 66};
    const uint32_t agent =
        AddReacher({eye.x, 0, eye.z}, bottom - eye, platform::math::Length(bottom - eye), eye.y);
    const world::Interaction after = Update(agent);
    EXPECT_EQ(after.target, terrainEntity);
    EXPECT_EQ(after.point.x, 66.0f);
    EXPECT_EQ(after.point.y, -1.0f);
    EXPECT_EQ(after.point.z, 66.0f);
    action.reset();
    terrain.reset();
    valley.reset();
    std::filesystem::remove_all(Saves());
  }
}

// The player reaches further than it holds what it carries, and the ground
// is searched along the whole of its reach: ground 2.3 from its eye, past
// the 6 x 6 window round it, is touched; another agent with the same eye and
// hold distance, or with a reach as long, touches nothing.
TEST_F(ActionSystemTest, ThePlayerReachesTheGroundAlongItsWholeReach) {
  Make();
  const uint32_t terrainEntity = AddTerrainEntity();
  const float3 at{5.9f, 0, -0.2f};
  const float3 look = float3{8, 0, -0.2f} - float3{5.9f, 1.0f, -0.2f};
  const uint32_t player = AddPlayer(at, look, 1.0f);
  const uint32_t holding = AddReacher(at, look, 1.5f, 1.0f);
  const uint32_t reaching = AddReacher(at, look, world::ActionSystem::kPlayerReach, 1.0f);
  const world::Interaction reached = Update(player);
  EXPECT_EQ(reached.target, terrainEntity);
  EXPECT_EQ(reached.point.x, 8.0f);
  EXPECT_EQ(reached.point.z, 0.0f);
  EXPECT_EQ(Get<world::Interaction>(holding).target, 0u);
  EXPECT_EQ(Get<world::Interaction>(reaching).target, 0u) << "the window of an agent is the 6 x 6 round it";
}

// What is drawn of a collider answers the player where it is drawn, also
// where its collision volume is thinner; other agents reach the volume only.
TEST_F(ActionSystemTest, ThePlayerTouchesAColliderWhereItIsDrawn) {
  Make();
  const uint32_t crate = AddDrawnCrate({64.3f, 1.7f, 65.5f}, 1.0f, 0.2f);
  const uint32_t player = AddPlayer({64, 0, 64}, {0, 0, 1}, 1.7f);
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, world::ActionSystem::kPlayerReach);
  EXPECT_EQ(Update(player).target, crate);
  EXPECT_EQ(Get<world::Interaction>(agent).target, 0u);
  // The blow lands on the drawn face, 1.0 ahead of the eye.
  world::Position pose({64, 0, 64}, {0, 0, 0, 1}, {1, 1, 1});
  world::Agent looking = Get<world::Agent>(player);
  const world::ReachHit hit = action->FindReach(All(), pose, looking, true);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.target, crate);
  EXPECT_NEAR(hit.landing.z, 65.0f, 1e-3f);
  const auto model = AssetManager::Instance()->GetModelById(Get<world::Collision>(crate).modelId, 0);
  ASSERT_NE(model, nullptr);
  const auto landing = world::ActionSystem::Landing(pose, looking, true, *model,
                                                    Get<world::Position>(crate).GetWorldMatrix());
  ASSERT_TRUE(landing.has_value());
  EXPECT_NEAR(landing->z, 65.0f, 1e-3f);
  EXPECT_FALSE(world::ActionSystem::Landing(pose, looking, false, *model,
                                            Get<world::Position>(crate).GetWorldMatrix())
                   .has_value())
      << "its collision volume is not under the cross";
}

// From inside a collider the player sees nothing of it (each of its faces
// is drawn towards its outside) and its reach passes through it; other
// agents touch it where its volume is. From outside, the player touches it
// on its face.
TEST_F(ActionSystemTest, ThePlayerDoesNotTouchAColliderRoundItsEye) {
  Make();
  const uint32_t crate = AddDrawnCrate({64, 1.7f, 64}, 3.0f, 3.0f);
  const uint32_t player = AddPlayer({64, 0, 64}, {0, 0, 1}, 1.7f);
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, world::ActionSystem::kPlayerReach);
  EXPECT_NE(Update(player).target, crate) << "the player's eye is inside it";
  EXPECT_EQ(Get<world::Interaction>(agent).target, crate);

  world::Position outside({64, 0, 61}, {0, 0, 0, 1}, {1, 1, 1});
  const world::ReachHit hit = action->FindReach(All(), outside, Get<world::Agent>(player), true);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.target, crate);
  EXPECT_NEAR(hit.landing.z, 62.5f, 1e-3f);
}

// A face answers the player's reach from the side it is drawn on only:
// seen from the other, it is not drawn. A mirrored placement turns the
// drawn side round, as the screen's winding turns.
TEST_F(ActionSystemTest, ThePlayerTouchesAFaceOnlyFromItsDrawnSide) {
  Make();
  const struct {
    const char* what;
    std::vector<std::uint16_t> indices;
    float mirror;
    bool touched;
  } faces[] = {
      {"drawn towards the eye", {0, 1, 2, 0, 2, 3}, 1, true},
      {"drawn away from the eye", {0, 2, 1, 0, 3, 2}, 1, false},
      {"drawn away, mirrored towards the eye", {0, 2, 1, 0, 3, 2}, -1, true},
  };
  const uint32_t player = AddPlayer({64, 0, 64}, {0, 0, 1}, 1.7f);
  for (const auto& face : faces) {
    SCOPED_TRACE(face.what);
    // A square across the reach 1 ahead of the eye; its volume lies beyond the reach.
    auto part = std::make_shared<geometry::MeshPart>();
    part->materialName = "playskin";
    for (const float3 corner : {float3{-0.5f, -0.5f, 0}, float3{0.5f, -0.5f, 0}, float3{0.5f, 0.5f, 0},
                                float3{-0.5f, 0.5f, 0}}) {
      MeshVertex vertex;
      vertex.position = corner;
      vertex.normal = {0, 0, -1};
      part->vertices.push_back(vertex);
    }
    part->indices = face.indices;
    auto cmf = std::make_shared<geometry::CMF>(std::string("face ") + face.what);
    geometry::Mesh mesh;
    mesh.AddPart(part);
    cmf->AddMesh(mesh, cmf->AddLodGroup(1000));
    auto shape = std::make_shared<geometry::CollisionModel>();
    shape->volumes.push_back(collision_test::CubeHull({0, 0, 3}, 0.1f));
    cmf->SetCollisionModel(shape);
    AssetManager::Instance()->AddMaterial(std::make_shared<geometry::Material>("playskin"));
    const int model = AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
    world::Position position({64, 1.7f, 65}, {0, 0, 0, 1}, {face.mirror, 1, 1});
    world::Collision collision(model, AssetManager::kGameSource, 1.0f, true);
    const uint32_t square = manager->CreateEntity(position, collision);
    EXPECT_EQ(Update(player).target == square, face.touched);
    manager->SetComponentMask(square, 0);
  }
}

// A thing far larger than the candidates' distance answers the player at
// its face, a step ahead, however far its origin lies (in another region
// too); another agent keeps to the candidates round its position.
TEST_F(ActionSystemTest, ThePlayerReachesALargeThingAtItsFace) {
  Make();
  const struct {
    const char* what;
    float side;
  } things[] = {{"12 m across, its middle 7 m ahead", 12}, {"40 m across, its middle 21 m ahead", 40}};
  const uint32_t player = AddPlayer({64, 0, 40}, {0, 0, 1}, 1.7f);
  const uint32_t agent = AddReacher({64, 0, 40}, {0, 0, 1}, world::ActionSystem::kPlayerReach);
  for (const auto& thing : things) {
    SCOPED_TRACE(thing.what);
    // Its near face 1 m ahead of the eye.
    const uint32_t large = AddDrawnCrate({64, 1.7f, 41 + thing.side / 2}, thing.side, thing.side);
    EXPECT_EQ(Update(player).target, large);
    EXPECT_EQ(Get<world::Interaction>(agent).target, 0u);
    const world::ReachHit hit = action->FindReach(All(), Get<world::Position>(player), Get<world::Agent>(player), true);
    EXPECT_EQ(hit.target, large);
    EXPECT_NEAR(hit.landing.z, 41.0f, 1e-3f);
    manager->SetComponentMask(large, 0);
  }
}

TEST_F(ActionSystemTest, EachAgentReportsItsClockOnce) {
  Make();
  std::vector<std::pair<std::string, std::string>> reports;
  EventBus::AddListener<std::string, std::string>(
      event_id::DiagnosticValue, [&reports](std::string name, std::string value) { reports.emplace_back(name, value); },
      EventBus::worldGeneration.load(), false);
  const uint32_t agent = AddReacher({64, 0, 64}, {0, 0, 1}, 2.0f);
  AddCrate({64, 1.7f, 65.5f}, 0.2f);
  AddReacher({20, 0, 20}, {0, 0, 1}, 1.0f);
  SetMode(agent, 1);
  action->UpdateRegions(0.25, All());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(manager->deferredTasks.Size(), 2u);
  RunDeferred();
  ASSERT_EQ(reports.size(), 2u);
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports[0], std::make_pair(std::string("Interact"), std::string("0.000000")));
  EXPECT_EQ(reports[1], std::make_pair(std::string("Interact"), std::string("0.250000")));
}

}  // namespace
