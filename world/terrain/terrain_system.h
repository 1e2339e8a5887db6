#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/map.h"
#include "platform/math/vector.h"
#include "world/collision_component.h"
#include "world/position.h"
#include "world/terrain/erosion.h"
#include "world/terrain/terrain_region.h"
#include "world/terrain/water.h"
#include "world/terrain_vertex.h"
#include "world/world_system.h"

namespace geometry {
class CMF;
class CollisionVolume;
}
namespace platform::gfx {
class Model;
}
struct MeshVertex;

namespace world {

class SaveCommit;

// The world's terrain; registered as "TerrainSystem", reports "Terrain".
//
// A new world's system generates the whole terrain into `wholeWorldMap`,
// which then answers every query and takes every write until the object
// dies; the world saves it as the height map "terrain". A loaded world's
// system keeps one TerrainRegion per world region instead, filled from that
// file: a system that reads terrain in its task holds the world::Terrain bit
// (1024) for reading on the regions it touches and acquires them first,
// which loads their full-resolution samples. Writes land only in records
// held at full resolution; modified records are written back to the file
// by the world's save (World::Save), or when a system of no world's save
// dies.
//
// Listens under the world's generation: events 1 and 2 (nothing), 33
// (restarts the "Terrain_LOD_Updater" thread), 36 (levels a disc), 37 (a
// Dirt item turns back into terrain; only when the game asset "Dirt"
// exists) and 11 (stops and joins the updater).
class TerrainSystem : public WorldSystem {
 public:
  using Samples = Map<TerrainVertex>;
  // x0, z0, width, depth.
  using Rect = std::array<int32_t, 4>;
  using Progress = std::function<void(float, std::string)>;

  TerrainSystem(std::string registrationName, World* world);
  // Stops an updater that no teardown has stopped and, unless a world's
  // save writes them, saves the modified records.
  ~TerrainSystem() override;

  std::string GetName() override { return "Terrain"; }
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // --- generation (a new world) ---

  // Builds `wholeWorldMap` and the water map from the configuration, makes
  // the terrain entity and scatters stones and sticks. Throws
  // std::invalid_argument naming the key for a configuration it cannot
  // build from (spacing or widths not powers of two, spacing not below the
  // world width, "biomeWidth" 0); nothing is generated then.
  void Generate(Progress progress) override;
  // 0.2 of snow, with chance (height - 64) / 16, on every sample above 64
  // whose ground normal is steeper than 0.5 upward; one draw each.
  static void CoverWithSnow(Samples& samples);
  // The mountain bump over the biome axis times the land ramp.
  float MountainFactor(float biome, float landHeight) const;
  // Writes `wholeWorldMap` as the world's height map "terrain"; false,
  // logged, when there is none or it could not be written.
  bool SaveTerrain();
  bool SaveTerrainAsset() { return SaveTerrain(); }
  // Scatters stone nodes, stones and sticks over the samples.
  void PlaceStones(const Samples& samples);
  // Raises what PlaceStones set down by what later steps of the generation
  // (the plants' grass) laid on the ground under it, so that it lies on the
  // ground as it ends up.
  void SettlePlacedThings();
  // A new entity drawing and colliding as the game asset at `path`;
  // nothing when there is no such asset.
  void PlaceModelEntity(platform::math::float3 position, platform::math::float4 rotation, const std::string& path);

  // --- queries ---

  // A default vertex outside the held samples.
  TerrainVertex GetVertex(int x, int z) const {
    const TerrainVertex* vertex = FindVertex(x, z);
    return vertex != nullptr ? *vertex : TerrainVertex();
  }
  // Bilinear; exact at integer points.
  float GetHeight(float x, float z) const;
  float GetHeight(int x, int z) const;
  float GetLowestNeighbourHeight(int x, int z) const;
  Rect GetBounds() const { return {0, 0, worldWidth, worldWidth}; }
  int32_t GetWorldWidth() const { return worldWidth; }
  int32_t GetRegionWidth() const { return regionWidth; }
  int32_t GetRegionsPerSide() const { return regionsPerSide; }
  // Grows the rectangle of region indices (i, j, count i, count j) by one
  // region on every side, in place, and returns the regions inside the grid.
  RegionSet GetRegionsAround(Rect& rect) const;
  // The regions around the smallest rectangle holding the set's regions.
  RegionSet GetRegionsAround(RegionSet regions) const;
  // Sum of the water depth at the vertices within `radius`.
  float WaterInRadius(platform::math::float2 centre, float radius) const;

