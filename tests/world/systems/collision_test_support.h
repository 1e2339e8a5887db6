/*
 * Sets up a small world for collision tests and puts bodies of one shared cube model into it. A
 * test first calls MakeFlatWorld or MakeWorldOver, which fill the members; `manager` is null until
 * then, and AddBody, AddResting and Get all go through it. The add methods return an entity id,
 * and Get reads that entity's components back by id.
 */
#pragma once

#include <memory>
#include <string>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/collision_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/systems/collision_system.h"
#include "world/terrain/terrain_system.h"

namespace collision_test {

using platform::math::float3;

// Adds the eight corners, each lying `half` from the centre along every axis, so `half` is half
// the side: 0.5 around the origin gives corners at -0.5 and 0.5.
inline std::shared_ptr<geometry::ConvexHull> CubeHull(float3 centre, float half) {
  auto hull = std::make_shared<geometry::ConvexHull>();
  for (float x : {-half, half}) {
    for (float y : {-half, half}) {
      for (float z : {-half, half}) hull->AddPoint(centre + float3{x, y, z});
    }
  }
  return hull;
}

// A game model asset whose collision model is one cube of side 1 around
// its origin; made once per process.
inline int UnitCubeModel() {
  // The lambda runs on the first call only, so every body made here shares one model id. The
  // assets are loaded before the model is added to them.
  static const int id = [] {
    terrain_test::LoadGameAssets();
    auto cmf = std::make_shared<geometry::CMF>("crate");
    auto shape = std::make_shared<geometry::CollisionModel>();
    shape->volumes.push_back(CubeHull({0, 0, 0}, 0.5f));
    cmf->SetCollisionModel(shape);
    return AssetManager::Instance()->AddModel(cmf, AssetManager::kGameSource);
  }();
  return id;
}

// A world of 256 units in regions of 64 over flat terrain at `ground`, with
// its terrain and collision systems.
class CollisionWorldTest : public terrain_test::TerrainTest {
 protected:
  void MakeFlatWorld(float ground, const std::string& name = "Valley") {
    MakeWorldOver([ground](int, int) { return ground; }, name);
  }

  // The same world over the ground height(x, z).
  template <typename Height>
  void MakeWorldOver(Height height, const std::string& name = "Valley") {
    valley = MakeWorld(256, 64, name);
    AssetManager::HeightMap map(256, 256);
    // Both bounds are inclusive: 256 cells in a row have 257 grid points, numbered 0 to 256.
    for (int x = 0; x <= 256; ++x) {
      for (int z = 0; z <= 256; ++z) map.samples[x][z].height = height(x, z);
    }
    // A fatal assertion can only stand in a function returning void, which is why the results are
    // handed over through members.
    ASSERT_TRUE(AssetManager::Instance()->WriteHeightMap("terrain", map));
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", valley.get());
    valley->AddSystem<world::TerrainSystem>("TerrainSystem", terrain);
    // Unlike the terrain system, this one is not added to the world; a test steps it by calling
    // UpdateRegions itself.
    collision = std::make_shared<world::CollisionSystem>("CollisionSystem", valley.get());
    manager = valley->GetRegionManager();
  }

  uint32_t AddBody(float3 at, float3 velocity, bool enabled = true, float factor = 1.0f) {
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Movement movement(velocity, {0, 0, 0});
    world::Collision shape(UnitCubeModel(), AssetManager::kGameSource, factor, enabled);
    return manager->CreateEntity(position, movement, shape);
  }

  // Has no Movement component, unlike AddBody, so it carries no velocity at all rather than a zero
  // one.
  uint32_t AddResting(float3 at) {
    world::Position position(at, {0, 0, 0, 1}, {1, 1, 1});
    world::Collision shape(UnitCubeModel(), AssetManager::kGameSource, 1.0f, true);
    return manager->CreateEntity(position, shape);
  }

  template <typename T>
  T Get(uint32_t id) {
    // A missing component fails the test without stopping it, and a default T is returned. The
    // result is a copy: to change the entity, write through a proxy.
    auto proxy = manager->GetProxy<T>(id);
    EXPECT_TRUE(proxy) << "entity " << id;
    return proxy ? proxy->template Get<T>() : T{};
  }

  // Declared first and so destroyed last, after the members below that were built with a pointer
  // to it.
  std::unique_ptr<World> valley;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::shared_ptr<world::CollisionSystem> collision;
  RegionManager* manager = nullptr;
};

}  // namespace collision_test
