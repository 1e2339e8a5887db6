// Reads arbitrary bytes as a world's "terrain.map" with arbitrary sizes,
// rectangle and step: a file that does not match its sizes, a request
// outside them, or a sample whose values are not finite numbers, must yield
// nothing, never a crash or an unchecked allocation; what is read is the
// file's bytes at the requested samples, and a dig into any sample read ends
// with at most what was asked, one piece per layer at most.
//
// Input: u8 Xsize, u8 Ysize, i8 x0, i8 z0, i8 width, i8 depth, i8 step,
// then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "world/asset_entity_manager.h"
#include "world/terrain_vertex.h"

namespace {

// More than the surface layers of a usual sample hold, so digs reach stone.
constexpr float kDigAmount = 64.0f;

AssetManager& Manager() {
  static AssetManager* manager = [] {
    auto* created = new AssetManager();
    // Removed with the process's scratch folder when it ends.
    const auto folder = fuzz::FreshScratchFolder() / "world";
    created->LoadWorldAssets(folder);
    created->WriteHeightMap("terrain", AssetManager::HeightMap(1, 1));
    return created;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  AssetManager& assets = Manager();
  std::shared_ptr<Entity> entity;
  assets.GetWorldEntityManager()->FindByPath("terrain", entity);
  auto sizes = entity->GetComponent<HeightMapAsset>(std::string(HeightMapAsset::kName));
  sizes->xSize = data[0];
  sizes->ySize = data[1];
  const AssetManager::SampleRect rect{static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3]),
                                      static_cast<int8_t>(data[4]), static_cast<int8_t>(data[5])};
  const int step = static_cast<int8_t>(data[6]);
  const std::filesystem::path file = assets.GetAssetPath("terrain", AssetManager::kWorldSource, ".map");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 7),
                                                                 static_cast<std::streamsize>(size - 7));

  auto map = assets.ReadHeightMap("terrain", rect, [] { return false; }, step);
  if (!map) return 0;
  const uint8_t* bytes = data + 7;
  for (int i = 0; i <= map->cellsX; ++i) {
    for (int k = 0; k <= map->cellsY; ++k) {
      const std::size_t x = static_cast<std::size_t>(rect[0] + i * step), z = static_cast<std::size_t>(rect[1] + k * step);
      const std::size_t offset = 64 * (x * (sizes->ySize + 1u) + z);
      if (offset + 64 > size - 7 || std::memcmp(bytes + offset, &map->samples[i][k], 64) != 0) __builtin_trap();
      if (!map->samples[i][k].HoldsOnlyFiniteValues()) __builtin_trap();
      world::TerrainVertex dug = map->samples[i][k];
      float taken = 0;
      const std::vector<world::MaterialLayer> pieces = dug.RemoveMaterial(kDigAmount);
      for (const world::MaterialLayer& piece : pieces) taken += piece.amount;
      if (pieces.size() > dug.layers.size() || !(taken <= kDigAmount * 1.0001f)) __builtin_trap();
    }
  }
  return 0;
}
