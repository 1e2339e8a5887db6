#include "world/terrain/terrain_system.h"

#include <system_error>
#include <utility>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "world/region.h"

namespace world {

void TerrainSystem::LodUpdater::Restart(float, float) {
  TaskManager& tasks = TaskManager::Instance();
  std::lock_guard lock(mutex);
  // The previous updater is not waited for: it stops on its own.
  if (auto previous = tasks.FindThread(threadId)) previous->RequestStop();
  // The level-of-detail work around (x, 0, z) arrives with the terrain code.
  threadId = tasks.CreateThread("Terrain_LOD_Updater", [] {});
}

void TerrainSystem::LodUpdater::StopAndJoin() {
  std::shared_ptr<WorkerThread> running;
  {
    std::lock_guard lock(mutex);
    running = TaskManager::Instance().FindThread(threadId);
  }
  if (!running) return;
  running->RequestStop();
  try {
    running->Join();
  } catch (const std::system_error& e) {
    DebugLog(std::string("Terrain_LOD_Updater could not be joined: ") + e.what());
  }
}

TerrainSystem::TerrainSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  const int32_t key = EventBus::worldGeneration.load();
  using RegionPtr = std::shared_ptr<Region>;
  // Terrain of loaded and unloaded regions is prepared by the updater.
  EventBus::AddListener<RegionPtr>(event_id::RegionLoaded, [](RegionPtr) {}, key, false);
  EventBus::AddListener<RegionPtr>(event_id::RegionUnloaded, [](RegionPtr) {}, key, false);
  EventBus::AddListener<float, float>(
      event_id::PlayerPosition, [updater = lodUpdater](float x, float z) { updater->Restart(x, z); }, key, false);
  EventBus::AddListener<>(event_id::WorldTeardown, [updater = lodUpdater] { updater->StopAndJoin(); }, key, false);
}

TerrainSystem::~TerrainSystem() { lodUpdater->StopAndJoin(); }

// Filled in by its own subsystem.
void TerrainSystem::UpdateRegions(const double& , const RegionSet&) {}

// Nothing is generated yet, so there is no height map to hand over.
void TerrainSystem::SaveTerrainAsset() {}

uint32_t TerrainSystem::GetLodThreadId() const {
  std::lock_guard lock(lodUpdater->mutex);
  return lodUpdater->threadId;
}

}  // namespace world
