#include "world/region_saver.h"

#include <exception>
#include <future>
#include <string>
#include <utility>

#include "core/debug_log.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/region.h"

namespace world {

namespace {

void ReportFailedSave(const Region& region, const std::string& why) {
  ShowError("Region " + std::to_string(region.id) + " (" + region.folder.string() + ") was not saved: " + why);
}

}  // namespace

LockSet SaveLocks(const Region& region) {
  // The bits of the region's own stores: the save must not depend on the
  // manager's type table, which may be gone when a region is released late.
  uint64_t bits = 0;
  for (const auto& entry : region.stores) bits |= entry.first;
  return LockSet(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits), {region.id});
}

bool SaveRegion(Region& region) {
  bool saved = true;
  TaskManager::Instance().RunTask(Task("Region_Save", SaveLocks(region), [&region, &saved] {
    saved = region.WriteCaches();
    for (auto& entry : region.stores) saved = entry.second.WriteIndex() && saved;
  }));
  return saved;
}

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
    // waits for the saver; this thread may save itself instead, since it
    // takes only what it does not hold yet.
    if (auto current = tasks.CurrentThread(); current && current->HeldLocks().Conflicts(SaveLocks(region))) {
      if (!SaveRegion(region)) ReportFailedSave(region, "a store could not be written");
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
