#include <exception>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/file_replace.h"
#include "core/main_thread_queue.h"
#include "core/save_batch.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/deferred_tasks.h"
#include "world/region_manager.h"
#include "world/save_commit.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"
#include "world/world_assets.h"
#include "world/world.h"
#include "world/world_loading.h"

namespace {

// Runs of the deferred queue before giving up on tasks that keep queueing
// more tasks.
constexpr int kMaxDeferredRuns = 16;

// Teardown must reach the save whatever a listener or a task throws.
void Step(const char* what, const std::function<void()>& step) noexcept {
  try {
    step();
  } catch (const std::exception& e) {
    ShowError(std::string("World teardown: ") + what + " failed: " + e.what());
  } catch (...) {
    ShowError(std::string("World teardown: ") + what + " failed");
  }
}

// The loading screen's script runs on the main thread only; a world torn
// down on the world-generation thread reaches it through the queue.
void RaiseProgress(const std::string& caption, const std::string& value) {
  RaiseOnMainThread<const char*, std::vector<std::string>>(event_id::CallScript, "LoadingProgress",
                                                           std::vector<std::string>{caption, value});
}

// Entity creations and removals still queued belong in the saved world.
void RunQueuedDeferredTasks(world::DeferredTasks& queue) {
  for (int run = 0; run < kMaxDeferredRuns && queue.Size() > 0; ++run) world::RunDeferredTasks(queue);
  if (const size_t left = queue.Size(); left > 0) {
    ShowError("World teardown: " + std::to_string(left) + " deferred tasks kept queueing more and were dropped");
  }
}

}  // namespace

World::~World() { Close(); }

void World::BeginClose() noexcept {
  if (closeBegun) return;
  closeBegun = true;
  running.exchange(false);
  if (regionManager) {
    Step("running the deferred tasks", [this] { RunQueuedDeferredTasks(regionManager->deferredTasks); });
  }
  Step("event 11", [] { EventBus::Raise<>(event_id::WorldTeardown); });
  EventBus::NextWorldGeneration();
}

void World::Close() noexcept {
  // Only a world that set up its folders loaded the asset set it saves.
  const bool setUp = regionManager != nullptr;
  BeginClose();
  if (discarded) {
    allRegions.clear();
    if (regionManager) Step("dropping the regions", [this] { regionManager->Discard(); });
    regionManager.reset();
    return;
  }
  Step("opening the loading menu", [] { RaiseOnMainThread<std::string>(event_id::OpenMenu, "loading"); });
  Step("progress report", [] { RaiseProgress("Saving Entities", "0.75"); });
  // Saved whole or not at all; the caller that needs to know asks the disk
  // (world/world_loading.h) or saved already (Save).
  if (setUp) Step("saving the world", [this] { SaveWhole(true); });
  allRegions.clear();
  if (regionManager) Step("dropping the regions", [this] { regionManager->Discard(); });
  regionManager.reset();
  Step("event 24", [] { EventBus::Raise<>(event_id::AfterPause); });
  Step("progress report", [] { RaiseProgress("Done", "1"); });
}

bool World::Save() {
  if (!regionManager || discarded) return false;
  return SaveWhole(false);
}

bool World::SaveWhole(bool closing) {
  // Entity creations and removals still queued belong in the saved world.
  RunQueuedDeferredTasks(regionManager->deferredTasks);
  if (unfinishedMarked) return SaveFirst(closing);
  const auto terrainAndAssets = [this](world::SaveCommit& commit) {
    WorldAssetSet* assets = world::GetWorldAssetSet();
    return SaveTerrain(&commit) && (assets == nullptr || assets->SaveWorldAssets());
  };
  return closing ? regionManager->Close(GetSaveFolder(), terrainAndAssets)
                 : regionManager->Save(GetSaveFolder(), terrainAndAssets);
}

bool World::SaveFirst(bool closing) {
  // Until its first save completes, a new world is marked unfinished and
  // never loads: its files need one sync before the marker goes, not one
  // each, and go straight into place.
  SaveBatch batch(GetSaveFolder().GetPath(), SaveBatch::Kind::kFirstSave);
  bool saved = SaveTerrain(nullptr);
  saved = (closing ? regionManager->Close() : regionManager->Save()) && saved;
  WorldAssetSet* assets = world::GetWorldAssetSet();
  if (assets != nullptr) saved = assets->SaveWorldAssets() && saved;
  saved = batch.Commit() && saved;
  if (!saved || !generatedWhole) return false;
  // The last step of a new world's first save: from now on it loads.
  if (!RemoveFileDurably(GetSaveFolder(), world::kUnfinishedWorldFile)) return false;
  unfinishedMarked = false;
  return true;
}

bool World::SaveTerrain(world::SaveCommit* commit) {
  const std::shared_ptr<world::TerrainSystem> terrain = GetSystem<world::TerrainSystem>("TerrainSystem");
  if (!terrain) return true;
  // Read where the terrain's writers would write: none of them runs meanwhile.
  std::unordered_set<uint32_t> ids;
  for (const auto& region : allRegions) ids.insert(region->id);
  const auto bit = static_cast<uint32_t>(regionManager->typeTable.Bit<world::Terrain>());
  bool saved = false;
  TaskManager::Instance().RunTask(Task("Terrain_Save", LockSet(bit, 0, std::move(ids)),
                                       [&] { saved = terrain->SaveModifiedRegions(commit); }));
  return saved;
}
