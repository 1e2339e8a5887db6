#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "world/world_system.h"

namespace world {

// Generates and keeps the world's terrain; registered as "TerrainSystem".
// Listens (under the world's generation) for regions entering and leaving
// the loaded set, for the player's position (event 33), which restarts its
// "Terrain_LOD_Updater" thread there, and for the world's teardown
// (event 11), which stops and joins that thread.
class TerrainSystem : public WorldSystem {
 public:
  TerrainSystem(std::string registrationName, World* world);
  // Stops and joins an updater that no teardown has stopped.
  ~TerrainSystem() override;

  std::string GetName() override { return "Terrain"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  // Hands the generated height map to the asset manager as "terrain".
  void SaveTerrainAsset();

  // Id of the last updater started; 0 before the first.
  uint32_t GetLodThreadId() const;

 private:
  // Shared with the listeners, which outlive the system.
  struct LodUpdater {
    std::mutex mutex;
    uint32_t threadId = 0;

    void Restart(float x, float z);
    void StopAndJoin();
  };

  std::shared_ptr<LodUpdater> lodUpdater = std::make_shared<LodUpdater>();
};

}  // namespace world
