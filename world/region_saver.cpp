#include "world/region_saver.h"

#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_failure_note.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/region.h"
#include "world/region_journal.h"
#include "world/save_commit.h"

namespace world {

namespace {

void ReportFailedSave(const Region& region, const std::string& why) {
  ShowError("Region " + std::to_string(region.i) + "," + std::to_string(region.j) + " (" + region.folder.string() +
            ") was not saved: " + why);
}

// A region left unsaved by what the disk refused (`failures`, noted over
// its folder) is said once for each cause in a world, not once a region: a
// full disk refuses every region that leaves the loaded set. It stays in
// memory, and the world's save writes it. Other causes were said where
// they arose.
void ReportRefusedSave(const Region& region, const FileFailureNote& failures) {
  const int error = failures.FirstError();
  if (error == 0) return;
  static std::mutex saidMutex;
  static std::set<std::pair<std::filesystem::path, int>> said;
  {
    std::lock_guard lock(saidMutex);
    if (!said.emplace(region.folder.parent_path(), error).second) return;
  }
  DebugLog("The regions leaving the loaded area are not saved as they go: " + DescribeFileError(error) + " (" +
           failures.FirstPath().string() + "); they are saved with the world when it is closed");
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

// The steps of SaveRegionsInPlace, inside its task. Nothing loads before a
// first save ends: each store goes straight into place.
bool SaveInPlace(const std::vector<Region*>& regions) {
  bool saved = true;
  for (Region* region : regions) {
    if (region->IsDamaged()) continue;  // nothing was read, so nothing is written over
    const std::vector<ComponentStore*> stores = StoresOf(*region);
    // An earlier commit left unfinished is finished with syncs of its own.
    bool written = FinishStoreCommit(region->saveFolder, stores) && region->WriteCaches() && CoverIds(*region);
    for (ComponentStore* store : stores) written = written && store->CommitInPlace();
    if (written) NoteSaved(*region);
    saved = saved && written;
  }
  CommitTable(regions);
  return saved;
}

// The steps of SaveRegionsInCommit, inside its task.
bool SaveInCommit(SaveCommit& commit, const std::vector<Region*>& regions, const std::vector<StoreFolder>& others,
                  const std::function<bool()>& writeOthers) {
  std::vector<StoreFolder> folders = others;
  std::vector<Region*> written;
  for (Region* region : regions) {
    if (region->IsDamaged()) continue;  // nothing was read, so nothing is written over
    folders.push_back({region->saveFolder, StoresOf(*region)});
    written.push_back(region);
  }
  // An earlier commit left unfinished comes first: its stores take nothing new before.
  for (const StoreFolder& folder : folders)
    if (!FinishStoreCommit(folder.folder, folder.stores)) return false;
  if (writeOthers && !writeOthers()) return false;
  for (Region* region : written)
    if (!region->WriteCaches()) return false;
  // The table as the stores will hold the regions, staged with them.
  RegionSaveLedger* ledger = nullptr;
  for (Region* region : written)
    if (region->ledger) ledger = region->ledger.get();  // the regions of one folder share their ledger
  if (ledger) {
    ledger->JoinCommit(commit);
    for (Region* region : written) NoteSaved(*region);
    if (!ledger->Commit()) return false;
  }
  std::vector<const StoreFolder*> sealed;
  for (const StoreFolder& folder : folders) {
    bool any = false;
    if (!SealStoreCommitInto(commit, folder.folder, folder.stores, any)) return false;
    if (any) sealed.push_back(&folder);
  }
  if (!commit.Seal()) return false;
  const bool durable = commit.MakeCommitPoint();
  if (!commit.IsCommitted()) return false;
  // Committed: what follows only finishes the save, now or at the next opening.
  for (const StoreFolder* folder : sealed) NoteStoreCommitPoint(folder->stores);
  // The stores' files change only once the commit point is on the disk.
  if (!durable) return true;
  bool finished = commit.Apply();
  for (const StoreFolder* folder : sealed) finished = ApplyStoreCommit(folder->stores) && finished;
  if (finished && commit.Sync()) {
    for (const StoreFolder* folder : sealed) finished = FinishStoreCommit(folder->folder, folder->stores) && finished;
    if (finished) commit.Finish();
  }
  return true;
}

// Runs `save` as one "Region_Save" task holding every region's locks, on a
// "Region_Saver" thread that this thread waits for, or on this thread when
// it holds locks the save needs. False when the save could not run.
bool RunOverAll(const std::filesystem::path& folder, const std::vector<Region*>& regions,
                const std::function<bool()>& save) {
  uint32_t bits = 0;
  std::unordered_set<uint32_t> ids;
  for (const Region* region : regions) {
    bits |= StoreBits(*region);
    ids.insert(region->id);
  }
  bool saved = false;
  const auto run = [&](const LockSet& locks) {
    TaskManager::Instance().RunTask(Task("Region_Save", locks, [&save, &saved] { saved = save(); }));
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
    return false;
  }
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

bool SaveRegionsInPlace(const std::filesystem::path& folder, const std::vector<Region*>& regions) {
  return RunOverAll(folder, regions, [&regions] { return SaveInPlace(regions); });
}

bool SaveRegionsInCommit(SaveCommit& commit, const std::vector<Region*>& regions,
                         const std::vector<StoreFolder>& others, const std::function<bool()>& writeOthers) {
  return RunOverAll(commit.GetRoot().GetPath(), regions,
                    [&] { return SaveInCommit(commit, regions, others, writeOthers); });
}

uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished) {
  const std::shared_ptr<Region> keep = region;
  const uint32_t threadId = TaskManager::Instance().CreateThread(
      "Region_Saver", [region = std::move(region), finished = std::move(finished)]() mutable {
        try {
          FileFailureNote failures(region->folder);
          if (SaveRegion(*region))
            ProgressLog("[game] Region " + std::to_string(region->i) + "," + std::to_string(region->j) + " saved");
          else
            ReportRefusedSave(*region, failures);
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
    FileFailureNote failures(region.folder);
    if (auto current = tasks.CurrentThread(); current && current->HeldLocks().Conflicts(SaveLocks(region))) {
      const uint32_t bits = StoreBits(region);
      if (!RunSave(region, LockSet(bits, 0, {region.id}))) ReportRefusedSave(region, failures);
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
    if (!saved.get()) ReportRefusedSave(region, failures);
  } catch (const std::exception& e) {
    ReportFailedSave(region, e.what());
  }
}

}  // namespace world