  // --- records ---

  TerrainRegion& GetRecord(int i, int j) { return records[static_cast<std::size_t>(i * regionsPerSide + j)]; }
  const TerrainRegion& GetRecord(int i, int j) const {
    return records[static_cast<std::size_t>(i * regionsPerSide + j)];
  }
  // Counts the use; a region's first acquisition loads its full-resolution
  // samples unless it holds them already.
  void AcquireRegions(RegionSet regions);
  void ReleaseRegions(RegionSet regions);
  // A new record with the region's samples `spacing` apart; empty when the
  // map is missing, unreadable or the read was cancelled.
  std::shared_ptr<TerrainRegion> LoadRegion(int i, int j, int spacing, std::function<bool()> cancel);
  // Writes the modified full-resolution records back to "terrain.map";
  // afterwards none is modified. False when they could not be written. With
  // a commit, as part of a world's save (World::Save): when the commit is
  // abandoned they are modified again, and from the first such save on the
  // system's own teardown writes nothing, its world saving it whole or not
  // at all.
  bool SaveModifiedRegions(SaveCommit* commit = nullptr);

  // --- writes ---

  // The regions whose records a write at the world points of `rect` (x0, z0,
  // x1, z1 inclusive) touches, with their neighbours.
  RegionSet RegionsForWrite(int x0, int z0, int x1, int z1) const;
  // Runs `edit` in a task writing terrain on the regions, with them acquired.
  void EditTerrain(const std::string& taskName, const RegionSet& regions, const std::function<void()>& edit);
  // Stores the vertex in every full-resolution record holding the point
  // (up to four) and refreshes the normals around it; skipped outside them.
  void SetVertex(int x, int z, const TerrainVertex& vertex);
  void AddMaterial(int x, int z, const MaterialLayer& layer);
  std::vector<MaterialLayer> RemoveMaterial(int x, int z, float amount);
  // Event 37: a resting Dirt game item becomes 0.1 of dirt at its rounded
  // position and is removed by a deferred "Remove Dirt".
  void ReturnDirt(Position position, Collision collision);
  // Event 36: levels the ground under the 12-sided disc of radius 6 around
  // (x, z) to its mean height.
  void LevelDisc(int x, int z, float unused);
  // Levels the ground under the volume (world coordinates) to the mean
  // height of the grid points it touches at y = 0. Writes through the
  // write path: the caller has the regions acquired.
  void LevelUnderVolume(std::shared_ptr<geometry::CollisionVolume> volume);
  // Levels the points (i, j) of the footprint to their mean height: dirt
  // where they are low, digging where they are high.
  void LevelFootprint(const std::vector<std::pair<int, int>>& footprint);

  // --- whole-world maps of a new world ---

  const Samples* GetWholeWorldMap() const { return wholeWorldMap.get(); }
  Samples* GetWholeWorldMap() { return wholeWorldMap.get(); }
  const Map<WaterCell>* GetWaterMap() const { return waterMap.get(); }
  // Makes this system answer from `map` as a new world's system does.
  void SetWholeWorldMap(std::unique_ptr<Samples> map) { wholeWorldMap = std::move(map); }

  std::shared_ptr<std::vector<Droplet>> MakeDroplets() const { return world::MakeDroplets(worldWidth); }

  // --- models (terrain_mesh.cpp) ---

