#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/map.h"
#include "world/terrain_vertex.h"

namespace world {

// The terrain of one world region in memory: its samples at some level of
// detail (2^level world samples apart; kNoSamples while it holds none), the
// render model built from them and the bookkeeping of acquisitions and
// edits. Never stored as such: modified samples go back to the height-map
// file.
//
// Readers take no lock: replacing the samples publishes a new map and keeps
// the previous ones alive until the record dies, so a reader that started
// on the old samples never touches freed memory. The use count and the
// replacement of the samples are guarded by `mutex`.
class TerrainRegion {
 public:
  using Samples = Map<TerrainVertex>;
  static constexpr uint32_t kNoSamples = 0xFFFFFFFFu;

  // No samples (an empty map at `rectangle`), no model, level kNoSamples,
  // count 0, both flags clear.
  explicit TerrainRegion(std::array<int32_t, 4> rectangle = {0, 0, 0, 0});
  TerrainRegion(const TerrainRegion&) = delete;
  // Holds no samples, placed at the region's rectangle.
  void PlaceAt(std::array<int32_t, 4> rectangle);
  TerrainRegion& operator=(const TerrainRegion&) = delete;

  const Samples& GetSamples() const { return *current.load(std::memory_order_acquire); }
  // For the writers, who hold the region's terrain for writing.
  Samples& GetWritableSamples() { return *current.load(std::memory_order_acquire); }
  // A copy of the whole map value becomes the held samples.
  void AssignMap(const Samples& map);
  // The map itself becomes the held samples.
  void AdoptMap(std::shared_ptr<Samples> map);
  // The held map itself, to hand on without a copy.
  std::shared_ptr<Samples> ShareMap();

  std::mutex mutex;
  // The render model; opaque to the terrain.
  std::shared_ptr<void> model;
  std::atomic<uint32_t> level{kNoSamples};
  int32_t useCount = 0;  // guarded by `mutex`
  std::atomic<bool> modified{false};
  std::atomic<bool> modelStale{false};

 private:
  std::atomic<Samples*> current{nullptr};
  // Every map this record has held, the current one last.
  std::vector<std::shared_ptr<Samples>> held;
  std::mutex heldMutex;
};

}  // namespace world
