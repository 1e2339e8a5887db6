#include "world/region_saver.h"

#include <exception>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/region.h"
#include "world/region_journal.h"

namespace world {

namespace {

void ReportFailedSave(const Region& region, const std::string& why) {
  ShowError("Region " + std::to_string(region.id) + " (" + region.folder.string() + ") was not saved: " + why);
}

// The bits of the region's own stores: the save must not depend on the
// manager's type table, which may be gone when a region is released late.
uint32_t StoreBits(const Region& region) {
  uint64_t bits = 0;
  for (const auto& entry : region.stores) bits |= entry.first;
  return static_cast<uint32_t>(bits);
}

// The caches into the stores, then one commit for all of them. An earlier
// commit that was not finished is finished first; nothing is committed
// unless every store took its bytes.
bool SaveContents(Region& region) {
  if (region.IsDamaged()) return true;  // nothing was read, so nothing is written over
  std::vector<ComponentStore*> stores;
  for (auto& entry : region.stores) stores.push_back(&entry.second);
  if (!FinishStoreCommit(region.saveFolder, stores)) return false;
  if (!region.WriteCaches()) return false;
  if (region.beforeSave && !region.beforeSave()) return false;
  return CommitStores(region.saveFolder, stores);
}

bool RunSave(Region& region, const LockSet& locks) {
  bool saved = true;
  TaskManager::Instance().RunTask(Task("Region_Save", locks, [&region, &saved] { saved = SaveContents(region); }));
  return saved;
}

}  // namespace

LockSet SaveLocks(const Region& region) {
  const uint32_t bits = StoreBits(region);
  return LockSet(bits, bits, {region.id});
}

bool SaveRegion(Region& region) { return RunSave(region, SaveLocks(region)); }

uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished) {
  const std::shared_ptr<Region> keep = region;
  const uint32_t threadId = TaskManager::Instance().CreateThread(
      "Region_Saver", [region = std::move(region), finished = std::move(finished)]() mutable {
        try {
          if (!SaveRegion(*region)) ReportFailedSave(*region, "a store could not be written");
        } catch (const std::exception& e) {
          ReportFailedSave(*region, e.what());
        }
        region.reset();  // possibly the last reference: that release saves again, here
        if (finished) finished();
      });
  keep->saverThreadId = threadId;
  return threadId;
}

void SaveOnRelease(Region& region) noexcept {
  try {
    TaskManager& tasks = TaskManager::Instance();
    // A saver thread would wait for locks that this thread keeps while it
    // waits for the saver; this thread saves itself instead. It only reads
    // the caches, and with the last reference gone no other save or task
    // can reach the region, so read locks do: asking to write a bit that
    // this thread reads would wait for the other readers of that bit, who
    // may be waiting for this thread.
    if (auto current = tasks.CurrentThread(); current && current->HeldLocks().Conflicts(SaveLocks(region))) {
      const uint32_t bits = StoreBits(region);
      if (!RunSave(region, LockSet(bits, 0, {region.id}))) ReportFailedSave(region, "a store could not be written");
      return;
    }
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> saved = done->get_future();
    // The raw reference is safe: this destructor waits for the save below.
    region.saverThreadId = tasks.CreateThread("Region_Saver", [&region, done] {
      try {
        done->set_value(SaveRegion(region));
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    // Waiting for the save itself rather than joining by thread id: a
    // finished thread's id may already name another thread.
    if (!saved.get()) ReportFailedSave(region, "a store could not be written");
  } catch (const std::exception& e) {
    ReportFailedSave(region, e.what());
  }
}

}  // namespace world
