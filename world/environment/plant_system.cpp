#include "world/environment/plant_system.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <system_error>
#include <utility>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/random.h"
#include "world/environment/atmosphere_system.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

std::unique_ptr<PlantSystem::Update> PlantSystem::UpdateThread::Finish() {
  std::unique_lock lock(mutex);
  changed.wait(lock, [this] { return !working; });
  return std::move(update);
}

void PlantSystem::UpdateThread::StopAndJoin() {
  std::shared_ptr<WorkerThread> ending;
  {
    std::lock_guard lock(mutex);
    stopping = true;
    ending = std::move(worker);
    if (ending) ending->RequestStop();
  }
  changed.notify_all();
  if (ending && ending != TaskManager::Instance().CurrentThread()) {
    try {
      ending->Join();
    } catch (const std::system_error& e) {
      DebugLog(std::string("Plant_Update could not be joined: ") + e.what());
    }
  }
  std::lock_guard lock(mutex);
  update.reset();
  working = false;
  stopping = false;
}

PlantSystem::PlantSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world), geneticPlants(config.Get<bool>("geneticPlants")) {
  thread->owner = this;
  const int32_t key = EventBus::worldGeneration.load();
  // An update still running when the world goes must not outlive its regions.
  EventBus::AddListener<>(event_id::WorldTeardown, [t = thread] { t->StopAndJoin(); }, key, false);
  // The trees' models are made while the world opens, before the first
  // update needs them.
  EventBus::AddListener<>(
      event_id::WorldLoaded,
      [t = thread] {
        std::shared_lock lock(t->ownerMutex);
        if (t->owner != nullptr && t->owner->geneticPlants) t->owner->MakeModels();
      },
      key, false);
}

PlantSystem::~PlantSystem() {
  {
    std::unique_lock lock(thread->ownerMutex);
    thread->owner = nullptr;
  }
  thread->StopAndJoin();
}

void PlantSystem::Initialize() {
  terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  atmosphere = systemManager->GetSystem<AtmosphereSystem>("AtmosphereSystem");
}

uint32_t PlantSystem::GetPlantThreadId() const {
  std::lock_guard lock(thread->mutex);
  return thread->threadId;
}

uint64_t PlantSystem::GetUpdatesStarted() const {
  std::lock_guard lock(thread->mutex);
  return thread->started;
}

bool PlantSystem::IsUpdating() const {
  std::lock_guard lock(thread->mutex);
  return thread->update != nullptr;
}

bool PlantSystem::IsUpdateDone() const {
  std::lock_guard lock(thread->mutex);
  return thread->update != nullptr && !thread->working;
}

void PlantSystem::FinishUpdate() {
  std::lock_guard tick(tickMutex);
  FinishUnderLock();
}

void PlantSystem::StopUpdateThread() {
  std::lock_guard tick(tickMutex);
  thread->StopAndJoin();
}

void PlantSystem::FinishUnderLock() {
  std::unique_ptr<Update> finished = thread->Finish();
  if (finished && !finished->abandoned) ApplyUpdate(*finished);
}

void PlantSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  if (!geneticPlants || regions.empty() || !terrain || regionManager == nullptr) return;
  std::lock_guard tick(tickMutex);
  // The frame's thread waits here for the update it started a due tick
  // ago, so that its results enter the world on this frame whatever the
  // thread's pace. Pre-simulation's block threads, which tick side by side,
  // drop a due tick that finds the update still running instead.
  const std::shared_ptr<WorkerThread> caller = TaskManager::Instance().CurrentThread();
  if (!caller || !caller->IsMain()) {
    std::lock_guard lock(thread->mutex);
    if (thread->working) return;
  }
  FinishUnderLock();
  const int maxPlants = kPlantsPerRegion * static_cast<int>(std::min<std::size_t>(regions.size(), INT_MAX / 100));
  StartUpdate(regions, maxPlants, elapsed);
}

LockSet PlantSystem::TerrainLocksOf(const Update& update) const {
  const auto terrainBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>());
  return LockSet(terrainBit, 0, RegionManager::GetRegionIds(update.window));
}

