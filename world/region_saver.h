#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/lock_set.h"

namespace world {

class Region;

// What a region's save locks: every type bit, read and written, on the
// region, so it waits for and excludes every task touching the region.
LockSet SaveLocks(const Region& region);

// Runs the task "Region_Save" on the calling thread, which the task manager
// must know: every in-memory cache into its store, the region's beforeSave,
// then all stores committed at one commit point (world/region_journal.h),
// so that a reopened region holds the old or the new save, never a mix.
// False when something could not be written.
bool SaveRegion(Region& region);

// Starts a "Region_Saver" thread that saves the region and records its id
// in the region. The thread holds the region until the save is done, so the
// region cannot be freed under it; `finished` runs on that thread after it
// has let the region go.
uint32_t StartRegionSaver(std::shared_ptr<Region> region, std::function<void()> finished = {});

// The save that the release of a region's last reference makes. Returns
// once the region is saved; reports failures instead of throwing.
void SaveOnRelease(Region& region) noexcept;

}  // namespace world