  // One level-of-detail group (threshold 0) holding one mesh: the "terrain"
  // ground, six vertices a cell, coloured by each sample's top material, and
  // the "water" surface of the cells touching water. Sets both materials in
  // the asset manager. Parts that would pass 65,536 vertices continue in
  // further parts of the same material. Empty below one cell.
  static std::shared_ptr<geometry::CMF> BuildModel(const Samples& samples);
  static MeshVertex MakeTerrainVertex(const Samples& samples, int spacing, int a, int b, platform::math::float2 uv);
  static MeshVertex MakeWaterVertex(const Samples& samples, int spacing, int a, int b, platform::math::float2 uv);
  // The lowest water surface of the up to eight neighbours; +infinity
  // without any.
  static float LowestWaterSurfaceAround(const Samples& samples, int a, int b);

  // --- level of detail (level_of_detail.cpp) ---

  // Event 33: asks the running updater to stop (without waiting) and starts
  // a new "Terrain_LOD_Updater" pass around (x, 0, z).
  void RestartLodUpdater(float x, float z);
  // Event 11: stops the updater and waits for it.
  void StopLodUpdater();
  // One pass: wanted levels by distance, copies of the records' samples
  // ("Terrain_CopyRegions"), the missing ones read from the file, edges
  // matched to coarser neighbours, models built, then models and finer
  // samples handed to the records ("Terrain_SyncModel"). A stop request
  // ends it at its next check; nothing changes unless it reached the hand-over.
  void UpdateLevelOfDetail(platform::math::float3 position);
  // The level of every region for a player at (x, z); [i][j] row by row.
  std::vector<uint32_t> WantedLevels(float x, float z) const;
  // The region's model, rebuilt first when its samples were edited (or
  // made finer by an acquisition) since, at the level the last hand-over
  // wanted for the region (DrawnSamples); empty while none was built. The
  // render system's source of terrain models.
  std::shared_ptr<platform::gfx::Model> GetModel(const std::shared_ptr<Region>& region);
  std::shared_ptr<platform::gfx::Model> GetRegionModel(const std::shared_ptr<Region>& region) { return GetModel(region); }
  // A pass's samples of every region, [i * n + j]; empty where it has none.
  using SampleGrid = std::vector<std::shared_ptr<Samples>>;
  // The pass's edge step for region (i, j): against a coarser neighbour or
  // the world's border each odd edge sample takes the mean height of the
  // two even ones beside it; against a neighbour of the same level it takes
  // the neighbour's height. Only heights change.
  void MatchEdges(const std::vector<uint32_t>& levels, SampleGrid& samples, int i, int j) const;
  // Seconds of the last pass that reached its hand-over: inside its two
  // locked steps, and in all.
  struct LodPassTiming {
    double lockedSeconds = 0;
    double totalSeconds = 0;
  };
  LodPassTiming GetLastLodPassTiming() const;
  // Test hook: runs between the pass's loads and its edges.
  void SetLodPassHook(std::function<void()> hook) { lodPassHook = std::move(hook); }

  // Id of the last updater started; 0 before the first.
  uint32_t GetLodThreadId() const;

 private:
  // Shared with the listeners, which outlive the system.
  struct LodUpdater {
    std::mutex mutex;
    uint32_t threadId = 0;
    // Every updater that may still run: abandoned passes run on to their
    // next check and must end before the system goes.
    std::vector<uint32_t> started;

    void StopAndJoin();
  };
  // The listeners' way back to the system while it lives. Listeners share
  // it, so two of them running at once never wait for each other's locks;
  // the destructor takes it alone.
  struct Handle {
    std::shared_mutex mutex;
    TerrainSystem* system = nullptr;
  };

