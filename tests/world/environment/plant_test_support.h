#pragma once

#include <memory>
#include <string>

#include "assets/manager/asset_manager.h"
#include "core/map.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace plant_test {

// A model of one group holding one triangle of the material.
inline std::shared_ptr<geometry::CMF> Triangle(const std::string& name) {
  auto model = std::make_shared<geometry::CMF>(name);
  model->AddLodGroup(0);
  geometry::Mesh mesh;
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "leafy";
  part->vertices.resize(3);
  part->indices = {0, 1, 2};
  mesh.AddPart(part);
  model->AddMesh(mesh, 0);
  return model;
}

// The game's leaf models and two of the three seed models: "hanging_seed"
// is missing. Loaded once per process; ids by path.
struct GameModels {
  int tuber = 0, airborn = 0;
};

inline const GameModels& LoadGameModels() {
  // Gone with the process, the game's assets with it.
  static const test_support::ScratchFolder folder;
  static const GameModels ids = [] {
    AssetManager* assets = AssetManager::Instance();
    assets->LoadGameAssets(folder.path / "Game");
    for (const char* leaf : {"needles", "large_leaf", "small_leaves"}) assets->AddModel(Triangle(leaf), 0);
    GameModels made;
    made.tuber = assets->AddModel(Triangle("tuber_seed"), 0);
    made.airborn = assets->AddModel(Triangle("airborn_seed"), 0);
    return made;
  }();
  return ids;
}

// A flat dry world of dirt 2 deep at height 10 whose terrain answers from a
// whole-world map, with a terrain and a plant system registered.
class PlantTest : public terrain_test::TerrainTest {
 protected:
  void MakePlantWorld(int width, int regionWidth, const std::string& plantConfig = R"({"geneticPlants": true})") {
    LoadGameModels();
    WriteSystemConfig("PlantSystem", plantConfig);
    valley = MakeWorld(width, regionWidth);
    AssetManager::Instance()->LoadWorldAssets(valley->GetFolder() / "Assets");
    terrain = std::make_shared<world::TerrainSystem>("TerrainSystem", valley.get());
    auto map = std::make_unique<Map<world::TerrainVertex>>(width, width);
    for (auto& column : map->samples) {
      for (world::TerrainVertex& v : column) {
        v.height = 10;
        v.layers[world::kDirt].amount = 2;
        v.normal = {0, 1, 0};
      }
    }
    terrain->SetWholeWorldMap(std::move(map));
    valley->AddWorldSystem("TerrainSystem", terrain);
    plants = std::make_shared<world::PlantSystem>("PlantSystem", valley.get());
    valley->AddWorldSystem("PlantSystem", plants);
    plants->Initialize();
  }

  world::TerrainVertex& Vertex(int x, int z) { return terrain->GetWholeWorldMap()->samples[x][z]; }
  RegionManager& Regions() { return *valley->GetRegionManager(); }

  // An update over the regions with its quadtree, as the thread sets it up.
  world::PlantSystem::Update MakeUpdate(const world::RegionSet& updated, double dt) {
    auto update = plants->PrepareUpdate(updated, 100 * static_cast<int>(updated.size()), dt);
    update.tree = std::make_shared<world::PlantTree>(static_cast<float>(terrain->GetWorldWidth()) + 64, 16,
                                                     platform::math::float2{-32, -32}, 100);
    return update;
  }

  // A living plant entity at (x, z) on the ground.
  uint32_t AddPlant(world::Plant plant, float x, float z) {
    world::Position position({x, 10, z}, {0, 0, 0, 1}, {1, 1, 1});
    world::Model model(0, 1);
    world::Collision body(0, 1, 1.0f, true);
    return Regions().CreateEntity(position, model, plant, body);
  }

  std::shared_ptr<world::Plant> ReadPlant(uint32_t id) {
    auto proxy = Regions().GetProxy<world::Position, world::Model, world::Plant, world::Collision>(id);
    return proxy ? std::make_shared<world::Plant>(proxy->Get<world::Plant>()) : nullptr;
  }

  std::unique_ptr<World> valley;
  std::shared_ptr<world::TerrainSystem> terrain;
  std::shared_ptr<world::PlantSystem> plants;
};

}  // namespace plant_test
