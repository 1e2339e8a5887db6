#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "geometry/sphere.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/world_fixture.h"
#include "world/agent_input.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace {

using namespace world;
using platform::math::float3;

// A boxed model written as the game's file `name`.cmf.
void WriteBoxModelFile(const std::string& name) {
  auto cmf = std::make_shared<geometry::CMF>(name);
  const int group = cmf->AddLodGroup(1000);
  geometry::Mesh mesh;
  mesh.AddPart(play_test::BoxPart({0.5f, 0.5f, 0.5f}));
  cmf->AddMesh(mesh, group);
  auto shape = std::make_shared<geometry::CollisionModel>();
  shape->volumes.push_back(std::make_shared<geometry::Box>(float3{0, 0, 0}, platform::math::quaternion{}, float3{1, 1, 1}));
  cmf->SetCollisionModel(shape);
  std::ofstream out(AssetManager::Instance()->GetAssetPath(name, AssetManager::kGameSource, ".cmf"), std::ios::binary);
  cmf->Write(out);
}

// The game's player model: a half-unit sphere that collides as a sphere.
void SphereModel() {
  static const bool made = [] {
    play_test::MaterialKind("skin", 1, 1, 1);
    AssetManager* assets = AssetManager::Instance();
    auto cmf = std::make_shared<geometry::CMF>("sphere");
    const int group = cmf->AddLodGroup(1000);
    geometry::Mesh mesh;
    mesh.AddPart(play_test::BoxPart({0.5f, 0.5f, 0.5f}));
    cmf->AddMesh(mesh, group);
    auto shape = std::make_shared<geometry::CollisionModel>();
    shape->volumes.push_back(std::make_shared<geometry::Sphere>(float3{0, 0, 0}, 0.5f, "skin"));
    cmf->SetCollisionModel(shape);
    assets->AddModel(cmf, AssetManager::kGameSource);
    // Generation places stone nodes on slopes.
    for (const char* name : {"StoneNode", "Stone", "stick", "Dirt"}) WriteBoxModelFile(name);
    return true;
  }();
  (void)made;
}

class PlayerOnGeneratedGround : public world_test::WorldFolderTest {
 protected:
  PlayerOnGeneratedGround() {
    SphereModel();
    // The shipped world template: 1024 wide, generated terrain.
    const std::filesystem::path shipped = std::filesystem::path(PROJECT_DATA_DIR) / "Config" / "World" / "System";
    for (const char* system : {"TerrainSystem", "CollisionSystem", "MovementSystem", "AgentSystem", "PlayerSystem",
                               "DeferredTaskSystem"}) {
      WriteSystemConfig(system, world_test::ReadBytes(shipped / (std::string(system) + ".json")));
    }
    WriteTemplate(world_test::ReadBytes(shipped.parent_path() / "world.json"));
  }
};

TEST_F(PlayerOnGeneratedGround, WalkingPlayerStaysOnTheTerrain) {
  World created(Saves(), "Hills", Template());
  created.Create(7, {});
  RegionManager& regions = *created.GetRegionManager();
  auto terrain = created.GetSystem<TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);

  const auto& types = regions.typeTable;
  ComponentView<Position, Player> players(types.Bit<Position>() | types.Bit<Player>(), regions.GetAllRegions());
  regions.CollectView(players, 0, false);
  uint32_t player = 0;
  for (const auto& entity : players) player = entity.Get<Position>().id;
  ASSERT_NE(player, 0u);
  // As after the walking toggle: on foot, colliding.
  regions.GetProxy<Agent>(player)->Get<Agent>().movementState = 0;
  regions.GetProxy<Collision>(player)->Get<Collision>().enabled = 1;

  // Falls to the ground (the spawn lies over the sea near a corner, whose
  // floor is far below), lands, then walks forward on it.
  float lowest = 1e9f;
  float3 walkStart{0, 0, 0};
  for (int frame = 0; frame < 600; ++frame) {
    if (frame == 360) {
      regions.GetProxy<Agent>(player)->Get<Agent>().inputs = MoveForward;
      walkStart = regions.GetProxy<Position>(player)->Get<Position>().position;
    }
    created.Update(1.0 / 60.0);
    const float3 at = regions.GetProxy<Position>(player)->Get<Position>().position;
    const int x = static_cast<int>(at.x), z = static_cast<int>(at.z);
    const float ground = std::min({terrain->GetHeight(x, z), terrain->GetHeight(x + 1, z),
                                   terrain->GetHeight(x, z + 1), terrain->GetHeight(x + 1, z + 1)});
    lowest = std::min(lowest, at.y - ground);
    ASSERT_GE(at.y, ground - 0.1f) << "frame " << frame << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
  }
  const float3 end = regions.GetProxy<Position>(player)->Get<Position>().position;
  // The walk carried it some way over the ground.
  EXPECT_GT(std::hypot(end.x - walkStart.x, end.z - walkStart.z), 3.0f);
  EXPECT_GT(lowest, -0.1f);
}

}  // namespace
