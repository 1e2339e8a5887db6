#include "world/entity_table_agreement.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "world/entity_id_table.h"
#include "world/region.h"
#include "world/stored_record_check.h"
#include "world/world_assets.h"

namespace world {

namespace {

// One place that holds an entity: a region's cell and the mask.
struct Place {
  uint32_t i = 0;
  uint32_t j = 0;
  uint64_t mask = 0;

  bool operator==(const Place&) const = default;
};

using Grid = std::vector<std::vector<std::shared_ptr<Region>>>;

Region* RegionAt(const Grid& grid, uint32_t i, uint32_t j) {
  if (i >= grid.size() || j >= grid[i].size()) return nullptr;
  return grid[i][j].get();
}

// A type's store of a region that does not hold a mask's bytes.
struct MissingStore {
  // Its index, when it does not list the mask; its data file, when that
  // lost the mask's bytes.
  std::string file;
  // The store was set aside as damaged when the region opened.
  bool setAside = false;
};

// The first type of the mask whose store in the region does not hold the
// mask's bytes; none when every one does. A mask missing from one type's
// store loads as unreadable (its types disagree), so none of its entities
// is there.
std::optional<MissingStore> FindMissingStore(Region& region, uint64_t mask) {
  for (uint64_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
    if ((mask & bit) == 0) continue;
    const std::string name = std::to_string(bit);
    const auto store = region.stores.find(bit);
    if (store == region.stores.end() || store->second.GetDataSize(mask) == 0)
      return MissingStore{name + ".index", region.WasSetAside(bit)};
    if (store->second.IsCutShort(mask)) return MissingStore{name + ".dat", false};
  }
  return std::nullopt;
}

// What the records are checked against; models are looked up once each.
RecordCheck CheckFor(const Grid& grid, uint32_t idsHandedOut,
                     const std::shared_ptr<std::map<std::pair<int32_t, int32_t>, bool>>& models) {
  RecordCheck check;
  const RegionRectangle& corner = grid[0][0]->rectangle;
  const float width = static_cast<float>(corner.width) * static_cast<float>(grid.size());
  check.minX = check.minZ = -width;
  check.maxX = check.maxZ = 2.0f * width;
  check.idsHandedOut = idsHandedOut;
  if (WorldAssetSet* assets = GetWorldAssetSet()) {
    check.holdsModel = [assets, models](int32_t id, int32_t source) {
      const auto [at, added] = models->try_emplace({id, source}, false);
      if (added) at->second = assets->HoldsModel(id, source);
      return at->second;
    };
  }
  return check;
}

// Every entity the region's stores hold and the opening takes, with its
// mask. A mask that one of its types' stores lost whole is left out of the
// region whole.
void CollectHeld(Region& region, const RecordCheck& check, std::unordered_map<uint32_t, std::vector<Place>>& found) {
  if (region.IsDamaged()) return;
  std::set<uint64_t> masks;
  for (const auto& [bit, store] : region.stores)
    for (const uint64_t mask : store.GetStoredMasks()) masks.insert(mask);
  std::vector<uint32_t> ids;
  for (const uint64_t mask : masks) {
    // A mask an index lost starts afresh; bytes a data file lost may come
    // back (a read failure that passes): such a mask is kept unreadable.
    if (const auto missing = FindMissingStore(region, mask)) {
      if (missing->file.ends_with(".index")) region.LeaveOutMask(mask);
      continue;
    }
    if (!region.TakeStoredEntities(mask, check, ids)) continue;  // unreadable: said when the mask loads
    for (const uint32_t id : ids) found[id].push_back(Place{region.i, region.j, mask});
  }
  region.SettleBlame();
}

LostEntities DescribeLoss(const Grid& grid, const Place& place) {
  LostEntities lost;
  lost.i = place.i;
  lost.j = place.j;
  lost.mask = place.mask;
  Region* region = RegionAt(grid, place.i, place.j);
  if (region == nullptr) lost.reasons.push_back("the entity table places them outside the world");
  if (region != nullptr && !region->typeTable->CanStore(place.mask))
    lost.reasons.push_back("the entity table gives them kinds no thing has");
  if (region == nullptr || region->IsDamaged()) return lost;
  for (const Region::Rejection& rejection : region->RejectionsOf(place.mask))
    lost.rejected.emplace_back(rejection.file, rejection.fault);
  if (const auto missing = FindMissingStore(*region, place.mask)) {
    if (missing->setAside) {
      lost.reasons.push_back(missing->file + " is damaged");
      return lost;
    }
    lost.store = region->folder / missing->file;
    std::error_code error;
    lost.storeMissing = !std::filesystem::exists(std::filesystem::symlink_status(lost.store, error));
  }
  return lost;
}

}  // namespace

std::vector<LostEntities> AgreeWithStores(const Grid& grid, EntityIdTable& table,
                                          std::set<std::pair<int32_t, int32_t>>* namedModels) {
  std::unordered_map<uint32_t, std::vector<Place>> found;
  const auto models = std::make_shared<std::map<std::pair<int32_t, int32_t>, bool>>();
  const RecordCheck check = CheckFor(grid, table.Count(), models);
  for (const auto& row : grid)
    for (const auto& region : row) CollectHeld(*region, check, found);
  if (namedModels != nullptr)
    for (const auto& [model, held] : *models) namedModels->insert(model);

  std::map<std::tuple<uint32_t, uint32_t, uint64_t>, LostEntities> losses;
  const auto leaveOut = [&grid](uint32_t id, const std::vector<Place>& places, const std::optional<Place>& kept) {
    for (const Place& place : places)
      if (place != kept)
        if (Region* region = RegionAt(grid, place.i, place.j)) region->LeaveOut(place.mask, id);
  };
  // Ids the table does not name up to its count are gone for good.
  const uint32_t count = table.Count();
  for (const auto& [id, entry] : table.Named()) {
    const Place named{entry.regionX, entry.regionZ, entry.mask};
    const auto heldAt = found.find(id);
    const std::vector<Place> none;
    const std::vector<Place>& places = heldAt != found.end() ? heldAt->second : none;
    const auto where = [&](auto&& matches) -> std::optional<Place> {
      const auto at = std::find_if(places.begin(), places.end(), matches);
      return at == places.end() ? std::nullopt : std::optional<Place>(*at);
    };
    const auto inNamedCell = [&](const Place& place) { return place.i == named.i && place.j == named.j; };
    std::optional<Place> kept;
    if (named.mask != 0) {
      // Where the table places it; else where its region holds it under
      // another mask; else wherever a store holds it.
      kept = where([&](const Place& place) { return place == named; });
      if (!kept) kept = where(inNamedCell);
      if (!kept && !places.empty()) kept = places.front();
      if (!kept) {
        LostEntities& lost = losses.try_emplace({named.i, named.j, named.mask}, DescribeLoss(grid, named)).first->second;
        ++lost.count;
        table.SetAgreed(id, EntityIdTable::MakeEntry(0, named.i, named.j));
      }
    } else {
      // Placed nowhere: held by the region it was made in, whose save came
      // before the table's; any other copy is of an entity gone since.
      kept = where(inNamedCell);
    }
    if (kept && *kept != named) table.SetAgreed(id, EntityIdTable::MakeEntry(kept->mask, kept->i, kept->j));
    leaveOut(id, places, kept);
    if (heldAt != found.end()) found.erase(heldAt);
  }
  // Held by stores but not named by the table: an id it handed out is of
  // an entity removed since (a removal is final), one beyond its count is
  // taken in where first found.
  for (const auto& [id, places] : found) {
    if (id == 0 || id <= count || places.empty()) {
      leaveOut(id, places, std::nullopt);
      continue;
    }
    table.SetAgreed(id, EntityIdTable::MakeEntry(places.front().mask, places.front().i, places.front().j));
    leaveOut(id, places, places.front());
  }

  // The cells of ids placed nowhere served above; those left dead need none.
  table.ForgetLoadedNowhere();

  std::vector<LostEntities> lost;
  // The opening says them once, in words (DescribeLostEntities).
  for (auto& [where, entities] : losses) lost.push_back(std::move(entities));
  return lost;
}

namespace {

// What the player calls the entities of a mask.
std::string KindOf(uint64_t mask, uint32_t count) {
  ComponentTypeTable types;
  types.SetStandardBits();
  const bool one = count == 1;
  if (mask & types.Bit<Player>()) return one ? "the player" : std::to_string(count) + " players";
  if (mask & types.Bit<Agent>()) return one ? "a creature" : std::to_string(count) + " creatures";
  if (mask & types.Bit<Plant>()) return one ? "a plant" : std::to_string(count) + " plants";
  if (mask & types.Bit<Terrain>()) return one ? "its ground" : "its ground (" + std::to_string(count) + " pieces)";
  if (mask & types.Bit<Movement>()) return one ? "an item" : std::to_string(count) + " items";
  return one ? "a thing" : std::to_string(count) + " things";
}

// Each reason once, in the order met; a store file with its worst fault.
void AddReasons(const LostEntities& lost, std::vector<std::pair<std::string, RecordFault>>& files,
                std::vector<std::string>& reasons) {
  for (const auto& rejection : lost.rejected) {
    const auto known = std::find_if(files.begin(), files.end(),
                                    [&rejection](const auto& seen) { return seen.first == rejection.first; });
    if (known == files.end())
      files.push_back(rejection);
    else
      known->second = std::min(known->second, rejection.second);
  }
  std::vector<std::string> of = lost.reasons;
  if (!lost.store.empty())
    of.push_back(lost.store.filename().string() + (lost.storeMissing ? " is missing" : " does not hold them"));
  for (std::string& reason : of)
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
}

}  // namespace

std::string DescribeLostEntities(const std::vector<LostEntities>& lost) {
  // Per region, what it lost and why.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<const LostEntities*>> byRegion;
  for (const LostEntities& entities : lost) byRegion[{entities.i, entities.j}].push_back(&entities);
  std::string text;
  for (const auto& [cell, entries] : byRegion) {
    std::string what;
    std::vector<std::pair<std::string, RecordFault>> files;
    std::vector<std::string> reasons;
    for (const LostEntities* entities : entries) {
      what += (what.empty() ? "" : ", ") + KindOf(entities->mask, entities->count);
      AddReasons(*entities, files, reasons);
    }
    std::string why;
    for (const auto& [file, fault] : files) why += (why.empty() ? "" : ", ") + DescribeRecordFault(fault, file);
    for (const std::string& reason : reasons) why += (why.empty() ? "" : ", ") + reason;
    text += (text.empty() ? "" : "; ") + std::string("region ") + std::to_string(cell.first) + "," +
            std::to_string(cell.second) + " lost " + what + (why.empty() ? "" : " (" + why + ")");
  }
  return text;
}

}  // namespace world
