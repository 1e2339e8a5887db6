/*
 * Changes terrain point by point and keeps the copies of shared border samples equal. An edit
 * picks its regions with RegionsForWrite and runs inside EditTerrain, which acquires them around
 * the callback. AddMaterial and RemoveMaterial read a vertex, change the copy and store it through
 * SetVertex, which passes it to SetRegionVertex for each record holding the point. With a
 * whole-world map, SetVertex writes there instead and touches no record.
 */
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/lock_set.h"
#include "core/numeric.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/terrain_component.h"

namespace world {

void TerrainSystem::SetVertex(int x, int z, const TerrainVertex& vertex) {
  if (wholeWorldMap) {
    if (x >= 0 && z >= 0 && x <= wholeWorldMap->cellsX && z <= wholeWorldMap->cellsY) {
      wholeWorldMap->samples[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)] = vertex;
    }
    return;
  }
  if (regionsPerSide == 0) return;
  const int a = x / regionWidth, b = z / regionWidth;
  // Division truncates toward zero, so with a width of 64, x = -64 stops here, while x = -1 gives
  // a = 0 and lx = -1 and is turned away in SetRegionVertex.
  if (a < 0 || b < 0 || a >= regionsPerSide || b >= regionsPerSide) return;
  const int lx = x - a * regionWidth, lz = z - b * regionWidth;
  // With a width of 64, point (64, 10) is local (0, 10) in record (1, 0) and also local (64, 10)
  // in record (0, 0); point (64, 64) lies in four records.
  SetRegionVertex(a, b, lx, lz, vertex);
  // Records share their border samples with their neighbours.
  if (lx == 0 && a > 0) SetRegionVertex(a - 1, b, regionWidth, lz, vertex);
  if (lz == 0 && b > 0) SetRegionVertex(a, b - 1, lx, regionWidth, vertex);
  if (lx == 0 && a > 0 && lz == 0 && b > 0) SetRegionVertex(a - 1, b - 1, regionWidth, regionWidth, vertex);
}

void TerrainSystem::SetRegionVertex(int a, int b, int lx, int lz, const TerrainVertex& vertex) {
  TerrainRegion& record = GetRecord(a, b);
  // A coarser record would save its samples in the wrong places.
  if (record.level.load() != 0) return;
  Samples& held = record.GetWritableSamples();
  if (lx < 0 || lz < 0 || lx > held.cellsX || lz > held.cellsY) return;
  // Stored before the normals are refreshed, because they are computed from the heights now held.
  held.samples[static_cast<std::size_t>(lx)][static_cast<std::size_t>(lz)] = vertex;
  record.modified.store(true);
  record.modelStale.store(true);
  RefreshNormals(record, lx, lz);
}

// Recomputes the point and its four axis neighbours, whose normals depend on its height. Heights
// are read by world coordinates through GetHeight, so a normal on the record's border can use
// samples of the next record.
void TerrainSystem::RefreshNormals(TerrainRegion& record, int lx, int lz) {
  Samples& held = record.GetWritableSamples();
  const GridSample heights = [this](int i, int j) { return GetHeight(i, j); };
  for (auto [dx, dz] : {std::pair{0, 0}, std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
    const int p = lx + dx, q = lz + dz;
    if (p < 0 || q < 0 || p > held.cellsX || q > held.cellsY) continue;
    const auto n = SampleNormal(held.header[0] + p, held.header[1] + q, heights);
    held.samples[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)].normal = {n[0], n[1], n[2]};
  }
}

void TerrainSystem::AddMaterial(int x, int z, const MaterialLayer& layer) {
  TerrainVertex vertex = GetVertex(x, z);
  vertex.AddMaterial(layer);
  SetVertex(x, z, vertex);
}

std::vector<MaterialLayer> TerrainSystem::RemoveMaterial(int x, int z, float amount) {
  TerrainVertex vertex = GetVertex(x, z);
  std::vector<MaterialLayer> removed = vertex.RemoveMaterial(amount);
  SetVertex(x, z, vertex);
  return removed;
}

