#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/lock_set.h"

namespace world {

class Region;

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

// Saves the regions, all in `folder`, as one save: the caches into the
// stores and the ledger's CoverIds, then every step of the commit
// (world/region_journal.h) for all regions before one sync of the file
// system makes it durable, four syncs in all however many regions there
// are; once the commit points are durable the ledger notes each region and
// writes the entity table. Inside a first save's batch (core/save_batch.h) each store is
// written straight into place instead, with no commit of its own. Runs
// one "Region_Save" task holding every region's locks, so no other save
// runs under the folder meanwhile, on a "Region_Saver" thread that this
// thread waits for (on this thread when it holds locks the save
// needs, as SaveOnRelease does). Says for each region whether it was saved
// whole; a region that was not keeps the old or the new save, and a later
// save finishes it.
std::vector<bool> SaveRegions(const std::filesystem::path& folder, const std::vector<Region*>& regions);

// Starts a "Region_Saver" thread that saves the region and records its id
// in the region. The thread holds the region until the save is done, so the
// region cannot be freed under it; `finished` runs on that thread after it
// has let the region go.
uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished = {});

// The save that the release of a region's last reference makes. Returns
// once the region is saved; reports failures instead of throwing.
void SaveOnRelease(Region& region) noexcept;

}  // namespace world
