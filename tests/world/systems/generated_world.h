#pragma once
// A new world generated from the shipped world template, with the player
// model and the pickaxe of these tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "geometry/box.h"
#include "geometry/sphere.h"
#include "tests/world/systems/play_assets.h"
#include "tests/world/world_fixture.h"
#include "world/agent.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace generated_world {

using namespace world;
using platform::math::float3;

// A boxed model written as the game's file `name`.cmf.
inline void WriteBoxModelFile(const std::string& name) {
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
inline void SphereModel() {
  static const bool made = [] {
    play_test::MaterialKind("skin", 1, 1, 1);
    // Generation places stone nodes on slopes.
    for (const char* name : {"StoneNode", "Stone", "stick", "Dirt"}) WriteBoxModelFile(name);
    if (terrain_test::FindGameAsset("sphere") != 0) return true;  // another suite's player model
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
    return true;
  }();
  (void)made;
}

class PlayerOnGeneratedGround : public world_test::WorldFolderTest {
 protected:
  PlayerOnGeneratedGround() {
    SphereModel();
    pickaxe = play_test::BoxModel("pickaxe", {0.06f, 0.08f, 0.9f}, "ash");
    // The shipped world template: 1024 wide, generated terrain with grass
    // and trees on it, the tool by the spawn point.
    const std::filesystem::path shipped = std::filesystem::path(PROJECT_DATA_DIR) / "Config" / "World" / "System";
    for (const char* system : {"TerrainSystem", "CollisionSystem", "MovementSystem", "AgentSystem", "PlayerSystem",
                               "PlantSystem", "DeferredTaskSystem"}) {
      WriteSystemConfig(system, world_test::ReadBytes(shipped / (std::string(system) + ".json")));
    }
    WriteTemplate(world_test::ReadBytes(shipped.parent_path() / "world.json"));
  }

  template <typename... T>
  std::vector<uint32_t> Having(RegionManager& regions) {
    const auto& types = regions.typeTable;
    uint64_t mask = types.Bit<Position>();
    ((mask |= types.template Bit<T>()), ...);
    ComponentView<Position, T...> view(mask, regions.GetAllRegions());
    regions.CollectView(view, 0, false);
    std::vector<uint32_t> ids;
    for (const auto& entity : view) ids.push_back(entity.template Get<Position>().id);
    return ids;
  }

  // The entities drawn as the pickaxe (a game asset: the world's assets,
  // such as the plants' trees, number their own).
  std::vector<uint32_t> Pickaxes(RegionManager& regions) {
    std::vector<uint32_t> found;
    for (uint32_t id : Having<Model, Collision>(regions)) {
      const Model& model = regions.GetProxy<Model>(id)->Get<Model>();
      if (model.modelAssetId == pickaxe && model.assetSource == AssetManager::kGameSource) found.push_back(id);
    }
    return found;
  }

  float GroundUnder(const TerrainSystem& terrain, float3 at) {
    const int x = static_cast<int>(at.x), z = static_cast<int>(at.z);
    return std::min({terrain.GetHeight(x, z), terrain.GetHeight(x + 1, z), terrain.GetHeight(x, z + 1),
                     terrain.GetHeight(x + 1, z + 1)});
  }

  int pickaxe = 0;
};

}  // namespace generated_world