void PlantSystem::StartUpdate(RegionSet regions, int maxPlants, double elapsed) {
  auto update = std::make_unique<Update>(PrepareUpdate(std::move(regions), maxPlants, elapsed));
  GatherPlants(*update);
  // Each thread's random sequence starts at seed 1: each update continues
  // from a draw of the frame's instead of replaying the same numbers.
  const unsigned int seed = static_cast<unsigned int>(platform::Rand()) * 32768u +
                            static_cast<unsigned int>(platform::Rand());
  TaskManager& tasks = TaskManager::Instance();
  uint32_t worker = 0;
  {
    std::lock_guard lock(thread->mutex);
    if (!thread->worker || !thread->serving) {
      thread->serving = true;
      thread->threadId = tasks.CreateThread("Plant_Update", [this] { ServeUpdates(); });
      thread->worker = tasks.FindThread(thread->threadId);
    }
    worker = thread->threadId;
  }
  // The update reads the terrain as it stands now: a write on this frame
  // or a later one waits for the update's end. Taken here, for the thread,
  // so that the frame never waits for the thread to wake.
  tasks.AcquireLocksFor(worker, TerrainLocksOf(*update));
  {
    std::lock_guard lock(thread->mutex);
    thread->update = std::move(update);
    thread->seed = seed;
    thread->working = true;
    ++thread->started;
  }
  thread->changed.notify_all();
}

void PlantSystem::ServeUpdates() {
  const std::shared_ptr<UpdateThread> t = thread;
  // However the thread ends, an update handed to it is not waited for.
  struct Ended {
    const std::shared_ptr<UpdateThread>& t;
    ~Ended() {
      {
        std::lock_guard lock(t->mutex);
        if (t->working && t->update) t->update->abandoned = true;
        t->working = false;
        t->serving = false;
      }
      t->changed.notify_all();
    }
  } ended{t};
  for (;;) {
    Update* working = nullptr;
    {
      std::unique_lock lock(t->mutex);
      t->changed.wait(lock, [&] { return t->stopping || t->working; });
      if (t->stopping && !t->working) return;
      working = t->update.get();
      platform::Srand(t->seed);
    }
    const LockSet locks = TerrainLocksOf(*working);
    try {
      RunUpdateThread(*working);
    } catch (const std::exception& e) {
      working->abandoned = true;
      DebugLog(std::string("Plant_Update failed: ") + e.what());
    } catch (...) {
      working->abandoned = true;
      DebugLog("Plant_Update failed");
    }
    TaskManager::Instance().ReleaseHeldLocks(locks);
    {
      std::lock_guard lock(t->mutex);
      t->working = false;
    }
    t->changed.notify_all();
  }
}

PlantSystem::Update PlantSystem::PrepareUpdate(RegionSet regions, int maxPlants, double elapsed) const {
  Update update;
  int iMin = INT_MAX, jMin = INT_MAX, iMax = INT_MIN, jMax = INT_MIN;
  for (const auto& region : regions) {
    iMin = std::min(iMin, static_cast<int>(region->i));
    iMax = std::max(iMax, static_cast<int>(region->i));
    jMin = std::min(jMin, static_cast<int>(region->j));
    jMax = std::max(jMax, static_cast<int>(region->j));
  }
  if (!regions.empty()) update.rect = {iMin, jMin, iMax - iMin + 1, jMax - jMin + 1};
  TerrainSystem::Rect grown = update.rect;
  if (terrain && !regions.empty()) update.window = terrain->GetRegionsAround(grown);
  update.updated = std::move(regions);
  update.maxPlants = maxPlants;
  update.dt = elapsed;
  return update;
}

void PlantSystem::RunUpdateThread(Update& update) {
  const auto self = TaskManager::Instance().CurrentThread();
  if (!terrain || regionManager == nullptr || (self && self->IsStopRequested())) {
    update.abandoned = true;
    return;
  }
  // Nested in the locks taken for the thread: waits for nothing.
  TaskManager::Instance().RunTask(Task("Plant_Update_LockTerrain", TerrainLocksOf(update), [&] { LivePlants(update); }));
  if (self && self->IsStopRequested()) update.abandoned = true;
}

}  // namespace world
