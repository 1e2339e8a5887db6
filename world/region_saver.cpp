#include "world/region_saver.h"

#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/save_batch.h"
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

std::vector<ComponentStore*> StoresOf(Region& region) {
  std::vector<ComponentStore*> stores;
  for (auto& entry : region.stores) stores.push_back(&entry.second);
  return stores;
}

bool CoverIds(Region& region) { return !region.ledger || region.ledger->CoverIds(); }

// After the commit point: the table learns what the stores now hold.
void NoteSaved(Region& region) {
  if (region.ledger) region.ledger->NoteSaved(region.i, region.j, region.written);
}

// The table on disk as the noted saves left the stores. Not a failure of
// the regions' save: their stores hold what they hold, and the table on
// disk still names only what some store holds; the next save writes it.
void CommitTable(const std::vector<Region*>& regions) {
  for (Region* region : regions) {
    if (!region->ledger) continue;
    region->ledger->Commit();
    return;  // the regions of one folder share their ledger
  }
}

// The caches into the stores, then one commit for all of them. An earlier
// commit that was not finished is finished first; nothing is committed
// unless every store took its bytes.
bool SaveContents(Region& region) {
  if (region.IsDamaged()) return true;  // nothing was read, so nothing is written over
  const std::vector<ComponentStore*> stores = StoresOf(region);
  if (!FinishStoreCommit(region.saveFolder, stores)) return false;
  if (!region.WriteCaches()) return false;
  if (!CoverIds(region)) return false;
  if (!CommitStores(region.saveFolder, stores)) return false;
  NoteSaved(region);
  CommitTable({&region});
  return true;
}

// The steps of SaveRegions, inside its task.
std::vector<bool> SaveTogether(const std::filesystem::path& folder, const std::vector<Region*>& regions) {
  const size_t count = regions.size();
  std::vector<bool> saved(count, false);
  std::vector<bool> going(count, false);
  std::vector<std::vector<ComponentStore*>> stores(count);
  for (size_t k = 0; k < count; ++k) {
    Region& region = *regions[k];
    if (region.IsDamaged()) {
      saved[k] = true;  // nothing was read, so nothing is written over
      continue;
    }
    stores[k] = StoresOf(region);
    // An earlier commit left unfinished is finished with syncs of its own.
    going[k] = FinishStoreCommit(region.saveFolder, stores[k]);
  }
  // Nothing loads before a first save ends: each store goes straight into place.
  if (save_batch::IsFirstSave(folder)) {
    for (size_t k = 0; k < count; ++k) {
      Region& region = *regions[k];
      bool written = going[k] && region.WriteCaches() && CoverIds(region);
      for (ComponentStore* store : stores[k]) written = written && store->CommitInPlace();
      if (written) NoteSaved(region);
      saved[k] = saved[k] || written;
    }
    CommitTable(regions);
    return saved;
  }
  // Before the batch: the table's own replace is durable before any store
  // names the ids, which a replace inside the batch would not be.
  for (Region* region : regions) {
    if (!region->ledger) continue;
    if (!region->ledger->CoverIds()) return saved;
    break;  // the regions of one folder share their ledger
  }
  // Inside a batch already its commit serves.
  std::optional<SaveBatch> batch;
  if (!save_batch::LeavesSyncToBatch(folder)) batch.emplace(folder);
  int error = 0;
  const auto sync = [&] {
    if (!batch || batch->Sync(&error)) return true;
    ShowError("The regions in \"" + folder.string() + "\" were not saved: " + DescribeFileError(error));
    return false;
  };
  const auto each = [&](const std::function<bool(size_t)>& step) {
    for (size_t k = 0; k < count; ++k)
      if (going[k]) going[k] = step(k);
  };
  each([&](size_t k) {
    Region& region = *regions[k];
    bool sealed = false;
    if (!region.WriteCaches() || !SealStoreCommit(region.saveFolder, stores[k], sealed)) return false;
    saved[k] = !sealed;  // nothing to commit
    if (!sealed) NoteSaved(region);
    return sealed;
  });
  if (!sync()) return saved;
  each([&](size_t k) { return MakeStoreCommit(regions[k]->saveFolder, stores[k]); });
  if (!sync()) return saved;
  // Committed: the table may place their entities now.
  for (size_t k = 0; k < count; ++k)
    if (going[k]) NoteSaved(*regions[k]);
  each([&](size_t k) { return ApplyStoreCommit(stores[k]); });
  if (!sync()) return saved;
  each([&](size_t k) { return FinishStoreCommit(regions[k]->saveFolder, stores[k]); });
  // The journals' removal need not be durable (an opening that finds one
  // redoes its commit), but the next save must not find it again.
  const bool removed = !batch || batch->Commit(&error);
  for (size_t k = 0; k < count; ++k) saved[k] = saved[k] || (going[k] && removed);
  // After the batch, so that the table's replace syncs its bytes first.
  CommitTable(regions);
  return saved;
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

std::vector<bool> SaveRegions(const std::filesystem::path& folder, const std::vector<Region*>& regions) {
  uint32_t bits = 0;
  std::unordered_set<uint32_t> ids;
  for (const Region* region : regions) {
    bits |= StoreBits(*region);
    ids.insert(region->id);
  }
  std::vector<bool> saved(regions.size(), false);
  const auto run = [&](const LockSet& locks) {
    TaskManager::Instance().RunTask(
        Task("Region_Save", locks, [&folder, &regions, &saved] { saved = SaveTogether(folder, regions); }));
  };
  try {
    TaskManager& tasks = TaskManager::Instance();
    // As in SaveOnRelease: a thread holding locks the save needs saves itself.
    if (auto current = tasks.CurrentThread(); current && current->HeldLocks().Conflicts(LockSet(bits, bits, ids))) {
      run(LockSet(bits, 0, ids));
      return saved;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    tasks.CreateThread("Region_Saver", [&run, &bits, &ids, done] {
      try {
        run(LockSet(bits, bits, ids));
        done->set_value();
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    finished.get();
  } catch (const std::exception& e) {
    ShowError("The regions in \"" + folder.string() + "\" were not saved: " + e.what());
  }
  return saved;
}

uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished) {
  const std::shared_ptr<Region> keep = region;
  const uint32_t threadId = TaskManager::Instance().CreateThread(
      "Region_Saver", [region = std::move(region), finished = std::move(finished)]() mutable {
        try {
          if (SaveRegion(*region))
            ProgressLog("[game] Region " + std::to_string(region->i) + "," + std::to_string(region->j) + " saved");
          else
            ReportFailedSave(*region, "a store could not be written");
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
