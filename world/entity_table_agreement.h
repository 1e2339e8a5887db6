#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "world/stored_record_check.h"

class EntityIdTable;

namespace world {

class Region;

// Entities of one component mask that the entity table placed in a region
// whose stores do not hold them: what an opening leaves out.
struct LostEntities {
  uint32_t i = 0;
  uint32_t j = 0;
  uint64_t mask = 0;
  uint32_t count = 0;
  // The store file that does not hold them (missing, or without their
  // mask); empty when the stores hold the mask but not these entities, or
  // the region could not be opened.
  std::filesystem::path store;
  bool storeMissing = false;
  // Why the opening did not take the records the stores hold of the mask
  // there (world/stored_record_check.h): per store file its worst fault.
  std::vector<std::pair<std::string, RecordFault>> rejected;
  // Other reasons, in words: a store set aside as damaged, an entity table
  // placing them outside the world.
  std::vector<std::string> reasons;
};

// Makes the entity table agree with the region stores as a world opens,
// before any region is shared. The stores say where each entity is: an
// entity the table places where no store holds it is placed where one
// does, or, held nowhere, left out (its entry emptied) and returned; an
// entity held by several regions (one kept it while the table placed it in
// the next) is loaded from the one the table places it in, and left out of
// the others; an entity whose stored records fail their checks
// (world/stored_record_check.h) counts as held by no store, and its records
// are left out; a store's entity whose id the table handed out but does not
// name was removed and is left out; one beyond the ids it handed out is
// taken into the table when the table names no other place for it. A mask whose stores do
// not all hold it is not read, so its entities are held nowhere; when a
// type's store lost the mask whole, the region leaves the mask out and it
// starts afresh (Region::LeaveOutMask).
// `namedModels`, when given, gets every model asset (id, source) the
// stored records name.
std::vector<LostEntities> AgreeWithStores(const std::vector<std::vector<std::shared_ptr<Region>>>& grid,
                                          EntityIdTable& table,
                                          std::set<std::pair<int32_t, int32_t>>* namedModels = nullptr);

// One line for the menu: which region lost what, and why.
std::string DescribeLostEntities(const std::vector<LostEntities>& lost);

}  // namespace world
