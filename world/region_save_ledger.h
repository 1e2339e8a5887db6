#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace world {

class SaveCommit;

// What one region's save wrote into its stores.
struct SavedRegionContent {
  // The masks written whole: what the stores hold of them is exactly the
  // entities below. Masks left out keep what they held.
  std::set<uint64_t> masks;
  // (mask, entity id) of the entities the region holds.
  std::vector<std::pair<uint64_t, uint32_t>> held;
  // (mask, entity id) of entities that left the region and are written
  // with it until the entity table places them elsewhere.
  std::vector<std::pair<uint64_t, uint32_t>> kept;
};

// How a region's saves keep the world's entity table on disk in step with
// its stores (world/region_saver.h): the table never places an entity in a
// region whose stores do not hold it yet, and an entity that moves from one
// region to another stays in the stores of the first until the table
// places it in the second, so a crash between two saves loses no entity.
// The region manager keeps one for its regions.
class RegionSaveLedger {
 public:
  virtual ~RegionSaveLedger() = default;

  // Before a save's commit point: the table on disk covers every id handed
  // out, so that none is handed out again after a crash, and places no
  // entity removed since, so that an opening never takes a store that
  // dropped it for one that lost it. False stops the save.
  virtual bool CoverIds() = 0;
  // Whether an entity that left the region of cell (i, j) must still be
  // written with it: the table on disk places it there and it exists.
  virtual bool KeepsDeparted(uint32_t entityId, uint32_t i, uint32_t j) = 0;
  // After the commit point: the region's stores hold `content`.
  virtual void NoteSaved(uint32_t i, uint32_t j, const SavedRegionContent& content) = 0;
  // Writes the table as the noted saves left the stores; false when it
  // cannot be written (the next save writes it).
  virtual bool Commit() = 0;
  // A save of every region at one commit point (world/save_commit.h), the
  // table's file among its files: what is noted from now on stands once
  // the commit point is made, and is undone when the commit is abandoned.
  // The entities removed since the last save are placed nowhere at once:
  // the stores of such a save no longer hold them.
  virtual void JoinCommit(SaveCommit& commit) = 0;
};

}  // namespace world
