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
#include "world/entity_removal.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

void PlantSystem::UpdateThread::StopAndJoin() {
  std::shared_ptr<WorkerThread> running;
  {
    std::lock_guard lock(mutex);
    running = TaskManager::Instance().FindThread(threadId);
  }
  if (!running || running == TaskManager::Instance().CurrentThread()) return;
  running->RequestStop();
  try {
    running->Join();
  } catch (const std::system_error& e) {
    DebugLog(std::string("Plant_Update could not be joined: ") + e.what());
  }
}

PlantSystem::PlantSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world), geneticPlants(config.Get<bool>("geneticPlants")) {
  // An update still running when the world goes must not outlive its regions.
  EventBus::AddListener<>(event_id::WorldTeardown, [t = thread] { t->StopAndJoin(); },
                          EventBus::worldGeneration.load(), false);
}

PlantSystem::~PlantSystem() { thread->StopAndJoin(); }

void PlantSystem::Initialize() {
  terrain = systemManager->GetSystem<TerrainSystem>("TerrainSystem");
  atmosphere = systemManager->GetSystem<AtmosphereSystem>("AtmosphereSystem");
}

uint32_t PlantSystem::GetPlantThreadId() const {
  std::lock_guard lock(thread->mutex);
  return thread->threadId;
}

bool PlantSystem::UpdateThread::IsBusy() {
  std::lock_guard lock(mutex);
  return busy;
}

bool PlantSystem::IsUpdating() const { return thread->IsBusy(); }

bool PlantSystem::IsSettling() const {
  std::lock_guard lock(thread->mutex);
  return thread->settling;
}

void PlantSystem::StopUpdateThread() { thread->StopAndJoin(); }

void PlantSystem::UpdateRegions(const double& elapsed, const RegionSet& regions) {
  TaskManager& tasks = TaskManager::Instance();
  // Checking for a running update and starting one is one step: block
  // threads of the pre-simulation call in at the same time.
  std::lock_guard lock(thread->mutex);
  // An ended thread may wait in the registry until the task manager next
  // prunes it, so the thread's own flag tells whether an update still runs.
  // A tick that comes while an update runs starts none; its time goes to
  // the next update of the same regions, so that plants age and grow by the
  // world's time, not by how often an update got to start.
  std::unordered_set<uint32_t> ids = RegionManager::GetRegionIds(regions);
  if (thread->busy || thread->settling) {
    if (thread->pendingRegions != ids) {
      thread->pendingRegions = std::move(ids);
      thread->pendingElapsed = 0;
    }
    thread->pendingElapsed += elapsed;
    return;
  }
  double dt = elapsed;
  if (thread->pendingElapsed > 0 && thread->pendingRegions == ids) dt += thread->pendingElapsed;
  thread->pendingElapsed = 0;
  thread->pendingRegions.clear();
  const int maxPlants = kPlantsPerRegion * static_cast<int>(std::min<std::size_t>(regions.size(), INT_MAX / 100));
  // Each thread's random sequence starts at seed 1: the new one continues
  // from a draw of its starter instead of replaying the same numbers.
  const unsigned int seed = static_cast<unsigned int>(platform::Rand()) * 32768u +
                            static_cast<unsigned int>(platform::Rand());
  thread->busy = true;
  thread->threadId = tasks.CreateThread("Plant_Update", [this, t = thread, regions, maxPlants, dt, seed]() mutable {
    platform::Srand(seed);
    try {
      RunUpdateThread(std::move(regions), maxPlants, dt);
    } catch (const std::exception& e) {
      DebugLog(std::string("Plant_Update failed: ") + e.what());
    }
    std::lock_guard done(t->mutex);
    t->busy = false;
  });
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

void PlantSystem::RunUpdateThread(RegionSet regions, int maxPlants, double elapsed) {
  if (regions.empty() || !terrain || regionManager == nullptr) return;
  if (auto self = TaskManager::Instance().CurrentThread(); self && self->IsStopRequested()) return;
  Update update = PrepareUpdate(std::move(regions), maxPlants, elapsed);
  if (!geneticPlants) return;

  const auto ids = RegionManager::GetRegionIds(update.window);
  const auto& types = regionManager->typeTable;
  const auto plantBit = static_cast<uint32_t>(types.Bit<Plant>());
  const auto positionBit = static_cast<uint32_t>(types.Bit<Position>());
  const auto terrainBit = static_cast<uint32_t>(types.Bit<Terrain>());
  TaskManager& tasks = TaskManager::Instance();
  // The plants are worked on as copies: the frame's systems, which move
  // bodies (writing Position), wait only while they are copied and put
  // back, not for the whole update.
  tasks.RunTask(Task("Plant_Update", LockSet(plantBit | positionBit, 0, ids), [&] { GatherPlants(update); }));
  tasks.RunTask(Task("Plant_Update_LockTerrain", LockSet(terrainBit, 0, ids), [&] { LivePlants(update); }));
  tasks.RunTask(Task("Plant_Update", LockSet(plantBit, plantBit, RegionManager::GetRegionIds(update.updated)),
                     [&] { PutBackPlants(update); }));
  ShowPlants(update);
  for (uint32_t id : update.dead) QueueEntityRemoval(*regionManager, "Plant_RemovePlant", id);
  // Deferred tasks run in the order queued: once this one has run, the new
  // plants are there and the dead gone.
  {
    std::lock_guard lock(thread->mutex);
    thread->settling = true;
  }
  regionManager->deferredTasks.Add(Task("Plant_Settled", LockSet(), [t = thread] {
    std::lock_guard lock(t->mutex);
    t->settling = false;
  }));
}

}  // namespace world