  void RegisterListeners();
  // Inline: every terrain query of every system passes here.
  const TerrainVertex* FindVertex(int x, int z) const {
    if (wholeWorldMap) {
      if (x < 0 || z < 0 || x > wholeWorldMap->cellsX || z > wholeWorldMap->cellsY) return nullptr;
      return &wholeWorldMap->samples[static_cast<std::size_t>(x)][static_cast<std::size_t>(z)];
    }
    if (regionsPerSide == 0) return nullptr;
    // A shift floors where the division truncates; both clamp to 0 below 0.
    const int a = std::clamp(regionShift >= 0 ? x >> regionShift : x / regionWidth, 0, regionsPerSide - 1);
    const int b = std::clamp(regionShift >= 0 ? z >> regionShift : z / regionWidth, 0, regionsPerSide - 1);
    const Samples& held = GetRecord(a, b).GetSamples();
    const int lx = x - held.header[0], lz = z - held.header[1];
    if (lx < 0 || lz < 0 || lx > held.cellsX || lz > held.cellsY) return nullptr;
    return &held.samples[static_cast<std::size_t>(lx)][static_cast<std::size_t>(lz)];
  }
  // Stores into record (a, b) at local (lx, lz) when it holds that sample
  // at full resolution; refreshes the normals there.
  // Steps of a level-of-detail pass over the n x n regions ([i * n + j]).
  void CopyRegions(const std::vector<uint32_t>& levels, SampleGrid& samples, const std::function<bool()>& stopped);
  void SyncModels(const std::vector<uint32_t>& levels, const SampleGrid& loaded,
                  const std::vector<std::shared_ptr<platform::gfx::Model>>& models);
  // Every `held`-level sample 2^(want - held) apart: the samples of level `want`.
  std::shared_ptr<Samples> Coarsened(const Samples& source, uint32_t held, uint32_t want) const;
  // What a rebuilt model of region (i, j) shows: the record's samples at the
  // level the last hand-over wanted there, edges matched as the pass does;
  // as held before the first hand-over or when the record is coarser.
  std::shared_ptr<Samples> DrawnSamples(int i, int j, const TerrainRegion& record) const;
  static std::shared_ptr<platform::gfx::Model> MakeDeviceModel(const Samples& samples);
  void SetRegionVertex(int a, int b, int lx, int lz, const TerrainVertex& vertex);
  void RefreshNormals(TerrainRegion& record, int lx, int lz);
  void FillWaterAndNormals(bool erosion, const Progress& progress);
  void CreateTerrainEntity();

  std::unique_ptr<Map<WaterCell>> waterMap;
  std::unique_ptr<Samples> wholeWorldMap;
  // What PlaceStones set down, at which sample and on which ground height,
  // until SettlePlacedThings.
  struct PlacedThing {
    uint32_t id;
    int i;
    int k;
    float ground;
  };
  std::vector<PlacedThing> placedThings;
  // Row by row ([i][j] at i * regionsPerSide + j), in one block: every
  // query passes here.
  std::unique_ptr<TerrainRegion[]> records;
  int32_t worldWidth = 0;
  int32_t regionWidth = 0;
  int32_t regionsPerSide = 0;
  // log2 of the region width when it is a power of two (the usual case),
  // else -1: the record of a point is then found without a division.
  int32_t regionShift = -1;
  // The "mountains" curve and the coarse spacing, kept for MountainFactor.
  float biomeAmplitude = 0, biomeShift = 0, biomeWidth = 0, continentShift = 0, continentWidth = 0;
  int32_t sampleSpacing = 0;
  // Entity id of the game asset "Dirt"; -1 without one.
  int32_t dirtAssetId = -1;

  std::shared_ptr<LodUpdater> lodUpdater = std::make_shared<LodUpdater>();
  std::function<void()> lodPassHook;
  mutable std::mutex lodTimingMutex;
  LodPassTiming lastLodPass;
  // The levels of the last hand-over ([i * n + j]); empty before the first.
  mutable std::mutex handedLevelsMutex;
  std::vector<uint32_t> handedLevels;
  std::shared_ptr<Handle> handle = std::make_shared<Handle>();
  // A world's save has written the records (SaveModifiedRegions with a
  // commit): the system's teardown leaves them to it.
  std::atomic<bool> savedByWorld{false};
};

}  // namespace world