RegionSet TerrainSystem::RegionsForWrite(int x0, int z0, int x1, int z1) const {
  if (regionManager == nullptr || regionsPerSide == 0) return {};
  // The written points, the neighbours their normals read, and the
  // records that share border samples with them.
  const auto cell = [this](int v) { return std::clamp(v / regionWidth, 0, regionsPerSide - 1); };
  // With a width of 64, point (63, 10) spans cells 0 to 1 in x and 0 in z; GetRegionsAround grows
  // that to 0 to 2 by 0 to 1, six regions in a large enough grid.
  const int a0 = cell(x0 - 1), a1 = cell(x1 + 1), b0 = cell(z0 - 1), b1 = cell(z1 + 1);
  Rect rect{a0, b0, a1 - a0 + 1, b1 - b0 + 1};
  return GetRegionsAround(rect);
}

void TerrainSystem::EditTerrain(const std::string& taskName, const RegionSet& regions,
                                const std::function<void()>& edit) {
  if (wholeWorldMap || regionManager == nullptr) {
    edit();
    return;
  }
  const uint32_t terrainBit = static_cast<uint32_t>(regionManager->typeTable.Bit<Terrain>());
  const LockSet locks(0, terrainBit, RegionManager::GetRegionIds(regions));
  // Captures regions and edit by reference, so the task must be finished before this function
  // returns.
  TaskManager::Instance().RunTask(Task(taskName, locks, [this, &regions, &edit] {
    // Without this, a region held at a coarser level would silently drop the writes.
    AcquireRegions(regions);
    try {
      edit();
    } catch (...) {
      // Keeps the use counts balanced when the edit throws; the exception then travels on.
      ReleaseRegions(regions);
      throw;
    }
    ReleaseRegions(regions);
  }));
}

void TerrainSystem::ReturnDirt(Position position, Collision collision) {
  // Both the source and the id must match, so other items pass through untouched.
  if (collision.assetSource != 0 || collision.modelId != dirtAssetId) return;
  const int x = static_cast<int>(std::lround(position.position.x));
  const int z = static_cast<int>(std::lround(position.position.z));
  EditTerrain("Terrain_ReturnDirt", RegionsForWrite(x, z, x, z), [&] { AddMaterial(x, z, MaterialLayer(kDirt, 0.1f)); });
  if (regionManager == nullptr) return;

  uint64_t mask = 0;
  std::unordered_set<uint32_t> regionIds;
  EntityIdTableEntry entry;
  if (regionManager->entityIds.Lookup(position.id, entry)) {
    mask = entry.mask;
    if (entry.regionX < regionManager->regionsPerSide && entry.regionZ < regionManager->regionsPerSide) {
      regionIds.insert(regionManager->grid[entry.regionX][entry.regionZ]->id);
    }
  }
  // Copied into locals so that the deferred task captures neither this nor the position.
  RegionManager* regions = regionManager;
  const uint32_t entityId = position.id;
  regionManager->deferredTasks.Add(Task("Remove Dirt",
                                        LockSet(static_cast<uint32_t>(mask), static_cast<uint32_t>(mask), regionIds),
                                        [regions, entityId] { regions->SetComponentMask(entityId, 0); }));
}

void TerrainSystem::LevelFootprint(const std::vector<std::pair<int, int>>& footprint) {
  if (footprint.empty()) return;
  float sum = 0;
  for (auto [i, j] : footprint) sum += GetHeight(i, j);
  // Fixed before the first write, so each point aims at the same height. Heights 1, 2 and 6 give
  // mean 3: dirt of 2 and 1 is added, and 3 is removed from the last.
  const float mean = sum / static_cast<float>(footprint.size());
  for (auto [i, j] : footprint) {
    const float h = GetVertex(i, j).height;
    if (h < mean) {
      AddMaterial(i, j, MaterialLayer(kDirt, mean - h));
    } else {
      RemoveMaterial(i, j, h - mean);
    }
  }
}

}  // namespace world
