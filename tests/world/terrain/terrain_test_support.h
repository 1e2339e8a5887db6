#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/world/world_fixture.h"
#include "world/asset_entity_manager.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace terrain_test {

// Sample (x, z) of the marked maps is recognisable by its height.
inline float Mark(int x, int z) { return static_cast<float>(x * 1000 + z); }

inline AssetManager::HeightMap MarkedMap(int cells) {
  AssetManager::HeightMap map(cells, cells);
  for (int x = 0; x <= cells; ++x) {
    for (int z = 0; z <= cells; ++z) map.samples[x][z].height = Mark(x, z);
  }
  return map;
}

// The id of the game asset at `path`, 0 when there is none. The game finds
// its assets by path and takes the first one of a path, so helpers that make
// an asset the game looks up reuse one made earlier in the process by
// another suite's helper: the id a test expects is then the one the game
// finds, whatever ran before.
inline int FindGameAsset(const std::string& path) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> found;
  return game != nullptr && game->FindByPath(path, found) && found ? found->GetId() : 0;
}

// The game's assets of these tests: "Dirt", "StoneNode", "stick" and the
// item "Stone"; loaded once per process.
struct GameAssets {
  int dirt = 0, stoneNode = 0, stick = 0, stone = 0;
};

inline const GameAssets& LoadGameAssets() {
  // Gone with the process, the game's assets with it.
  static const test_support::ScratchFolder folder;
  static const GameAssets ids = [] {
    AssetManager* assets = AssetManager::Instance();
    assets->LoadGameAssets(folder.path / "Game");
    AssetEntityManager& game = *assets->GetGameEntityManager();
    GameAssets made;
    made.dirt = game.CreateAsset("Dirt")->GetId();
    made.stoneNode = game.CreateAsset("StoneNode")->GetId();
    made.stick = game.CreateAsset("stick")->GetId();
    auto stone = game.CreateAsset("Stone");
    auto* item = new Item();
    item->name = "Stone";
    stone->AdoptComponent(item);
    made.stone = stone->GetId();
    return made;
  }();
  return ids;
}

class TerrainTest : public world_test::WorldFolderTest {
 protected:
  TerrainTest() { AssetManager::Instance(); }

  std::unique_ptr<World> MakeWorld(int width, int regionWidth, const std::string& name = "Valley") {
    WriteTemplate("{\"width\": " + std::to_string(width) + ", \"regionWidth\": " + std::to_string(regionWidth) +
                  ", \"loadRange\": 1}");
    auto made = std::make_unique<World>(Saves(), name, Template());
    made->ReadConfig();
    return made;
  }

  static std::shared_ptr<world::Region> RegionAt(World& w, int i, int j) { return w.GetRegionManager()->grid[i][j]; }
};

}  // namespace terrain_test
