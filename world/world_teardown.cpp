#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/file_error.h"
#include "core/file_replace.h"
#include "core/main_thread_queue.h"
#include "core/save_batch.h"
#include "world/deferred_tasks.h"
#include "world/region_manager.h"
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

  bool saved = setUp;
  // Until its first save completes, a new world is marked unfinished and
  // never loads: its files need one sync before the marker goes, not one each.
  std::optional<SaveBatch> batch;
  if (setUp && unfinishedMarked) {
    Step("starting the save",
         [this, &batch] { batch.emplace(GetSaveFolder().GetPath(), SaveBatch::Kind::kFirstSave); });
  }
  if (regionManager) {
    // The manager must hold the last references: it saves the regions it
    // holds alone as one save, and a region held elsewhere again when let go.
    allRegions.clear();
    Step("saving the components", [this, &saved] {
      if (regionManager->Close()) return;
      saved = false;
      ShowError("World teardown: the world's components were not all saved");
    });
    regionManager.reset();
  }

  Step("event 24", [] { EventBus::Raise<>(event_id::AfterPause); });
  Step("saving the world's assets", [setUp] {
    WorldAssetSet* assets = world::GetWorldAssetSet();
    if (setUp && assets != nullptr) assets->SaveWorldAssets();
  });
  if (batch) {
    Step("flushing the save", [this, &batch, &saved] {
      int error = 0;
      if (batch->Commit(&error)) return;
      saved = false;
      ShowError("World teardown: the world \"" + name + "\" was not saved whole: " + DescribeFileError(error));
    });
  }
  // The last step of a new world's first save: from now on it loads.
  if (unfinishedMarked && generatedWhole && saved) {
    Step("completing the world", [this] {
      int error = 0;
      if (!RemoveFileDurably(GetSaveFolder(), world::kUnfinishedWorldFile, &error))
        ShowError("World teardown: the world \"" + name + "\" stays unfinished: " + DescribeFileError(error));
    });
  }
  Step("progress report", [] { RaiseProgress("Done", "1"); });
}
