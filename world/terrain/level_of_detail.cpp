/*
 * Gives terrain regions coarser models the farther they lie from a point, working on a separate
 * thread. A pass picks a level for each region, copies or thins the samples its record holds,
 * loads those held too coarsely, fits neighbouring edges together, builds device models and hands
 * them over. Only the first copy and the final hand-over run as tasks locked on the regions; a
 * pass stopped before the latter hands over nothing. The levels handed over are kept, so that
 * GetModel can later rebuild one stale region to fit the neighbours already drawn.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/lock_set.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

// Larger than any level WantedLevels can give, so MatchEdges treats the outer border like an edge
// towards a coarser neighbour.
constexpr uint32_t kBeyondGrid = 0xFFFFFFFFu;
// Neighbour offsets (di, dj) in the order the edges are visited.
constexpr int kDirections[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

TerrainVertex& At(TerrainSystem::Samples& m, int a, int b) {
  return m.samples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

}  // namespace

// Thins samples from level held to level want by keeping every step-th one. With a region width of
// 64, held 0 and want 2 there are 16 cells and a step of 4, and the last index 16 * 4 = 64 is
// still the region's far edge. Needs want >= held, as the shift would otherwise be negative. The
// header is kept, so BuildModel finds the wider spacing from the smaller cell count.
std::shared_ptr<TerrainSystem::Samples> TerrainSystem::Coarsened(const Samples& source, uint32_t held,
                                                                 uint32_t want) const {
  const int cells = static_cast<int>(regionWidth * std::ldexp(1.0, -static_cast<int>(want)));
  auto coarse = std::make_shared<Samples>(cells, cells);
  coarse->header = source.header;
  const int step = 1 << (want - held);
  for (int a = 0; a <= cells; ++a) {
    for (int b = 0; b <= cells; ++b) {
      coarse->samples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          source.samples[static_cast<std::size_t>(a * step)][static_cast<std::size_t>(b * step)];
    }
  }
  return coarse;
}

// Rebuilds the samples of one region as the last pass drew them, from what its record holds now.
// The levels are copied under the mutex, so the slower sample work runs without it.
std::shared_ptr<TerrainSystem::Samples> TerrainSystem::DrawnSamples(int i, int j, const TerrainRegion& record) const {
  const int n = regionsPerSide;
  const std::size_t k = static_cast<std::size_t>(i * n + j);
  std::vector<uint32_t> levels;
  {
    std::lock_guard lock(handedLevelsMutex);
    levels = handedLevels;
  }
  const uint32_t held = record.level.load();
  // Before the first hand-over, or for a record coarser than wanted, the
  // samples are drawn as held.
  if (levels.size() != static_cast<std::size_t>(n) * n || held > levels[k]) {
    return std::make_shared<Samples>(record.GetSamples());
  }
  // Only slot k is filled. MatchEdges therefore finds no samples for neighbours of equal level and
  // leaves those edges as they are.
  SampleGrid grid(levels.size());
  grid[k] = held < levels[k] ? Coarsened(record.GetSamples(), held, levels[k])
                             : std::make_shared<Samples>(record.GetSamples());
  // The neighbours' models came from the same samples: only the edges
  // towards coarser neighbours and the border need their odd samples laid
  // on the straight segments.
  MatchEdges(levels, grid, i, j);
  return grid[k];
}

// Stops every updater still known, including ones that a later restart has replaced. The ids are
// collected under the mutex but joined after it is released, so a long join does not block
// RestartLodUpdater.
void TerrainSystem::LodUpdater::StopAndJoin() {
  std::vector<std::shared_ptr<WorkerThread>> running;
  {
    std::lock_guard lock(mutex);
    for (uint32_t id : started) {
      if (auto thread = TaskManager::Instance().FindThread(id)) running.push_back(std::move(thread));
    }
    started.clear();
  }
  // All threads are asked to stop before the first join, so they wind down side by side rather
  // than one after another.
  for (const auto& thread : running) thread->RequestStop();
  for (const auto& thread : running) {
    // A thread cannot join itself, which would happen if an updater reached this call.
    if (thread == TaskManager::Instance().CurrentThread()) continue;
    try {
      thread->Join();
    } catch (const std::system_error& e) {
      DebugLog(std::string("Terrain_LOD_Updater could not be joined: ") + e.what());
    }
  }
}

void TerrainSystem::RestartLodUpdater(float x, float z) {
  TaskManager& tasks = TaskManager::Instance();
  std::lock_guard lock(lodUpdater->mutex);
  // The previous updater is not waited for: it stops at its next check.
  if (auto previous = tasks.FindThread(lodUpdater->threadId)) previous->RequestStop();
  // Drops the ids of threads that can no longer be found, so the list does not grow with each
  // restart. Replaced updaters that still run stay listed for StopAndJoin.
  std::erase_if(lodUpdater->started, [&tasks](uint32_t id) { return !tasks.FindThread(id); });
  lodUpdater->threadId = tasks.CreateThread("Terrain_LOD_Updater", [this, x, z] { UpdateLevelOfDetail({x, 0, z}); });
  lodUpdater->started.push_back(lodUpdater->threadId);
}

void TerrainSystem::StopLodUpdater() { lodUpdater->StopAndJoin(); }

// The level is the rounded-down base-2 logarithm of the distance to the region's centre, measured
// in region widths. At width 64 a distance of 100 gives 0 and one of 300 (4.69 widths) gives 2.
// Adjacent centres are one width apart, so neighbouring levels differ by at most one: below 2
// widths becomes below 3, short of the 4 that level 2 needs. MatchEdges relies on this.
std::vector<uint32_t> TerrainSystem::WantedLevels(float x, float z) const {
  const int n = regionsPerSide;
  const float r = static_cast<float>(regionWidth);
  // At this level a region is down to a single cell; one more would leave none.
  const int cap = static_cast<int>(std::log2(regionWidth));
  std::vector<uint32_t> levels(static_cast<std::size_t>(n) * n, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const float cx = static_cast<float>(i) * r + r * 0.5f, cz = static_cast<float>(j) * r + r * 0.5f;
      const float d = std::sqrt((cx - x) * (cx - x) + (cz - z) * (cz - z));
      const double t = std::floor(std::log2(static_cast<double>(d / r)));
      // A point exactly on the centre gives minus infinity, which fails the test and becomes 0.
      // The limit of 31 is applied before the cast, since a double too large for int must not be
      // converted.
      const int level = t > 0 ? static_cast<int>(std::min(t, 31.0)) : 0;
      levels[static_cast<std::size_t>(i * n + j)] = static_cast<uint32_t>(std::min(level, cap));
    }
  }
  return levels;
}

// Fills the slots that the records can serve. A record coarser than wanted leaves its slot null,
// which tells UpdateLevelOfDetail to load that region.
void TerrainSystem::CopyRegions(const std::vector<uint32_t>& levels, SampleGrid& samples,
                                const std::function<bool()>& stopped) {
  const int n = regionsPerSide;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::size_t k = static_cast<std::size_t>(i * n + j);
      TerrainRegion& record = GetRecord(i, j);
      const uint32_t held = record.level.load(), want = levels[k];
      if (held < want) {
        samples[k] = Coarsened(record.GetSamples(), held, want);
      } else if (held == want) {
        samples[k] = std::make_shared<Samples>(record.GetSamples());
      }
      if (stopped()) return;
    }
  }
}

// Changes only the heights of region (i, j), so a full pass calls it for each region, after all
// slots are filled. Towards a finer neighbour nothing is done here: the finer side adapts its own
// edge.
void TerrainSystem::MatchEdges(const std::vector<uint32_t>& levels, SampleGrid& samples, int i, int j) const {
  const int n = regionsPerSide;
  Samples* m = samples[static_cast<std::size_t>(i * n + j)].get();
  if (m == nullptr) return;
  const uint32_t own = levels[static_cast<std::size_t>(i * n + j)];
  const int cx = m->cellsX, cz = m->cellsY;
  for (int d = 0; d < 4; ++d) {
    const int ni = i + kDirections[d][0], nj = j + kDirections[d][1];
    const bool onGrid = ni >= 0 && nj >= 0 && ni < n && nj < n;
    const uint32_t nb = onGrid ? levels[static_cast<std::size_t>(ni * n + nj)] : kBeyondGrid;
    const bool rowEdge = d == 0 || d == 2;
    if (own < nb) {
      // Odd samples lie on the coarser neighbour's straight segments.
      if (rowEdge) {
        const int e = d == 0 ? cx : 0;
        // Heights 10, 13 and 12 at c, c + 1 and c + 2 become 10, 11 and 12, closing the gap to the
        // neighbour's straight line. An edge of one cell has no odd sample between two others and
        // is skipped.
        for (int c = 0; c + 2 <= cz; c += 2) At(*m, e, c + 1).height = (At(*m, e, c).height + At(*m, e, c + 2).height) * 0.5f;
      } else {
        const int e = d == 1 ? cz : 0;
        for (int a = 0; a + 2 <= cx; a += 2) At(*m, a + 1, e).height = (At(*m, a, e).height + At(*m, a + 2, e).height) * 0.5f;
      }
    } else if (own == nb) {
      Samples* other = samples[static_cast<std::size_t>(ni * n + nj)].get();
      if (other == nullptr || other->cellsX != cx) continue;
      if (rowEdge) {
        const int e = d == 0 ? cx : 0, f = d == 0 ? 0 : cx;
        // Takes the neighbour's odd heights from its facing edge. When the neighbour's turn comes
        // it copies the same values back, so both sides agree.
        for (int c = 0; c < cz; c += 2) At(*m, e, c + 1).height = At(*other, f, c + 1).height;
      } else {
        const int e = d == 1 ? cz : 0, f = d == 1 ? 0 : cz;
        for (int a = 0; a < cx; a += 2) At(*m, a + 1, e).height = At(*other, a + 1, f).height;
      }
    }
  }
}

// Returns null when there is nothing to build, no device, or a failure in creating the model. In a
// pass, SyncModels then leaves that region's present model in place.
std::shared_ptr<platform::gfx::Model> TerrainSystem::MakeDeviceModel(const Samples& samples) {
  auto model = BuildModel(samples);
  // Held for the call: the main thread may hand over a new device meanwhile.
  const std::shared_ptr<platform::gfx::Device> device = AssetManager::Instance()->GetDevice();
  // Without a device (a server or a test) there is nothing to draw on.
  if (!model || device == nullptr) return nullptr;
  try {
    return model->GetLodModel(device.get(), 0);
  } catch (const std::exception& e) {
    DebugLog(std::string("Terrain model not created: ") + e.what());
    return nullptr;
  }
}

// Runs inside the locked task at the end of a pass. The levels are stored along with the models,
// so DrawnSamples later works from the same set.
void TerrainSystem::SyncModels(const std::vector<uint32_t>& levels, const SampleGrid& loaded,
                               const std::vector<std::shared_ptr<platform::gfx::Model>>& models) {
  const int n = regionsPerSide;
  {
    std::lock_guard lock(handedLevelsMutex);
    handedLevels = levels;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::size_t k = static_cast<std::size_t>(i * n + j);
      TerrainRegion& record = GetRecord(i, j);
      // A region the pass has no samples for keeps its model.
      if (models[k]) {
        record.model = models[k];
        record.modelStale.store(false);
      }
      std::lock_guard lock(record.mutex);
      // Compares with the record's level as it is now, because it may have changed since
      // CopyRegions ran. Finer samples are adopted only while the use count is zero, so a map in
      // use is not swapped. They are the samples as loaded, without the edge changes made for
      // drawing.
      if (loaded[k] && levels[k] < record.level.load() && record.useCount == 0) {
        record.AdoptMap(loaded[k]);
        record.level.store(levels[k]);
      }
    }
  }
}

TerrainSystem::LodPassTiming TerrainSystem::GetLastLodPassTiming() const {
  std::lock_guard lock(lodTimingMutex);
  return lastLodPass;
}

void TerrainSystem::UpdateLevelOfDetail(platform::math::float3 position) {
  if (regionManager == nullptr || regionsPerSide == 0) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::duration locked{};
  // Adds up the whole duration of a step, so any wait inside RunTask counts as locked time too.
  const auto timed = [&locked](const std::function<void()>& step) {
    const Clock::time_point before = Clock::now();
    step();
    locked += Clock::now() - before;
  };
  const std::shared_ptr<WorkerThread> self = TaskManager::Instance().CurrentThread();
  // Outside a worker thread there is no thread object to ask, and the pass then runs to its end.
  const std::function<bool()> stopped = [self] { return self && self->IsStopRequested(); };
  const int n = regionsPerSide;
  const std::size_t count = static_cast<std::size_t>(n) * n;
  const std::vector<uint32_t> levels = WantedLevels(position.x, position.z);
  SampleGrid samples(count), loaded(count);
  std::vector<std::shared_ptr<platform::gfx::Model>> models(count);
  const auto terrainBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>());
  const LockSet everything(terrainBit, terrainBit, RegionManager::GetRegionIds(regionManager->GetAllRegions()));
  TaskManager& tasks = TaskManager::Instance();

  timed([&] { tasks.RunTask(Task("Terrain_CopyRegions", everything, [&] { CopyRegions(levels, samples, stopped); })); });
  if (stopped()) return;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::size_t k = static_cast<std::size_t>(i * n + j);
      if (samples[k]) continue;
      // A missing, unreadable or cancelled read leaves the region out.
      auto record = LoadRegion(i, j, 1 << levels[k], stopped);
      if (!record) continue;
      // The records take the samples as read; the edges below are the model's.
      loaded[k] = record->ShareMap();
      samples[k] = std::make_shared<Samples>(*loaded[k]);
    }
  }
  // Samples and models are still local to the pass here, so returning simply discards them.
  if (stopped()) return;
  if (lodPassHook) lodPassHook();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      MatchEdges(levels, samples, i, j);
      if (stopped()) return;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (samples[k]) models[k] = MakeDeviceModel(*samples[k]);
    if (stopped()) return;
  }
  timed([&] { tasks.RunTask(Task("Terrain_SyncModel", everything, [&] { SyncModels(levels, loaded, models); })); });
  std::lock_guard lock(lodTimingMutex);
  lastLodPass.lockedSeconds = std::chrono::duration<double>(locked).count();
  lastLodPass.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the region's model, first rebuilding it if it is marked stale. Null comes back for a
// null region, one outside the grid, or when there is no region manager.
std::shared_ptr<platform::gfx::Model> TerrainSystem::GetModel(const std::shared_ptr<Region>& region) {
  if (!region || regionManager == nullptr || static_cast<int>(region->i) >= regionsPerSide ||
      static_cast<int>(region->j) >= regionsPerSide) {
    return nullptr;
  }
  const auto terrainBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>());
  TerrainRegion& record = GetRecord(static_cast<int>(region->i), static_cast<int>(region->j));
  std::shared_ptr<void> model;
  TaskManager& tasks = TaskManager::Instance();
  tasks.RunTask(Task("Terrain_GetModel", LockSet(terrainBit, 0, {region->id}), [&] {
    if (record.modelStale.load()) {
      tasks.RunTask(Task("Terrain_GetModel", LockSet(0, terrainBit, {region->id}), [&] {
        // Systems that read the whole map (the plants, the agents'
        // evolution) acquire far regions at full resolution: those stay
        // drawn at the level the player's distance asks for.
        record.model = MakeDeviceModel(*DrawnSamples(static_cast<int>(region->i), static_cast<int>(region->j), record));
        record.modelStale.store(false);
      }));
    }
    // Copied inside the task, so the caller's pointer keeps the model alive even if a later pass
    // replaces it in the record.
    model = record.model;
  }));
  return std::static_pointer_cast<platform::gfx::Model>(model);
}

}  // namespace world
