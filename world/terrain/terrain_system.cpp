/*
 * Ties the world's region grid to terrain records in memory: it sets them up, answers height and
 * water queries, loads full-resolution samples on acquisition and writes edits back to the height
 * map. Construction places an empty record per region before the listeners go in. Events that need
 * the system reach it through a shared handle, which the destructor empties before it joins the
 * updater and saves. AcquireRegions and ReleaseRegions must be paired around work that needs fine
 * samples; a whole-world map, when set, answers the queries and makes acquisition skip the file.
 */
#include "world/terrain/terrain_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/said_once.h"
#include "core/task_manager.h"
#include "world/asset_entity_manager.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/save_commit.h"

namespace world {

namespace {
const char* const kTerrainAsset = "terrain";
}  // namespace

TerrainSystem::TerrainSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  if (regionManager != nullptr) {
    worldWidth = static_cast<int32_t>(regionManager->width);
    regionWidth = static_cast<int32_t>(regionManager->regionWidth);
    regionsPerSide = worldWidth / regionWidth;
    // A power of two shares no bit with its predecessor (64 & 63 is 0), so a width of 64 gives
    // shift 6; a width of 48 leaves the shift at -1 and lookups divide.
    if ((regionWidth & (regionWidth - 1)) == 0) regionShift = static_cast<int32_t>(std::log2(regionWidth));
  }
  records = std::make_unique<TerrainRegion[]>(static_cast<std::size_t>(regionsPerSide) * regionsPerSide);
  for (int32_t i = 0; i < regionsPerSide; ++i) {
    for (int32_t j = 0; j < regionsPerSide; ++j) {
      GetRecord(i, j).PlaceAt({i * regionWidth, j * regionWidth, regionWidth, regionWidth});
    }
  }
  // Set once the records exist and before registration, since a listener may call into the system
  // as soon as it is registered.
  handle->system = this;
  RegisterListeners();
}

void TerrainSystem::RegisterListeners() {
  const int32_t key = EventBus::worldGeneration.load();
  using RegionPtr = std::shared_ptr<Region>;
  EventBus::AddListener<RegionPtr>(event_id::RegionLoaded, [](RegionPtr) {}, key, false);
  EventBus::AddListener<RegionPtr>(event_id::RegionUnloaded, [](RegionPtr) {}, key, false);
  EventBus::AddListener<float, float>(
      event_id::PlayerPosition,
      [h = handle](float x, float z) {
        // Held for the whole call, so the destructor cannot get past its exclusive lock while a
        // listener is still inside the system.
        std::shared_lock lock(h->mutex);
        if (h->system != nullptr) h->system->RestartLodUpdater(x, z);
      },
      key, false);
  EventBus::AddListener<int32_t, int32_t, float>(
      event_id::TerrainEdit,
      [h = handle](int32_t x, int32_t z, float value) {
        std::shared_lock lock(h->mutex);
        if (h->system != nullptr) h->system->LevelDisc(x, z, value);
      },
      key, false);
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> dirt;
  if (AssetEntityManager* game = assets->GetGameEntityManager(); game != nullptr && assets->FindAssetByPath(*game, "Dirt", dirt) && dirt) {
    // ReturnDirt compares against this id, so it is set before the listener that calls it.
    dirtAssetId = dirt->GetId();
    EventBus::AddListener<Position, Collision>(
        event_id::RemoveDirt,
        [h = handle](Position position, Collision collision) {
          std::shared_lock lock(h->mutex);
          if (h->system != nullptr) h->system->ReturnDirt(position, collision);
        },
        key, false);
  } else {
    SayOnce("The game asset \"Dirt\" is missing: dirt items do not turn back into ground");
  }
  // The world's save writes the modified records back (World::Save).
  EventBus::AddListener<>(event_id::WorldTeardown, [updater = lodUpdater] { updater->StopAndJoin(); }, key, false);
}

