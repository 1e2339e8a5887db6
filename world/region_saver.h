#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/anchored_folder.h"
#include "core/lock_set.h"

class ComponentStore;

namespace world {

class Region;
class SaveCommit;

// What a region's save locks: every type bit, read and written, on the
// region, so it waits for and excludes every task touching the region.
LockSet SaveLocks(const Region& region);

// Runs the task "Region_Save" on the calling thread, which the task manager
// must know: every in-memory cache into its store, the ledger's CoverIds,
// then all stores committed at one commit point (world/region_journal.h),
// so that a reopened region holds the old or the new save, never a mix;
// then the ledger notes what the stores hold and writes the entity table
// (world/region_save_ledger.h). False when the stores could not be
// written.
bool SaveRegion(Region& region);

// Saves the regions, all in `folder`, as a new world's first save, inside
// its batch (core/save_batch.h, kFirstSave): the caches into the stores
// and the ledger's CoverIds, each store written straight into place with
// no commit of its own, then the entity table. Runs one "Region_Save" task
// holding every region's locks, so no other save runs under the folder
// meanwhile, on a "Region_Saver" thread that this thread waits for (on
// this thread when it holds locks the save needs, as SaveOnRelease does).
// False when something was not written.
bool SaveRegionsInPlace(const std::filesystem::path& folder, const std::vector<Region*>& regions);

// Stores of one folder that commit together: a region's twelve, or the
// global store's one in the region manager's folder.
struct StoreFolder {
  AnchoredFolder folder;
  std::vector<ComponentStore*> stores;
};

// Saves the regions and `others` as part of `commit` (world/save_commit.h),
// in one task as SaveRegionsInPlace does: an earlier unfinished commit of
// any of them finished first, `writeOthers` (what goes into the other
// stores), every region's caches, the ledger noting every region and
// writing the entity table, and the stores sealed (world/region_journal.h);
// then the commit's steps, the stores' own between them, four syncs in all
// however many regions there are. True once the commit point is made: the
// folder then holds the new save whole, or does at its next opening. False
// when it is not: the old save stays whole, on disk and in the ledger, and
// the stores keep what they took for the next save.
bool SaveRegionsInCommit(SaveCommit& commit, const std::vector<Region*>& regions,
                         const std::vector<StoreFolder>& others, const std::function<bool()>& writeOthers);

// Starts a "Region_Saver" thread that saves the region and records its id
// in the region. The thread holds the region until the save is done, so the
// region cannot be freed under it; `finished` runs on that thread after it
// has let the region go.
uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished = {});

// The save that the release of a region's last reference makes. Returns
// once the region is saved; reports failures instead of throwing.
void SaveOnRelease(Region& region) noexcept;

}  // namespace world