TerrainSystem::~TerrainSystem() {
  {
    // Once this lock is granted no listener is inside the system, and later ones find null and do
    // nothing. That also stops events from starting another updater before the join below.
    std::unique_lock lock(handle->mutex);
    handle->system = nullptr;
  }
  lodUpdater->StopAndJoin();
  if (!savedByWorld) SaveModifiedRegions();
}

// The terrain's work runs in its updater, its listeners and the queries of
// other systems.
void TerrainSystem::UpdateRegions(const double&, const RegionSet&) {}

uint32_t TerrainSystem::GetLodThreadId() const {
  std::lock_guard lock(lodUpdater->mutex);
  return lodUpdater->threadId;
}

// --- queries ---

float TerrainSystem::GetHeight(float x, float z) const {
  // Corners outside the held samples count as height 0 in the interpolation.
  return SampleBilinear(x, z, [this](int i, int j) {
    const TerrainVertex* vertex = FindVertex(i, j);
    return vertex != nullptr ? vertex->height : 0.0f;
  });
}

float TerrainSystem::GetHeight(int x, int z) const { return GetHeight(static_cast<float>(x), static_cast<float>(z)); }

float TerrainSystem::GetLowestNeighbourHeight(int x, int z) const {
  // Each of the four axis neighbours replaces this with a finite height if lower; one outside the
  // held samples enters as 0.
  float lowest = std::numeric_limits<float>::infinity();
  for (auto [dx, dz] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{1, 0}, std::pair{0, 1}}) {
    lowest = std::min(lowest, GetHeight(x + dx, z + dz));
  }
  return lowest;
}

RegionSet TerrainSystem::GetRegionsAround(Rect& rect) const {
  // Changes the caller's rectangle, which keeps the grown, unclipped values; only the loops clip
  // to the grid. {0, 0, 1, 1} becomes {-1, -1, 3, 3} and yields the regions 0 to 1 on both axes,
  // four in all.
  rect = {rect[0] - 1, rect[1] - 1, rect[2] + 2, rect[3] + 2};
  RegionSet around;
  if (regionManager == nullptr) return around;
  const int n = regionsPerSide;
  for (int a = std::max(rect[0], 0); a < std::min(rect[0] + rect[2], n); ++a) {
    for (int b = std::max(rect[1], 0); b < std::min(rect[1] + rect[3], n); ++b) {
      around.insert(regionManager->grid[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)]);
    }
  }
  return around;
}

RegionSet TerrainSystem::GetRegionsAround(RegionSet regions) const {
  if (regions.empty()) return {};
  // Builds the bounding rectangle, gaps included: regions (2, 3) and (4, 3) give {2, 3, 3, 1},
  // which the other overload grows to {1, 2, 5, 3}.
  int iMin = std::numeric_limits<int>::max(), jMin = iMin, iMax = std::numeric_limits<int>::min(), jMax = iMax;
  for (const auto& region : regions) {
    iMin = std::min(iMin, static_cast<int>(region->i));
    iMax = std::max(iMax, static_cast<int>(region->i));
    jMin = std::min(jMin, static_cast<int>(region->j));
    jMax = std::max(jMax, static_cast<int>(region->j));
  }
  Rect rect{iMin, jMin, iMax - iMin + 1, jMax - jMin + 1};
  return GetRegionsAround(rect);
}

float TerrainSystem::WaterInRadius(platform::math::float2 c, float r) const {
  float sum = 0;
  // Scans the enclosing square and keeps points inside the circle. Centre (10, 10) with radius 1
  // scans 9 to 11 on both axes and sums five vertices, the corners being at squared distance 2.
  for (int i = static_cast<int>(std::floor(c.x - r)); i <= static_cast<int>(std::ceil(c.x + r)); ++i) {
    for (int j = static_cast<int>(std::floor(c.y - r)); j <= static_cast<int>(std::ceil(c.y + r)); ++j) {
      if (i < 0 || j < 0 || i > worldWidth || j > worldWidth) continue;
      const float dx = c.x - static_cast<float>(i), dz = c.y - static_cast<float>(j);
      if (dx * dx + dz * dz <= r * r) sum += GetVertex(i, j).waterDepth;
    }
  }
  return sum;
}

// --- records ---

void TerrainSystem::AcquireRegions(RegionSet regions) {
  for (const auto& region : regions) {
    if (!region || static_cast<int>(region->i) >= regionsPerSide || static_cast<int>(region->j) >= regionsPerSide) continue;
    TerrainRegion& record = GetRecord(static_cast<int>(region->i), static_cast<int>(region->j));
    // Held through the file read, so a second task acquiring the same region waits until the
    // samples are in place.
    std::lock_guard lock(record.mutex);
    ++record.useCount;
    // A new world answers from its whole-world map; there is no file yet.
    if (record.useCount != 1 || record.level.load() == 0 || wholeWorldMap) continue;
    auto loaded = LoadRegion(static_cast<int>(region->i), static_cast<int>(region->j), 1, [] { return false; });
    if (!loaded) continue;
    // The map goes in before the level becomes 0, because SetRegionVertex takes level 0 as leave
    // to write into the held samples.
    record.AdoptMap(loaded->ShareMap());
    record.level.store(0);
    record.modified.store(false);
    // The model still shows the coarser samples.
    record.modelStale.store(true);
  }
}

// Lowers the count only; the samples and the modified flag stay for later queries and the next
// save. Pass the same set as to AcquireRegions, as both skip the same entries.
void TerrainSystem::ReleaseRegions(RegionSet regions) {
  for (const auto& region : regions) {
    if (!region || static_cast<int>(region->i) >= regionsPerSide || static_cast<int>(region->j) >= regionsPerSide) continue;
    TerrainRegion& record = GetRecord(static_cast<int>(region->i), static_cast<int>(region->j));
    std::lock_guard lock(record.mutex);
    --record.useCount;
  }
}

std::shared_ptr<TerrainRegion> TerrainSystem::LoadRegion(int i, int j, int spacing, std::function<bool()> cancel) {
  // The level below is the logarithm of the spacing, which needs at least 1: spacing 1 is level 0,
  // spacing 4 is level 2.
  if (spacing < 1 || !cancel) return nullptr;
  const Rect rect{i * regionWidth, j * regionWidth, regionWidth, regionWidth};
  std::shared_ptr<Samples> samples = AssetManager::Instance()->ReadHeightMap(kTerrainAsset, rect, cancel, spacing);
  if (!samples) return nullptr;
  auto record = std::make_shared<TerrainRegion>(rect);
  record->level.store(static_cast<uint32_t>(std::log2(spacing)));
  record->AdoptMap(std::move(samples));
  return record;
}

// Collects the modified records first and hands them over in one update. The flags are cleared
// only after it succeeds, so after a failure the same records are still due at the next save.
bool TerrainSystem::SaveModifiedRegions(SaveCommit* commit) {
  // Set even when nothing turns out to be modified or the write fails: from here on the destructor
  // leaves saving to the world.
  if (commit != nullptr) savedByWorld = true;
  std::vector<const Samples*> modified;
  std::vector<TerrainRegion*> saved;
  for (std::size_t r = 0; r < static_cast<std::size_t>(regionsPerSide) * regionsPerSide; ++r) {
    TerrainRegion& record = records[r];
    // Only full-resolution samples land where they belong in the file.
    if (!record.modified.load() || record.level.load() != 0) continue;
    // The raw pointer outlasts a swap of the samples, since a record keeps each map it has held.
    modified.push_back(&record.GetSamples());
    saved.push_back(&record);
  }
  if (modified.empty()) return true;
  if (!AssetManager::Instance()->UpdateHeightMap(kTerrainAsset, modified)) {
    // Within a world's save, that save says it failed.
    if (commit == nullptr) ShowError("The terrain's changes could not be saved");
    return false;
  }
  for (TerrainRegion* record : saved) record->modified.store(false);
  // An abandoned save has written nothing: the next one writes them.
  if (commit != nullptr)
    commit->OnAbandoned([saved] {
      // These point into the records array, so the system must still exist when an abandoned
      // commit runs this.
      for (TerrainRegion* record : saved) record->modified.store(true);
    });
  return true;
}

}  // namespace world
